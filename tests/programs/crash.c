/*
 * Stores 1 through poke into a heap int, then frees it and clears the pointer.
 */
#include <stdlib.h>

void poke(int *p)
{
    *p = 1;
}

int main(void)
{
    int *heap = malloc(sizeof *heap);
    poke(heap);
    free(heap);
    heap = NULL;
    poke(heap);
    return 0;
}
