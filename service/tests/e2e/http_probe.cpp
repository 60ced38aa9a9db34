/*
 * Talks raw HTTP/1.1 over loopback TCP to the helper's port and checks its answers. Requests are
 * built as plain text, so a test can send malformed ones that an HTTP library would not produce.
 * roundTrip sends one request through sendAndRead, which opens the connection, hands it to
 * readReply and closes it again. Bytes received but not yet used stay in a `pending` string that
 * belongs to the connection, which lets several replies be read from it in turn. expectRefusals
 * runs a table of requests over this and then checks the helper's log.
 */
#include "http_probe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace e2e {

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

#ifdef _WIN32
using Native = SOCKET;
const Native noSocket = INVALID_SOCKET;
int pollOne(Native socket, int waitMs)
{
    WSAPOLLFD entry{socket, POLLRDNORM, 0};
    return WSAPoll(&entry, 1, waitMs);
}
// Returns 0 when the peer has closed in order and a negative number on an error; callers treat
// both as the end of the connection.
long receive(Native socket, char *buffer, int size) { return recv(socket, buffer, size, 0); }

// Wine names the owner of a TCP connection only once the client has sent on
// its socket, so the helper may refuse a connection that it checked before the
// request went out. Under Wine such a silent close is tried again.
bool underWine()
{
    // Wine's ntdll exports wine_get_version and the one of Windows does not. The answer cannot
    // change while the process runs, so it is looked up once.
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}
#else
using Native = int;
const Native noSocket = -1;
int pollOne(Native socket, int waitMs)
{
    pollfd entry{socket, POLLIN, 0};
    return poll(&entry, 1, waitMs);
}
long receive(Native socket, char *buffer, int size) { return read(socket, buffer, static_cast<size_t>(size)); }
bool underWine() { return false; }
#endif

Native native(Socket socket) { return static_cast<Native>(socket); }

// Winsock refuses every socket call until WSAStartup has succeeded, so connectTo calls this first.
// The static local makes the startup run once however many connections are opened; on other
// systems there is nothing to do.
void startNetworking()
{
#ifdef _WIN32
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
#endif
}

// How long a reply may take. Wine builds its TCP table by looking through every
// process's open files for each connection on the machine, about 2 s per
// thousand connections when idle, and the helper reads that table once per
// accepted connection before it reads the request.
std::chrono::seconds replyPatience() { return underWine() ? 120s : 10s; }

// Reads until `done` says the data is complete, the peer closes or the reply's patience runs out.
bool readUntil(Socket socket, std::string &data, const std::function<bool()> &done, bool &closed)
{
    // One deadline covers the whole wait, so a peer that sends a byte now and then cannot extend
    // it. readReply waits twice, for the head and for the body, and each wait gets a deadline of
    // its own.
    const auto deadline = std::chrono::steady_clock::now() + replyPatience();
    // The condition is tested before the socket is touched: data left over from an earlier read
    // may already hold everything, and polling then could wait for bytes that never come.
    while (!done()) {
        // Poll gets the time that remains, not the full patience. Less than a millisecond rounds
        // down to 0 and counts as run out.
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0 || pollOne(native(socket), left) <= 0)
            return false;
        char buffer[8192];
        const long got = receive(native(socket), buffer, sizeof buffer);
        // `closed` is set for an end or an error of the connection, but not for a timeout, which
        // leaves above.
        if (got <= 0) {
            closed = true;
            return done();
        }
        data.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

} // namespace

// With the escapes resolved this is \\.\pipe\VelnorCore_ and a full address adds 32 lowercase hex
// digits. The table in expectRefusals has rows with 31 characters and with uppercase letters, both
// refused.
const std::string PIPE_PREFIX = "\\\\.\\pipe\\VelnorCore_";

// Returns -1 on both platforms when no connection is made, so callers test for a negative value
// instead of the system's own invalid handle. On success the caller owns the socket and must pass
// it to closeSocket.
Socket connectTo(std::uint16_t port)
{
    startNetworking();
    const Native fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd == noSocket)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        // The socket exists even though the connection failed, and the caller gets no handle to
        // close, so it is released here.
        closeSocket(static_cast<Socket>(fd));
        return -1;
    }
    return static_cast<Socket>(fd);
}

void closeSocket(Socket socket)
{
#ifdef _WIN32
    closesocket(native(socket));
#else
    close(native(socket));
#endif
}

// A send may take just part of the data, so the loop goes on from the offset reached: if 4000 of
// 4200 bytes went out, the next call starts at byte 4000 with 200 left.
bool sendAll(Socket socket, const std::string &data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const long chunk = send(native(socket), data.data() + sent, static_cast<int>(data.size() - sent), 0);
        if (chunk <= 0)
            return false;
        sent += static_cast<std::size_t>(chunk);
    }
    return true;
}

// Takes one reply off the front of `pending`, reading more from the socket as needed. Pass the
// same string for the next reply on the connection, since it may already hold the start of it. For
// a HEAD request the Content-Length describes a body that is not sent, so `headRequest` keeps it
// from being waited for.
Reply readReply(Socket socket, std::string &pending, bool headRequest)
{
    Reply reply;
    bool closed = false;
    std::size_t headEnd = std::string::npos;
    // The condition also records where the blank line was found, so headEnd is valid once this
    // wait succeeds.
    if (!readUntil(
            socket, pending, [&] { return (headEnd = pending.find("\r\n\r\n")) != std::string::npos; }, closed))
        return reply;
    std::istringstream head(pending.substr(0, headEnd));
    std::string line;
    std::getline(head, line);
    // "HTTP/1.1 " takes nine characters, so in "HTTP/1.1 200 OK" the three from index 9 are "200".
    reply.status = std::atoi(line.substr(9, 3).c_str());
    while (std::getline(head, line)) {
        // getline cuts at the line feed and leaves the carriage return. The last header line has
        // none, because the head was cut just before the final "\r\n\r\n", hence the test.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // Header names are case-insensitive, so they are stored in lower case; lookups in
        // `headers` must use lower case too.
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        // For a value that is empty or all spaces the search gives npos, and erasing that many
        // characters leaves an empty string. The "Host: " style of blank header therefore needs no
        // special case.
        value.erase(0, value.find_first_not_of(' '));
        // A header that occurs twice keeps its last value.
        reply.headers[name] = value;
    }
    // Drops the head and its four-byte end mark, so `pending` now starts with the body.
    pending.erase(0, headEnd + 4);
    // A reply without Content-Length reads as length 0, since atoll of an empty string is 0; its
    // body is then taken as empty.
    const std::size_t length =
        headRequest ? 0 : static_cast<std::size_t>(std::atoll(reply.headers["content-length"].c_str()));
    if (!readUntil(
            socket, pending, [&] { return pending.size() >= length; }, closed))
        return reply;
    reply.body = pending.substr(0, length);
    // Bytes past the body belong to the next reply and must stay.
    pending.erase(0, length);
    // Set last, so a reply whose body did not arrive in full can carry a status and headers while
    // `ok` is still false. Check `ok` before trusting the body.
    reply.ok = true;
    return reply;
}

// A readable socket means either data or a close, and reading one byte tells them apart. That byte
// is lost if there was one, so call this when nothing more is to be read from the connection. A
// timeout counts as still open.
bool closesSoon(Socket socket, int waitMs)
{
    if (pollOne(native(socket), waitMs) <= 0)
        return false;
    char byte;
    return receive(native(socket), &byte, 1) <= 0;
}

namespace {

// Connects, sends `request` and reads with `read`. Under Wine a connection
// closed before a byte came back is tried again, up to a bound.
Reply sendAndRead(std::uint16_t port, const std::string &request,
                  const std::function<Reply(Socket, std::string &pending)> &read)
{
    // Four times the patience of one wait: 480 s under Wine. Elsewhere the loop ends after its
    // first try and the bound plays no part.
    const auto giveUp = std::chrono::steady_clock::now() + 4 * replyPatience();
    for (;;) {
        // Each try gets a new connection and an empty `pending`. A failed connect is returned at
        // once, without another try, even under Wine.
        const Socket socket = connectTo(port);
        if (socket < 0)
            return {};
        std::string pending;
        Reply reply;
        if (sendAll(socket, request))
            reply = read(socket, pending);
        closeSocket(socket);
        if (reply.ok || !pending.empty() || !underWine() || std::chrono::steady_clock::now() >= giveUp)
            return reply;
    }
}

} // namespace

Reply roundTrip(std::uint16_t port, const std::string &request, bool headRequest)
{
    return sendAndRead(port, request, [&](Socket socket, std::string &pending) {
        Reply reply = readReply(socket, pending, headRequest);
        // A reply that announces the close must be followed by it; otherwise a
        // short look is enough to see an unexpected close.
        if (reply.ok)
            reply.closedAfter = closesSoon(socket, reply.headers.count("connection") ? 2000 : 50);
        return reply;
    });
}

// Text that ends in a line feed yields a last empty line: "a\nb\n" gives "a", "b" and "". Empty
// text gives no lines at all.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    if (text.empty())
        return lines;
    for (;;) {
        const auto end = text.find('\n', start);
        // For the last line `end` is npos, so the count is far too large and substr cuts it to
        // what is left.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

// Adds no Host header by itself, which lets the table send requests without one or with a bad one.
// Every extra header must bring its own "\r\n".
std::string get(const std::string &target, const std::string &extraHeaders)
{
    return "GET " + target + " HTTP/1.1\r\n" + extraHeaders + "\r\n";
}

// The length is counted from the string's size, so a body with NUL bytes in it is announced and
// sent whole.
std::string post(const std::string &target, const std::string &body, const std::string &extraHeaders)
{
    return "POST " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string startBody(const std::string &address, const std::string &session)
{
    // nlohmann::json turns a list of pairs that each begin with a string into an object, so this
    // gives {"address":...,"sessionId":...} with the values escaped.
    return json{{"address", address}, {"sessionId", session}}.dump();
}

// `digest` must be the lowercase hex SHA-256 of the core that the helper accepts, and `helperPath`
// the path it reports for itself. The helper's log must hold no earlier digest mismatch, because
// they are counted at the end.
void expectRefusals(std::uint16_t port, const std::string &digest, const std::string &helperPath)
{
    ASSERT_EQ(digest.size(), 64u);
    // The same digest in capitals serves as the mismatching one: the helper compares the text
    // exactly and answers 409. This relies on the digest containing at least one letter.
    std::string upper = digest;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string session(32, 'a');
    const std::string goodAddress = PIPE_PREFIX + std::string(32, 'b');

    // Rows fill the fields by position and may stop after `message`. A single trailing `true` thus
    // sets protocolHeader, `false, true` sets closes, and `false, false, true` sets head.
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
    // The session "x" is invalid on purpose. A row that gets the bad session reply shows that its
    // body passed the length and JSON checks, and still no core is started.
    std::string paddedBody = startBody(goodAddress, "x");
    // Spaces after the value are valid JSON, so the body reaches exactly 4096 bytes, the largest
    // accepted, and stays parseable. One more space makes the 4097 that is refused with 413.
    paddedBody.append(4096 - paddedBody.size(), ' ');
    std::string tooLong = paddedBody + " ";
    const std::string stopBody = R"({"sessionId":")" + session + "\"}";
    // Several rows pin the order of the checks. A foreign origin on an unknown path gives 403 and
    // not 404, and a short address with the bad session "x" is reported as a bad address.
    // "OtherCore__" is as long as "VelnorCore_", so that row differs in the prefix's text alone.
    // The last row is well formed throughout and fails because nobody serves its pipe.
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
        // The JSON reader stops at a NUL byte: nothing after the value may hide behind one.
        {"NUL at the end", post("/stop", stopBody + '\0'), 400, "invalidRequest", "invalid JSON request body"},
        {"NUL then text", post("/start", startBody(goodAddress, session) + '\0' + "x"), 400, "invalidRequest",
         "invalid JSON request body"},
        {"NUL inside a string", post("/stop", R"({"sessionId":")" + session.substr(0, 16) + '\0' + session.substr(17) + "\"}"),
         400, "invalidRequest", "invalid JSON request body"},
        {"array form", post("/start", json::array({goodAddress, "x"}).dump()), 400, "invalidRequest",
         processedBadSession},
        {"short address", post("/start", startBody(PIPE_PREFIX + std::string(31, 'a'), "x")), 400, "invalidRequest",
         "invalid Core address"},
        {"uppercase address", post("/start", startBody(PIPE_PREFIX + std::string(32, 'A'), session)), 400,
         "invalidRequest", "invalid Core address"},
        {"other prefix", post("/start", startBody("\\\\.\\pipe\\OtherCore__" + std::string(32, 'a'), session)), 400,
         "invalidRequest", "invalid Core address"},
        {"bad stop session", post("/stop", R"({"sessionId":"ABC"})"), 400, "invalidRequest", processedBadSession},
        {"address nobody serves", post("/start", startBody(PIPE_PREFIX + std::string(32, 'c'), session)), 403,
         "invalidRequest", "Core address is not served by the requesting process"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const Reply reply = roundTrip(port, entry.request, entry.head);
        // A fatal assertion leaves the whole function, so one unanswered request also skips the
        // remaining rows and the checks after the table.
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.status, entry.status);
        if (!entry.code.empty()) {
            EXPECT_EQ(reply.headers.at("content-type"), "application/json");
            const auto body = json::parse(reply.body);
            EXPECT_EQ(body.at("code"), entry.code);
            EXPECT_EQ(body.at("message"), entry.message);
        }
        EXPECT_EQ(reply.headers.count("x-quillex-helper-protocol"), entry.protocolHeader ? 1u : 0u);
        if (entry.protocolHeader) {
            // The number is the helper's own: the row that sends 9 in its request is answered with
            // 8 as well.
            EXPECT_EQ(reply.headers.at("x-quillex-helper-protocol"), "8");
        }
        // Compared in both directions, so a refusal that should keep the connection open fails if
        // it announces a close.
        EXPECT_EQ(reply.headers.count("connection") == 1 && reply.headers.at("connection") == "close", entry.closes);
        if (entry.closes) {
            EXPECT_TRUE(reply.closedAfter);
        }
    }

    // The right digest: the helper's own path as text.
    const Reply ping = roundTrip(port, get("/ping?coreSha256=" + digest));
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(ping.body, helperPath);
    EXPECT_EQ(ping.headers.at("x-quillex-helper-protocol"), "8");
    EXPECT_EQ(ping.headers.at("content-type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(ping.closedAfter);

    // Two requests on one connection.
    int second = 0;
    // Both requests go out together, and the second reply may arrive along with the first.
    // sendAndRead is used directly because roundTrip ends by looking for a close, which would
    // swallow a byte of the second reply. If the first reply fails, `second` stays 0 and the check
    // below reports it.
    const Reply first = sendAndRead(port, get("/logs") + get("/logs"), [&](Socket socket, std::string &pending) {
        Reply reply = readReply(socket, pending);
        if (reply.ok)
            second = readReply(socket, pending).status;
        return reply;
    });
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(second, 200);

    // The mismatching pings were logged, one line each.
    const std::string logs = roundTrip(port, get("/logs")).body;
    std::size_t mismatches = 0;
    for (std::size_t at = 0; (at = logs.find("Helper ping rejected a Core SHA256 mismatch", at)) != std::string::npos; ++at)
        ++mismatches;
    // Two rows send the uppercase digest, the plain one and the one with the protocol header.
    // Another mismatching row changes this number.
    EXPECT_EQ(mismatches, 2u);
}

} // namespace e2e
