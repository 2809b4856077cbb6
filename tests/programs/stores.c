/*
 * Stores through computed indexes into several arrays and returns 0 from a row the initializer
 * leaves out.
 */
#include <string.h>

int main(void)
{
    int a[3] = {5, 1, 1};
    int i = 1, min = 2;
    a[i] = a[min];
    /* Eight letters and the terminator fill all nine bytes, so word[8] is the last element. */
    char word[9];
    strcpy(word, "stressed");
    int n = 8;
    word[n] = '\0';
    int z[32] = {0};
    z[n] = a[0];
    struct row { int v[16]; } rows[2] = {{{7}}};
    return rows[1].v[0];
}
