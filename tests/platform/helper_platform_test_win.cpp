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
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t *RUNTIME_KEY = L"SYSTEM\\CurrentControlSet\\Services\\VelnorHelperService\\Runtime";

using scratch::readFile;
fs::path scratchDir(const char *name) { return scratch::freshDir(std::string("win-") + name); }

LSTATUS setRuntimeValue(DWORD type, const void *data, DWORD size)
{
    return RegSetKeyValueW(HKEY_LOCAL_MACHINE, RUNTIME_KEY, L"Port", type, data, size);
}

TEST(HelperPortWin, PublishesAVolatileDwordAndTrustsOnlyAPort)
{
    platform::deleteHelperRuntime();
    EXPECT_FALSE(platform::readHelperPort());
    try {
        platform::publishHelperPort(4321);
    } catch (const platform::Error &error) {
        if (error.code() == ERROR_ACCESS_DENIED)
            GTEST_SKIP() << "writing HKEY_LOCAL_MACHINE needs an administrator";
        throw;
    }
    EXPECT_EQ(platform::readHelperPort(), 4321);

    // The key is volatile: it cannot hold a key that would survive a restart.
    HKEY probe = nullptr;
    const LSTATUS nonVolatile = RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(RUNTIME_KEY) + L"\\probe").c_str(),
                                                0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &probe, nullptr);
    if (nonVolatile == ERROR_SUCCESS)
        RegCloseKey(probe);
    EXPECT_EQ(nonVolatile, ERROR_CHILD_MUST_BE_VOLATILE);

    // Anything but a DWORD from 1 to 65535 is no port.
    const DWORD zero = 0, tooLarge = 65536, largest = 65535;
    const wchar_t text[] = L"4321";
    ASSERT_EQ(setRuntimeValue(REG_SZ, text, sizeof text), ERROR_SUCCESS);
    EXPECT_FALSE(platform::readHelperPort());
    ASSERT_EQ(setRuntimeValue(REG_DWORD, &zero, sizeof zero), ERROR_SUCCESS);
    EXPECT_FALSE(platform::readHelperPort());
    ASSERT_EQ(setRuntimeValue(REG_DWORD, &tooLarge, sizeof tooLarge), ERROR_SUCCESS);
    EXPECT_FALSE(platform::readHelperPort());
    ASSERT_EQ(setRuntimeValue(REG_DWORD, &largest, sizeof largest), ERROR_SUCCESS);
    EXPECT_EQ(platform::readHelperPort(), 65535);

    platform::deleteHelperRuntime();
    EXPECT_FALSE(platform::readHelperPort());
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, RUNTIME_KEY, 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    platform::deleteHelperRuntime(); // already gone: fine
}

class Winsock : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { WSACleanup(); }
};

platform::Ipv4Endpoint endpointOf(const sockaddr_in &address)
{
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

TEST_F(Winsock, TcpTableNamesTheClientOfALoopbackConnection)
{
    const std::string ownSid = platform::accountSidOfProcess(GetCurrentProcessId());
    EXPECT_EQ(ownSid.rfind("S-1-5-", 0), 0u) << ownSid;

    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    int length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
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
    EXPECT_EQ(found->processIds, std::vector<std::uint32_t>{GetCurrentProcessId()});
    // A port nobody connected from has no row.
    const platform::Ipv4Endpoint stranger{endpointOf(remote).address, static_cast<std::uint16_t>(remote.sin_port ^ 1)};
    EXPECT_FALSE(platform::findTcpClient(endpointOf(local), stranger, false));
    closesocket(client);
    closesocket(accepted);
    closesocket(listener);

    try {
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
    const std::wstring wide(address.begin(), address.end());
    HANDLE server = CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::pipeServerProcessIds(address), std::vector<std::uint32_t>{GetCurrentProcessId()});
    EXPECT_TRUE(platform::pipeServerProcessIds(address + "x").empty());
    CloseHandle(server);
    EXPECT_TRUE(platform::pipeServerProcessIds(address).empty());
}

HANDLE openProcess(std::uint32_t pid)
{
    return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
}

TEST(ConfinedProcessWin, RunsTheOpenImageAndItsChildrenEndWithTheJob)
{
    const fs::path stub = VELNOR_CORE_STUB;
    const fs::path work = scratchDir("confined");
    auto image = platform::ReadOnlyFile::open(stub);
    // Open for reading only: the verified file cannot be renamed away meanwhile.
    EXPECT_FALSE(MoveFileW(stub.c_str(), (work / "moved.exe").c_str()));

    const std::string argument = "with blank \"quoted\" \\";
    auto launched = platform::launchConfined(image, stub, {argument, "two"}, work);
    ASSERT_TRUE(launched.process);
    EXPECT_FALSE(launched.process->exitStatus());

    std::string output;
    char buffer[4096];
    while (output.find("child pid ") == std::string::npos || output.back() != '\n') {
        const std::size_t got = launched.errorOutput->read(buffer, sizeof buffer);
        ASSERT_GT(got, 0u) << output;
        output.append(buffer, got);
    }
    EXPECT_NE(output.find("stub core serving " + argument + "\r\narguments 2\n"), std::string::npos) << output;
    const auto childAt = output.find("child pid ");
    const auto childPid = static_cast<std::uint32_t>(std::stoul(output.substr(childAt + 10)));
    ASSERT_NE(childPid, 0u) << "the stand-in core could not start its child";

    HANDLE core = openProcess(launched.process->pid());
    HANDLE child = openProcess(childPid);
    ASSERT_TRUE(core && child);

    launched.process->terminate();
    std::optional<platform::ExitStatus> status;
    for (int i = 0; i < 250 && !(status = launched.process->exitStatus()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->signaled);
    EXPECT_EQ(status->code, 1u);
    EXPECT_EQ(WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT)); // the job still holds it

    launched.process.reset(); // closes the job
    EXPECT_EQ(WaitForSingleObject(child, 10000), WAIT_OBJECT_0);
    // The child was the pipe's last writer.
    std::size_t rest = 0;
    while (const std::size_t got = launched.errorOutput->read(buffer, sizeof buffer))
        rest += got;
    EXPECT_EQ(rest, 0u);
    CloseHandle(core);
    CloseHandle(child);
    image.close();
    fs::remove_all(work);
}

TEST(ConfinedProcessWin, ReportsAFailedStart)
{
    const fs::path stub = VELNOR_CORE_STUB;
    auto image = platform::ReadOnlyFile::open(stub);
    try {
        platform::launchConfined(image, stub, {}, scratchDir("missing") / "no-such-folder");
        FAIL() << "started in a missing folder";
    } catch (const platform::LaunchError &error) {
        EXPECT_FALSE(error.confinement());
        EXPECT_EQ(error.operation(), "start process");
        EXPECT_NE(error.code(), 0);
    }
}

TEST(AtomicRenameWin, RetriesWhileAReaderKeepsTheTargetOpen)
{
    const fs::path dir = scratchDir("rename");
    std::ofstream(dir / "target", std::ios::binary) << "old";
    std::ofstream(dir / "new.tmp", std::ios::binary) << "new";
    // A reader that does not share deletion, as many virus scanners and editors open files.
    HANDLE reader = CreateFileW((dir / "target").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::vector<int> codes;
    platform::renameReplacing(dir / "new.tmp", dir / "target", [&](int, const platform::Error &error) {
        codes.push_back(error.code());
        CloseHandle(reader);
        return true;
    });
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_TRUE(codes[0] == ERROR_SHARING_VIOLATION || codes[0] == ERROR_ACCESS_DENIED) << codes[0];
    EXPECT_EQ(readFile(dir / "target"), "new");
    EXPECT_FALSE(fs::exists(dir / "new.tmp"));
    fs::remove_all(dir);
}

} // namespace
