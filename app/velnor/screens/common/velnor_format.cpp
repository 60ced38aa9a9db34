/*
 * Turns raw backend values into display text and tests addresses. The functions keep no state
 * apart from constant patterns built on first use. Missing or unusable input gives an empty text
 * or a dash instead of an error, so callers can show the result directly.
 */
#include "velnor/screens/common/velnor_format.h"

#include "models/connection_records.h"
#include "velnor/api/velnor_api_exception.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

namespace velnor {

QString errorText(const QString &text)
{
    static const QString prefix = QStringLiteral("Exception: ");
    QString result = text;
    // The prefix is found anywhere, not just at the start: "Login: Exception: denied" becomes
    // "Login: denied".
    const qsizetype at = result.indexOf(prefix);
    if (at >= 0)
        result.remove(at, prefix.size());
    return result;
}

QString errorText(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const VelnorApiException &failure) {
        return errorText(failure.message());
    } catch (const std::exception &failure) {
        return errorText(QString::fromUtf8(failure.what()));
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString plainText(const std::optional<QString> &html)
{
    if (!html || html->isEmpty())
        return {};
    static const QRegularExpression lineBreakTag(QStringLiteral("<\\s*(br|/p|/div|/li|/h\\d)\\s*/?>"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyTag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    QString text = *html;
    // Must run before the other tags are stripped, or "a</p>b" would lose its break and read "ab".
    text.replace(lineBreakTag, QStringLiteral("\n"));
    text.replace(anyTag, QString());
    // Entities are decoded after the tags are gone, so an escaped "&lt;b&gt;" survives as the
    // visible text "<b>".
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // Decoded last: "&amp;lt;" ends as "&lt;". Done first, it would be decoded twice and give "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(manyBreaks, QStringLiteral("\n\n"));
    // Blanks and line breaks only: other white space stays.
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\n'); };
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString two(std::int64_t value)
{
    // Pads but never cuts: 123 stays "123".
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

QString formatDate(std::optional<std::int64_t> seconds, const QTimeZone &zone)
{
    if (!seconds || *seconds <= 0)
        return QStringLiteral("-");
    const QDate date = QDateTime::fromSecsSinceEpoch(*seconds, zone).date();
    return QString::number(date.year()) + QLatin1Char('-') + two(date.month()) + QLatin1Char('-') + two(date.day());
}

QString formatDateTime(std::int64_t seconds, const QTimeZone &zone)
{
    // Tested here as well as in formatDate, or a missing date would show as a dash followed by a
    // time.
    if (seconds < 1)
        return QStringLiteral("-");
    const QTime time = QDateTime::fromSecsSinceEpoch(seconds, zone).time();
    return formatDate(seconds, zone) + QLatin1Char(' ') + two(time.hour()) + QLatin1Char(':') + two(time.minute());
}

QString formatMoney(std::int64_t cents)
{
    // The sign follows the symbol: -500 gives "¥-5.00".
    return QStringLiteral("¥") + QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
}

QString formatTraffic(std::int64_t bytes)
{
    return QString::fromStdString(TrafficShowExt::show(NumExt::traffic(static_cast<double>(bytes))));
}

bool isWebAddress(const QString &address)
{
    // Strict parsing rejects malformed addresses instead of repairing them.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace velnor
