/*
 * Ends through exit inside stop with status 7: fact(2) gives 2 and the stepped pointer reads 5.
 */
#include <stdlib.h>

struct pair { int v[2]; char tag; };

int fact(int n)
{
    if (n <= 1)
        return 1;
    return n * fact(n - 1);
}

void stop(int status)
{
    exit(status);
}

int main(void)
{
    struct pair p = {{4, 5}, 'q'};
    int *w = &p.v[0];
    w++;
    int f = fact(2);
    stop(f + *w);
    return 0;
}
