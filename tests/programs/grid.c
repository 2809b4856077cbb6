/* Writes through a pointer into a 2 by 3 array, cuts hello to he and returns 0. */
int main(void)
{
    int m[2][3] = {{1, 2, 3}, {4, 5, 6}};
    int *p = &m[1][2];
    *p = 9;
    char w[6] = "hello";
    w[2] = '\0';
    return m[0][1] - 2;
}
