/*
 * Gathers two pieces into one writev and sends 70000 bytes to standard error. The last write
 * follows close(1), so gone never appears.
 */
#include <string.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

int main(void)
{
    writev(1, (struct iovec[]){{"ab", 2}, {"cd\n", 3}}, 2);
    write(2, memset(mmap(NULL, 70000, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0), 'y', 70000), 70000);
    close(1);
    write(1, "gone\n", 5);
    return 0;
}
