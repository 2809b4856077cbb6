// A global array of a million ints, walked as many passes as the argument
// says, each pass writing one element and reading it back.
#include <stdlib.h>

int big[1000000];

int main(int argc, char **argv)
{
    int passes = argc > 1 ? atoi(argv[1]) : 1;
    int sum = 0;
    for (int i = 0; i < passes; i++) {
        big[i] = i;
        sum += big[i];
    }
    return sum & 1;
}
