/*
 * Builds a two-node list, cuts off the second node and frees the head.
 */
#include <stdlib.h>

struct node { int value; struct node *next; };

static void unlink_next(struct node *n)
{
    /* Only the link is cleared; the node it pointed to stays allocated. */
    n->next = NULL;
}

static void scratch(void)
{
    int *tmp = malloc(sizeof *tmp);
    *tmp = 5;
}

int main(void)
{
    struct node *head = malloc(sizeof *head);
    head->value = 1;
    head->next = malloc(sizeof *head->next);
    head->next->value = 2;
    head->next->next = NULL;
    unlink_next(head);
    scratch();
    free(head);
    return 0;
}
