// The address validators over their tables: CIDR ranges and listen addresses.
#include "l10n/app_localizations.h"
#include "widgets/config_item/validators.h"

#include <gtest/gtest.h>

namespace {

// Runs the two address validators over tables of texts, each paired with the verdict expected for
// it. A validator returns no value for a text it accepts and an error message for one it rejects,
// so the tests compare the absence of a result with the flag. The text is optional because a
// missing value and an empty one are separate inputs, and both must be rejected.
struct ValidatorCase {
    std::optional<QString> text;
    bool valid;
};

TEST(AddressValidators, CidrRanges)
{
    const AppLocalizations l10n = AppLocalizations::load(LocaleValue(QStringLiteral("en")));
    const ValidatorCase cases[] = {
        {"192.168.0.0/16", true},    {"10.0.0.1/8", true},        {"0.0.0.0/0", true},
        {"192.168.0.0/33", false},   {"192.168.0.0/016", false},  {"192.168.00.0/16", false},
        {"256.0.0.0/8", false},      {"192.168.0/24", false},     {"192.168.0.0", false},
        {"192.168.0.0/", false},     {"::/0", true},              {"fe80::/10", true},
        {"::ffff:192.168.0.1/128", true}, {"::1/129", false},     {"fe80::1%eth0/64", false},
        {std::nullopt, false},       {"", false},
    };
    for (const ValidatorCase &c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("(nothing)")).toStdString());
        const auto result = validateCidr(c.text, l10n);
        EXPECT_EQ(!result.has_value(), c.valid);
        // Guards the dereference: a text accepted by mistake has already failed the check above
        // and carries no message.
        if (result) {
            EXPECT_EQ(*result, QStringLiteral("Enter an IP range in CIDR form such as 192.168.0.0/16"));
        }
    }
}

TEST(AddressValidators, ListenAddresses)
{
    const AppLocalizations l10n = AppLocalizations::load(LocaleValue(QStringLiteral("en")));
    const ValidatorCase cases[] = {
        {"0.0.0.0:1053", true},    {"127.0.0.1:53", true},     {"localhost:53", true},   {":53", true},
        {"[::1]:53", true},        {"[::]:1053", true},        {"::1:53", false},        {"[::1]", false},
        {"localhost:0", false},    {"localhost:65535", true},  {"localhost:65536", false},
        {"localhost:00053", true}, {"localhost:123456", false}, {"a_b:53", true},        {"-a:53", false},
        {"a-:53", false},          {"router.:53", false},      {".router:53", false},    {"a..b:53", false},
        {"999.1.1.1:53", true},    {"1053", false},            {std::nullopt, false},    {"", false},
        {"localhost:", false},     {"[fe80::1]:x", false},     {QStringList(128, QStringLiteral("a")).join(QLatin1Char('.')) + ":53", false},
    };
    for (const ValidatorCase &c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("(nothing)")).toStdString());
        const auto result = validateListenAddress(c.text, l10n);
        EXPECT_EQ(!result.has_value(), c.valid);
        if (result) {
            EXPECT_EQ(*result, QStringLiteral("Enter an address and port such as 0.0.0.0:1053"));
        }
    }
}

} // namespace
