/*
 * Fills a heap array of three ints with 10, 20 and 30, then frees it.
 */
#include <stdlib.h>

int main(void)
{
    int *a = malloc(3 * sizeof *a);
    for (int i = 0; i < 3; i++)
        a[i] = 10 * (i + 1);
    int x = a[3];
    a[-1] = 0;
    free(a);
    return 0;
}
