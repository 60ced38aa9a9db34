/*
 * Turns pasted text into new entries, issues and a count of those already present. Both parsers
 * split the text into lines, strip list markup and quotes, and check lengths before addOnce sees a
 * value, so a refused value is reported at each occurrence and never marked as seen. Blank lines
 * are counted too, which keeps the reported numbers in step with the pasted text. The text field
 * limiter uses the same character count as the parsers.
 */
#include "models/input_parsing.h"

#include "enum/enums.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// The core's texts of every rule type: a line that starts with one of them
// is a rule line and keeps its commas.
const QSet<QString> &ruleTypes()
{
    static const QSet<QString> types = [] {
        QSet<QString> texts;
        for (const RuleAction action : enumValues<RuleAction>())
            texts.insert(QString::fromStdString(ruleActionCoreText(action)));
        return texts;
    }();
    return types;
}

// Also matches the full-width comma that Chinese input methods produce.
const QRegularExpression &listSeparator()
{
    static const QRegularExpression separator(QStringLiteral("[,\uFF0C]"));
    return separator;
}

// Lines split at LF or CR LF.
QStringList splitLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // The last element is left out because no LF follows it, so a CR there is not part of a line
    // end.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].endsWith(QLatin1Char('\r')))
            lines[i].chop(1);
    }
    return lines;
}

// Keeps the first occurrence of a key: a key seen before is dropped silently,
// an existing one is counted, a new one is added.
template <typename Entry>
void addOnce(ParsedInput<Entry> &result, QSet<QString> &seen, const QSet<QString> &existing, const QString &key,
             Entry entry)
{
    if (seen.contains(key))
        return;
    // Marked before the check against existing, so a repeated entry that already exists raises
    // skippedCount once, not twice.
    seen.insert(key);
    if (existing.contains(key))
        ++result.skippedCount;
    else
        result.entries.append(std::move(entry));
}

} // namespace

QString toString(InputIssueKind kind)
{
    return QString::fromStdString(enumText(kind));
}

QString InputIssue::toString() const
{
    // The leading :: is needed because the member function of the same name hides the free one.
    return QStringLiteral("InputIssue(line: ") + QString::number(line) + QStringLiteral(", raw: ") + raw +
           QStringLiteral(", kind: ") + ::toString(kind) + QStringLiteral(")");
}

namespace InputParsing {

// Removes one list dash and then one trailing comma, so that - "a", becomes "a" with its quotes.
// These are left for _unquote, as a comma inside them belongs to the value.
QString _stripLineMarkup(const QString &line)
{
    QString text = line.trimmed();
    if (text.startsWith(QStringLiteral("- ")))
        text = text.mid(2).trimmed();
    if (text.endsWith(QLatin1Char(',')))
        text = text.chopped(1).trimmed();
    return text;
}

QString _unquote(const QString &text)
{
    // The size check keeps a lone quote from serving as both ends. One matching pair comes off;
    // mixed quotes stay.
    if (text.size() >= 2 && (text.front() == QLatin1Char('"') || text.front() == QLatin1Char('\'')) &&
        text.back() == text.front()) {
        return text.mid(1, text.size() - 2).trimmed();
    }
    return text;
}

std::optional<MapInputEntry> _splitMapLine(const QString &line)
{
    qsizetype blank = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i].isSpace()) {
            blank = i;
            break;
        }
    }
    QString key;
    QString value;
    // The first white space decides the split, and an equals sign is searched for only in a line
    // without any. A value after a blank therefore keeps its own: "token a=b" gives the value a=b.
    if (blank < 0) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            return std::nullopt;
        key = line.left(equals);
        value = line.mid(equals + 1);
    } else {
        key = line.left(blank);
        QString rest = line.mid(blank).trimmed();
        // A colon is a separator only with white space after it, so "host ::1" keeps the value
        // ::1.
        if (rest.startsWith(QLatin1Char('=')) ||
            (rest.size() > 1 && rest.front() == QLatin1Char(':') && rest[1].isSpace())) {
            rest = rest.mid(1).trimmed();
        }
        value = rest;
    }
    // For "key: value" the key still ends in its colon at this point.
    if (key.endsWith(QLatin1Char(':')) || key.endsWith(QLatin1Char('=')))
        key.chop(1);
    key = _unquote(key.trimmed());
    value = _unquote(value);
    // Tested after the quotes are gone, so a value of "" counts as missing.
    if (key.isEmpty() || value.isEmpty())
        return std::nullopt;
    return MapInputEntry{key, value};
}

} // namespace InputParsing

ParsedInput<QString> parseListInput(const QString &text, const ListInputOptions &options)
{
    using namespace InputParsing;
    ParsedInput<QString> result;
    QSet<QString> seen;
    const QStringList lines = splitLines(text);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int lineNumber = static_cast<int>(index) + 1;
        const QString stripped = _stripLineMarkup(lines[index]);
        // Serves only to recognise a rule line that is quoted as a whole. Other lines are split
        // from the stripped text, because "a","b" would lose its outer quotes here and leave
        // broken pieces.
        const QString whole = _unquote(stripped);

        QStringList pieces;
        const qsizetype comma = whole.indexOf(QLatin1Char(','));
        // The type matches in any letter case, and only before an ASCII comma. A comma at position
        // 0 has no type before it.
        if (comma > 0 && ruleTypes().contains(whole.left(comma).trimmed().toUpper()))
            pieces = QStringList{whole};
        else
            pieces = stripped.split(listSeparator());

        for (const QString &rawPiece : pieces) {
            const QString piece = _unquote(rawPiece.trimmed());
            // Blank lines and doubled commas end up here and are no issue.
            if (piece.isEmpty())
                continue;
            // Checked first, so isValid never sees a text over the limit and a piece raises one
            // issue at most.
            if (options.maxLength && TextInputLimits::characterCount(piece) > *options.maxLength) {
                result.issues.append({lineNumber, piece, InputIssueKind::valueTooLong});
                continue;
            }
            if (options.isValid && !options.isValid(piece)) {
                result.issues.append({lineNumber, piece, InputIssueKind::invalidValue});
                continue;
            }
            addOnce(result, seen, options.existing, piece, piece);
        }
    }
    return result;
}

ParsedInput<MapInputEntry> parseMapInput(const QString &text, const QSet<QString> &existingKeys)
{
    using namespace InputParsing;
    ParsedInput<MapInputEntry> result;
    QSet<QString> seenKeys;
    const QStringList lines = splitLines(text);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int lineNumber = static_cast<int>(index) + 1;
        const QString stripped = _stripLineMarkup(lines[index]);
        if (stripped.isEmpty())
            continue;
        const auto pair = _splitMapLine(stripped);
        if (!pair) {
            result.issues.append({lineNumber, stripped, InputIssueKind::missingValue});
            continue;
        }
        const auto &[key, value] = *pair;
        // The limit itself is allowed: 512 characters pass, 513 do not.
        if (TextInputLimits::characterCount(key) > maxKeyLength) {
            result.issues.append({lineNumber, key, InputIssueKind::keyTooLong});
            continue;
        }
        if (TextInputLimits::characterCount(value) > maxValueLength) {
            result.issues.append({lineNumber, value, InputIssueKind::valueTooLong});
            continue;
        }
        addOnce(result, seenKeys, existingKeys, key, *pair);
    }
    return result;
}

namespace TextInputLimits {

int characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0 and gives -1 past the end, so each positive result closes one
    // character. An e with a combining accent counts once, and an empty text gives 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString takeCharacters(const QString &text, int count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        // The text is shorter than count; end already stands at its last boundary, so all of it is
        // returned.
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

QList<TextInputFormatter> limit(int maxLength)
{
    return {[maxLength](const QString &oldText, const QString &newText) {
        if (characterCount(newText) <= maxLength)
            return newText;
        // Cutting the new text here would push out the last character when one is typed in the
        // middle. With a limit of 3, "abc" edited to "abxc" stays "abc", while "ab" extended to
        // "abcd" is cut to "abc".
        if (characterCount(oldText) == maxLength)
            return oldText;
        return takeCharacters(newText, maxLength);
    }};
}

} // namespace TextInputLimits
