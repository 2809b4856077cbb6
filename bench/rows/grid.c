// A grid of 200 by 200 ints local to main, as many of its rows as the
// argument says filled in two nested loops, each cell written and read
// back: a large array that every look at the frame sees.
#include <stdlib.h>

int main(int argc, char **argv)
{
    int rows = argc > 1 ? atoi(argv[1]) : 1;
    int grid[200][200];
    int sum = 0;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < 200; c++) {
            grid[r][c] = r + c;
            sum += grid[r][c];
        }
    return sum & 1;
}
