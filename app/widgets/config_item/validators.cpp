/*
 * Decides whether typed addresses are well formed, by their text alone and without looking up
 * names. A listening address is cut at its last colon; the host part and the port part then go
 * through separate checks, and both must pass.
 */
#include "widgets/config_item/validators.h"

#include "common/cidr.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QRegularExpression>

namespace {

const QRegularExpression &domainLabelPattern()
{
    // A label has one first character, up to 61 in the middle and one last, 63 in total. The group
    // is optional, so a single character passes, but an empty label does not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?$"));
    return pattern;
}

const QRegularExpression &listenPortPattern()
{
    // Five digits at most keep the later toInt far from overflow.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,5}$"));
    return pattern;
}

bool isListenHost(const QString &host)
{
    if (host.isEmpty())
        return true; // all addresses
    // "[::1]" is checked as "::1". A lone "[" or "[]" leaves an empty text, which isIpv6 refuses.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        return AddressValidation::isIpv6(host.mid(1, host.size() - 2));
    // isHost would accept a bare IPv6 address, so the colon is ruled out first: "::1:53" is
    // refused, "[::1]:53" is not.
    return !host.contains(QLatin1Char(':')) && AddressValidation::isHost(host);
}

bool isListenPort(const QString &port)
{
    if (!listenPortPattern().match(port).hasMatch())
        return false;
    // "00080" counts as 80, while "0" and "65536" are refused.
    const int value = port.toInt();
    return value > 0 && value <= 65535;
}

} // namespace

namespace AddressValidation {

bool isIpv6(const QString &text)
{
    QHostAddress address;
    return !text.isEmpty() && address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isHost(const QString &text)
{
    if (text.contains(QLatin1Char(':')))
        return isIpv6(text);
    if (text.size() > 253)
        return false;
    // An empty text splits into one empty label and is refused, as is "a..b". Dotted numbers pass
    // as ordinary labels.
    const QStringList labels = text.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (!domainLabelPattern().match(label).hasMatch())
            return false;
    }
    return true;
}

} // namespace AddressValidation

std::optional<QString> validateCidr(const std::optional<QString> &text, const AppLocalizations &l10n)
{
    if (isCidr(text.value_or(QString()).toStdString()))
        return std::nullopt;
    return l10n.invalidCidrContent();
}

std::optional<QString> validateListenAddress(const std::optional<QString> &text, const AppLocalizations &l10n)
{
    const QString value = text.value_or(QString());
    // The last colon is the one before the port: "[::1]:53" gives "[::1]" and "53", and ":53"
    // gives an empty host.
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    // Without ":" there is no host at all, which is refused.
    const bool valid = colon >= 0 && isListenHost(value.left(colon)) && isListenPort(value.mid(colon + 1));
    if (valid)
        return std::nullopt;
    return l10n.invalidListenContent();
}
