/* Stores 2 in a long double array and converts it back to int, returning 0. */
int main(void)
{
    long double w[16] = {0};
    w[1] = 2;
    return (int)w[1] - 2;
}
