// trace: --steps 4
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    int *keep = malloc(sizeof *keep);
    int n = 0;
    // Adds 0 to 999, giving 499500, which fits an int.
    for (int i = 0; i < 1000; i++)
        n += i;
    keep[1] = n;
    int *lost = malloc(2 * sizeof *lost);
    lost[0] = n;
    printf("%d\n", n);
    free(keep);
    return 3;
}
