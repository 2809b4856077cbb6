/*
 * Builds the list 3, 2, 1 by adding at the head, sums it to 6 and frees every node.
 */
#include <stdlib.h>

struct node { int value; struct node *next; };

int main(void)
{
    struct node *head = NULL;
    for (int i = 1; i <= 3; i++) {
        struct node *n = malloc(sizeof *n);
        n->value = i;
        n->next = head;
        head = n;
    }
    int sum = 0;
    for (struct node *p = head; p != NULL; p = p->next)
        sum += p->value;
    while (head != NULL) {
        /* Read before the free, as the node may not be touched afterwards. */
        struct node *next = head->next;
        free(head);
        head = next;
    }
    return sum == 6 ? 0 : 1;
}
