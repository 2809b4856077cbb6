/*
 * Clears a heap block with memset, so h[39] reads 0 and the sum is 7.
 */
#include <stdlib.h>
#include <string.h>

int main(void)
{
    int *h = malloc(40 * sizeof *h);
    memset(h, 0, 40 * sizeof *h);
    h[3] = 7;
    int sum = h[3] + h[39];
    free(h);
    return sum;
}
