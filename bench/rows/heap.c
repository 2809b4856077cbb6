// A heap block of 40 MB, walked as many passes as the argument says, each
// pass writing one of its ints and reading it back.
#include <stdlib.h>

int main(int argc, char **argv)
{
    int passes = argc > 1 ? atoi(argv[1]) : 1;
    int *block = malloc(40000000);
    int sum = 0;
    for (int i = 0; i < passes; i++) {
        block[i] = i;
        sum += block[i];
    }
    free(block);
    return sum & 1;
}
