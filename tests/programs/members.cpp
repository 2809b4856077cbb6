// Reads and writes array members of structs: plain, in an array of structs, beside a bit-field and
// inherited from a base.
struct box { int n; int a[3]; };
struct book { int id; int marks[3]; };
struct flags { unsigned on : 1; int w[2]; };
struct Tag {};
struct Base { int items[3]; };
struct Queue : Tag, Base {
    int count;
    void put(int v)
    {
        items[count] = v;
        count++;
    }
};

// Being global, qu starts zeroed, so the two puts land in items[0] and items[1].
Queue qu;

int main()
{
    box b = {3, {1, 2, 3}};
    book shelf[2] = {{1, {50, 60, 70}}, {2, {80, 90, 95}}};
    flags fl[1] = {{1, {2, 3}}};
    b.a[1] = 7;
    int t = shelf[1].marks[1];
    shelf[0].marks[2] = t + b.a[2];
    shelf[1].id = shelf[0].id;
    qu.put(4);
    qu.put(5);
    return qu.items[1] - 5;
}
