int limits[3] = {4, 9, 2};

int add(int x)
{
    static int seen[2];
    seen[1] += x;
    return seen[1] + limits[1];
}

int main(void)
{
    int total = add(limits[0]);
    limits[2] = total;
    return 0;
}
