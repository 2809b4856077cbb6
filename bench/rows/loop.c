// The tracer's cost per row: a loop of a two-line body, as many passes as
// the argument says.
#include <stdlib.h>

int main(int argc, char **argv)
{
    int passes = argc > 1 ? atoi(argv[1]) : 1;
    int sum = 0;
    for (int i = 0; i < passes; i++) {
        sum += i;
        sum ^= i;
    }
    return sum & 1;
}
