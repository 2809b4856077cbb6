// tablewalk: walks a small table with a cursor and runs a fixed chain of
// integer arithmetic over its locals.

int foo(const int *a, const int *b)
{
    return *a > *b ? *a : *b;
}

int main()
{
    const int tab[6] = {3, -3, 5, 2, 9, 8};
    // A position, not a pointer: the walk starts two elements before the
    // table, and forming that address would be undefined.
    int wsk = -2;
    wsk += 4;
    int b = tab[wsk];
    int c = b + 2;
    int d = foo(&b, &c);
    --wsk;
    int e = tab[wsk + 2];
    d <<= 3;
    c /= 3;
    e = d + c;
    b += 8;
    c = d - b;
    b = tab[wsk] + e;
    return 0;
}
