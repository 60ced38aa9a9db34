/*
 * Offers text helpers for links, trimming, hashing and labels. Web links are parsed as they stand
 * first and, if that fails, once more with stray "@" characters escaped. Trimming comes in an
 * ASCII form that returns views and a Unicode form that decodes UTF-8 from both ends. Labels are
 * built from the first non-blank text, cut to a maximum length and numbered until the caller's
 * check reports them free.
 */
#include "common/text/string_ext.h"

#include "common/text/md5.h"

#include <QRegularExpression>

namespace StringExtension {

bool isShareLink(const QString &text)
{
    static const QStringList schemes{"hysteria", "hysteria2", "hy2", "hysteria2+realm", "hy2+realm", "tuic",
                                     "trojan", "vless", "vmess", "ss", "ssr", "socks", "socks5", "socks5h",
                                     "anytls", "mierus"};
    // The first "://" decides, so one inside the remainder of the link does not matter.
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    if (separator <= 0 || text.size() <= separator + 3 || text.contains(QLatin1Char('\n')))
        return false;
    return schemes.contains(text.left(separator).toLower());
}

namespace {

bool isWebUri(const QUrl &url)
{
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp")) &&
           !url.host().isEmpty();
}

// Characters that are not allowed in a path or query are escaped rather than
// refused; a malformed authority still fails.
std::optional<QUrl> parseUrl(const QString &text)
{
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QUrl> _parseWithBareAtInUserInfo(const QString &text)
{
    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    if (schemeEnd < 0)
        return std::nullopt;
    const qsizetype authorityStart = schemeEnd + 3;
    static const QRegularExpression delimiters(QStringLiteral("[/?#]"));
    // The authority ends at the first of these characters, so an "@" in the path or query is not
    // mistaken for the user info's end.
    qsizetype authorityEnd = text.indexOf(delimiters, authorityStart);
    if (authorityEnd < 0)
        authorityEnd = text.size();
    const qsizetype lastAt = authorityEnd > 0 ? text.lastIndexOf(QLatin1Char('@'), authorityEnd - 1) : -1;
    // Covers three cases: no "@", one found before the authority, and empty user info.
    if (lastAt <= authorityStart)
        return std::nullopt;
    QString userInfo = text.mid(authorityStart, lastAt - authorityStart);
    userInfo.replace(QLatin1Char('@'), QStringLiteral("%40"));
    // The tail starts at the last "@" itself, which stays unescaped as the real separator.
    return parseUrl(text.left(authorityStart) + userInfo + text.mid(lastAt));
}

std::optional<QUrl> webUri(const QString &text)
{
    auto url = parseUrl(text);
    if (!url)
        url = _parseWithBareAtInUserInfo(text);
    // Needed after either parse, because a relative text without a scheme can be a valid QUrl too.
    if (!url || !isWebUri(*url))
        return std::nullopt;
    return url;
}

QString take(const QString &text, qsizetype n)
{
    // QString::left returns the whole text for a negative count, so the count is raised to zero
    // first. It counts UTF-16 units.
    return text.left(std::max<qsizetype>(n, 0));
}

QString toMd5(const QString &text)
{
    // Held in a variable because the view passed on points into it.
    const QByteArray utf8 = text.toUtf8();
    return QString::fromStdString(md5Hex(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))));
}

std::string toMd5(std::string_view utf8)
{
    return md5Hex(utf8);
}

namespace {

// A fixed ASCII list does not depend on the locale and never matches a byte of a multi-byte UTF-8
// character.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

// The result is a view into the caller's bytes and must not outlive them.
std::string_view trimLeadingBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view trimBlanks(std::string_view text)
{
    text = trimLeadingBlanks(text);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

namespace {

// Covers Unicode white space beyond ASCII; the zero-width space U+200B and the byte order mark
// U+FEFF are not in it and so are kept.
bool isWhiteSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point of the well-formed sequence of `length` bytes at `at`, or
// none (U+FFFF stands for it, which is no white space).
char32_t codePointAt(std::string_view text, std::size_t at, std::size_t length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    // Strips the length bits from the lead byte; each following byte then adds six bits. E2 80 83
    // gives 0x2, 0x80 and finally 0x2003, an em space.
    char32_t c = length == 1 ? byte(0) : length == 2 ? (byte(0) & 0x1F) : length == 3 ? (byte(0) & 0x0F) : (byte(0) & 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0xFFFF;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return c;
}

// The length of the UTF-8 sequence that a lead byte starts; 0 for no lead byte.
std::size_t sequenceLength(unsigned char lead)
{
    return lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
}

} // namespace

// Removes whole white-space characters from both ends and stops at the first malformed sequence,
// so broken bytes are kept and no character is split.
std::string trimmedText(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(text[begin]));
        // The length tests come first, since decoding reads that many bytes.
        if (length == 0 || begin + length > text.size() || !isWhiteSpace(codePointAt(text, begin, length)))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Back to the lead byte of the last sequence (at most four bytes).
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const std::size_t length = sequenceLength(static_cast<unsigned char>(text[start]));
        // A lead byte whose announced length differs from the bytes found marks a broken sequence,
        // which ends the trimming.
        if (length != end - start || !isWhiteSpace(codePointAt(text, start, length)))
            break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

} // namespace StringExtension

namespace StringNullExt {

// Null, empty and all-blank texts are passed over alike; the winner is returned trimmed, and an
// empty text means that none qualified.
QString takeFirstValid(const std::optional<QString> &text, std::initializer_list<std::optional<QString>> candidates)
{
    if (text && !text->trimmed().isEmpty())
        return text->trimmed();
    for (const auto &candidate : candidates) {
        if (candidate && !candidate->trimmed().isEmpty())
            return candidate->trimmed();
    }
    return {};
}

std::string takeFirstValid(const std::optional<std::string> &text,
                           std::initializer_list<std::optional<std::string>> candidates)
{
    // Going through QString makes this overload recognise the same Unicode white space as the
    // other one.
    auto toQt = [](const std::optional<std::string> &value) -> std::optional<QString> {
        if (!value)
            return std::nullopt;
        return QString::fromStdString(*value);
    };
    if (auto first = toQt(text); first && !first->trimmed().isEmpty())
        return first->trimmed().toStdString();
    for (const auto &candidate : candidates) {
        if (auto value = toQt(candidate); value && !value->trimmed().isEmpty())
            return value->trimmed().toStdString();
    }
    return {};
}

} // namespace StringNullExt

// Calls exists for each candidate and returns the first one it denies, so it must deny some
// candidate eventually or the loop does not end.
QString uniqueLabelFor(const QString &label, const QString &fallback, const std::function<bool(const QString &)> &exists)
{
    constexpr qsizetype maxLength = 64;
    // Trimmed again at the end because the cut can fall just after a space.
    QString base = StringExtension::take(StringNullExt::takeFirstValid(label.trimmed(), {fallback}), maxLength).trimmed();
    if (!exists(base))
        return base;

    // Continues an existing counter instead of stacking a second one: a taken "Home(3)" leads to
    // "Home(4)", not "Home(3)(1)". At most nine digits are read, so the number cannot overflow; a
    // longer one counts as plain text.
    static const QRegularExpression counter(QStringLiteral("\\((\\d{1,9})\\)$"));
    long long n = 0;
    if (const auto match = counter.match(base); match.hasMatch()) {
        n = match.captured(1).toLongLong();
        base.truncate(match.capturedStart());
    }
    while (true) {
        const QString suffix = QLatin1Char('(') + QString::number(++n) + QLatin1Char(')');
        // The base gives way to the suffix, so the counter survives the limit: "(10)" leaves 60
        // characters for the base.
        QString candidate = StringExtension::take(base, maxLength - suffix.size()) + suffix;
        if (!exists(candidate))
            return candidate;
    }
}
