// trace: --steps 5 --timeout 4
int main(void)
{
    int n = 0;
    while (1)
        n++;
}
