// A callee that stores into its caller's local through a pointer, a row
// at a time.
static void set(int *p)
{
    *p = 7;
    *p += 1;
}

int main(void)
{
    int x = 0;
    set(&x);
    return x - 8;
}
