/*
 * Builds the string ok by hand in a four-byte heap block.
 */
#include <stdlib.h>

int main(void)
{
    char *s = malloc(4);
    s[0] = 'o';
    s[1] = 'k';
    s[2] = '\0';
    free(s);
    free(s);
    return 0;
}
