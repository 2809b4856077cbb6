/*
 * Copies structs whole by assignment, including ones held in arrays, and one array by memcpy.
 */
#include <string.h>
struct box { int a[3]; };
struct pt { int x, y; };
struct rec { char c[4]; int n; };

int main(void)
{
    struct box s;
    s.a[0] = 1;
    struct box t = s;
    t.a[2] = 5;
    int u;
    int v[2];
    v[0] = u;
    v[1] = t.a[0];
    struct pt p;
    p.x = 2;
    struct pt q[1];
    q[0] = p;
    int zero = 0;
    v[1] = t.a[1] & zero;
    struct rec r = {"ab", 7};
    struct rec w = r;
    int part[2];
    part[0] = 4;
    int whole[2] = {8, 9};
    size_t n = sizeof part;
    /* n covers all of whole, so both 8 and 9 are replaced and whole[0] becomes 4. */
    memcpy(whole, part, n);
    int c[3];
    c[0] = 1;
    c[1]++;
    c[0] += 2;
    c[2] = c[1] + c[0];
    struct many { int a[100]; } m;
    m.a[0] = 6;
    struct many m2 = m;
    struct many ms[2];
    ms[0].a[1] = m2.a[0];
    /* ms[1].a[1] gets the 6 that passed through m, m2 and ms[0]. */
    ms[1] = ms[0];
    return ms[1].a[1] + v[1] + q[0].x + w.n + whole[0];
}
