#pragma once
// Validators of the addresses typed into override fields: an address range
// in CIDR form (TUN routes, fake-IP ranges) and a listening address with a
// port (the DNS listener). Each takes the entered text (none counts as
// empty) and the messages of the current locale, and gives nothing for a
// valid text or the message to show.
//
//   if (auto error = validateListenAddress(text, localizations)) showError(*error);

#include "l10n/l10n.h"

#include <QString>

#include <functional>
#include <optional>

// The shape of every settings validator.
using TextValidator = std::function<std::optional<QString>(const std::optional<QString> &text)>;

std::optional<QString> validateCidr(const std::optional<QString> &text, const AppLocalizations &l10n);
// "host:port": the host empty (all addresses), a host name, dotted numbers,
// or an IPv6 address in brackets; the port 1 to 65535 in at most five digits.
std::optional<QString> validateListenAddress(const std::optional<QString> &text, const AppLocalizations &l10n);

namespace AddressValidation {
// A host name (labels of letters, digits, "_" and "-", not starting or
// ending with "-"; at most 253 characters) or, with a ":", an IPv6 address.
bool isHost(const QString &text);
bool isIpv6(const QString &text);
} // namespace AddressValidation
