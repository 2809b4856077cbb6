/*
 * Works on eight letters in a ten-byte array, which leaves room for the terminator.
 */
#include <string.h>

int main(void)
{
    char s[10] = "abcdefgh";
    strncpy(s + 2, s, 5);
    return 0;
}
