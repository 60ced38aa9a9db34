#pragma once
// The texts that every account and store screen shows the same way: an
// error's message, the backend's HTML as plain text, dates in a given time
// zone, money in cents as "¥" with two decimals and traffic in bytes with a
// 1024-based unit; and the test that decides whether an address from the
// backend may be handed to the browser.

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <exception>
#include <optional>

namespace velnor {

// The text form of an error with its first "Exception: " removed; for the
// backend client's errors that is their message.
QString errorText(const QString &text);
QString errorText(const std::exception_ptr &error);

// The backend's HTML as text: line-breaking tags become line breaks, other
// tags go, six entities are decoded (once), runs of three or more line breaks
// become two, and the ends are trimmed.
QString plainText(const std::optional<QString> &html);

// At least two digits: 5 -> "05".
QString two(std::int64_t value);

// "2025-03-07" in `zone`; "-" for none or a value not above 0.
QString formatDate(std::optional<std::int64_t> seconds, const QTimeZone &zone = QTimeZone::systemTimeZone());
// "2025-03-07 09:05" in `zone`; "-" below 1.
QString formatDateTime(std::int64_t seconds, const QTimeZone &zone = QTimeZone::systemTimeZone());

// "¥19.90" for 1990; no thousands separators.
QString formatMoney(std::int64_t cents);
// "1.5GB": one decimal at most, units B to TB.
QString formatTraffic(std::int64_t bytes);

// An absolute http or https address with a host: the only kind of address
// the screens hand to the browser.
bool isWebAddress(const QString &address);

} // namespace velnor
