/*
 * Decides from the text alone whether a link has a known proxy scheme, without decoding what
 * follows.
 */
#include "common/text/share_link.h"

#include <QStringList>

namespace StringExtension {

bool isShareLink(const QString &text)
{
    static const QStringList schemes = {
        QStringLiteral("hysteria"), QStringLiteral("hysteria2"), QStringLiteral("hy2"),
        QStringLiteral("hysteria2+realm"), QStringLiteral("hy2+realm"), QStringLiteral("tuic"),
        QStringLiteral("trojan"), QStringLiteral("vless"), QStringLiteral("vmess"),
        QStringLiteral("ss"), QStringLiteral("ssr"), QStringLiteral("socks"),
        QStringLiteral("socks5"), QStringLiteral("socks5h"), QStringLiteral("anytls"),
        QStringLiteral("mierus")};
    // One link is expected, so a text of several lines is refused even if its first line would
    // match.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return false;
    const qsizetype separator = text.indexOf(QStringLiteral("://"));
    if (separator < 1 || separator + 3 >= text.size())
        return false;
    return schemes.contains(text.left(separator).toLower());
}

} // namespace StringExtension
