/*
 * Fills arrays on the stack, in static storage and on the heap.
 */
#include <stdlib.h>
#include <string.h>

int table[200];

int main(void)
{
    int a[100] = {0};
    for (int i = 0; i < 100; i += 33)
        a[i] = 100 - i;
    memset(table, 1, sizeof table);
    int *h = malloc(300 * sizeof *h);
    memcpy(h + 100, table, sizeof table);
    /* Must follow the memcpy, which also writes h[299]. */
    h[299] = a[99] + a[33];
    int last = h[299] + table[199];
    free(h);
    /* Each int of table is 0x01010101, so this is (68 + 1) % 256 = 69. */
    return last % 256;
}
