/*
 * Mixes library containers with a functor, a lambda and a returned reference, and prints hi!10.
 */
#include <iostream>
#include <string>
#include <vector>

struct Scale {
    int by;
    int operator()(int v) const { return v * by; }
};

// Returns one of its arguments by reference, so both must outlive the result.
const int &larger(const int &a, const int &b)
{
    return a > b ? a : b;
}

int main()
{
    std::string word = "hi";
    std::vector<int> v{1, 2};
    v.push_back(3);
    int total = 0;
    for (int x : v)
        total += x;
    // Copies total, here 6, so add(1) gives 7 and t becomes 7 + 3 = 10.
    auto add = [total](int n) { return total + n; };
    Scale triple{3};
    int t = add(1) + triple(1);
    const int &big = larger(t, total);
    word += "!";
    std::cout << word << big << "\n";
    return 0;
}
