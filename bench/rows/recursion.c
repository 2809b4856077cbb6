// A recursion of DEPTH calls, made as many times as the argument says: the
// rows of a whole descent and return, with DEPTH frames on the stack at
// the bottom.
#include <stdlib.h>

#ifndef DEPTH
#define DEPTH 10
#endif

static int down(int n)
{
    if (n == 0)
        return 0;
    return down(n - 1) + 1;
}

int main(int argc, char **argv)
{
    int times = argc > 1 ? atoi(argv[1]) : 1;
    int sum = 0;
    for (int i = 0; i < times; i++)
        sum += down(DEPTH - 1);
    return sum & 1;
}
