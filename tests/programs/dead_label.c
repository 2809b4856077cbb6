/* Leaves the endless loop by returning 0 on the second pass, when n is 2. */
int main(void)
{
    int n = 0;
    while (1) {
        n++;
        if (n > 1)
            return 0;
    }
bar:
    return n;
}
