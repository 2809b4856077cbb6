// A call that is its block's last code: the caller's t is in scope while
// the callee runs, though the call returns past the block.
static void show(int v)
{
    v++;
}

int main(void)
{
    int s = 0;
    {
        int t = 2;
        show(t);
    }
    return s;
}
