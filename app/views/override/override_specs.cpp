/*
 * Describes the DNS and TUN override settings as tables of functions, so that a page can edit them
 * without knowing the single fields. Each key is turned into a field record whose getter reads one
 * member as a QVariant and whose setter returns a changed copy of the model. The two spec builders
 * at the end join these records with labels, descriptions, sections, and a reader and writer that
 * move a model and its override keys in and out of PatchClashConfig as a pair. Edits run from
 * reader through setter to writer, and storing the returned patch is left to the caller.
 */
#include "views/override/override_spec.h"

#include "enum/enum_support.h"
#include "widgets/config_item/validators.h"

#include <limits>

namespace {

QStringList toTexts(const std::vector<std::string> &list)
{
    QStringList texts;
    for (const std::string &entry : list)
        texts << QString::fromStdString(entry);
    return texts;
}
// A variant that cannot be converted to a string list gives an empty vector, so setting a list
// field from an empty QVariant clears it.
std::vector<std::string> fromTexts(const QVariant &value)
{
    std::vector<std::string> list;
    for (const QString &entry : value.toStringList())
        list.push_back(entry.toStdString());
    return list;
}

// Pattern shared by the builders below: the member pointer is captured by value, so the lambdas
// stay valid after the function returns, and the setter edits a copy, leaving the caller's model
// untouched.
template <class M>
ValueOverrideField<M> toggleField(bool M::*member)
{
    ValueOverrideField<M> field;
    field.kind = OverrideFieldKind::toggle;
    field.getter = [member](const M &model) { return QVariant(model.*member); };
    field.setter = [member](const M &model, const QVariant &value) {
        M next = model;
        next.*member = value.toBool();
        return next;
    };
    return field;
}

// The bounds are only recorded in the field; the setter stores the number it gets without
// comparing. A caller that needs the range enforced has to check first, for which
// OverrideFields::validateNumber takes the same two bounds.
template <class M>
ValueOverrideField<M> numberField(std::int64_t M::*member, std::int64_t min, std::int64_t max)
{
    ValueOverrideField<M> field;
    field.kind = OverrideFieldKind::number;
    field.min = min;
    field.max = max;
    // Ten digits are just enough for the largest bound used here, 2147483647 for udpTimeout. A
    // field with a larger max would need a larger value.
    field.maxLength = 10;
    // qint64 and std::int64_t can be distinct types of equal width (long long and long on 64-bit
    // Linux); the cast picks one QVariant constructor where a plain long would be ambiguous.
    field.getter = [member](const M &model) { return QVariant(qint64(model.*member)); };
    field.setter = [member](const M &model, const QVariant &value) {
        M next = model;
        next.*member = value.toLongLong();
        return next;
    };
    return field;
}

// The validator may be empty, as where {} is passed. Calling an empty std::function throws
// std::bad_function_call, so it has to be tested before use. The setter does not run it.
template <class M>
ValueOverrideField<M> textField(std::string M::*member, int maxLength,
                                std::function<std::optional<QString>(const QString &, const AppLocalizations &)> validator)
{
    ValueOverrideField<M> field;
    field.kind = OverrideFieldKind::text;
    field.maxLength = maxLength;
    field.validator = std::move(validator);
    field.getter = [member](const M &model) { return QVariant(QString::fromStdString(model.*member)); };
    field.setter = [member](const M &model, const QVariant &value) {
        M next = model;
        next.*member = value.toString().toStdString();
        return next;
    };
    return field;
}

// The validator takes a single QString, so it judges one entry, not the list as a whole. The
// setter replaces the entire vector and keeps the order and duplicates of the incoming list.
template <class M>
ValueOverrideField<M> listField(std::vector<std::string> M::*member, int maxLength,
                                std::function<std::optional<QString>(const QString &, const AppLocalizations &)> validator)
{
    ValueOverrideField<M> field;
    field.kind = OverrideFieldKind::list;
    field.maxLength = maxLength;
    field.validator = std::move(validator);
    field.getter = [member](const M &model) { return QVariant(toTexts(model.*member)); };
    field.setter = [member](const M &model, const QVariant &value) {
        M next = model;
        next.*member = fromTexts(value);
        return next;
    };
    return field;
}

// Options over an enumeration, stored by member name; shown by `labelOf`
// or, without one, by the member name.
template <class M, class E>
ValueOverrideField<M> enumField(E M::*member, std::vector<E> options,
                                std::function<QString(const QString &)> labelOf = {})
{
    ValueOverrideField<M> field;
    field.kind = OverrideFieldKind::options;
    // Passing the length along with the pointer means the name needs no terminating zero.
    for (E option : options)
        field.options << QString::fromUtf8(enumName(option).data(), qsizetype(enumName(option).size()));
    // The fallback keeps labelOf callable when no mapping was given, so users of an options field
    // need no test for it.
    field.labelOf = labelOf ? std::move(labelOf) : std::function<QString(const QString &)>([](const QString &name) { return name; });
    field.getter = [member](const M &model) {
        const auto name = enumName(model.*member);
        return QVariant(QString::fromUtf8(name.data(), qsizetype(name.size())));
    };
    field.setter = [member](const M &model, const QVariant &value) {
        M next = model;
        // A name that matches no member leaves the copy equal to the input, so unknown text cannot
        // put the enumeration into an undefined value.
        if (auto parsed = enumFromName<E>(value.toString().toStdString()))
            next.*member = *parsed;
        return next;
    };
    return field;
}

std::optional<QString> listenCheck(const QString &text, const AppLocalizations &l10n)
{
    return validateListenAddress(text, l10n);
}
std::optional<QString> cidrCheck(const QString &text, const AppLocalizations &l10n) { return validateCidr(text, l10n); }

// Maps a key to the record that edits its member of Dns. A newly offered key needs its own case:
// through the default branch it would still compile, but read as an invalid QVariant and ignore
// edits.
ValueOverrideField<Dns> dnsFieldOf(DnsOverrideKey key)
{
    using enum DnsOverrideKey;
    switch (key) {
    case listen:
        return textField(&Dns::listen, 255, &listenCheck);
    case ipv6:
        return toggleField(&Dns::ipv6);
    case enhancedMode:
        // Only the label differs from the stored option. The entry shown as "fake-ip" still passes
        // "fakeIp" to the setter, which turns it into DnsMode::fakeIp; "normal" is shown
        // unchanged.
        return enumField(&Dns::enhancedMode, {DnsMode::normal, DnsMode::fakeIp, DnsMode::redirHost},
                         [](const QString &name) {
                             if (name == QLatin1String("fakeIp"))
                                 return QStringLiteral("fake-ip");
                             if (name == QLatin1String("redirHost"))
                                 return QStringLiteral("redir-host");
                             return name;
                         });
    case fakeIpFilter:
        return listField(&Dns::fakeIpFilter, 512, {});
    case fakeIpFilterMode:
        return enumField(&Dns::fakeIpFilterMode,
                         {FakeIpFilterMode::blacklist, FakeIpFilterMode::whitelist, FakeIpFilterMode::rule});
    case defaultNameserver:
        return listField(&Dns::defaultNameserver, 2048, {});
    case nameserver:
        return listField(&Dns::nameserver, 2048, {});
    case fallback:
        return listField(&Dns::fallback, 2048, {});
    case proxyServerNameserver:
        return listField(&Dns::proxyServerNameserver, 2048, {});
    case directNameserver:
        return listField(&Dns::directNameserver, 2048, {});
    default:
        break;
    }
    // Keys the page never offers: a toggle on the switch, so that a reset
    // leaves the model as it was.
    ValueOverrideField<Dns> none;
    none.getter = [](const Dns &) { return QVariant(); };
    none.setter = [](const Dns &model, const QVariant &) { return model; };
    return none;
}

QString dnsLabelOf(DnsOverrideKey key, const AppLocalizations &l10n)
{
    using enum DnsOverrideKey;
    switch (key) {
    case listen: return l10n.listen();
    case ipv6: return QStringLiteral("IPv6");
    case enhancedMode: return l10n.dnsMode();
    case fakeIpFilter: return l10n.fakeipFilter();
    case fakeIpFilterMode: return l10n.fakeipFilterMode();
    case defaultNameserver: return QStringLiteral("Default Nameserver");
    case nameserver: return QStringLiteral("Nameserver");
    case fallback: return QStringLiteral("Fallback");
    case proxyServerNameserver: return QStringLiteral("Proxy Server Nameserver");
    case directNameserver: return QStringLiteral("Direct Nameserver");
    // Keys without a case are labelled with their wire name, so a key added later shows a raw name
    // instead of a blank.
    default: return QString::fromUtf8(enumWireName(key).data(), qsizetype(enumWireName(key).size()));
    }
}

// Keys that return the same text belong to one section. listen, ipv6 and enhancedMode fall through
// to the general options heading, as would a new key without a case.
QString dnsSectionOf(DnsOverrideKey key, const AppLocalizations &l10n)
{
    using enum DnsOverrideKey;
    switch (key) {
    case fakeIpFilter:
    case fakeIpFilterMode:
        return QStringLiteral("Fake-IP");
    case defaultNameserver:
    case nameserver:
    case fallback:
    case proxyServerNameserver:
    case directNameserver:
        return QStringLiteral("Nameserver");
    default:
        return l10n.options();
    }
}

ValueOverrideField<ProfileTun> tunFieldOf(TunOverrideKey key)
{
    using enum TunOverrideKey;
    switch (key) {
    case mtu:
        return numberField(&ProfileTun::mtu, 1280, 65535);
    // The member is a std::string, so enumField cannot serve it. textField supplies the getter and
    // setter, then the kind is switched to options, and the choices and labelOf, which textField
    // leaves alone, are filled in by hand. The setter still accepts any text; only the offered
    // list narrows the choice.
    case congestionController: {
        ValueOverrideField<ProfileTun> field = textField(&ProfileTun::congestionController, 0, {});
        field.kind = OverrideFieldKind::options;
        field.options = {QStringLiteral("cubic"), QStringLiteral("reno"), QStringLiteral("bbr"), QStringLiteral("bbr3")};
        field.labelOf = [](const QString &name) { return name; };
        return field;
    }
    case strictRoute:
        return toggleField(&ProfileTun::strictRoute);
    // The two address lists check each entry as a CIDR; the hijack and interface lists below carry
    // no validator.
    case routeAddress:
        return listField(&ProfileTun::routeAddress, 64, &cidrCheck);
    case routeExcludeAddress:
        return listField(&ProfileTun::routeExcludeAddress, 64, &cidrCheck);
    case dnsHijack:
        return listField(&ProfileTun::dnsHijack, 255, {});
    case udpTimeout:
        return numberField(&ProfileTun::udpTimeout, 1, 2147483647);
    case disableIcmpForwarding:
        return toggleField(&ProfileTun::disableIcmpForwarding);
    case gso:
        return toggleField(&ProfileTun::gso);
    case includeInterface:
        return listField(&ProfileTun::includeInterface, 255, {});
    case excludeInterface:
        return listField(&ProfileTun::excludeInterface, 255, {});
    default:
        break;
    }
    // Same contract as the fallback in dnsFieldOf: getter and setter can be called for any key,
    // and the setter hands the model back unchanged.
    ValueOverrideField<ProfileTun> none;
    none.getter = [](const ProfileTun &) { return QVariant(); };
    none.setter = [](const ProfileTun &model, const QVariant &) { return model; };
    return none;
}

QString tunLabelOf(TunOverrideKey key, const AppLocalizations &l10n)
{
    using enum TunOverrideKey;
    switch (key) {
    case mtu: return QStringLiteral("MTU");
    case congestionController: return l10n.congestionController();
    case strictRoute: return l10n.strictRoute();
    case routeAddress: return l10n.routeAddress();
    case routeExcludeAddress: return l10n.routeExcludeAddress();
    case dnsHijack: return l10n.dnsHijacking();
    case udpTimeout: return l10n.udpTimeout();
    case disableIcmpForwarding: return l10n.disableIcmpForwarding();
    default: return QString::fromUtf8(enumWireName(key).data(), qsizetype(enumWireName(key).size()));
    }
}

// nullopt, not an empty string, marks a setting without explanatory text.
std::optional<QString> tunDescriptionOf(TunOverrideKey key, const AppLocalizations &l10n)
{
    using enum TunOverrideKey;
    switch (key) {
    case congestionController: return l10n.congestionControllerDesc();
    case strictRoute: return l10n.strictRouteDesc();
    case dnsHijack: return l10n.dnsHijackDesc();
    case udpTimeout: return l10n.udpTimeoutDesc();
    case disableIcmpForwarding: return l10n.disableIcmpForwardingDesc();
    default: return std::nullopt;
    }
}

} // namespace

// Reads an optional sign, an optional 0x prefix, then digits, in that order: "-0x10" gives -16,
// while "0x-10" fails because '-' is no hex digit. Spaces are not skipped, so callers trim first.
// A lone "+" or "0x", a foreign character or a value outside the signed 64-bit range gives
// nullopt.
std::optional<std::int64_t> OverrideFields::parseInteger(const QString &text)
{
    QString body = text;
    bool negative = false;
    if (body.startsWith(QLatin1Char('+')) || body.startsWith(QLatin1Char('-'))) {
        negative = body.startsWith(QLatin1Char('-'));
        body = body.mid(1);
    }
    int base = 10;
    if (body.startsWith(QLatin1String("0x")) || body.startsWith(QLatin1String("0X"))) {
        base = 16;
        body = body.mid(2);
    }
    if (body.isEmpty())
        return std::nullopt;
    // Magnitudes up to 2^63 (the most negative value) are read unsigned.
    unsigned long long magnitude = 0;
    constexpr unsigned long long limit = 9223372036854775808ULL;
    for (QChar c : body) {
        int digit = -1;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (base == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
            digit = c.toLower().unicode() - 'a' + 10;
        if (digit < 0)
            return std::nullopt;
        // Tests for overflow before multiplying, since an unsigned wrap would go unnoticed
        // afterwards. With 922337203685477580 read so far, a next digit 8 allows up to (2^63 - 8)
        // / 10 = 922337203685477580 and passes, reaching exactly 2^63; a 9 allows only
        // 922337203685477579 and is refused.
        if (magnitude > (limit - unsigned(digit)) / unsigned(base))
            return std::nullopt;
        magnitude = magnitude * unsigned(base) + unsigned(digit);
    }
    // 2^63 has no positive std::int64_t counterpart to negate, so the minimum is returned
    // directly. Smaller magnitudes fit and are negated, "-0" giving 0.
    if (negative)
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    // Without a minus sign, 2^63 is one above the largest std::int64_t.
    if (magnitude == limit)
        return std::nullopt;
    return std::int64_t(magnitude);
}

// Returns the message to show, or nullopt when the text is acceptable. Both bounds are inclusive.
// For 1280 to 65535, " 0x500 " is trimmed, read as 1280 and accepted; "1279" gets the range
// message and "12a" the number message.
std::optional<QString> OverrideFields::validateNumber(const QString &text, const QString &label, std::int64_t min,
                                                      std::int64_t max, const AppLocalizations &l10n)
{
    const std::optional<std::int64_t> value = parseInteger(text.trimmed());
    if (!value)
        return l10n.numberTip(label);
    if (*value < min || *value > max)
        return l10n.numberRangeTip(label, QString::number(min), QString::number(max));
    return std::nullopt;
}

const OverrideSpec<DnsOverrideKey, Dns> &dnsOverrideSpec()
{
    // Built on the first call and shared from then on. The language runs the initialisation of a
    // local static once even when threads race for it, and the returned reference stays valid
    // until program exit.
    static const OverrideSpec<DnsOverrideKey, Dns> spec = [] {
        OverrideSpec<DnsOverrideKey, Dns> made;
        made.target.reader = [](const PatchClashConfig &patch) {
            return OverridePair<DnsOverrideKey, Dns>{patch.dnsOverrideKeys, patch.dns};
        };
        // Replaces model and keys in one copy of the patch, so the reader gets back a matching
        // pair; the other settings are carried over as they were. This is the counterpart to the
        // reader and must cover the same two members.
        made.target.writer = [](const PatchClashConfig &patch, const OverridePair<DnsOverrideKey, Dns> &pair) {
            PatchClashConfig next = patch;
            next.dns = pair.model;
            next.dnsOverrideKeys = pair.keys;
            return next;
        };
        made.target.description = [](const AppLocalizations &l10n) { return l10n.dnsOverrideDesc(); };
        // The order given by appDnsOverrideKeys is kept in the spec.
        for (DnsOverrideKey key : appDnsOverrideKeys())
            made.keys.append(key);
        made.fieldOf = &dnsFieldOf;
        made.labelOf = &dnsLabelOf;
        // The return type is spelled out because the two returns have different types, from which
        // a lambda could not deduce a common one.
        made.descriptionOf = [](DnsOverrideKey key, const AppLocalizations &l10n) -> std::optional<QString> {
            if (key == DnsOverrideKey::fakeIpFilterMode)
                return l10n.fakeipFilterModeDesc();
            return std::nullopt;
        };
        made.sectionOf = &dnsSectionOf;
        made.defaultModel = Dns();
        return made;
    }();
    return spec;
}

// Unlike dnsOverrideSpec, this builds a new spec on each call and returns it by value, so a caller
// may change its copy, for instance the target, without affecting others.
OverrideSpec<TunOverrideKey, ProfileTun> appTunOverrideSpec()
{
    OverrideSpec<TunOverrideKey, ProfileTun> spec;
    spec.target.reader = [](const PatchClashConfig &patch) {
        return OverridePair<TunOverrideKey, ProfileTun>{patch.tunOverrideKeys, patch.tunOverride};
    };
    spec.target.writer = [](const PatchClashConfig &patch, const OverridePair<TunOverrideKey, ProfileTun> &pair) {
        PatchClashConfig next = patch;
        next.tunOverride = pair.model;
        next.tunOverrideKeys = pair.keys;
        return next;
    };
    spec.target.description = [](const AppLocalizations &l10n) { return l10n.tunOverrideDesc(); };
    for (TunOverrideKey key : editableTunOverrideKeys())
        spec.keys.append(key);
    spec.fieldOf = &tunFieldOf;
    spec.labelOf = &tunLabelOf;
    spec.descriptionOf = &tunDescriptionOf;
    // All TUN keys share one section, so the key is ignored.
    spec.sectionOf = [](TunOverrideKey, const AppLocalizations &l10n) { return l10n.options(); };
    spec.defaultModel = ProfileTun();
    return spec;
}
