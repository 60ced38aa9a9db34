#include "platform/confined_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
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
    explicit PosixProcess(pid_t pid) : pid_(pid) {}
    ~PosixProcess() override
    {
        // The zombie keeps the group id reserved until it is reaped, so the
        // group signal cannot reach an unrelated process.
        if (!reaped_) {
            ::kill(-pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    std::uint32_t pid() const override { return static_cast<std::uint32_t>(pid_); }
    void terminate() noexcept override { ::kill(-pid_, SIGKILL); }
    std::optional<ExitStatus> exitStatus() override
    {
        if (ended_)
            return ended_;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            throw lastError("query process");
        if (info.si_pid == 0)
            return std::nullopt;
        ExitStatus status;
        status.signaled = info.si_code != CLD_EXITED;
        status.code = static_cast<std::uint32_t>(info.si_status);
        ended_ = status;
        return ended_;
    }

private:
    pid_t pid_;
    bool reaped_ = false;
    std::optional<ExitStatus> ended_;
};

class FdReader final : public PipeReader {
public:
    explicit FdReader(int fd) : fd_(fd) {}
    ~FdReader() override { ::close(fd_); }
    std::size_t read(void *buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                throw lastError("read pipe");
        }
    }

private:
    int fd_;
};

// What the child reports through its status pipe when it cannot reach exec.
struct ChildFailure {
    int confinement;
    int error;
};

[[noreturn]] void childFail(int statusFd, int confinement)
{
    const ChildFailure failure{confinement, errno};
    [[maybe_unused]] ssize_t ignored = ::write(statusFd, &failure, sizeof failure);
    ::_exit(127);
}

} // namespace

LaunchedProcess launchConfined(const ReadOnlyFile &image, const std::filesystem::path &program,
                               const std::vector<std::string> &arguments, const std::filesystem::path &workingDir)
{
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        throw LaunchError(false, lastError("create pipe"));
    int statusPipe[2];
    if (::pipe2(statusPipe, O_CLOEXEC) != 0) {
        const Error error = lastError("create pipe");
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        throw LaunchError(false, error);
    }

    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed.
    std::vector<std::string> argvText;
    argvText.push_back(program.string());
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (auto &text : argvText)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::string dir = workingDir.string();
    const int imageFd = image.handle();
    const pid_t parent = ::getpid();
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    const long maxFd = files.rlim_cur == RLIM_INFINITY || files.rlim_cur > 65536 ? 65536 : long(files.rlim_cur);

    const pid_t pid = ::fork();
    if (pid < 0) {
        const Error error = lastError("start process");
        for (int fd : {errorPipe[0], errorPipe[1], statusPipe[0], statusPipe[1]})
            ::close(fd);
        throw LaunchError(false, error);
    }
    if (pid == 0) {
        // Confinement first: an own process group, and death with the helper.
        if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            childFail(statusPipe[1], 1);
        if (::getppid() != parent)
            ::_exit(127);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(errorPipe[1], STDERR_FILENO) < 0)
            childFail(statusPipe[1], 0);
        // Nothing but the standard streams survives exec.
#ifdef SYS_close_range
        if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
            for (int fd = 3; fd < maxFd; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        if (::chdir(dir.c_str()) != 0)
            childFail(statusPipe[1], 0);
        ::fexecve(imageFd, argv.data(), environ);
        childFail(statusPipe[1], 0);
    }

    ::setpgid(pid, pid); // also from this side, so the group exists before we go on
    ::close(errorPipe[1]);
    ::close(statusPipe[1]);
    auto process = std::make_unique<PosixProcess>(pid);
    ChildFailure failure{};
    ssize_t got;
    while ((got = ::read(statusPipe[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    ::close(statusPipe[0]);
    if (got > 0) {
        ::close(errorPipe[0]);
        process.reset(); // ends and reaps the child
        const Error cause(failure.confinement ? "confine process" : "start process", failure.error,
                          systemErrorText(failure.error));
        throw LaunchError(failure.confinement != 0, cause);
    }
    return {std::move(process), std::make_unique<FdReader>(errorPipe[0])};
}

} // namespace platform
