/*
 * Grows two heap blocks with realloc, which may move them, so each pointer takes the result.
 */
#include <stdlib.h>

int main(void)
{
    char *s = malloc(2);
    s[0] = 'a';
    s = realloc(s, 4);
    int *p = malloc(2 * sizeof *p);
    p[0] = 1;
    p = realloc(p, 4 * sizeof *p);
    p[3] = 5;
    free(s);
    free(p);
    return 0;
}
