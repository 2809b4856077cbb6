/* Stores 5 and 7 far apart in a global array; 7 + 5 - 12 returns 0. */
int big[20000];

int main(void)
{
    big[2] = 5;
    big[19999] = 7;
    int x = big[19999] + big[2];
    return x - 12;
}
