// The least a program can cost, for the start-up benchmark: no C runtime at
// all.  The kernel enters _start, which calls the program's work, here none,
// and ends the process with exit_group and the work's result.
[[gnu::noinline]] static int work()
{
    return 0;
}

extern "C" [[noreturn]] void _start()
{
    __asm__ __volatile__("syscall" : : "a"(231), "D"(work()));
    __builtin_unreachable();
}
