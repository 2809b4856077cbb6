/* Takes sizes only and stores nothing; the one-character string counts 2 bytes with its
   terminator, so main returns 0. */
int main(void)
{
    int x, *p;
    if (sizeof(&x) != sizeof p)
        return 1;
    return sizeof "}" - 2;
}
