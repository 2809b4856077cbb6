/*
 * Copies a heap int into x before the block is freed, and returns the copy.
 */
#include <stdlib.h>

int main(void)
{
    int *c = malloc(2 * sizeof *c);
    c[0] = 1;
    int x = c[1];
    free(c);
    return x;
}
