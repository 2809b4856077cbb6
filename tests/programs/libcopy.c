/*
 * Copies and joins strings between local arrays with library calls, and returns the 'k' copied
 * into dst[10].
 */
#include <string.h>

int main(void)
{
    char src[12] = "abcdefghijk";
    char dst[12] = "zzzzzzzzzzz";
    size_t n = strlen(src);
    /* n is 11, without the terminator, so dst keeps its own zero byte at index 11. */
    memcpy(dst, src, n);
    int u;
    int zero = 0;
    char s[4] = "abc";
    s[2] = (char)('c' + u * zero);
    char d[4];
    strcpy(d, s);
    char e[6];
    strncpy(e, s, 6);
    char f[8] = "x";
    strcat(f, s);
    char g[4] = "";
    strncat(g, s + 1, 2);
    char k = s[2];
    return dst[10];
}
