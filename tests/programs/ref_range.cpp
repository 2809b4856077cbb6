/*
 * Adds up string lengths through a range-for by reference, which copies no string; 2 + 1 = 3
 * returns 0.
 */
#include <string>
#include <vector>

int main()
{
    std::vector<std::string> words(2);
    words[0] = "ab";
    words[1] = "c";
    std::size_t n = 0;
    for (const std::string &w : words)
        n += w.size();
    const void *first = &words[0];
    return n == 3 && first ? 0 : 1;
}
