#include <stdio.h>
#include <string.h>

int main(void)
{
    char name[6] = "hello";
    size_t n = strlen(name);
    printf("%s %zu\n", name, n);
    return 0;
}
