/*
 * Raises SIGTRAP in itself, whose default action ends the process before the return.
 */
#include <signal.h>

int main(void)
{
    int n = 1;
    raise(SIGTRAP);
    return n;
}
