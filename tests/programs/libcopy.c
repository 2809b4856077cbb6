#include <string.h>

int main(void)
{
    char src[12] = "abcdefghijk";
    char dst[12];
    size_t n = strlen(src);
    memcpy(dst, src, n + 1);
    return dst[10];
}
