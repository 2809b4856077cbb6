/*
 * Exits with 1 when execl fails, since execl returns only on failure and then gives -1.
 */
#include <unistd.h>

int main(void)
{
    int failed = execl("/nonexistent/program", "program", (char *)0);
    return -failed;
}
