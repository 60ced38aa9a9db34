// End-to-end run of a test build of the helper on Windows: installed and
// started as a service through its own command line, its port read from the
// registry, the request checks, a core started on the app's own pipe server,
// and its uninstall withdrawing the port.
#include "http_probe.h"

#include "native/pipe_server_watch.h"

#include "platform/confined_process.h"
#include "platform/elevation.h"
#include "platform/error.h"
#include "platform/folder_access.h"
#include "platform/command_line.h"
#include "platform/helper_install.h"
#include "platform/helper_port.h"
#include "platform/process_account.h"
#include "platform/service_manager.h"
#include "platform/read_only_file.h"
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace e2e;

// The Windows form of the build's paths (a drive letter and backslashes).
const fs::path BUILT_HELPER = fs::absolute(VELNOR_E2E_HELPER);
const fs::path BUILT_CORE = fs::absolute(VELNOR_E2E_CORE);

// Gives `folder` to the Administrators with a protected DACL that lets only
// them and LocalSystem change it, as an installation folder is. The system's
// error code on failure.
DWORD secureFolder(const fs::path &folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", SDDL_REVISION_1, &descriptor, nullptr))
        return GetLastError();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    std::wstring path = folder.wstring();
    const DWORD status = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                   PROTECTED_DACL_SECURITY_INFORMATION,
                                               owner, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return status;
}

// The installer refuses a folder that ordinary users can change, which a
// build folder is: the helper and its core are copied to a folder of their own.
struct InstallFolder {
    fs::path folder = fs::temp_directory_path() / "velnor-helper-e2e";
    fs::path helper = folder / BUILT_HELPER.filename();
    fs::path core = folder / BUILT_CORE.filename();
    DWORD secured = ERROR_SUCCESS;
    InstallFolder()
    {
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(BUILT_HELPER, helper);
        fs::copy_file(BUILT_CORE, core);
        secured = secureFolder(folder);
    }
};

struct RunResult {
    std::uint32_t exitCode = 0xFFFFFFFF;
    std::string errorOutput;
};

RunResult runHelper(const fs::path &helper, const std::vector<std::string> &arguments)
{
    auto image = platform::ReadOnlyFile::open(helper);
    auto launched = platform::launchConfined(image, helper, arguments, helper.parent_path());
    RunResult result;
    char buffer[4096];
    while (const std::size_t got = launched.errorOutput->read(buffer, sizeof buffer))
        result.errorOutput.append(buffer, got);
    for (int i = 0; i < 1500; ++i) {
        if (const auto status = launched.process->exitStatus()) {
            result.exitCode = status->code;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    return result;
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = 20000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string sha256Of(const fs::path &path)
{
    auto file = platform::ReadOnlyFile::open(path);
    platform::Sha256 hash;
    char buffer[65536];
    while (const std::size_t got = file.read(buffer, sizeof buffer))
        hash.update(buffer, got);
    return platform::toLowerHex(hash.finish());
}

// The end of the reports on standard error: text mode on Windows.
const std::string LINE_END = "\r\n";

TEST(HelperServiceWin, InstallerRefusesAFolderThatOthersCanWrite)
{
    // The build folder belongs to the user who built it.
    ASSERT_TRUE(platform::writableByOrdinaryUsers(BUILT_HELPER.parent_path()));
    const std::string pid = std::to_string(GetCurrentProcessId());
    const RunResult result = runHelper(BUILT_HELPER, {"install", "--owner-pid", pid});
    const std::uint32_t refused = platform::helperInstallExitCode(platform::HelperInstallStep::folderWritableByOthers);
    EXPECT_EQ(result.exitCode, refused);
    EXPECT_EQ(result.errorOutput, "Error: refusing to install from a folder that ordinary users can write to: " +
                                      BUILT_HELPER.parent_path().string() + LINE_END);

    // Started elevated as the app starts it, with no error output to read:
    // the reason reaches the app through the exit code.
    const platform::ElevatedRun elevated =
        platform::runElevatedAndWait(BUILT_HELPER.string(), "install --owner-pid " + pid, false, 120s);
    EXPECT_GT(elevated.shellResult, 32);
    ASSERT_TRUE(elevated.exitCode.has_value());
    EXPECT_EQ(*elevated.exitCode, refused);
    EXPECT_EQ(platform::helperInstallFailureText(*elevated.exitCode),
              "refusing to install from a folder that ordinary users can write to");
}

TEST(HelperServiceWin, InstallsFromAnAdministratorsFolderAndUninstalls)
{
    const InstallFolder install;
    ASSERT_EQ(install.secured, static_cast<DWORD>(ERROR_SUCCESS));
    if (platform::writableByOrdinaryUsers(install.folder))
        GTEST_SKIP() << "the system kept no owner or access rules for the folder (Wine derives both from the Unix "
                        "mode), so no folder passes the installer's check";
    const RunResult cleanup = runHelper(install.helper, {"uninstall"});
    if (cleanup.exitCode != 0 && cleanup.errorOutput.find("(os error 5)") != std::string::npos)
        GTEST_SKIP() << "registering a service needs an administrator: " << cleanup.errorOutput;
    ASSERT_EQ(cleanup.exitCode, 0u) << cleanup.errorOutput;

    const RunResult installed = runHelper(install.helper, {"install", "--owner-pid", std::to_string(GetCurrentProcessId())});
    ASSERT_EQ(installed.exitCode, 0u) << installed.errorOutput;
    EXPECT_EQ(installed.errorOutput, "");
    EXPECT_TRUE(waitUntil([] { return platform::readHelperPort().has_value(); }));

    const RunResult removed = runHelper(install.helper, {"uninstall"});
    EXPECT_EQ(removed.exitCode, 0u) << removed.errorOutput;
    EXPECT_FALSE(platform::readHelperPort());
}

bool processGone(std::uint32_t pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process)
        return true;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// The process of the running helper service, as the service manager knows it.
std::uint32_t helperServicePid()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceW(manager, L"VelnorHelperService", SERVICE_QUERY_STATUS) : nullptr;
    SERVICE_STATUS_PROCESS status {};
    DWORD needed = 0;
    const bool known = service && QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE *>(&status),
                                                       sizeof status, &needed);
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
    return known ? status.dwProcessId : 0;
}

// The helper of the build folder registered as the installer registers it
// (the folder check aside), so the requests reach a service the system
// started; the helper's own uninstall removes it again.
class RegisteredHelper : public ::testing::Test {
protected:
    void SetUp() override
    {
        const RunResult cleanup = runHelper(BUILT_HELPER, {"uninstall"});
        if (cleanup.exitCode != 0 && cleanup.errorOutput.find("(os error 5)") != std::string::npos)
            GTEST_SKIP() << "registering a service needs an administrator: " << cleanup.errorOutput;
        ASSERT_EQ(cleanup.exitCode, 0u) << cleanup.errorOutput;
        _registered = true;
        auto manager = platform::ServiceManager::open(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
        const std::string commandLine = platform::quoteWindowsArgument(BUILT_HELPER.string()) + " --owner-sid " +
                                        platform::accountSidOfProcess(GetCurrentProcessId());
        auto service = manager.createService("VelnorHelperService", "VelnorHelperService", commandLine,
                                             SERVICE_START | SERVICE_QUERY_STATUS | SERVICE_CHANGE_CONFIG);
        service.configureRestartRecovery();
        // The service manager refuses a start while another service is starting
        // (Wine's own services, just after its prefix was made).
        for (int attempt = 1;; ++attempt) {
            try {
                service.start();
                break;
            } catch (const platform::Error &error) {
                if (error.code() != ERROR_SERVICE_DATABASE_LOCKED || attempt == 120)
                    throw;
            }
            std::this_thread::sleep_for(500ms);
        }
        EXPECT_TRUE(waitUntil([&] { return service.queryState() == SERVICE_RUNNING; }));
        ASSERT_TRUE(waitUntil([&] { return (_port = platform::readHelperPort().value_or(0)) != 0; }));
    }
    void TearDown() override
    {
        if (!_registered)
            return;
        const RunResult removed = runHelper(BUILT_HELPER, {"uninstall"});
        EXPECT_EQ(removed.exitCode, 0u) << removed.errorOutput;
        EXPECT_EQ(removed.errorOutput, "");
        EXPECT_FALSE(platform::readHelperPort());
        EXPECT_LT(connectTo(_port), 0);
    }
    std::string logs() const { return roundTrip(_port, get("/logs")).body; }

    std::uint16_t _port = 0;
    bool _registered = false;
};

TEST_F(RegisteredHelper, AnswersEveryRefusalWithItsReply)
{
    expectRefusals(_port, sha256Of(BUILT_CORE), BUILT_HELPER.string());
}

TEST_F(RegisteredHelper, StartsLogsStopsAndEndsTheVerifiedCore)
{
    const std::string session = "0123456789abcdef0123456789abcdef";
    const std::string address = PIPE_PREFIX + "00112233445566778899aabbccddeeff";
    velnor::native::PipeServerWatch pipe(address);

    const Reply started = roundTrip(_port, post("/start", startBody(address, session)));
    ASSERT_EQ(started.status, 200) << started.body;
    const auto core = static_cast<std::uint32_t>(std::stoul(started.body.substr(started.body.find("\"pid\":") + 6)));
    EXPECT_EQ(started.body, R"({"sessionId":")" + session + R"(","pid":)" + std::to_string(core) + "}");

    // The helper looked up who serves the pipe by connecting to it: a client
    // that came and went before the core connected. The app takes the core's
    // connection, by the process id of the helper's answer, and not the helper's.
    pipe.expect(core);
    const auto chosen = pipe.core();
    ASSERT_TRUE(chosen.has_value()) << "the core's connection was not taken";
    EXPECT_EQ(chosen->processId, static_cast<std::int64_t>(core));
    using Kind = velnor::native::PipeServerEvent::Kind;
    EXPECT_EQ(pipe.seen(3), (std::vector<velnor::native::SeenPipeEvent>{{Kind::connected, 1, helperServicePid()},
                                                                      {Kind::disconnected, 1, std::nullopt},
                                                                      {Kind::connected, 2, core}}));
    EXPECT_TRUE(pipe.server().isConnected(2));

    // Its error output reaches the log ring through the pipe, the newest 100 lines.
    std::string text;
    ASSERT_TRUE(waitUntil([&] { return (text = logs()).find("child pid ") != std::string::npos; })) << text;
    const auto lines = splitLines(text);
    ASSERT_EQ(lines.size(), 100u);
    // The core's last line; the helper's own lines may follow it in the ring.
    const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                   [](const std::string &line) { return line.starts_with("child pid "); });
    ASSERT_TRUE(last != lines.rend() && lines.rend() - last > 5) << text;
    const auto childLine = std::prev(last.base());
    const std::vector<std::string> tail(childLine - 5, childLine);
    EXPECT_EQ(tail, (std::vector<std::string>{"line 120", "stub core serving " + address, "arguments 1",
                                               "bad byte \xEF\xBF\xBD kept", ""}));
    // Its child, the child's child and a detached process in a group of its own.
    unsigned long child = 0, grandchild = 0, detached = 0;
    ASSERT_EQ(std::sscanf(childLine->c_str(), "child pid %lu grandchild pid %lu detached pid %lu", &child,
                          &grandchild, &detached),
              3)
        << *childLine;
    const std::vector<std::uint32_t> family{core, static_cast<std::uint32_t>(child),
                                            static_cast<std::uint32_t>(grandchild),
                                            static_cast<std::uint32_t>(detached)};
    for (std::uint32_t pid : family)
        EXPECT_FALSE(processGone(pid)) << pid;

    // The right session stops it, and the job ends every process it started.
    const Reply stopped = roundTrip(_port, post("/stop", R"({"sessionId":")" + session + R"("})"));
    EXPECT_EQ(stopped.status, 200);
    EXPECT_EQ(stopped.body, R"({"sessionId":")" + session + R"(","stopped":true})");
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(family.begin(), family.end(), [](std::uint32_t pid) { return processGone(pid); });
    }));

    // A core that ends by itself is noticed, with its exit code.
    const std::string leavingAddress = PIPE_PREFIX + "dead0000000000000000000000000000";
    velnor::native::PipeServerWatch leaving(leavingAddress);
    ASSERT_EQ(roundTrip(_port, post("/start", startBody(leavingAddress, std::string(32, 'd')))).status, 200);
    ASSERT_TRUE(waitUntil([&] { return logs().find("Core exited on its own") != std::string::npos; }));
    const auto ended = splitLines(logs());
    EXPECT_NE(std::find(ended.begin(), ended.end(), "Core exited on its own: exit code: 3"), ended.end());
}

} // namespace
