#include "platform/confined_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace platform {

namespace {

class PosixProcess final : public ConfinedProcess {
public:
    PosixProcess(pid_t pid, int exitNotifier) : _pid(pid), _exitNotifier(exitNotifier) {}
    ~PosixProcess() override
    {
        // Until it is reaped the process keeps its id and its group's id, so
        // the signals cannot reach an unrelated process. In a namespace of its
        // own, reaping waits until the kernel has ended everything in it.
        terminate();
        int status = 0;
        while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (_exitNotifier >= 0)
            ::close(_exitNotifier);
    }
    std::uint32_t pid() const override { return static_cast<std::uint32_t>(_pid); }
    void terminate() noexcept override
    {
        // The group, and the process itself should it have left the group.
        ::kill(-_pid, SIGKILL);
        ::kill(_pid, SIGKILL);
    }
    std::optional<ExitStatus> exitStatus() override
    {
        if (_ended)
            return _ended;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            throw lastError("query process");
        if (info.si_pid == 0)
            return std::nullopt;
        ExitStatus status;
        status.signaled = info.si_code != CLD_EXITED;
        status.code = static_cast<std::uint32_t>(info.si_status);
        _ended = status;
        return _ended;
    }
    std::intptr_t exitNotifier() const override { return _exitNotifier; }

private:
    pid_t _pid;
    int _exitNotifier;
    std::optional<ExitStatus> _ended;
};

class FdReader final : public PipeReader {
public:
    explicit FdReader(int fd) : _fd(fd) {}
    ~FdReader() override { ::close(_fd); }
    std::size_t read(void *buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t got = ::read(_fd, buffer, size);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                throw lastError("read pipe");
        }
    }
    std::intptr_t nativeDescriptor() const override { return _fd; }

private:
    int _fd;
};

// What the child reports through its status pipe when it cannot reach exec.
struct ChildFailure {
    int confinement;
    int error;
};

// Everything the child needs, prepared before it is made: after that only
// async-signal-safe calls are allowed (the caller may run other threads).
struct ChildSetup {
    char *const *argv = nullptr;
    const char *program = nullptr;
    int imageFd = -1;
    const char *workingDir = nullptr;
    bool captureStandardOutput = false;
    int outputFd = -1;     // write end of the output pipe
    int statusFd = -1;     // write end of the status pipe
    int lifeReadFd = -1;   // the caller holds the write end while the child starts
    int lifeWriteFd = -1;
    bool userNamespace = false;
    const char *uidMap = nullptr;
    const char *gidMap = nullptr;
    int maxFd = 0;
};

[[noreturn]] void childFail(int statusFd, int confinement)
{
    const ChildFailure failure{confinement, errno};
    [[maybe_unused]] ssize_t ignored = ::write(statusFd, &failure, sizeof failure);
    ::_exit(127);
}

void writeProcFile(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    [[maybe_unused]] ssize_t ignored = ::write(fd, text, std::strlen(text));
    ::close(fd);
}

int runChild(void *argument)
{
    const ChildSetup &setup = *static_cast<const ChildSetup *>(argument);
    ::close(setup.lifeWriteFd);
    if (setup.userNamespace) {
        // The same user and group ids inside as outside. Without the maps the
        // process runs all the same, seen inside as the overflow ids.
        writeProcFile("/proc/self/uid_map", setup.uidMap);
        writeProcFile("/proc/self/setgroups", "deny");
        writeProcFile("/proc/self/gid_map", setup.gidMap);
    }
    // A group of its own (no terminal signal of the caller's group reaches
    // it), and death with the caller.
    if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        childFail(setup.statusFd, 1);
    // The caller may have died before the request above took effect: then the
    // last write end of the life pipe is gone.
    pollfd life{setup.lifeReadFd, POLLIN, 0};
    if (::poll(&life, 1, 0) != 0)
        ::_exit(127);
    ::close(setup.lifeReadFd);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaultAction, nullptr);

    if (::dup2(setup.outputFd, STDERR_FILENO) < 0)
        childFail(setup.statusFd, 0);
    if (setup.captureStandardOutput) {
        if (::dup2(setup.outputFd, STDOUT_FILENO) < 0)
            childFail(setup.statusFd, 0);
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0)
            childFail(setup.statusFd, 0);
        if (nothing != STDIN_FILENO)
            ::close(nothing);
    }
    // Nothing but the standard streams survives exec.
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
        for (int fd = 3; fd < setup.maxFd; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (setup.workingDir && ::chdir(setup.workingDir) != 0)
        childFail(setup.statusFd, 0);
    if (setup.imageFd >= 0)
        ::fexecve(setup.imageFd, setup.argv, environ);
    else
        ::execve(setup.program, setup.argv, environ);
    childFail(setup.statusFd, 0);
}

// Errors with which the kernel refuses a namespace (rights, limits, a kernel
// without them) rather than the new process itself.
bool namespaceRefused(int error)
{
    return error == EPERM || error == EACCES || error == EINVAL || error == ENOSPC || error == EUSERS;
}

// A stack for the child, which gets its own copy of it.
class ChildStack {
public:
    static constexpr std::size_t size = 256 * 1024;
    ChildStack() : _base(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0))
    {
    }
    ~ChildStack()
    {
        if (_base != MAP_FAILED)
            ::munmap(_base, size);
    }
    bool valid() const { return _base != MAP_FAILED; }
    void *top() const { return static_cast<char *>(_base) + size; }

private:
    void *_base;
};

void closeAll(std::initializer_list<int> fds)
{
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
}

} // namespace

LaunchedProcess launchConfined(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                               const LaunchOptions &options)
{
    int outputPipe[2];
    if (::pipe2(outputPipe, O_CLOEXEC) != 0)
        throw LaunchError(false, lastError("create pipe"));
    int statusPipe[2] = {-1, -1};
    int lifePipe[2] = {-1, -1};
    if (::pipe2(statusPipe, O_CLOEXEC) != 0 || ::pipe2(lifePipe, O_CLOEXEC) != 0) {
        const Error error = lastError("create pipe");
        closeAll({outputPipe[0], outputPipe[1], statusPipe[0], statusPipe[1]});
        throw LaunchError(false, error);
    }
    ChildStack stack;
    if (!stack.valid()) {
        const Error error = lastError("start process");
        closeAll({outputPipe[0], outputPipe[1], statusPipe[0], statusPipe[1], lifePipe[0], lifePipe[1]});
        throw LaunchError(false, error);
    }

    std::vector<std::string> argvText;
    argvText.push_back(program.string());
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (auto &text : argvText)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::string programText = program.string();
    const std::string dir = options.workingDir.string();
    const std::string uidMap = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
    const std::string gidMap = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);

    ChildSetup setup;
    setup.argv = argv.data();
    setup.program = programText.c_str();
    setup.imageFd = options.image ? options.image->handle() : -1;
    setup.workingDir = dir.empty() ? nullptr : dir.c_str();
    setup.captureStandardOutput = options.captureStandardOutput;
    setup.outputFd = outputPipe[1];
    setup.statusFd = statusPipe[1];
    setup.lifeReadFd = lifePipe[0];
    setup.lifeWriteFd = lifePipe[1];
    setup.uidMap = uidMap.c_str();
    setup.gidMap = gidMap.c_str();
    setup.maxFd = files.rlim_cur == RLIM_INFINITY || files.rlim_cur > 65536 ? 65536 : int(files.rlim_cur);

    // The program is the first process of a PID namespace of its own.
    const auto start = [&](int flags) { return ::clone(runChild, stack.top(), flags | SIGCHLD, &setup); };
    std::optional<Error> partial;
    pid_t pid = start(CLONE_NEWPID);
    if (pid < 0 && namespaceRefused(errno)) {
        const Error refused = lastError("make PID namespace");
        if (options.allowUserNamespace) {
            setup.userNamespace = true;
            pid = start(CLONE_NEWUSER | CLONE_NEWPID);
        }
        if (pid < 0 && (!options.allowUserNamespace || namespaceRefused(errno))) {
            setup.userNamespace = false;
            partial = refused;
            pid = start(0);
        }
    }
    if (pid < 0) {
        const Error error = lastError("start process");
        closeAll({outputPipe[0], outputPipe[1], statusPipe[0], statusPipe[1], lifePipe[0], lifePipe[1]});
        throw LaunchError(false, error);
    }

    ::setpgid(pid, pid); // also from this side, so the group exists before we go on
    closeAll({outputPipe[1], statusPipe[1], lifePipe[0]});
#ifdef SYS_pidfd_open
    const int exitNotifier = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    const int exitNotifier = -1;
#endif
    auto process = std::make_unique<PosixProcess>(pid, exitNotifier);
    ChildFailure failure{};
    ssize_t got;
    while ((got = ::read(statusPipe[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    // The child has run its program or given up: its death-signal check is done.
    closeAll({statusPipe[0], lifePipe[1]});
    if (got > 0) {
        ::close(outputPipe[0]);
        process.reset(); // ends and reaps the child
        const Error cause(failure.confinement ? "confine process" : "start process", failure.error,
                          systemErrorText(failure.error));
        throw LaunchError(failure.confinement != 0, cause);
    }
    return {std::move(process), std::make_unique<FdReader>(outputPipe[0]), std::move(partial)};
}

} // namespace platform
