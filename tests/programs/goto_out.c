/* Leaves both loops at once by goto: r = 0, c = 1 jumps to found, and main returns 1. */
int main(void)
{
    int n = 0;
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++) {
            if (c == 1)
                goto found;
            if (r == 1)
                goto none;
        }
found:
    n = 1;
none:
    return n;
}
