// An array of ELEMENTS ints, walked as many passes as the argument says,
// each pass writing one element and reading it back: at ELEMENTS passes,
// every element once.
#include <stdlib.h>

#ifndef ELEMENTS
#define ELEMENTS 10
#endif

int main(int argc, char **argv)
{
    int passes = argc > 1 ? atoi(argv[1]) : 1;
    int a[ELEMENTS];
    int sum = 0;
    for (int i = 0; i < passes; i++) {
        a[i % ELEMENTS] = i;
        sum += a[i % ELEMENTS];
    }
    return sum & 1;
}
