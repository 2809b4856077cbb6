#!/bin/bash
# usage: doc_page.sh MANDOC
# Checks that doc/trace-memory.md, the tracer's manual page in Markdown
# that the README links to, is what mandoc makes of man/trace-memory.1 now,
# so that the reference is written once, in the page, and cannot go stale;
# and that the README links it, and every file it links or shows is there.
# The system is named, as mandoc would otherwise put the machine's in the
# footer.
set -u
cd "$(dirname "$0")/.."
. tests/report.sh
made=$(mktemp)
trap 'rm -f "$made"' EXIT
if ! "$1" -T markdown -I os=Debian man/trace-memory.1 >"$made"; then
    fail "mandoc cannot make Markdown of man/trace-memory.1"
elif cmp -s doc/trace-memory.md "$made"; then
    pass "doc/trace-memory.md is what mandoc makes of man/trace-memory.1"
else
    fail "doc/trace-memory.md is not what mandoc makes of man/trace-memory.1:"
    diff -u doc/trace-memory.md "$made" | head -n 40
    echo "Make it anew with
    mandoc -T markdown -I os=Debian man/trace-memory.1 >doc/trace-memory.md"
fi
grep -qF '](doc/trace-memory.md)' README.md &&
    pass "README.md links doc/trace-memory.md" ||
    fail "README.md does not link doc/trace-memory.md"
# The targets of its links and pictures, less the addresses of the web.
links=0 missing=0
while read -r target; do
    links=$((links + 1))
    [ -e "$target" ] && continue
    missing=1
    fail "README.md links $target, which is not in the tree"
done < <(grep -oE '\]\([^)#]+' README.md | sed 's/^](//' | grep -v '^[a-z]*:')
[ $missing = 1 ] || pass "the $links files that README.md links are in the tree"
exit $failed
