/* Does arithmetic on array elements, of which only 6 / 2 = 3 reaches the exit status. */
int main(void)
{
    int c[3];
    c[0] = 6;
    int d = 2;
    int q = c[1] / d;
    long p = (long) c[1] * d;
    int r = c[0] / d;
    return r;
}
