/*
 * Sums 0 and 1, prints s=1 and returns 3 because the sum is positive.
 */
#include <stdio.h>

int main(void)
{
    int b;
    int s = 0;
    b = 2;
    for (int i = 0; i < b; i++) {
        s += i;
    }
    printf("s=%d\n", s);
    if (s > 0) {
        return 3;
    }
    return 0;
}
