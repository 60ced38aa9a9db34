#pragma once
// The head of an HTTP/1.x request as the helper reads it: the request line and
// the header lines, parsed strictly.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace helper {

struct HttpHeader {
    std::string name;
    std::string value; // without surrounding blanks and tabs
};

// The head of one HTTP/1.x request.
struct HttpRequestHead {
    std::string method;
    std::string target;
    int versionMinor = 1;
    std::vector<HttpHeader> headers;

    // The first value of a header (names compared without regard to ASCII case).
    const std::string *first(std::string_view name) const;
    std::vector<const std::string *> all(std::string_view name) const;
    // Whether the connection stays open after the reply (HTTP/1.1 unless
    // "Connection: close"; HTTP/1.0 only with "Connection: keep-alive").
    bool keepAlive() const;
};

// Parses a head: request line and header lines, each ending in CRLF, then an
// empty line. Nothing when it is malformed.
std::optional<HttpRequestHead> parseRequestHead(std::string_view block);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace helper
