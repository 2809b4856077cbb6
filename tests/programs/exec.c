/*
 * Replaces itself with /bin/true, so 1 is returned only if execl fails.
 */
#include <unistd.h>

int main(void)
{
    int n = 1;
    execl("/bin/true", "true", (char *)0);
    return n;
}
