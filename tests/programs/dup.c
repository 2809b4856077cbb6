/*
 * Turns a writable strdup copy of cat into bat and returns 0, as its last letter is still t.
 */
#include <stdlib.h>
#include <string.h>

int main(void)
{
    char *s = strdup("cat");
    s[0] = 'b';
    char last = s[2];
    free(s);
    return last == 't' ? 0 : 1;
}
