// Stores 7 in the first of four heap ints and returns it.
int main()
{
    int *v = new int[4];
    v[0] = 7;
    int first = v[0];
    delete v;
    return first;
}
