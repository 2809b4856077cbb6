/*
 * Records SIGUSR1 in a handler and returns its number, while SIGUSR2 is ignored.
 */
#include <signal.h>

static volatile sig_atomic_t got;

static void on(int s)
{
    got = s;
}

int main(void)
{
    int n = 0;
    signal(SIGUSR1, on);
    /* The handler has run by the time raise returns, so got is set before it is read. */
    raise(SIGUSR1);
    signal(SIGUSR2, SIG_IGN);
    raise(SIGUSR2);
    n = got;
    return n;
}
