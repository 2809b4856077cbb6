/* Accumulates in static storage across a recursion: add(9) calls add(4), leaving seen[1] at 13 and
   returning 13 + 9 = 22. */
int limits[3] = {4, 9, 2};

int add(int x)
{
    static int seen[2];
    seen[1] += x;
    if (x > 4)
        add(x - 5);
    return seen[1] + limits[1];
}

int main(void)
{
    int total = add(limits[1]);
    limits[2] = total;
    return 0;
}
