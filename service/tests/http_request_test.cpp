/*
 * Checks how parseRequestHead reads a complete head, from the request line to the blank line, and
 * how the result answers header lookups and keep-alive; a malformed head gives an empty optional.
 */
#include "service/http_request.h"

#include <gtest/gtest.h>

namespace helper {
namespace {

TEST(HttpRequestHead, ParsesLineAndHeaders)
{
    // Spaces around a value are trimmed and names match in any case. The repeated length is kept
    // as two entries, not merged.
    const auto head = parseRequestHead("POST /start?x=1 HTTP/1.1\r\nHost:  localhost \r\nContent-Length: 5\r\n"
                                       "content-length: 5\r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "POST");
    EXPECT_EQ(head->target, "/start?x=1");
    EXPECT_EQ(head->versionMinor, 1);
    ASSERT_NE(head->first("HOST"), nullptr);
    EXPECT_EQ(*head->first("host"), "localhost");
    EXPECT_EQ(head->all("Content-Length").size(), 2u);
    EXPECT_TRUE(head->keepAlive());
}

TEST(HttpRequestHead, RefusesMalformedHeads)
{
    // In order: no version, an unsupported version, two spaces, a folded line, no colon, a space
    // in a name, and a parenthesis in the method.
    for (const char *bad : {"GET /\r\n\r\n", "GET / HTTP/2.0\r\n\r\n", "GET  / HTTP/1.1\r\n\r\n",
                            "GET / HTTP/1.1\r\n folded\r\n\r\n", "GET / HTTP/1.1\r\nNo colon\r\n\r\n",
                            "GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", "G(T / HTTP/1.1\r\n\r\n"})
        EXPECT_FALSE(parseRequestHead(bad).has_value()) << bad;
}

TEST(HttpRequestHead, KeepAliveFollowsVersionAndConnection)
{
    // Version 1.0 closes unless asked to stay open; 1.1 stays open unless close appears anywhere
    // in the Connection list.
    EXPECT_FALSE(parseRequestHead("GET / HTTP/1.0\r\n\r\n")->keepAlive());
    EXPECT_TRUE(parseRequestHead("GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n")->keepAlive());
    EXPECT_FALSE(parseRequestHead("GET / HTTP/1.1\r\nConnection: upgrade, close\r\n\r\n")->keepAlive());
}

} // namespace
} // namespace helper
