/*
 * Builds a 2 by 3 matrix from zeroed rows, and frees the rows before the table that points to
 * them.
 */
#include <stdlib.h>

int main(void)
{
    int **m = calloc(2, sizeof *m);
    for (int r = 0; r < 2; r++)
        m[r] = calloc(3, sizeof **m);
    m[1][2] = 5;
    for (int i = 0; i < 2; i++)
        free(m[i]);
    free(m);
    return 0;
}
