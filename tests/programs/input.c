// trace: --input input.txt
#include <stdio.h>

int main(void)
{
    int n = 0, sum = 0;
    // Stops at the end of input or at the first text that is not a number.
    while (scanf("%d", &n) == 1)
        sum += n;
    printf("%d\n", sum);
    return 0;
}
