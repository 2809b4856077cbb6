/*
 * Works on a local int and a heap int, frees the heap one and returns 0.
 */
#include <stdlib.h>

int main(void)
{
    int n;
    int copy = n;
    if (n > 0)
        copy = 1;
    int *p = malloc(sizeof *p);
    if (*p == 7)
        copy = 2;
    free(p);
    return 0;
}
