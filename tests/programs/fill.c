/* Changes hi to ho in a local array and returns 0, as the first letter stays h. */
int main(void)
{
    char s[8] = "hi";
    s[1] = 'o';
    return s[0] == 'h' ? 0 : 1;
}
