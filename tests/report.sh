# Sourced by the test scripts: one line a check, the exit status of all,
# scratch copies of the tree, and a machine without GoogleTest.
failed=0

pass() {
    echo "ok   $*"
}

# With TESTS_FAIL_FAST set, as the mutant runner sets it, the first failure
# ends the script and its background jobs: it is the kill, and the checks
# after it would only cost time.
fail() {
    echo "FAIL $*"
    failed=1
    if [ -n "${TESTS_FAIL_FAST-}" ]; then
        local left
        left=$(jobs -p)
        [ -z "$left" ] || kill $left 2>/dev/null
        exit 1
    fi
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

# without_googletest COMMAND...: runs COMMAND where GoogleTest cannot be
# found, as on a machine without the test tools: bubblewrap lays empty
# directories over it.
without_googletest() {
    local hide=() d
    for d in /usr/include/gtest /usr/include/gmock /usr/src/googletest \
             /usr/lib/x86_64-linux-gnu/cmake/GTest; do
        [ -d "$d" ] && hide+=(--tmpfs "$d")
    done
    bwrap --bind / / --dev /dev --proc /proc "${hide[@]}" \
        bash -c 'test ! -e /usr/include/gtest/gtest.h && "$@"' bash "$@"
}
