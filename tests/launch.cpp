// usage: launch argc0|signals|descriptors PROGRAM
// Starts PROGRAM under a condition that the shell cannot set up: an empty
// argument vector; every signal ignored and blocked; or every descriptor
// below a limit of 1024 open.  Only C headers, so that it builds against
// musl as well as glibc.
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        return 2;
    }
    const char *how = argv[1];
    char *prog = argv[2];
    char *args[] = {prog, nullptr};
    if (strcmp(how, "argc0") == 0) {
        args[0] = nullptr;
    } else if (strcmp(how, "signals") == 0) {
        // SIGKILL, SIGSTOP and the C library's own signals refuse; the rest
        // stay ignored and blocked across exec.
        for (int sig = 1; sig < NSIG; ++sig) {
            signal(sig, SIG_IGN);
        }
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, nullptr);
    } else if (strcmp(how, "descriptors") == 0) {
        const rlimit limit = {1024, 1024};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return 2;
        }
        // open(2) is declared variadic; the call passes no variadic argument.
        while (open("/dev/null", O_RDONLY) >= 0) { // NOLINT(*-pro-type-vararg)
        }
    } else {
        return 2;
    }
    execv(prog, &args[0]);
    return 127;
}
