/*
 * Splits a content-disposition value into its parameters in one forward scan, then picks the file
 * name from them, with the extended form tried first and the plain one as the fallback.
 */
#include "common/http/content_disposition.h"

#include <QMap>

namespace {

// Parameters of a header value "type; name=value; name=\"quoted\"", names lower-cased.
QMap<QString, QString> headerParameters(const QString &value)
{
    QMap<QString, QString> parameters;
    qsizetype i = value.indexOf(QLatin1Char(';'));
    // A value with the type alone, such as attachment, has no parameters.
    if (i < 0)
        return parameters;
    ++i;
    const qsizetype n = value.size();
    while (i < n) {
        while (i < n && (value[i].isSpace() || value[i] == QLatin1Char(';')))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && value[i] != QLatin1Char('=') && value[i] != QLatin1Char(';'))
            ++i;
        const QString name = value.mid(nameStart, i - nameStart).trimmed().toLower();
        QString parameter;
        if (i < n && value[i] == QLatin1Char('=')) {
            ++i;
            while (i < n && value[i].isSpace())
                ++i;
            if (i < n && value[i] == QLatin1Char('"')) {
                ++i;
                while (i < n && value[i] != QLatin1Char('"')) {
                    // A backslash takes the next character as it is, so an escaped quote does not
                    // end the name; a backslash at the very end stays an ordinary character.
                    if (value[i] == QLatin1Char('\\') && i + 1 < n)
                        ++i;
                    parameter += value[i++];
                }
                if (i < n)
                    ++i; // closing quote
                // Text between the closing quote and the next semicolon is ignored.
                while (i < n && value[i] != QLatin1Char(';'))
                    ++i;
            } else {
                const qsizetype start = i;
                while (i < n && value[i] != QLatin1Char(';'))
                    ++i;
                parameter = value.mid(start, i - start).trimmed();
            }
        }
        // The first of two equal names wins, and stray semicolons give no entry.
        if (!name.isEmpty() && !parameters.contains(name))
            parameters.insert(name, parameter);
    }
    return parameters;
}

} // namespace

std::optional<QString> getFileNameForDisposition(const std::optional<QString> &header)
{
    if (!header)
        return std::nullopt;
    const auto parameters = headerParameters(*header);
    if (const auto extended = parameters.constFind(QStringLiteral("filename*")); extended != parameters.cend()) {
        const QStringList pieces = extended->split(QStringLiteral("''"));
        // UTF-8''a%20b.txt splits into UTF-8 and a%20b.txt, which decodes to "a b.txt". A value
        // without '' falls through to the plain name.
        if (pieces.size() >= 2)
            return QString::fromUtf8(QByteArray::fromPercentEncoding(pieces[1].toUtf8()));
    }
    if (const auto plain = parameters.constFind(QStringLiteral("filename")); plain != parameters.cend())
        return *plain;
    return std::nullopt;
}
