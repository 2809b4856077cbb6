/* Computes with locals whose names begin with two underscores; 3 * 2 - 6 returns 0. */
int main(void)
{
    int __n = 3;
    int __dunder__ = __n * 2;
    return __dunder__ - 6;
}
