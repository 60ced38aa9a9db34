// The Win32 pieces of the helper and the platform layer, run for real: the
// registry port value, the TCP table's owner look-up, the named pipe's server,
// confined processes with their error pipe and job, and renames that wait for a reader.
#include "platform/atomic_rename.h"
#include "platform/confined_process.h"
#include "platform/error.h"
#include "platform/helper_port.h"
#include "platform/pipe_server.h"
#include "platform/process_account.h"
#include "platform/read_only_file.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// After winsock2.h, which must come before windows.h.
#include "self_process_win.h"

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t *RUNTIME_KEY = L"SYSTEM\\CurrentControlSet\\Services\\VelnorHelperService\\Runtime";

using scratch::readFile;
fs::path scratchDir(const char *name) { return scratch::freshDir(std::string("win-") + name); }

// The size counts bytes, and for REG_SZ it includes the closing null. Each call replaces both the
// type and the data of "Port", so the test can store values that publishHelperPort itself would
// not write.
LSTATUS setRuntimeValue(DWORD type, const void *data, DWORD size)
{
    return RegSetKeyValueW(HKEY_LOCAL_MACHINE, RUNTIME_KEY, L"Port", type, data, size);
}

TEST(HelperPortWin, PublishesAVolatileDwordAndTrustsOnlyAPort)
{
    // Removes what an earlier run may have left, so that the first read starts from nothing.
    platform::deleteHelperRuntime();
    EXPECT_FALSE(platform::readHelperPort());
    try {
        platform::publishHelperPort(4321);
    } catch (const platform::Error &error) {
        // Only the missing right to write skips the test. Any other error is thrown on and fails
        // it.
        if (error.code() == ERROR_ACCESS_DENIED)
            GTEST_SKIP() << "writing HKEY_LOCAL_MACHINE needs an administrator";
        throw;
    }
    EXPECT_EQ(platform::readHelperPort(), 4321);

    // The key is volatile: it cannot hold a key that would survive a restart.
    HKEY probe = nullptr;
    // Windows refuses a lasting key below a volatile one, so this particular error proves that the
    // parent is volatile.
    const LSTATUS nonVolatile = RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(RUNTIME_KEY) + L"\\probe").c_str(),
                                                0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &probe, nullptr);
    if (nonVolatile == ERROR_SUCCESS)
        RegCloseKey(probe);
    EXPECT_EQ(nonVolatile, ERROR_CHILD_MUST_BE_VOLATILE);

    // Anything but a DWORD from 1 to 65535 is no port.
    const DWORD zero = 0, tooLarge = 65536, largest = 65535;
    const wchar_t text[] = L"4321";
    // The text spells a valid port, so only the value's type can be the reason for rejecting it.
    ASSERT_EQ(setRuntimeValue(REG_SZ, text, sizeof text), ERROR_SUCCESS);
    EXPECT_FALSE(platform::readHelperPort());
    ASSERT_EQ(setRuntimeValue(REG_DWORD, &zero, sizeof zero), ERROR_SUCCESS);
    EXPECT_FALSE(platform::readHelperPort());
    // Cut down to 16 bits, 65536 would become 0, so the range has to be checked on the full DWORD.
    // 65535 below is the last value allowed.
    ASSERT_EQ(setRuntimeValue(REG_DWORD, &tooLarge, sizeof tooLarge), ERROR_SUCCESS);
    EXPECT_FALSE(platform::readHelperPort());
    ASSERT_EQ(setRuntimeValue(REG_DWORD, &largest, sizeof largest), ERROR_SUCCESS);
    EXPECT_EQ(platform::readHelperPort(), 65535);

    platform::deleteHelperRuntime();
    EXPECT_FALSE(platform::readHelperPort());
    HKEY gone = nullptr;
    // The key itself must be gone, not just its value.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, RUNTIME_KEY, 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    platform::deleteHelperRuntime(); // already gone: fine
}

// Winsock must be started before any socket call, and each successful start needs its own cleanup.
// The fixture pairs the two around each test that uses it.
class Winsock : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { WSACleanup(); }
};

// sockaddr_in holds address and port in network byte order, while Ipv4Endpoint takes them in host
// order.
platform::Ipv4Endpoint endpointOf(const sockaddr_in &address)
{
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

TEST_F(Winsock, TcpTableNamesTheClientOfALoopbackConnection)
{
    const std::string ownSid = platform::accountSidOfProcess(GetCurrentProcessId());
    // rfind with position 0 matches only at the start, so this tests for a prefix. S-1-5 is the
    // authority under which Windows issues its account SIDs.
    EXPECT_EQ(ownSid.rfind("S-1-5-", 0), 0u) << ownSid;

    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // bind was given port 0, so the port that the system picked has to be read back before the
    // client can connect.
    int length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Returns before accept is called, because the connection waits in the listen queue; no second
    // thread is needed.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    sockaddr_in remote{};
    length = sizeof remote;
    SOCKET accepted = accept(listener, reinterpret_cast<sockaddr *>(&remote), &length);
    ASSERT_NE(accepted, INVALID_SOCKET);
    sockaddr_in local{};
    length = sizeof local;
    getsockname(accepted, reinterpret_cast<sockaddr *>(&local), &length);

    // A client that has sent its request, as the helper's clients have; Wine
    // names a socket's owner in the table only once it has been used.
    ASSERT_EQ(send(client, "GET", 3, 0), 3);
    const auto found = platform::findTcpClient(endpointOf(local), endpointOf(remote), true);
    ASSERT_TRUE(found);
    EXPECT_TRUE(platform::sameSid(found->accountSid, ownSid)) << found->accountSid;
    // The whole list is compared, so the process must appear once and no other may be named.
    EXPECT_EQ(found->processIds, std::vector<std::uint32_t>{GetCurrentProcessId()});
    // A port nobody connected from has no row.
    const platform::Ipv4Endpoint stranger{endpointOf(remote).address, static_cast<std::uint16_t>(remote.sin_port ^ 1)};
    EXPECT_FALSE(platform::findTcpClient(endpointOf(local), stranger, false));
    closesocket(client);
    closesocket(accepted);
    closesocket(listener);

    try {
        // No process has this id. OpenProcess answers an unknown id with ERROR_INVALID_PARAMETER,
        // and that code must reach the caller unchanged.
        platform::accountSidOfProcess(0xFFFFFFF0u);
        FAIL() << "no such process";
    } catch (const platform::Error &error) {
        EXPECT_EQ(error.code(), ERROR_INVALID_PARAMETER);
    }
}

TEST(PipeServerWin, NamesTheServerProcessOfANamedPipe)
{
    const std::string address = "\\\\.\\pipe\\VelnorCore_test" + std::to_string(GetCurrentProcessId());
    EXPECT_TRUE(platform::pipeServerProcessIds(address).empty());
    // Widening char by char is correct only because the address is pure ASCII.
    const std::wstring wide(address.begin(), address.end());
    HANDLE server = CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    // No client has connected to the pipe; an instance that merely exists is enough to name its
    // server.
    EXPECT_EQ(platform::pipeServerProcessIds(address), std::vector<std::uint32_t>{GetCurrentProcessId()});
    EXPECT_TRUE(platform::pipeServerProcessIds(address + "x").empty());
    CloseHandle(server);
    EXPECT_TRUE(platform::pipeServerProcessIds(address).empty());
}

// Asks for just the rights to wait and to query. The result is null if the process is gone or
// cannot be opened; otherwise the caller must close it. An open handle also keeps the id from
// being given to a new process.
HANDLE openProcess(std::uint32_t pid)
{
    return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
}

// The processes that the stand-in core started: a child, the child's child
// and a detached one in a process group of its own.
struct Sleepers {
    std::vector<std::uint32_t> ids;
    std::string output;
};

// Collects the error output until the line with the three process ids is complete. ids stays empty
// if the pipe ends first or the line does not parse, so callers check its size; output then holds
// the text for the failure message.
Sleepers readSleepers(platform::PipeReader &errorOutput)
{
    Sleepers sleepers;
    char buffer[4096];
    for (;;) {
        const auto line = sleepers.output.find("child pid ");
        // The line break must have arrived too. Without it, "detached pid 12" could be the first
        // part of "detached pid 1234".
        if (line != std::string::npos && sleepers.output.find('\n', line) != std::string::npos) {
            unsigned long child = 0, grandchild = 0, detached = 0;
            // All three numbers must be present and not 0; a partial result is dropped as a whole.
            if (std::sscanf(sleepers.output.c_str() + line, "child pid %lu grandchild pid %lu detached pid %lu",
                            &child, &grandchild, &detached) == 3 &&
                child && grandchild && detached)
                sleepers.ids = {static_cast<std::uint32_t>(child), static_cast<std::uint32_t>(grandchild),
                                static_cast<std::uint32_t>(detached)};
            return sleepers;
        }
        const std::size_t got = errorOutput.read(buffer, sizeof buffer);
        // The pipe has ended, so no further text can complete the line.
        if (got == 0)
            return sleepers;
        sleepers.output.append(buffer, got);
    }
}

// With a wait of 0 this only looks at the present state. A larger value gives the process that
// many milliseconds to end.
bool ended(HANDLE process, DWORD waitMs)
{
    return WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0;
}

TEST(ConfinedProcessWin, RunsTheOpenImageAndItsChildrenEndWithTheJob)
{
    const fs::path stub = VELNOR_CORE_STUB;
    const fs::path work = scratchDir("confined");
    auto image = platform::ReadOnlyFile::open(stub);
    // Open for reading only: the verified file cannot be renamed away meanwhile.
    EXPECT_FALSE(MoveFileW(stub.c_str(), (work / "moved.exe").c_str()));

    // A blank, quotes and a closing backslash in one argument: the core must receive it unchanged
    // through the Windows command line, which is a single string.
    const std::string argument = "with blank \"quoted\" \\";
    auto launched = platform::launchConfined(image, stub, {argument, "two"}, work);
    ASSERT_TRUE(launched.process);
    // No part of the confinement may have been left out, or the later checks on the job would mean
    // little.
    EXPECT_FALSE(launched.partialConfinement);
    EXPECT_FALSE(launched.process->exitStatus());

    const Sleepers sleepers = readSleepers(*launched.errorOutput);
    EXPECT_NE(sleepers.output.find("stub core serving " + argument + "\r\narguments 2\n"), std::string::npos)
        << sleepers.output;
    ASSERT_EQ(sleepers.ids.size(), 3u) << "the stand-in core could not start its processes: " << sleepers.output;

    // The handles are opened while the processes run. Afterwards they still refer to these
    // processes, even when the ids have become free.
    HANDLE core = openProcess(launched.process->pid());
    std::vector<HANDLE> started;
    for (std::uint32_t id : sleepers.ids)
        started.push_back(openProcess(id));
    ASSERT_TRUE(core);
    for (HANDLE process : started)
        ASSERT_TRUE(process);

    // Ends the core alone. Its exit is then polled for up to 250 times 20 ms, which is 5 seconds.
    launched.process->terminate();
    std::optional<platform::ExitStatus> status;
    for (int i = 0; i < 250 && !(status = launched.process->exitStatus()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(status);
    // Windows has no signals, so a terminated process shows as an ordinary exit with code 1.
    EXPECT_FALSE(status->signaled);
    EXPECT_EQ(status->code, 1u);
    // Without this check, the processes might have ended along with the core, and the test would
    // not show that closing the job is what ends them.
    for (HANDLE process : started)
        EXPECT_FALSE(ended(process, 0)); // the job still holds them

    launched.process.reset(); // closes the job
    for (HANDLE process : started)
        EXPECT_TRUE(ended(process, 10000));
    // They were the pipe's last writers.
    char buffer[4096];
    std::size_t rest = 0;
    // The loop ends only when every holder of the write end is gone, so a process left behind
    // would make it hang. Nothing may have been written since the ids were read.
    while (const std::size_t got = launched.errorOutput->read(buffer, sizeof buffer))
        rest += got;
    EXPECT_EQ(rest, 0u);
    CloseHandle(core);
    for (HANDLE process : started)
        CloseHandle(process);
    image.close();
    fs::remove_all(work);
}

// Set by the test below for the copy of this program that plays the helper.
constexpr const char *HOLDER_FILE_VARIABLE = "VELNOR_TEST_CONFINED_HOLDER_FILE";

// Runs only in the copy of this program that plays the helper: starts the
// stand-in core confined, writes the ids of the core and its processes and
// ends at once, the way a crash would.
TEST(ConfinedProcessWin, HolderSide)
{
    // In an ordinary run the variable is not set, and the test skips itself; otherwise it would
    // end the whole test program.
    const char *file = std::getenv(HOLDER_FILE_VARIABLE);
    if (!file)
        GTEST_SKIP() << "started by ConfinedProcessWin.NothingOutlivesAKilledHolder";
    const fs::path stub = VELNOR_CORE_STUB;
    auto image = platform::ReadOnlyFile::open(stub);
    auto launched = platform::launchConfined(image, stub, {"holder"}, stub.parent_path());
    // The core's id comes first, then those of its three processes, separated by blanks.
    std::string ids = std::to_string(launched.process->pid());
    for (std::uint32_t id : readSleepers(*launched.errorOutput).ids)
        ids += " " + std::to_string(id);
    // The file must be complete before the next line, after which no code of this process runs.
    scratch::writeFile(file, ids);
    // No destructor runs, so launched.process never gets to clean up. Only the system's closing of
    // this process's handles can close the job.
    TerminateProcess(GetCurrentProcess(), 0);
}

TEST(ConfinedProcessWin, NothingOutlivesAKilledHolder)
{
    const fs::path idFile = scratchDir("holder") / "ids";
    // Starts this same program again, limited to the HolderSide test. The variable carries the
    // path through which the ids come back.
    PROCESS_INFORMATION holder =
        selfprocess::start("ConfinedProcessWin.HolderSide", HOLDER_FILE_VARIABLE, idFile.string());
    ASSERT_NE(holder.hProcess, nullptr);
    // Allows up to a minute, since the copy has to start the core and wait for its output before
    // it ends.
    EXPECT_TRUE(ended(holder.hProcess, 60000));
    selfprocess::finish(holder);

    std::istringstream ids(readFile(idFile));
    std::vector<std::uint32_t> family;
    for (std::uint32_t id; ids >> id;)
        family.push_back(id);
    // One core and three processes. Fewer would mean that the copy failed early, and the loop
    // below would pass without checking them all.
    ASSERT_EQ(family.size(), 4u) << "the holder reported " << readFile(idFile);
    for (std::uint32_t id : family) {
        HANDLE process = openProcess(id);
        if (!process)
            continue; // already gone
        // The system closes the job's handle on its own time, so each process gets up to 10
        // seconds to end.
        EXPECT_TRUE(ended(process, 10000)) << id << " outlived the holder";
        CloseHandle(process);
    }
}

TEST(ConfinedProcessWin, ReportsAFailedStart)
{
    const fs::path stub = VELNOR_CORE_STUB;
    auto image = platform::ReadOnlyFile::open(stub);
    try {
        // The scratch folder exists but the folder below it does not, so only the working folder
        // can make the start fail.
        platform::launchConfined(image, stub, {}, scratchDir("missing") / "no-such-folder");
        FAIL() << "started in a missing folder";
    } catch (const platform::LaunchError &error) {
        EXPECT_FALSE(error.confinement());
        EXPECT_EQ(error.operation(), "start process");
        // Only the presence of a system error is required, not a particular code.
        EXPECT_NE(error.code(), 0);
    }
}

TEST(AtomicRenameWin, RetriesWhileAReaderKeepsTheTargetOpen)
{
    const fs::path dir = scratchDir("rename");
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before any rename.
    std::ofstream(dir / "target", std::ios::binary) << "old";
    std::ofstream(dir / "new.tmp", std::ios::binary) << "new";
    // A reader that does not share deletion, as many virus scanners and editors open files.
    HANDLE reader = CreateFileW((dir / "target").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::vector<int> codes;
    // The callback runs after a failed attempt. It closes the reader, which removes the obstacle,
    // and returns true to ask for another attempt.
    platform::renameReplacing(dir / "new.tmp", dir / "target", [&](int, const platform::Error &error) {
        codes.push_back(error.code());
        CloseHandle(reader);
        return true;
    });
    // Exactly one failure: the first attempt met the open reader and the second went through. More
    // calls would also close the same handle again.
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_TRUE(codes[0] == ERROR_SHARING_VIOLATION || codes[0] == ERROR_ACCESS_DENIED) << codes[0];
    EXPECT_EQ(readFile(dir / "target"), "new");
    EXPECT_FALSE(fs::exists(dir / "new.tmp"));
    fs::remove_all(dir);
}

} // namespace
