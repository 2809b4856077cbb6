/*
 * Uses elements deep in a large local array; 'b' is 98 and 'i' 105, so main returns 0.
 */
#include <string.h>

int main(void)
{
    char big[20001];
    int v[120];
    big[15000] = 'b';
    v[110] = big[15000];
    strcpy(big + 15001, "hi");
    return v[110] + big[15002] - 203;
}
