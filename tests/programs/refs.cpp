// Swaps two ints through references, one reached by way of an alias, and returns 0 because 3 + 4
// is 7.
struct Point {
    int x, y;
    int sum() const { return x + y; }
};

void exchange(int &a, int &b)
{
    int t = a;
    a = b;
    b = t;
}

int main()
{
    int u = 1, v = 2;
    int &r = u;
    exchange(r, v);
    Point p{3, 4};
    const Point &q = p;
    int s = q.sum();
    int *w = &v;
    return s - 7;
}
