// Linux equivalents of the helper's Windows pieces: port file, socket tables,
// confined processes and folder access.
#ifndef _WIN32
#include "platform/confined_process.h"
#include "platform/folder_access.h"
#include "platform/helper_port.h"
#include "platform/pipe_server.h"
#include "platform/process_account.h"
#include "platform/proc_sockets_posix.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <tuple>

namespace {

namespace fs = std::filesystem;

// mkdtemp fills in the six X's in the string's own buffer, so the pattern has to be a writable
// string and not a literal. The folder it makes is new on each call and has mode 0700; tests that
// need other permissions set them with chmod.
fs::path makeTempDir(const char *name)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    return mkdtemp(pattern.data());
}

// Reads until the reader returns 0, the end of the pipe. That comes only when no process holds the
// write end any more, so a call blocks for as long as one writer lives.
std::string readAll(platform::PipeReader &reader)
{
    std::string text;
    char buffer[256];
    while (const std::size_t got = reader.read(buffer, sizeof buffer))
        text.append(buffer, got);
    return text;
}

TEST(HelperPort, PublishesReadsAndWithdraws)
{
    const fs::path base = makeTempDir("velnor-port");
    const fs::path runtime = base / "runtime";
    // Points the port functions at a folder of this test's own. The folder does not exist yet, so
    // the first read must find no port, and publishing has to create it.
    setenv("VELNOR_HELPER_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_FALSE(platform::readHelperPort());
    platform::publishHelperPort(4321);
    // The read-back is checked for root alone; for other users the test makes no claim about what
    // readHelperPort returns.
    if (geteuid() == 0) {
        EXPECT_EQ(platform::readHelperPort(), 4321);
    }
    struct stat info {};
    ASSERT_EQ(stat(runtime.c_str(), &info), 0);
    // The mask keeps just the permission bits and drops the file type. 0755 lets everyone read the
    // port while only the owner can change it.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    platform::deleteHelperRuntime();
    EXPECT_FALSE(fs::exists(runtime));
    platform::deleteHelperRuntime(); // already gone: fine

    // A runtime folder that others can write to is not used.
    fs::create_directory(runtime);
    // The umask takes write bits away from a newly created folder, so the mode is set again here
    // to be exactly 0777.
    chmod(runtime.c_str(), 0777);
    EXPECT_THROW(platform::publishHelperPort(4321), platform::Error);
    // The environment belongs to the whole test program, so the variable must go before other
    // tests run.
    unsetenv("VELNOR_HELPER_RUNTIME_DIR");
    fs::remove_all(base);
}

TEST(ProcessAccount, MapsTheUidToASidText)
{
    // The uid is appended as a decimal number: uid 1000 gives "S-1-22-1-1000".
    EXPECT_EQ(platform::accountSidOfProcess(static_cast<std::uint32_t>(getpid())),
              "S-1-22-1-" + std::to_string(geteuid()));
    try {
        // The largest 32-bit value is far above any pid Linux hands out, so the look-up must fail
        // with ESRCH and not return an empty text.
        platform::accountSidOfProcess(4294967295u);
        FAIL() << "no such process";
    } catch (const platform::Error &error) {
        EXPECT_EQ(error.code(), ESRCH);
    }
    // Letter case does not matter, but the numbers are compared as text: "-0" and "-00" have the
    // same value and still count as different accounts.
    EXPECT_TRUE(platform::sameSid("S-1-22-1-0", "s-1-22-1-0"));
    EXPECT_FALSE(platform::sameSid("S-1-22-1-0", "S-1-22-1-00"));
}

// A connected loopback pair: a listener, a client and the accepted socket,
// with both ends of the connection; all closed when it goes.
struct LoopbackConnection {
    // -1 marks a socket that was never opened. The destructor skips it, so a constructor that gave
    // up half way still closes what it had opened.
    int listener = -1, client = -1, accepted = -1;
    platform::Ipv4Endpoint serverEnd{}, clientEnd{};

    LoopbackConnection()
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 here, which lets the kernel pick a free one. A failure leaves the
        // constructor early with accepted at -1, because a constructor has no result to return.
        if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 1) != 0)
            return;
        // Reads back the port that the kernel picked; connect and serverEnd below both depend on
        // it.
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // This succeeds before accept is called, since the kernel completes the handshake for
        // connections waiting in the listen queue. One thread can therefore play both sides.
        if (connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return;
        sockaddr_in clientAddress{};
        length = sizeof clientAddress;
        getsockname(client, reinterpret_cast<sockaddr *>(&clientAddress), &length);
        accepted = accept(listener, nullptr, nullptr);
        serverEnd = {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
        clientEnd = {ntohl(clientAddress.sin_addr.s_addr), ntohs(clientAddress.sin_port)};
    }
    ~LoopbackConnection()
    {
        for (int fd : {client, accepted, listener})
            if (fd >= 0)
                close(fd);
    }
    // accepted is the last socket to be set, so it alone tells whether the earlier steps worked.
    // Tests must check this before they use the endpoints.
    bool connected() const { return accepted >= 0; }
};

TEST(ProcessAccount, FindsTheClientOfALoopbackConnection)
{
    const LoopbackConnection connection;
    ASSERT_TRUE(connection.connected());
    const auto found = platform::findTcpClient(connection.serverEnd, connection.clientEnd, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->accountSid, "S-1-22-1-" + std::to_string(geteuid()));
    // This process must be in the list but need not be alone in it: a socket can be held by
    // several processes, for example after a fork.
    EXPECT_NE(std::find(found->processIds.begin(), found->processIds.end(), static_cast<std::uint32_t>(getpid())),
              found->processIds.end());
    // Ends swapped name the server's own socket, not a client.
    const auto wrongWay = platform::findTcpClient(connection.clientEnd, connection.serverEnd, false);
    // This process owns both ends, so a match on the server's socket gives the same account. Both
    // that and no match are accepted.
    EXPECT_TRUE(!wrongWay || wrongWay->accountSid == found->accountSid);
}

// The kernel's lookup of one socket answers as the table does, and never with
// a listener that merely shares the local end of a connection that is not there.
TEST(ProcessAccount, LooksUpOneSocketAsTheTableShowsIt)
{
    const LoopbackConnection connection;
    ASSERT_TRUE(connection.connected());
    const platform::Ipv4Endpoint serverEnd = connection.serverEnd, clientEnd = connection.clientEnd;
    // fstat on a socket gives its inode number, the same number the kernel's TCP table shows for
    // it. This ties a look-up result to one exact descriptor.
    const auto inodeOf = [](int fd) {
        struct stat st{};
        fstat(fd, &st);
        return static_cast<std::uint64_t>(st.st_ino);
    };
    // Each socket is named from its own side, local end first. The client's local end is
    // clientEnd, while the accepted socket has the same two ends the other way round, so the pair
    // must not be treated as unordered.
    for (const auto &[local, remote, fd] : {std::tuple{clientEnd, serverEnd, connection.client},
                                            std::tuple{serverEnd, clientEnd, connection.accepted}}) {
        const auto looked = platform::lookUpTcpSocket(local, remote);
        const auto scanned = platform::scanTcpTable(local, remote);
        ASSERT_TRUE(looked);
        ASSERT_TRUE(scanned);
        EXPECT_EQ(looked->uid, geteuid());
        EXPECT_EQ(looked->inode, inodeOf(fd));
        EXPECT_EQ(looked->uid, scanned->uid);
        EXPECT_EQ(looked->inode, scanned->inode);
    }
    // No connection from port 1 to the listener: its port alone is no match.
    const platform::Ipv4Endpoint nobody{serverEnd.address, 1};
    EXPECT_FALSE(platform::lookUpTcpSocket(serverEnd, nobody));
    EXPECT_FALSE(platform::findTcpRow(serverEnd, nobody));
}

// A listening abstract socket serving `address`.
int servePipe(const std::string &address)
{
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    const std::string socketName = platform::pipeSocketName(address);
    // An abstract name begins after a zero byte at the start of sun_path, which the zeroed struct
    // already holds.
    std::memcpy(name.sun_path + 1, socketName.data(), socketName.size());
    // Every byte within the length belongs to an abstract name, even trailing zeros, so sizeof
    // would bind a different name. For a 13-character name the length is 2 for the family, 1 for
    // the zero byte and 13, which makes 16.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + socketName.size());
    if (bind(server, reinterpret_cast<sockaddr *>(&name), length) != 0 || listen(server, 1) != 0) {
        close(server);
        return -1;
    }
    return server;
}

// Checks that tcpClientPipeServer names a process only if that same process holds the client end
// of the TCP connection and also serves the pipe. First the two roles lie in different processes,
// then in one.
TEST(PipeServer, TcpClientMustServeThePipeItself)
{
    const std::string address = "\\.pipeVelnorCore_feed" + std::to_string(getpid());
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 2), 0);
    socklen_t length = sizeof at;
    getsockname(listener, reinterpret_cast<sockaddr *>(&at), &length);
    // Returns the accepted descriptor, then the server's end, then the client's end. This is the
    // order in which tcpClientPipeServer takes the two endpoints.
    auto acceptOne = [&] {
        sockaddr_in remote{}, local{};
        socklen_t size = sizeof remote;
        const int accepted = accept(listener, reinterpret_cast<sockaddr *>(&remote), &size);
        size = sizeof local;
        getsockname(accepted, reinterpret_cast<sockaddr *>(&local), &size);
        return std::make_tuple(accepted, platform::Ipv4Endpoint{ntohl(local.sin_addr.s_addr), ntohs(local.sin_port)},
                               platform::Ipv4Endpoint{ntohl(remote.sin_addr.s_addr), ntohs(remote.sin_port)});
    };

    // A client in another process that serves no pipe, while this one does.
    int release[2];
    // Keeps the child alive: it blocks reading this pipe until the parent writes a byte, so its
    // connection and its pid stay valid during the checks.
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The child leaves through _exit on both paths, so it neither runs the test program's exit
        // handlers nor prints the parent's buffered output a second time.
        if (connect(client, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
            _exit(1);
        char byte;
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    // Blocks until the child has connected, which makes any other synchronisation between the two
    // processes unnecessary.
    const auto [strangerEnd, strangerLocal, strangerRemote] = acceptOne();
    // Opened after the fork, so the child has no descriptor of it. Opened earlier, it would be
    // inherited, and the child would count as a holder of the pipe's socket too.
    const int server = servePipe(address);
    ASSERT_GE(server, 0);
    const auto self = static_cast<std::uint32_t>(getpid());
    // No hint, a hint naming the pipe's server and a hint naming the TCP client must all give
    // nothing, as neither process fills both roles.
    EXPECT_FALSE(platform::tcpClientPipeServer(strangerLocal, strangerRemote, address));
    EXPECT_FALSE(platform::tcpClientPipeServer(strangerLocal, strangerRemote, address, self));
    EXPECT_FALSE(platform::tcpClientPipeServer(strangerLocal, strangerRemote, address, static_cast<std::uint32_t>(child)));
    (void)!write(release[1], "x", 1);
    // Collects the child's exit status, so that it does not stay behind as a zombie.
    waitpid(child, nullptr, 0);

    // A client in this process, which serves the pipe: found with or without
    // a hint, and whatever process the hint names.
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    const auto [ownEnd, local, remote] = acceptOne();
    EXPECT_EQ(platform::tcpClientPipeServer(local, remote, address), self);
    EXPECT_EQ(platform::tcpClientPipeServer(local, remote, address, self), self);
    EXPECT_EQ(platform::tcpClientPipeServer(local, remote, address, static_cast<std::uint32_t>(getppid())), self);
    // One more character names another pipe that nobody serves, so even the right hint must not
    // produce a match.
    EXPECT_FALSE(platform::tcpClientPipeServer(local, remote, address + "x", self));
    for (const int fd : {client, ownEnd, strangerEnd, server, listener, release[0], release[1]})
        close(fd);
}

TEST(PipeServer, NamesTheProcessesServingAnAbstractSocket)
{
    // The pid in the name keeps test programs that run at the same time from meeting on one
    // abstract name, which is shared across the network namespace.
    const std::string hex = "c0ffee" + std::to_string(getpid());
    const std::string address = "\\\\.\\pipe\\VelnorCore_" + hex;
    EXPECT_EQ(platform::pipeSocketName(address), "VelnorCore_" + hex);
    EXPECT_TRUE(platform::pipeServerProcessIds(address).empty());
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    const std::string socketName = platform::pipeSocketName(address);
    std::memcpy(name.sun_path + 1, socketName.data(), socketName.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + socketName.size());
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr *>(&name), length), 0);
    EXPECT_TRUE(platform::pipeServerProcessIds(address).empty()); // bound, not listening
    ASSERT_EQ(listen(server, 1), 0);
    EXPECT_EQ(platform::pipeServerProcessIds(address), std::vector<std::uint32_t>{static_cast<std::uint32_t>(getpid())});
    // An abstract name vanishes with its last descriptor. The socket file below is then the only
    // thing that can serve the name.
    close(server);

    // A socket file of that name in a folder serves it as well.
    const fs::path folder = makeTempDir("velnor-pipes");
    const fs::path file = folder / socketName;
    const int fileServer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un path{};
    path.sun_family = AF_UNIX;
    // The struct starts zeroed and the copy leaves its last byte alone, so the path stays
    // terminated. Passing the full struct size is fine here, since a file path ends at its first
    // zero, unlike an abstract name.
    std::strncpy(path.sun_path, file.c_str(), sizeof path.sun_path - 1);
    ASSERT_EQ(bind(fileServer, reinterpret_cast<sockaddr *>(&path), sizeof path), 0);
    ASSERT_EQ(listen(fileServer, 1), 0);
    EXPECT_EQ(platform::pipeServerProcessIds(address), std::vector<std::uint32_t>{static_cast<std::uint32_t>(getpid())});
    EXPECT_TRUE(platform::pipeServerProcessIds(address + "x").empty());
    // Closing does not delete the socket file; it goes with its folder.
    close(fileServer);
    fs::remove_all(folder);
}

TEST(ConfinedProcess, RunsTheOpenImageWithOnlyItsErrorPipe)
{
    // F_DUPFD returns the lowest free descriptor from 50 up and leaves close-on-exec off. It would
    // survive an exec unless launchConfined closes it.
    const int leaked = fcntl(STDIN_FILENO, F_DUPFD, 50); // inheritable on purpose
    ASSERT_GE(leaked, 50);
    auto image = platform::ReadOnlyFile::open("/bin/sh");
    // The shell reports its arguments and folder, looks in /proc for the leaked descriptor under
    // its own pid, and then starts a background sleep. "started" comes last, so once it has been
    // read the earlier checks are over.
    const std::string script = "echo \"$0|$1|$(pwd)\" >&2; test -e /proc/$$/fd/" + std::to_string(leaked) +
                               " && echo leaked >&2; sleep 30 & echo started >&2; wait";
    auto launched = platform::launchConfined(image, "/bin/sh", {"-c", script, "arg"}, "/tmp");
    close(leaked);
    ASSERT_TRUE(launched.process);
    const auto pid = static_cast<pid_t>(launched.process->pid());
    // Being the leader of its own group lets one signal reach the shell and its background sleep,
    // and keeps the test program out of it.
    EXPECT_EQ(getpgid(pid), pid); // a group of its own
    EXPECT_FALSE(launched.process->exitStatus());

    std::string output;
    char buffer[256];
    // A pipe may deliver the text in pieces, so reading goes on until the last word is there. A
    // read of 0 would mean that the shell ended early.
    while (output.find("started") == std::string::npos) {
        const std::size_t got = launched.errorOutput->read(buffer, sizeof buffer);
        ASSERT_GT(got, 0u);
        output.append(buffer, got);
    }
    // The exact comparison also proves that no "leaked" line came between the two.
    EXPECT_EQ(output, "arg||/tmp\nstarted\n"); // sh -c takes the next argument as $0

    launched.process->terminate();
    std::optional<platform::ExitStatus> status;
    // exitStatus has no value while the process runs, so this polls for up to 150 times 20 ms,
    // which is 3 seconds.
    for (int i = 0; i < 150 && !(status = launched.process->exitStatus()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->signaled);
    // For a process ended by a signal, code holds the signal number; 9 is SIGKILL, which a process
    // cannot catch or ignore.
    EXPECT_EQ(status->code, 9u);
    // The sleeping child was in the group too: the pipe's last writer is gone.
    EXPECT_EQ(readAll(*launched.errorOutput), "");
    launched.process.reset();
}

TEST(ConfinedProcess, ReportsAFailedStart)
{
    auto image = platform::ReadOnlyFile::open("/bin/sh");
    try {
        // The shell exists but the working folder does not. The failure must reach the caller as
        // an exception with the system's own error code, and not as a process that starts and then
        // exits.
        platform::launchConfined(image, "/bin/sh", {}, "/nonexistent-velnor-folder");
        FAIL() << "started in a missing folder";
    } catch (const platform::LaunchError &error) {
        EXPECT_FALSE(error.confinement());
        EXPECT_EQ(error.code(), ENOENT);
    }
}

TEST(FolderAccess, SeesFoldersThatOthersCanWrite)
{
    const fs::path folder = makeTempDir("velnor-folder");
    chmod(folder.c_str(), 0755);
    EXPECT_FALSE(platform::writableByOrdinaryUsers(folder)); // /tmp above is sticky
    // Only group write is added, which shows that write access for the group is enough to count as
    // writable by others.
    chmod(folder.c_str(), 0775);
    EXPECT_TRUE(platform::writableByOrdinaryUsers(folder));
    const fs::path inner = folder / "inner";
    fs::create_directory(inner);
    // The folder's own mode is harmless, so the result below can come only from a check of the
    // folders above it.
    chmod(inner.c_str(), 0755);
    EXPECT_TRUE(platform::writableByOrdinaryUsers(inner)); // its parent can rename it
    fs::remove_all(folder);
}

} // namespace
#endif
