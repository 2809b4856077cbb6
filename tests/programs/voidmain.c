/* Hands a struct back by value: make(4) pairs 4 with its half, 2.0. */
struct pair { int a; double b; };

struct pair make(int a)
{
    struct pair p = {a, a / 2.0};
    return p;
}

void main(void)
{
    struct pair q = make(4);
    int a = q.a;
}
