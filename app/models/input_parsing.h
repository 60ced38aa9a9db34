#pragma once
// Parsing of pasted list and map input (bypass domains, DNS servers, rule
// lines, user agents, hosts, header maps): several separators, YAML list
// markup and quotes are accepted; what is refused is reported per line, and
// entries that already exist are counted instead of added.

#include "enum/enum_support.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

VELNOR_ENUM(InputIssueKind,
    missingValue, // a map line without a usable key or value
    keyTooLong,
    valueTooLong,
    invalidValue, // refused by the caller's check
    invalidUrl   // for the callers' own checks; the parsers never give it
);

// "InputIssueKind.<name>".
QString toString(InputIssueKind kind);

struct InputIssue {
    int line = 0; // 1-based
    QString raw;  // the offending value as cleaned
    InputIssueKind kind = InputIssueKind::invalidValue;

    friend bool operator==(const InputIssue &, const InputIssue &) = default;
    // "InputIssue(line: <line>, raw: <raw>, kind: <kind>)".
    QString toString() const;
};

template <typename Entry>
struct ParsedInput {
    QList<Entry> entries;  // new entries, in input order
    int skippedCount = 0;  // distinct entries dropped because they already exist
    QList<InputIssue> issues;

    bool isValid() const { return issues.isEmpty(); }
};

using MapInputEntry = std::pair<QString, QString>;

struct ListInputOptions {
    QSet<QString> existing;
    std::function<bool(const QString &)> isValid; // optional
    std::optional<int> maxLength;                 // in characters as the user sees them
};

// One entry per piece of a line split at "," or "，"; a line that starts with
// a rule type ("DOMAIN-SUFFIX,example,DIRECT") stays whole. Never throws.
ParsedInput<QString> parseListInput(const QString &text, const ListInputOptions &options = {});

// One key-value pair per line: "key value", "key = value", "key: value",
// "key : value" or "key=value". The first occurrence of a key wins. Never throws.
ParsedInput<MapInputEntry> parseMapInput(const QString &text, const QSet<QString> &existingKeys);

namespace InputParsing {
inline constexpr int maxKeyLength = 512;
inline constexpr int maxValueLength = 2048;

QString _stripLineMarkup(const QString &line);
QString _unquote(const QString &text);
std::optional<MapInputEntry> _splitMapLine(const QString &line);
} // namespace InputParsing

// Changes a text field's edit: given the text before and the text the edit
// would make, gives the text to keep.
using TextInputFormatter = std::function<QString(const QString &oldText, const QString &newText)>;

namespace TextInputLimits {
// Number of characters as the user sees them (grapheme clusters).
int characterCount(const QString &text);
// The first `count` characters as the user sees them.
QString takeCharacters(const QString &text, int count);
// One formatter that keeps a text field to at most maxLength characters: an
// edit beyond the limit is cut to it, and an edit of a full field is refused.
QList<TextInputFormatter> limit(int maxLength);
} // namespace TextInputLimits
