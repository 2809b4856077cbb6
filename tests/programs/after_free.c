/*
 * Fills a heap struct with 3 and 4, frees it and returns 0.
 */
#include <stdlib.h>

struct point { int x; int y; };

int main(void)
{
    struct point *p = malloc(sizeof *p);
    p->x = 3;
    p->y = 4;
    free(p);
    int v = p->y;
    return 0;
}
