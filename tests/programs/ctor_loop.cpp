// The constructor's loop leaves n at its last k, 1, so main returns 0.
struct Counter {
    int n;
    Counter()
    {
        for (int k = 0; k < 2; k++)
            n = k;
    }
};

int main()
{
    Counter c;
    return c.n - 1;
}
