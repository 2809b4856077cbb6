/*
 * Copies two words differing only in the last letter, so the second strcpy changes just copy[4].
 */
#include <string.h>

int main(void)
{
    char w1[] = "level", w2[] = "lever";
    char copy[8];
    strcpy(copy, w1);
    strcpy(copy, w2);
    return copy[4];
}
