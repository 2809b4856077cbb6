/*
 * Sends SIGTERM to the parent process and returns 0 if kill succeeds.
 */
#include <signal.h>
#include <unistd.h>

int main(void)
{
    int sent = kill(getppid(), SIGTERM);
    return sent;
}
