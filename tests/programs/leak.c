/*
 * Builds a list by adding at the head, so it reads 2, 1, 0, and stores 7 in a heap int held by a
 * global.
 */
#include <stdlib.h>

struct node { int value; struct node *next; };

int *kept;

int main(void)
{
    struct node *head = NULL;
    for (int i = 0; i < 3; i++) {
        struct node *n = malloc(sizeof *n);
        n->value = i;
        n->next = head;
        head = n;
    }
    kept = malloc(sizeof *kept);
    *kept = 7;
    return 0;
}
