// trace: -- one two
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    fprintf(stderr, "%d %s\n", argc, argv[argc - 1]);
    // With the arguments one and two argc is 3, so this run ends in SIGABRT.
    if (argc > 2)
        abort();
    return 0;
}
