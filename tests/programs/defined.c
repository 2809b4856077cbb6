#include <stdlib.h>

// A local given an indeterminate value is indeterminate from then on,
// whatever its bytes, and one given a value is not.  The call keeps the
// stack pointer below the frame's locals, as in most functions.
int main(void)
{
    int x = 0;
    int y;
    int n = 0;
    x = y;
    x = 1;
    for (int i = 0; i < 1; i++, x = y) n++;
    y = 3;
    x = y;
    srand(x);
    return x - 3 + n - 1;
}
