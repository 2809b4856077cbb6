/*
 * Touches far-apart members of a struct of over 80000 bytes, on the heap and in a global array.
 */
#include <stdlib.h>

struct table {
    int n;
    int cells[20000];
    int tail;
};

struct table two[2];

int main(void)
{
    struct table *t = calloc(1, sizeof *t);
    t->n = 2;
    t->cells[1] = 5;
    t->cells[19999] = 7;
    t->tail = t->cells[1] + t->n;
    two[0].tail = t->tail;
    two[1].n = 3;
    /* 5 + 2 + 3 makes 10, so main returns 0. */
    int x = two[0].tail + two[1].n;
    free(t);
    return x - 10;
}
