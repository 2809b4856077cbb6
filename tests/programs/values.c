/*
 * Sets variables of many C types, among them an enum, a union, bit-fields and pointers, and
 * changes two globals.
 */
#include <stdbool.h>
#include <stddef.h>

/* RED is 0, and BLUE follows GREEN as 6. */
enum colour { RED, GREEN = 5, BLUE };
union word { int i; unsigned char b[4]; };
struct flags { unsigned ready : 1; int level : 3; };

int counter = 3;
double ratio = 0.1;

int main(void)
{
    float third = 1.0f / 3;
    double half = 0.5;
    bool ok = true;
    char ch = 'A';
    enum colour c = GREEN;
    union word w;
    /* 258 is 0x102, so on a little-endian machine b starts with 2 and 1. */
    w.i = 258;
    struct flags fl = {1, -2};
    int t[3] = {7, 8, 9};
    /* One past the last element, an address that may be formed and compared but not read. */
    int *end = t + 3;
    int *none = NULL;
    int *g = &counter;
    int **pp = &g;
    **pp = 4;
    c = BLUE;
    ratio = half / 2;
    return 0;
}
