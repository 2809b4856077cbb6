/*
 * Builds a binary search tree by recursive insertion, with 2 at the root and 1 and 3 below it,
 * then frees it from the leaves up.
 */
#include <stdlib.h>

struct tree { int key; struct tree *left, *right; };

/* Returns the root of the subtree, which the caller must store back, because an empty subtree gets
   its first node here. An equal key goes to the right. */
struct tree *insert(struct tree *t, int key)
{
    if (t == NULL) {
        t = malloc(sizeof *t);
        t->key = key;
        t->left = t->right = NULL;
    } else if (key < t->key)
        t->left = insert(t->left, key);
    else
        t->right = insert(t->right, key);
    return t;
}

/* Frees both children before the node that points to them; t must not be null. */
void destroy(struct tree *t)
{
    if (t->left != NULL)
        destroy(t->left);
    if (t->right != NULL)
        destroy(t->right);
    free(t);
}

int main(void)
{
    struct tree *root = NULL;
    root = insert(root, 2);
    root = insert(root, 1);
    root = insert(root, 3);
    destroy(root);
    return 0;
}
