/*
 * Grows a heap array from two ints to four; realloc keeps 1 and 2, and doubling goes on to 8.
 */
#include <stdlib.h>

int main(void)
{
    int *a = malloc(2 * sizeof *a);
    a[0] = 1;
    a[1] = 2;
    a = realloc(a, 4 * sizeof *a);
    for (int i = 2; i < 4; i++)
        a[i] = a[i - 1] * 2;
    int last = a[3];
    free(a);
    return last == 8 ? 0 : 1;
}
