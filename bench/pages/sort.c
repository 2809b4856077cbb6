/*
 * Bubble sorts 24 ints, a shuffled 0 to 23, in place and prints them.
 */
#include <stdio.h>

void sort(int *a, int n) {
    /* After pass i the largest i + 1 values are in place, so the inner loop stops sooner. */
    for (int i = 0; i < n - 1; i++)
        for (int j = 0; j < n - 1 - i; j++)
            if (a[j] > a[j + 1]) {
                int t = a[j];
                a[j] = a[j + 1];
                a[j + 1] = t;
            }
}

int main(void) {
    int a[24];
    for (int k = 0; k < 24; k++)
        a[k] = (k * 37) % 24;
    sort(a, 24);
    for (int k = 0; k < 24; k++)
        printf("%d ", a[k]);
    printf("\n");
    return 0;
}
