/* Stores 7 in one cell of a global grid and reads it back, returning 0. */
int g[40][40];

int main(void)
{
    g[1][2] = 7;
    int x = g[1][2];
    return x - 7;
}
