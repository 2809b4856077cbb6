#include <sys/wait.h>
#include <unistd.h>

int main(void)
{
    int status = 0;
    if (fork() == 0)
        _exit(3);
    wait(&status);
    return WEXITSTATUS(status);
}
