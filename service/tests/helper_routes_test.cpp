/*
 * Checks the helper's request handling without a socket. routeHead decides from the request line
 * and headers alone and yields ping work, a body to read or a finished reply; routeBody then turns
 * the body's text into parameters or an error reply, and the handle_ functions carry out the work.
 * The tests that look at log lines share the process-wide log ring, so they clear it before they
 * start and again when done.
 */
#include "service/helper_routes.h"
#include "service/log_ring.h"
#include "service/managed_core.h"

#include <gtest/gtest.h>

namespace helper {
namespace {

// Headers passed in replace the default Host rather than add to it, so the POST requests below
// carry no Host.
HttpRequestHead request(const std::string &method, const std::string &target,
                        std::vector<HttpHeader> headers = {{"Host", "127.0.0.1"}})
{
    HttpRequestHead head;
    head.method = method;
    head.target = target;
    head.headers = std::move(headers);
    return head;
}

// An empty optional means that routing gave something other than ping work, which keeps a refused
// request apart from a ping whose digest is the empty string.
std::optional<std::string> pingDigest(const std::string &target)
{
    auto decision = routeHead(request("GET", target));
    if (auto *ping = std::get_if<PingWork>(&decision))
        return ping->coreSha256;
    return std::nullopt;
}

TEST(HelperRoutes, DecodesThePingQueryAsAForm)
{
    // %63 is the letter c, so the value decodes to "abcd".
    EXPECT_EQ(pingDigest("/ping?coreSha256=ab%63d"), "abcd");
    // Empty pairs between ampersands are skipped, and a plus sign stands for a space.
    EXPECT_EQ(pingDigest("/ping?&&coreSha256=a+b&"), "a b");
    EXPECT_EQ(pingDigest("/ping?coreSha256"), "");
    // A broken escape is kept as written instead of failing the request.
    EXPECT_EQ(pingDigest("/ping?coreSha256=%zz"), "%zz");
    // The name is decoded too: %53 is S. The comparison after that is case-sensitive, as the last
    // check shows.
    EXPECT_EQ(pingDigest("/ping?core%53ha256=1"), "1");
    EXPECT_FALSE(pingDigest("/ping?"));
    EXPECT_FALSE(pingDigest("/ping?coresha256=1"));
}

TEST(HelperRoutes, ChecksLengthBeforeTypeAndNeverReadsALargeBody)
{
    // The number does not fit in 64 bits, yet it must count as too large and not as unreadable. No
    // Content-Type is sent, so a 413 also shows that the length is judged first. The connection
    // has to close because the unread body would otherwise be taken for the next request.
    auto decision = routeHead(request("POST", "/stop", {{"Content-Length", "99999999999999999999999"}}));
    ASSERT_TRUE(std::holds_alternative<HttpReply>(decision));
    EXPECT_EQ(std::get<HttpReply>(decision).status, 413u);
    EXPECT_TRUE(std::get<HttpReply>(decision).close);

    // A list of equal lengths is not accepted as a number and is answered as if the length were
    // missing.
    decision = routeHead(request("POST", "/stop", {{"Content-Length", "5, 5"}}));
    EXPECT_EQ(std::get<HttpReply>(decision).status, 411u);

    // 4096 bytes are still accepted. The media type ignores case, and the semicolon inside the
    // quoted parameter value must not split it.
    decision = routeHead(request("POST", "/stop", {{"Content-Length", "4096"}, {"Content-Type", "Application/JSON; a=\"x;y\""}}));
    ASSERT_TRUE(std::holds_alternative<ReadBody>(decision));
    EXPECT_EQ(std::get<ReadBody>(decision).length, 4096u);

    // The length is fine here, so the type alone causes the refusal: a longer name with the right
    // beginning, a semicolon with no parameter, a parameter with no value, another name, and
    // nothing.
    for (const char *type : {"application/jsonx", "application/json;", "application/json; charset", "json", ""}) {
        decision = routeHead(request("POST", "/start", {{"Content-Length", "2"}, {"Content-Type", type}}));
        ASSERT_TRUE(std::holds_alternative<HttpReply>(decision)) << type;
        EXPECT_EQ(std::get<HttpReply>(decision).status, 500u) << type;
    }
}

TEST(HelperRoutes, DecodesBodiesStrictly)
{
    auto start = routeBody(ReadBody::Route::Start, " { \"sessionId\" : \"s\\u0031\", \"address\":\"a\" } \n");
    ASSERT_TRUE(std::holds_alternative<StartParams>(start));
    EXPECT_EQ(std::get<StartParams>(start).address, "a");
    EXPECT_EQ(std::get<StartParams>(start).sessionId, "s1");

    // An array is accepted in place of an object, its elements taken by position; the list below
    // shows that stop needs exactly one.
    auto stop = routeBody(ReadBody::Route::Stop, "[\"abc\"]");
    ASSERT_TRUE(std::holds_alternative<StopParams>(stop));
    EXPECT_EQ(std::get<StopParams>(stop).sessionId, "abc");

    using namespace std::string_literals;
    // The s suffix matters: it keeps the full length of a literal, whereas a plain C string would
    // end at its first NUL and the NUL cases would test something else.
    for (const std::string &bad :
         {""s, "null"s, "\"abc\""s, "[]"s, "[\"a\",\"b\"]"s, "{\"sessionId\":{\"x\":\"y\"}}"s,
          "{\"sessionId\":[\"a\"]}"s, "{\"sessionId\":null}"s, "{\"sessionId\":\"a\"}{}"s,
          "{\"sessionId\":\"\xff\"}"s, "{\"sessionId\":\"a\",}"s,
          // Only whitespace may follow the value: a NUL byte is not, wherever it stands.
          "{\"sessionId\":\"a\"}\0"s, "{\"sessionId\":\"a\"}\0{}"s, "{\"sessionId\":\"a\0b\"}"s, "\0"s,
          "[\"a\"]\0 "s}) {
        auto decoded = routeBody(ReadBody::Route::Stop, bad);
        ASSERT_TRUE(std::holds_alternative<HttpReply>(decoded)) << bad;
        // Each kind of decoding failure gives the same body, so the reply does not tell which rule
        // was broken.
        EXPECT_EQ(std::get<HttpReply>(decoded).body, R"({"code":"invalidRequest","message":"invalid JSON request body"})")
            << bad;
    }
    // The same for start, whose body goes on to the pipe check when decoded.
    const std::string startBody = R"({"address":"a","sessionId":"b"})";
    for (const std::string &bad :
         std::vector<std::string>{startBody + '\0', startBody + '\0' + "trailing", "[\"a\",\"b\"]\0"s}) {
        auto decoded = routeBody(ReadBody::Route::Start, bad);
        ASSERT_TRUE(std::holds_alternative<HttpReply>(decoded)) << bad;
        EXPECT_EQ(std::get<HttpReply>(decoded).status, 400u);
    }
}

TEST(HelperRoutes, ValueForms)
{
    // A session ID is 32 lower-case hex digits. The refused ones have 31 digits or upper-case
    // letters; an address is the prefix plus the same form, so a 33rd digit fails it.
    const std::string hex = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(isSessionId(hex));
    EXPECT_FALSE(isSessionId(hex.substr(1)));
    EXPECT_FALSE(isSessionId("0123456789ABCDEF0123456789abcdef"));
    EXPECT_TRUE(isCoreAddress(std::string(CORE_ADDRESS_PREFIX) + hex));
    EXPECT_FALSE(isCoreAddress(std::string(CORE_ADDRESS_PREFIX) + hex + "0"));
    EXPECT_FALSE(isCoreAddress("\\\\.\\pipe\\VelnorCore-" + hex));
}

TEST(HelperRoutes, WritesRepliesCompactlyInKeyOrder)
{
    // The system error code appears under details only when one is given, and a negative code
    // keeps its sign.
    EXPECT_EQ(error_body("processLaunchFailed", "no \"file\"", -5, 500).body,
              R"({"code":"processLaunchFailed","message":"no \"file\"","details":{"osError":-5}})");
    EXPECT_EQ(stop_reply("s", false, "notRunning", 200).body, R"({"sessionId":"s","stopped":false,"reason":"notRunning"})");
    // Invalid UTF-8 in a message is replaced rather than failing the reply.
    EXPECT_EQ(error_reply("internalError", "bad \xff", 500).body,
              "{\"code\":\"internalError\",\"message\":\"bad \xEF\xBF\xBD\"}");
    // A failed ping task is reported as plain text, unlike the JSON of a failed start task.
    const auto failed = pingTaskFailed("boom");
    EXPECT_EQ(failed.status, 409u);
    EXPECT_EQ(failed.body, "Helper ping task failed: boom");
    EXPECT_EQ(startTaskFailed("boom").body, R"({"code":"internalError","message":"Core start task failed: boom"})");
}

TEST(HelperRoutes, StartChecksTheAddressFirstThenTheRequester)
{
    const std::string address = std::string(CORE_ADDRESS_PREFIX) + std::string(32, 'a');
    // Both values are bad, so the message shows that the address is checked first. The requester
    // check can be null in these two calls because they fail before it is needed.
    EXPECT_EQ(handle_start({"bad", "bad"}, nullptr).body,
              R"({"code":"invalidRequest","message":"invalid Core address"})");
    EXPECT_EQ(handle_start({address, "bad"}, nullptr).body,
              R"({"code":"invalidRequest","message":"invalid Core session ID"})");
    bool asked = false;
    // With both values well formed, the callback is asked about the address; its false becomes the
    // 403.
    const auto reply = handle_start({address, std::string(32, 'b')}, [&](const std::string &named) {
        asked = named == address;
        return false;
    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(reply.status, 403u);
}

TEST(HelperRoutes, LogsAndStopWithoutACore)
{
    logRing().clear();
    auto empty = handle_logs();
    EXPECT_EQ(empty.body, "");
    push_log_line("a");
    push_log_line("");
    push_log_line("c");
    auto logs = handle_logs();
    // Line feeds stand between lines, not after the last, and the empty line in the middle is
    // kept.
    EXPECT_EQ(logs.body, "a\n\nc");
    EXPECT_EQ(logs.headers, (std::vector<std::pair<std::string, std::string>>{
                                {"content-type", "text/plain; charset=utf-8"}, {"cache-control", "no-store"}}));
    logRing().clear();

    // Stopping with no core present is a success with a reason, not an error. This relies on the
    // process-wide core slot being empty, which the managed core tests ensure in their TearDown.
    const auto stop = handle_stop({std::string(32, 'a')});
    EXPECT_EQ(stop.status, 200u);
    EXPECT_EQ(stop.body, R"({"sessionId":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","stopped":false,"reason":"notRunning"})");
}

TEST(HelperRoutes, PingMismatchIsLoggedAndMarked)
{
    logRing().clear();
    // Only the last of the 64 characters is replaced. Should the digest end in a lower-case f, the
    // difference in case must still count as a mismatch.
    const auto reply = handle_ping(std::string(CORE_SHA256.substr(0, 63)) + "F");
    EXPECT_EQ(reply.status, 409u);
    EXPECT_EQ(reply.body, R"({"code":"coreSha256Mismatch","message":"Core SHA256 mismatch"})");
    EXPECT_EQ(logRing().joined(), "Helper ping rejected a Core SHA256 mismatch");

    // The right digest but no core beside this program: the system's text, logged.
    logRing().clear();
    // This needs a directory without a core executable beside the test program. The system's
    // wording may vary, so the checks match only the error code marker and that the log repeats
    // the reply's body.
    const auto missing = handle_ping(std::string(CORE_SHA256));
    EXPECT_EQ(missing.status, 409u);
    EXPECT_NE(missing.body.find("(os error "), std::string::npos);
    EXPECT_EQ(logRing().joined(), "Helper ping failed: " + missing.body);
    logRing().clear();
}

} // namespace
} // namespace helper
