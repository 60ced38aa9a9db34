// End-to-end run of a test build of the helper: its command line, then the
// service mode with a published port, the owner check, the request checks, and
// the stand-in core started, logged, stopped and ended with its children.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;

const std::string HELPER = VELNOR_E2E_HELPER;
const std::string CORE = VELNOR_E2E_CORE;
const std::string PREFIX = "\\\\.\\pipe\\VelnorCore_";

struct RunResult {
    int exitCode = -1;
    std::string errorOutput;
};

struct Running {
    pid_t pid = -1;
    int errors = -1;
};

// Starts a program with its error output on a pipe.
Running startProgram(const std::string &program, const std::vector<std::string> &arguments)
{
    int errors[2];
    if (pipe(errors) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(errors[1], STDERR_FILENO);
        close(errors[0]);
        close(errors[1]);
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const auto &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(126);
    }
    close(errors[1]);
    return {pid, errors[0]};
}

// Collects the error output of a started program and waits for its end.
RunResult finishProgram(const Running &running)
{
    RunResult result;
    char buffer[4096];
    ssize_t got;
    while ((got = read(running.errors, buffer, sizeof buffer)) > 0)
        result.errorOutput.append(buffer, static_cast<size_t>(got));
    close(running.errors);
    int status = 0;
    waitpid(running.pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

RunResult runProgram(const std::string &program, const std::vector<std::string> &arguments)
{
    return finishProgram(startProgram(program, arguments));
}

struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    bool closedAfter = false;
    bool ok = false;
};

int connectTo(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until `done` says the data is complete, the peer closes or 10 s pass.
bool readUntil(int fd, std::string &data, const std::function<bool()> &done, bool &closed)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        pollfd entry{fd, POLLIN, 0};
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0 || poll(&entry, 1, left) <= 0)
            return false;
        char buffer[8192];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            closed = true;
            return done();
        }
        data.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

// Reads one reply from an open connection.
Reply readReply(int fd, std::string &pending, bool headRequest = false)
{
    Reply reply;
    bool closed = false;
    std::size_t headEnd = std::string::npos;
    if (!readUntil(
            fd, pending, [&] { return (headEnd = pending.find("\r\n\r\n")) != std::string::npos; }, closed))
        return reply;
    std::istringstream head(pending.substr(0, headEnd));
    std::string line;
    std::getline(head, line);
    reply.status = std::atoi(line.substr(9, 3).c_str());
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        reply.headers[name] = value;
    }
    pending.erase(0, headEnd + 4);
    const std::size_t length =
        headRequest ? 0 : static_cast<std::size_t>(std::atoll(reply.headers["content-length"].c_str()));
    if (!readUntil(
            fd, pending, [&] { return pending.size() >= length; }, closed))
        return reply;
    reply.body = pending.substr(0, length);
    pending.erase(0, length);
    reply.ok = true;
    return reply;
}

// Whether the server closes the connection within `waitMs`.
bool closesSoon(int fd, int waitMs = 2000)
{
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, waitMs) <= 0)
        return false;
    char byte;
    return read(fd, &byte, 1) <= 0;
}

Reply roundTrip(std::uint16_t port, const std::string &request, bool headRequest = false)
{
    Reply reply;
    const int fd = connectTo(port);
    if (fd < 0)
        return reply;
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return reply;
    }
    std::string pending;
    reply = readReply(fd, pending, headRequest);
    // A reply that announces the close must be followed by it; otherwise a
    // short look is enough to see an unexpected close.
    if (reply.ok)
        reply.closedAfter = closesSoon(fd, reply.headers.count("connection") ? 2000 : 50);
    close(fd);
    return reply;
}

std::string get(const std::string &target, const std::string &extraHeaders = "Host: 127.0.0.1\r\n")
{
    return "GET " + target + " HTTP/1.1\r\n" + extraHeaders + "\r\n";
}

std::string post(const std::string &target, const std::string &body,
                 const std::string &extraHeaders = "Content-Type: application/json\r\n")
{
    return "POST " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string startBody(const std::string &address, const std::string &session)
{
    return json{{"address", address}, {"sessionId", session}}.dump();
}

// A listening abstract Unix-domain socket: what the app's pipe server is here.
class PipeServer {
public:
    explicit PipeServer(const std::string &hex) : address_(PREFIX + hex)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        const std::string abstractName = "VelnorCore_" + hex;
        std::memcpy(name.sun_path + 1, abstractName.data(), abstractName.size());
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstractName.size());
        bound_ = bind(fd_, reinterpret_cast<sockaddr *>(&name), length) == 0 && listen(fd_, 4) == 0;
    }
    ~PipeServer() { close(fd_); }
    const std::string &address() const { return address_; }
    bool bound() const { return bound_; }

private:
    std::string address_;
    int fd_ = -1;
    bool bound_ = false;
};

bool processGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = 15000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    if (text.empty())
        return lines;
    for (;;) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

// The helper in service mode, with its runtime folder of its own.
class HelperService {
public:
    HelperService()
    {
        char pattern[] = "/tmp/velnor-helper-e2e-XXXXXX";
        base_ = mkdtemp(pattern);
        runtime_ = base_ / "runtime";
        pid_ = fork();
        if (pid_ == 0) {
            setenv("VELNOR_HELPER_RUNTIME_DIR", runtime_.c_str(), 1);
            execl(HELPER.c_str(), HELPER.c_str(), "--owner-sid", "S-1-22-1-0", static_cast<char *>(nullptr));
            _exit(126);
        }
        waitUntil([this] { return readPort().has_value(); });
        if (auto port = readPort())
            port_ = *port;
    }
    ~HelperService()
    {
        if (pid_ > 0)
            stop();
        fs::remove_all(base_);
    }

    std::optional<std::uint16_t> readPort() const
    {
        std::ifstream file(runtime_ / "Port");
        unsigned port = 0;
        if (file >> port && port > 0 && port < 65536)
            return static_cast<std::uint16_t>(port);
        return std::nullopt;
    }
    bool portPublished() const { return fs::exists(runtime_ / "Port"); }
    std::uint16_t port() const { return port_; }

    // Sends the stop signal and returns the exit code.
    int stop()
    {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string logs() { return roundTrip(port_, get("/logs")).body; }

private:
    fs::path base_;
    fs::path runtime_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

std::string sha256Of(const std::string &path)
{
    const std::string command = "sha256sum '" + path + "'";
    FILE *pipe = popen(command.c_str(), "r");
    char buffer[65] = {};
    const size_t got = pipe ? fread(buffer, 1, 64, pipe) : 0;
    if (pipe)
        pclose(pipe);
    return std::string(buffer, got);
}

class HelperEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to connect as another account";
    }
};

TEST_F(HelperEndToEnd, CommandLineFailuresPrintTheirChainAndExitWithOne)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string report;
    };
    const std::vector<Case> cases = {
        {{}, "Error: the helper service was registered without an owner; reinstall it\n"},
        {{"uninstall", "now"}, "Error: unknown helper command: uninstall\n"},
        {{"--owner-sid"}, "Error: unknown helper command: --owner-sid\n"},
        {{"INSTALL", "--owner-pid", "5"}, "Error: unknown helper command: INSTALL\n"},
        {{"install"}, "Error: install takes exactly --owner-pid <pid>\n"},
        {{"install", "--owner-pid"}, "Error: install takes exactly --owner-pid <pid>\n"},
        {{"install", "--owner-pid", "42", "extra"}, "Error: install takes exactly --owner-pid <pid>\n"},
        {{"install", "--pid", "42"}, "Error: install takes exactly --owner-pid <pid>\n"},
        {{"install", "--owner-pid", "0"}, "Error: --owner-pid is not a process ID\n"},
        {{"install", "--owner-pid", "-5"}, "Error: --owner-pid is not a process ID\n"},
        {{"install", "--owner-pid", "4294967296"}, "Error: --owner-pid is not a process ID\n"},
        {{"install", "--owner-pid", "12a"}, "Error: --owner-pid is not a process ID\n"},
        {{"install", "--owner-pid", ""}, "Error: --owner-pid is not a process ID\n"},
        {{"--owner-sid", "s-1-5-18"}, "Error: --owner-sid is not a SID\n"},
        {{"--owner-sid", "S-1-"}, "Error: --owner-sid is not a SID\n"},
        {{"--owner-sid", "S-1-5--18"}, "Error: --owner-sid is not a SID\n"},
        {{"--owner-sid", "\xff"}, "Error: --owner-sid is not a SID\n"},
        {{"bad\xff"}, "Error: unknown helper command: bad\xEF\xBF\xBD\n"},
        // A process that does not exist: one system cause, unnumbered.
        {{"install", "--owner-pid", "4294967295"},
         "Error: read the account of process 4294967295\n\nCaused by:\n    No such process (os error 3)\n"},
        // No service manager here: the manager's error with its system cause, numbered.
        {{"uninstall"},
         "Error: open Windows service manager\n\nCaused by:\n    0: IO error in winapi call\n    1: Operation not "
         "supported (os error 95)\n"},
    };
    std::vector<Running> runs;
    for (const auto &entry : cases)
        runs.push_back(startProgram(HELPER, entry.arguments));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto &entry = cases[i];
        std::string shown;
        for (const auto &argument : entry.arguments)
            shown += "[" + argument + "]";
        SCOPED_TRACE(shown);
        const auto result = finishProgram(runs[i]);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errorOutput, entry.report);
    }
}

TEST_F(HelperEndToEnd, InstallerRefusesAFolderThatOthersCanWrite)
{
    char pattern[] = "/tmp/velnor-helper-open-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    chmod(folder.c_str(), 0777);
    const fs::path copy = folder / "VelnorHelperService";
    fs::copy_file(HELPER, copy);
    const auto result = runProgram(copy, {"install", "--owner-pid", std::to_string(getpid())});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errorOutput,
              "Error: refusing to install from a folder that ordinary users can write to: " + folder.string() + "\n");
    fs::remove_all(folder);
}

TEST_F(HelperEndToEnd, RefusesOtherAccountsSilentlyAndLogsOnce)
{
    HelperService helper;
    ASSERT_NE(helper.port(), 0);
    const std::uint16_t port = helper.port();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            const int fd = connectTo(port);
            if (fd < 0)
                _exit(3);
            const std::string request = get("/logs");
            [[maybe_unused]] ssize_t sent = write(fd, request.data(), request.size());
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, 5000) <= 0)
                _exit(4);
            char byte;
            const ssize_t got = read(fd, &byte, 1);
            _exit(got <= 0 ? 0 : 5); // closed (or reset) without a byte
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "attempt " << attempt;
    }
    const auto logs = helper.logs();
    EXPECT_EQ(logs, "Helper refused a connection from an account other than its owner");
    EXPECT_EQ(helper.stop(), 0);
}

TEST_F(HelperEndToEnd, AnswersEveryRefusalWithItsReply)
{
    HelperService helper;
    ASSERT_NE(helper.port(), 0);
    const std::string digest = sha256Of(CORE);
    ASSERT_EQ(digest.size(), 64u);
    std::string upper = digest;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string session(32, 'a');
    const std::string goodAddress = PREFIX + std::string(32, 'b');

    struct Case {
        std::string name;
        std::string request;
        int status;
        std::string code;    // "code" of a JSON error body; empty: not checked
        std::string message; // its "message"
        bool protocolHeader = false;
        bool closes = false;
        bool head = false;
    };
    const std::string forbidden = "browser origins and non-local hosts are not allowed";
    const std::string processedBadSession = "invalid Core session ID";
    std::string paddedBody = startBody(goodAddress, "x");
    paddedBody.append(4096 - paddedBody.size(), ' ');
    std::string tooLong = paddedBody + " ";
    const std::vector<Case> cases = {
        {"no host, no origin", get("/logs", ""), 200, "", ""},
        {"empty origin", get("/logs", "Origin: \r\n"), 403, "invalidRequest", forbidden, false, true},
        {"origin on unknown path", get("/nowhere", "Origin: http://a.example\r\n"), 403, "invalidRequest", forbidden,
         false, true},
        {"host with port", get("/logs", "Host: 127.0.0.1:1234\r\n"), 200, "", ""},
        {"host in other case", get("/logs", "Host: LocalHost\r\n"), 200, "", ""},
        {"service name host", get("/logs", "Host: VelnorHelperService:80\r\n"), 200, "", ""},
        {"user info", get("/logs", "Host: me@localhost\r\n"), 200, "", ""},
        {"other loopback", get("/logs", "Host: 127.0.0.2\r\n"), 403, "invalidRequest", forbidden, false, true},
        {"ipv6 literal", get("/logs", "Host: [::1]:80\r\n"), 403, "invalidRequest", forbidden, false, true},
        {"trailing dot", get("/logs", "Host: localhost.\r\n"), 403, "invalidRequest", forbidden, false, true},
        {"empty host", get("/logs", "Host: \r\n"), 403, "invalidRequest", forbidden, false, true},
        {"bad port", get("/logs", "Host: localhost:8a\r\n"), 403, "invalidRequest", forbidden, false, true},
        {"host byte above 0x7e", get("/logs", "Host: local\x80host\r\n"), 400, "invalidRequest",
         "invalid request header"},
        {"unknown path", get("/status"), 404, "notFound", "Helper endpoint not found"},
        {"extra segment", get("/ping/extra"), 404, "notFound", "Helper endpoint not found"},
        {"path case", get("/PING"), 404, "notFound", "Helper endpoint not found"},
        {"trailing slash is ping", get("/ping/"), 400, "invalidRequest", "invalid ping query", true},
        {"post ping", post("/ping", "{}"), 405, "invalidRequest", "Helper endpoint does not accept this method"},
        {"head logs", "HEAD /logs HTTP/1.1\r\nHost: localhost\r\n\r\n", 405, "", "", false, false, true},
        {"get start", get("/start"), 405, "invalidRequest", "Helper endpoint does not accept this method"},
        {"ping without query", get("/ping"), 400, "invalidRequest", "invalid ping query", true},
        {"ping key twice", get("/ping?coreSha256=" + digest + "&coreSha256=" + digest), 400, "invalidRequest",
         "invalid ping query", true},
        {"ping extra key", get("/ping?coreSha256=" + digest + "&x=1"), 400, "invalidRequest", "invalid ping query",
         true},
        {"ping uppercase digest", get("/ping?coreSha256=" + upper), 409, "coreSha256Mismatch", "Core SHA256 mismatch",
         true},
        {"ping with protocol header", get("/ping?coreSha256=" + upper, "x-quillex-helper-protocol: 9\r\n"), 409,
         "coreSha256Mismatch", "Core SHA256 mismatch", true},
        {"start without length", "POST /start HTTP/1.1\r\nHost: localhost\r\n\r\n", 411, "invalidRequest",
         "request body length is required"},
        {"conflicting lengths",
         "POST /start HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 411, "invalidRequest",
         "request body length is required"},
        {"chunked without length", "POST /stop HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411,
         "invalidRequest", "request body length is required"},
        {"4097 bytes", post("/start", tooLong), 413, "invalidRequest", "request body exceeds 4096 bytes", false, true},
        {"4096 bytes", post("/start", paddedBody), 400, "invalidRequest", processedBadSession},
        {"plus sign length", "POST /start HTTP/1.1\r\nContent-Length: +" + std::to_string(paddedBody.size()) +
                                 "\r\n\r\n" + paddedBody,
         400, "invalidRequest", processedBadSession},
        {"text content type", post("/start", startBody(goodAddress, "x"), "Content-Type: text/plain\r\n"), 500,
         "internalError", "unhandled Helper request rejection"},
        {"json with charset", post("/start", startBody(goodAddress, "x"), "Content-Type: application/json; charset=utf-8\r\n"),
         400, "invalidRequest", processedBadSession},
        {"no content type", post("/start", startBody(goodAddress, "x"), ""), 400, "invalidRequest",
         processedBadSession},
        {"extra key", post("/start", R"({"address":"a","sessionId":"b","x":"c"})"), 400, "invalidRequest",
         "invalid JSON request body"},
        {"missing key", post("/start", R"({"address":"a"})"), 400, "invalidRequest", "invalid JSON request body"},
        {"numeric session", post("/start", R"({"address":"a","sessionId":5})"), 400, "invalidRequest",
         "invalid JSON request body"},
        {"duplicate key", post("/start", R"({"address":"a","sessionId":"b","sessionId":"b"})"), 400,
         "invalidRequest", "invalid JSON request body"},
        {"trailing text", post("/start", R"({"address":"a","sessionId":"b"} x)"), 400, "invalidRequest",
         "invalid JSON request body"},
        {"empty body", post("/stop", ""), 400, "invalidRequest", "invalid JSON request body"},
        {"array form", post("/start", json::array({goodAddress, "x"}).dump()), 400, "invalidRequest",
         processedBadSession},
        {"short address", post("/start", startBody(PREFIX + std::string(31, 'a'), "x")), 400, "invalidRequest",
         "invalid Core address"},
        {"uppercase address", post("/start", startBody(PREFIX + std::string(32, 'A'), session)), 400,
         "invalidRequest", "invalid Core address"},
        {"other prefix", post("/start", startBody("\\\\.\\pipe\\OtherCore__" + std::string(32, 'a'), session)), 400,
         "invalidRequest", "invalid Core address"},
        {"bad stop session", post("/stop", R"({"sessionId":"ABC"})"), 400, "invalidRequest", processedBadSession},
        {"address nobody serves", post("/start", startBody(PREFIX + std::string(32, 'c'), session)), 403,
         "invalidRequest", "Core address is not served by the requesting process"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const Reply reply = roundTrip(helper.port(), entry.request, entry.head);
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.status, entry.status);
        if (!entry.code.empty()) {
            EXPECT_EQ(reply.headers.at("content-type"), "application/json");
            const auto body = json::parse(reply.body);
            EXPECT_EQ(body.at("code"), entry.code);
            EXPECT_EQ(body.at("message"), entry.message);
        }
        EXPECT_EQ(reply.headers.count("x-quillex-helper-protocol"), entry.protocolHeader ? 1u : 0u);
        if (entry.protocolHeader)
            EXPECT_EQ(reply.headers.at("x-quillex-helper-protocol"), "8");
        EXPECT_EQ(reply.headers.count("connection") == 1 && reply.headers.at("connection") == "close", entry.closes);
        if (entry.closes)
            EXPECT_TRUE(reply.closedAfter);
    }

    // The right digest: the helper's own path as text.
    const Reply ping = roundTrip(helper.port(), get("/ping?coreSha256=" + digest));
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(ping.body, HELPER);
    EXPECT_EQ(ping.headers.at("x-quillex-helper-protocol"), "8");
    EXPECT_EQ(ping.headers.at("content-type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(ping.closedAfter);

    // Two requests on one connection.
    const int fd = connectTo(helper.port());
    const std::string twice = get("/logs") + get("/logs");
    ASSERT_EQ(write(fd, twice.data(), twice.size()), static_cast<ssize_t>(twice.size()));
    std::string pending;
    EXPECT_EQ(readReply(fd, pending).status, 200);
    EXPECT_EQ(readReply(fd, pending).status, 200);
    close(fd);

    // The mismatching pings were logged, one line each.
    const auto lines = splitLines(helper.logs());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Helper ping rejected a Core SHA256 mismatch"), 2);
    EXPECT_EQ(helper.stop(), 0);
}

TEST_F(HelperEndToEnd, StartsLogsStopsAndEndsTheVerifiedCore)
{
    HelperService helper;
    ASSERT_NE(helper.port(), 0);
    const std::string session = "0123456789abcdef0123456789abcdef";
    PipeServer pipe("00112233445566778899aabbccddeeff");
    ASSERT_TRUE(pipe.bound());

    // Start: the reply names the session and the core's process.
    Reply started = roundTrip(helper.port(), post("/start", startBody(pipe.address(), session)));
    ASSERT_EQ(started.status, 200) << started.body;
    const auto reply = json::parse(started.body);
    EXPECT_EQ(reply.at("sessionId"), session);
    const pid_t core = reply.at("pid").get<pid_t>();
    ASSERT_GT(core, 0);
    EXPECT_EQ(started.body, R"({"sessionId":")" + session + R"(","pid":)" + std::to_string(core) + "}");

    // Its error output reaches the log ring, the newest 100 lines.
    std::string logs;
    ASSERT_TRUE(waitUntil([&] { return (logs = helper.logs()).find("child pid ") != std::string::npos; }));
    auto lines = splitLines(logs);
    ASSERT_EQ(lines.size(), 100u);
    const std::vector<std::string> tail(lines.end() - 6, lines.end() - 1);
    EXPECT_EQ(tail, (std::vector<std::string>{"line 120", "stub core serving " + pipe.address(), "arguments 1",
                                               "bad byte \xEF\xBF\xBD kept", ""}));
    const pid_t child = std::atoi(lines.back().substr(std::strlen("child pid ")).c_str());
    ASSERT_GT(child, 0);
    EXPECT_FALSE(processGone(child));

    // A stop of another session leaves the core running.
    Reply mismatch = roundTrip(helper.port(), post("/stop", json{{"sessionId", std::string(32, 'f')}}.dump()));
    EXPECT_EQ(mismatch.status, 409);
    EXPECT_EQ(mismatch.body, R"({"sessionId":")" + std::string(32, 'f') + R"(","stopped":false,"reason":"sessionMismatch"})");
    EXPECT_FALSE(processGone(core));

    // The right session stops it, with the processes it started.
    Reply stopped = roundTrip(helper.port(), post("/stop", json{{"sessionId", session}}.dump()));
    EXPECT_EQ(stopped.status, 200);
    EXPECT_EQ(stopped.body, R"({"sessionId":")" + session + R"(","stopped":true})");
    EXPECT_TRUE(processGone(core));
    EXPECT_TRUE(waitUntil([&] { return processGone(child); }));
    Reply again = roundTrip(helper.port(), post("/stop", json{{"sessionId", session}}.dump()));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, R"({"sessionId":")" + session + R"(","stopped":false,"reason":"notRunning"})");

    // A core that ends by itself is noticed and its slot emptied.
    PipeServer leaving("dead0000000000000000000000000000");
    const std::string leavingSession(32, 'd');
    ASSERT_EQ(roundTrip(helper.port(), post("/start", startBody(leaving.address(), leavingSession))).status, 200);
    ASSERT_TRUE(waitUntil([&] { return helper.logs().find("Core exited on its own") != std::string::npos; }));
    lines = splitLines(helper.logs());
    EXPECT_EQ(lines.back(), "Core exited on its own: exit code: 3");
    EXPECT_EQ(lines[lines.size() - 2], "leaving");
    EXPECT_EQ(json::parse(roundTrip(helper.port(), post("/stop", json{{"sessionId", leavingSession}}.dump())).body)
                  .at("reason"),
              "notRunning");

    // A start replaces the running core; shutdown ends the last one and its child.
    ASSERT_EQ(roundTrip(helper.port(), post("/start", startBody(pipe.address(), session))).status, 200);
    PipeServer pipe2("ffeeddccbbaa99887766554433221100");
    Reply replaced = roundTrip(helper.port(), post("/start", startBody(pipe2.address(), std::string(32, 'e'))));
    ASSERT_EQ(replaced.status, 200);
    const pid_t last = json::parse(replaced.body).at("pid").get<pid_t>();
    pid_t lastChild = 0;
    ASSERT_TRUE(waitUntil([&] {
        lines = splitLines(helper.logs());
        auto serving = std::find(lines.begin(), lines.end(), "stub core serving " + pipe2.address());
        auto childLine = std::find_if(serving, lines.end(),
                                      [](const std::string &l) { return l.rfind("child pid ", 0) == 0; });
        if (childLine == lines.end())
            return false;
        lastChild = std::atoi(childLine->substr(std::strlen("child pid ")).c_str());
        return true;
    }));
    EXPECT_FALSE(processGone(last));

    EXPECT_EQ(helper.stop(), 0);
    EXPECT_FALSE(helper.portPublished());
    EXPECT_TRUE(processGone(last));
    EXPECT_TRUE(waitUntil([&] { return processGone(lastChild); }));
}

TEST_F(HelperEndToEnd, ShutdownClosesIdleConnectionsAndWithdrawsThePort)
{
    HelperService helper;
    ASSERT_NE(helper.port(), 0);
    const int idle = connectTo(helper.port());
    ASSERT_GE(idle, 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(helper.stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(helper.portPublished());
    EXPECT_TRUE(closesSoon(idle));
    close(idle);
    EXPECT_LT(connectTo(helper.port()), 0);
}

} // namespace
