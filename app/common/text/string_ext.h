#pragma once
// Small text helpers: web URLs, the first usable text, unique labels, MD5.
// Lengths and positions count UTF-16 code units, as QString does.

#include <QString>
#include <QUrl>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace StringExtension {

// The URL of the text when it is a web URL: scheme "http", "https" or "ftp"
// and a non-empty host. A user name that is itself an e-mail address (an
// unescaped "@" before the last one) is accepted.
std::optional<QUrl> webUri(const QString &text);
inline bool isUrl(const QString &text) { return webUri(text).has_value(); }

// Whether the text is one proxy share link ("vmess://...", "ss://...": one of
// the share-link schemes in any case, something after "://", no line feed)
// rather than a subscription address.
bool isShareLink(const QString &text);

// The first n code units, or the whole text when shorter.
QString take(const QString &text, qsizetype n);

// MD5 of the text's UTF-8 bytes as 32 lowercase hexadecimal digits.
QString toMd5(const QString &text);
std::string toMd5(std::string_view utf8);

// The text without ASCII blanks (space, tab, line feed, carriage return,
// vertical tab, form feed) at either end, or at its start only.
std::string_view trimBlanks(std::string_view text);
std::string_view trimLeadingBlanks(std::string_view text);

// The UTF-8 text without white space at either end, white space as Unicode
// defines it (as QString::trimmed takes it): the ASCII blanks, next line
// (U+0085), the no-break spaces (U+00A0, U+202F), the other space
// separators (U+1680, U+2000 to U+200A, U+205F, U+3000) and the line and
// paragraph separators (U+2028, U+2029).
std::string trimmedText(std::string_view utf8);

// Parse with every "@" of the user info but the last escaped; none when the
// text has no such user info or still does not parse.
std::optional<QUrl> _parseWithBareAtInUserInfo(const QString &text);

} // namespace StringExtension

namespace StringNullExt {

// The receiver trimmed when present and not blank; else the first candidate
// that is present and not blank, trimmed; else the empty text.
QString takeFirstValid(const std::optional<QString> &text, std::initializer_list<std::optional<QString>> candidates);
std::string takeFirstValid(const std::optional<std::string> &text,
                           std::initializer_list<std::optional<std::string>> candidates);

} // namespace StringNullExt

// A label of at most 64 characters that `exists` does not reject: the label
// (or the fallback when it is blank) itself, else the label with a counter
// "(n)" appended or counted up: "Work" becomes "Work(1)", "Work (2)" becomes
// "Work (3)".
QString uniqueLabelFor(const QString &label, const QString &fallback, const std::function<bool(const QString &)> &exists);
