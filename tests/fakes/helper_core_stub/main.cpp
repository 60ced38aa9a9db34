// Stand-in core for the helper's end-to-end test. It speaks no pipe protocol:
// it writes lines to its error output, starts a child that sleeps, and waits
// until it is ended. An address whose identifier starts with "dead" makes it
// exit by itself with code 3 after its output.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    const std::string address = argc > 1 ? argv[1] : "";
    for (int i = 1; i <= 120; ++i)
        std::fprintf(stderr, "line %d\n", i);
    std::fprintf(stderr, "stub core serving %s\r\n", address.c_str());
    std::fprintf(stderr, "arguments %d\n", argc - 1);
    std::fprintf(stderr, "bad byte \xff kept\n");
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    if (address.size() >= 32 && address.compare(address.size() - 32, 4, "dead") == 0) {
        std::fprintf(stderr, "leaving");
        return 3;
    }
    const pid_t child = fork();
    if (child == 0) {
        for (;;)
            pause();
    }
    std::fprintf(stderr, "child pid %d\n", static_cast<int>(child));
    std::fflush(stderr);
    for (;;)
        pause();
}
