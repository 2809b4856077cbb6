// trace: --function sort
#include <stdio.h>

static void swap(int *a, int *b)
{
    int t = *a;
    *a = *b;
    *b = t;
}

static void sort(int *v, int n)
{
    // A single pass carries the largest value to the end, which is enough to order two elements.
    for (int i = 1; i < n; i++)
        if (v[i - 1] > v[i])
            swap(&v[i - 1], &v[i]);
}

int main(void)
{
    int v[2] = {2, 1};
    sort(v, 2);
    // Makes v 5, 2, so the second call swaps again and 2 5 is printed.
    v[0] = 5;
    sort(v, 2);
    printf("%d %d\n", v[0], v[1]);
    return 0;
}
