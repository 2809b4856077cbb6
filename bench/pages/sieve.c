/*
 * Counts the primes up to 20000 by crossing out multiples, so an entry still zero when reached is
 * prime.
 */
#include <stdio.h>

char composite[20001];

int main(void) {
    int count = 0;
    for (int n = 2; n <= 20000; n++) {
        if (composite[n])
            continue;
        count++;
        for (int m = 2 * n; m <= 20000; m += n)
            composite[m] = 1;
    }
    printf("%d primes\n", count);
    return 0;
}
