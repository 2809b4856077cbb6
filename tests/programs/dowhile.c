/* Counts x from 2 to 0, where the loop's condition ends it before the break can. */
int main(void)
{
    int x = 2;
    do {
        x--;
        if (x < 0)
            break;
    } while (x != 0);
    return x;
}
