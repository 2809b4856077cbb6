/*
 * Turns abc into bcd in place, then passes it to library functions that read it; the copy compares
 * equal, giving 0.
 */
#include <stdio.h>
#include <string.h>

int main(void)
{
    char msg[] = "abc";
    for (int i = 0; i < 3; i++)
        msg[i]++;
    printf("%s\n", msg);
    printf("%s\n", msg);
    char copy[4];
    strcpy(copy, msg);
    int same = strcmp(copy, msg);
    char buf[8] = "x";
    strcat(buf, copy);
    return same;
}
