/*
 * Whether realloc to size 0 returns null depends on the C library; the exit status tells which.
 */
#include <stdlib.h>

int main(void)
{
    int *p = malloc(sizeof *p);
    int *q = realloc(p, 0);
    return q == NULL ? 0 : 1;
}
