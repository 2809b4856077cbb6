/*
 * Passes a variable-length array and an untyped pointer to functions that store through them, and
 * prints 7 4 z.
 */
#include <stdio.h>

typedef struct { int x; float w; } cell;

void fill(int n, int a[])
{
    for (int i = 0; i < n; i++)
        a[i] = i * i;
}

int last_square(int n) {
    /* n must be at least 1, both for the array's length and for reading sq[n - 1]; 3 gives 4. */
    int sq[n];
    fill(n, sq);
    return sq[n - 1];
}

void touch(void *p)
{
    *(char *)p = 'z';
}

int main(void)
{
    cell cells[2] = {{1, 20.0f}, {2, 0.5f}};
    cells[1].x = 7;
    int seen = cells[1].x;
    float w = cells[0].w;
    int last = last_square(3);
    char tag = 'a';
    touch(&tag);
    printf("%d %d %c\n", seen, last, tag);
    return 0;
}
