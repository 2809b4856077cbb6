/* Sums 0, 1 and 2 to 3, then counts back down and returns 0. */
int main(void)
{
    int s = 0;
    for (int i = 0; i < 3; i++) s += i;
    while (s > 0) s--;
    return s;
}
