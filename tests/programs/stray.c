// A store past the end of an array lands on the locals beside it, y and
// then x, and gives them what it stored there: an indeterminate value.
int main(void)
{
    int x = 1;
    int y;
    int a[2];
    for (int i = 0; i < 4; i++)
        a[i] = i < 2 ? i : y;
    return 0;
}
