# Sourced by the test scripts: one line a check, the exit status of all, and
# scratch copies of the tree.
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

# copy_tree DEST: copies the tree this file is in, less its builds and its
# history, into DEST.
copy_tree() {
    mkdir -p "$1"
    tar -C "$(dirname "${BASH_SOURCE[0]}")/.." --exclude=./build --exclude=./.git -cf - . |
        tar -C "$1" -xf -
}
