/*
 * Parses the head of an HTTP/1.x request and answers questions about its headers. Parsing walks
 * the block line by line and gives up at the first deviation, so there is no partial result. The
 * text is copied into the result, which lets the caller drop its buffer afterwards. Header lookups
 * ignore ASCII case, and keepAlive builds on them to decide whether the connection may serve
 * another request.
 */
#include "service/http_request.h"

namespace helper {

namespace {
bool isTokenChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares whole list elements, so "closed" does not match "close". In "foo, close" the first pass
// drops foo with its comma, and the second trims the blank and matches.
bool containsToken(std::string_view list, std::string_view token)
{
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (equalsIgnoringCase(trimBlanks(list.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}
} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The pointer leads into headers and holds only while that vector is unchanged.
const std::string *HttpRequestHead::first(std::string_view name) const
{
    for (const auto &header : headers)
        if (equalsIgnoringCase(header.name, name))
            return &header.value;
    return nullptr;
}

std::vector<const std::string *> HttpRequestHead::all(std::string_view name) const
{
    std::vector<const std::string *> values;
    for (const auto &header : headers)
        if (equalsIgnoringCase(header.name, name))
            values.push_back(&header.value);
    return values;
}

bool HttpRequestHead::keepAlive() const
{
    // HTTP/1.0 starts from closing, HTTP/1.1 from staying open. A close token in any Connection
    // header wins over keep-alive, whatever their order.
    bool close = versionMinor == 0;
    for (const std::string *value : all("connection")) {
        if (containsToken(*value, "close"))
            return false;
        if (containsToken(*value, "keep-alive"))
            close = false;
    }
    return !close;
}

std::optional<HttpRequestHead> parseRequestHead(std::string_view block)
{
    HttpRequestHead head;
    auto nextLine = [&block](std::string_view &line) {
        const auto end = block.find("\r\n");
        if (end == std::string_view::npos)
            return false;
        line = block.substr(0, end);
        block.remove_prefix(end + 2);
        return true;
    };
    std::string_view line;
    if (!nextLine(line))
        return std::nullopt;
    const auto firstSpace = line.find(' ');
    const auto secondSpace = firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
    // In "GET /ping HTTP/1.1" the spaces are at 3 and 9, so the target is the 5 characters from 4
    // and the version starts at 10. A third space would land in the version and fail its
    // comparison.
    if (firstSpace == 0 || secondSpace == std::string_view::npos || secondSpace == firstSpace + 1)
        return std::nullopt;
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = line.substr(secondSpace + 1);
    for (char c : method)
        if (!isTokenChar(c))
            return std::nullopt;
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return std::nullopt;
    if (version == "HTTP/1.1")
        head.versionMinor = 1;
    else if (version == "HTTP/1.0")
        head.versionMinor = 0;
    else
        return std::nullopt;
    head.method = method;
    head.target = target;

    for (;;) {
        if (!nextLine(line))
            return std::nullopt;
        if (line.empty())
            break;
        const auto colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos)
            return std::nullopt;
        const std::string_view name = line.substr(0, colon);
        // A blank is no token character, so folded lines and a space before the colon are
        // rejected.
        for (char c : name)
            if (!isTokenChar(c))
                return std::nullopt;
        const std::string_view value = trimBlanks(line.substr(colon + 1));
        // Lines are split at CRLF only, so a lone CR or LF can still occur here.
        for (char c : value)
            if (c == '\0' || c == '\r' || c == '\n')
                return std::nullopt;
        head.headers.push_back({std::string(name), std::string(value)});
    }
    if (!block.empty())
        return std::nullopt;
    return head;
}

} // namespace helper
