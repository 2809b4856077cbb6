/*
 * Prints hello and its length, 5, then returns 0 from a zeroed buffer.
 */
#include <stdio.h>
#include <string.h>

int main(void)
{
    char name[6] = "hello";
    size_t n = strlen(name);
    printf("%s %zu\n", name, n);
    char pad[4] = "";
    memset(pad, 0, sizeof pad);
    return pad[0];
}
