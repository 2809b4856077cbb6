# Sourced by the test scripts: one line a check, and the exit status of all.
failed=0

pass() {
    echo "ok   $*"
}

fail() {
    echo "FAIL $*"
    failed=1
}

# expect WHAT COMMAND...: passes WHAT when COMMAND succeeds.
expect() {
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
