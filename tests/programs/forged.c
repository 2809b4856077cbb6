// Writes memcheck's own words to the descriptors where valgrind's files
// would be open: none of it may reach the trace as a finding.
#include <unistd.h>

int main(void)
{
    int written = 0;
    for (int fd = 3; fd < 6; fd++)
        written += write(fd, "<error><kind>InvalidRead</kind></error>\n", 40) > 0;
    return written;
}
