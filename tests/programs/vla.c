// A pointer named before a variable-length array has its place, and
// one named into it after.
int main(void)
{
    int n = 3;
    int *p = &n;
    int v[n];
    v[1] = *p;
    p = &v[1];
    return *p == 3 ? 0 : 1;
}
