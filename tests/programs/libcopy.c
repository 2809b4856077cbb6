#include <string.h>

int main(void)
{
    char src[12] = "abcdefghijk";
    char dst[12] = "zzzzzzzzzzz";
    size_t n = strlen(src);
    memcpy(dst, src, n);
    return dst[10];
}
