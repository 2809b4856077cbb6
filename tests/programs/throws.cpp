// A call that throws through its caller to main, then one that returns.
#include <stdexcept>

static int check(int n)
{
    if (n < 0)
        throw std::invalid_argument("negative");
    return n * 2;
}

static int twice(int n)
{
    return check(n);
}

int main()
{
    int got = 0;
    try {
        got = twice(-1);
    } catch (const std::invalid_argument &) {
        got = -1;
    }
    got += twice(3);
    return got == 5 ? 0 : 1;
}
