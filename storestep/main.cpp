// storestep: stores through a pointer, steps it and reads the next element.

double funkcja(int *a)
{
    *a = 10;
    ++a;
    return *a;
}

int main()
{
    // x and y are one array, so the element funkcja reads after x is y and
    // lies inside an object.
    int xy[2] = {3, 4};
    int &x = xy[0];
    [[maybe_unused]] const int &y = xy[1];
    [[maybe_unused]] const double c = funkcja(&x);
    return 0;
}
