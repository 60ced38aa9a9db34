/*
 * Turns hand-over messages into bytes and back, and sorts the bytes of one finished connection
 * into nothing, a message or a refusal. The encoder writes a link unchecked, so one that fails
 * isAppLinkText is refused only when it is decoded.
 */
#include "platform/app_link.h"

#include "platform/utf8.h"

namespace platform {

namespace {

bool isSchemeStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeChar(char c)
{
    return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

} // namespace

bool isAppLinkText(std::string_view text)
{
    // One byte of the limit goes to the leading "L", so a link has at most 8191 bytes.
    if (text.empty() || text.size() > kAppLinkMaxBytes - 1 || !isValidUtf8(text))
        return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return false;
    // The first colon ends the scheme: "ab:c:d" has the scheme "ab", while ":x" and "ab:" are
    // refused.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size() || !isSchemeStart(text[0]))
        return false;
    for (std::size_t i = 1; i < colon; ++i)
        if (!isSchemeChar(text[i]))
            return false;
    return true;
}

std::string encodeAppLinkMessage(const AppLinkMessage &message)
{
    if (message.kind == AppLinkMessage::Kind::activate)
        return "A";
    return "L" + message.link;
}

std::optional<AppLinkMessage> decodeAppLinkMessage(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > kAppLinkMaxBytes)
        return std::nullopt;
    if (bytes == "A")
        return AppLinkMessage{};
    if (bytes[0] != 'L' || !isAppLinkText(bytes.substr(1)))
        return std::nullopt;
    return AppLinkMessage{AppLinkMessage::Kind::link, std::string(bytes.substr(1))};
}

void AppLinkServer::deliver(std::string_view bytes, const MessageHandler &onMessage, const RefusalHandler &onRefused)
{
    if (bytes.empty())
        return;
    std::optional<AppLinkMessage> message = decodeAppLinkMessage(bytes);
    if (message) {
        onMessage(std::move(*message));
        return;
    }
    if (!onRefused)
        return;
    // Decoding gives the same empty result for each kind of refusal, so the size is tested again
    // to pick the reason.
    if (bytes.size() > kAppLinkMaxBytes)
        onRefused("a message longer than " + std::to_string(kAppLinkMaxBytes) + " bytes");
    else
        onRefused("a message that is not a link");
}

} // namespace platform
