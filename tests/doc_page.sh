#!/bin/bash
# usage: doc_page.sh MANDOC
# Checks that doc/trace-memory.md, the tracer's manual page in Markdown
# that the README links to, is what mandoc makes of man/trace-memory.1 now,
# so that the reference is written once, in the page, and cannot go stale.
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
exit $failed
