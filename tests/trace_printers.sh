#!/bin/bash
# usage: trace_printers.sh
# Checks that a library type in a watched array is shown by its printer,
# as it is anywhere else: an array of two strings, one of them grown.
set -u
dir=$(dirname "$0")
. "$dir/report.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cat >"$out/names.cpp" <<'CODE'
#include <string>

int main()
{
    std::string names[2] = {"ann", "bo"};
    names[1] += "b";
    return 0;
}
CODE
if ! c++ -std=c++17 -g -O0 -o "$out/names" "$out/names.cpp" ||
    ! "$dir/../trace/trace" -o "$out/names.md" "$out/names" >/dev/null; then
    fail "the tracer failed on names.cpp"
    exit $failed
fi
for want in '| 1 | 5 | `std::string names[2] = {"ann", "bo"};` | `{"ann", "bo"}` |' \
    '| 2 | 6 | `names[1] += "b";` | `{"ann", "bob"}` |'; do
    if grep -qxF "$want" "$out/names.md"; then
        pass "a row reads: $want"
    else
        fail "no row reads: $want"
    fi
done
exit $failed
