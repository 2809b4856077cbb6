// trace: --timeout 5
#include <unistd.h>

int main(void)
{
    sleep(60);
    return 0;
}
