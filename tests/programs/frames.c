// Each call of a recursion passes its own local down: pointers into
// frames of one function, told apart by their depth.
static int sum_down(int n, const int *above)
{
    int mine = n + (above ? *above : 0);
    if (n == 0)
        return mine;
    return sum_down(n - 1, &mine);
}

int main(void)
{
    int total = sum_down(2, 0);
    return total == 3 ? 0 : 1;
}
