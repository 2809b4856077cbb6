// Returns 0: the store through the struct's pointer turns 5 into 7, hits sums to 8, and the goto
// jumps over the block that would add 1.
struct counter { int *target; };

int main()
{
    int hits[2] = {1, 5};
    counter c = {&hits[1]};
    *c.target += 2;
    int sum = 0;
    for (int h : hits)
        sum += h;
    int grid[2][2] = {{1, 2}, {3, 4}};
    // Adds each row's index to its elements, so only row 1 changes, to 4 and 5.
    for (int r = 0; r < 2; r++)
        for (int k = 0; k < 2; k++)
            grid[r][k] += r;
    goto done;
    {
        int skipped = 1;
        sum += skipped;
    }
done:
    return sum - 8;
}
