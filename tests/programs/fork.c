/*
 * Returns 3, the first child's exit status, since wait runs before the second child exists.
 */
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

int main(void)
{
    int status = 0;
    if (fork() == 0) {
        write(1, malloc(6), 6);
        _exit(3);
    }
    wait(&status);
    if (fork() == 0)
        _exit(0);
    return WEXITSTATUS(status);
}
