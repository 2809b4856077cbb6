// trace: --steps 5
int main(void)
{
    int n = 0;
    while (1)
        n++;
}
