/*
 * Turns subscription header text into traffic figures, creates profiles and works out their
 * labels. formHString passes each value to parseFigure, which tries parseInteger and then
 * parseReal; when neither can read it, the figure keeps what it had. The label functions build on
 * each other: defaultLabel gives the URL's host or the id, realLabel falls back to it, and
 * optimizeLabel offers it to uniqueLabelFor. Profiles are handed back as copies, so the caller's
 * list is not changed.
 */
#include "models/profile.h"

#include "common/identifiers.h"
#include "common/text/string_ext.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Larger than either base, so the one check `digit >= base` rejects foreign characters as well
    // as "a" in a decimal number.
    return 99;
}

// An integer with optional sign: decimal digits, or hexadecimal digits behind
// "0x". A magnitude beyond the 64-bit range saturates.
std::optional<std::int64_t> parseInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" stays decimal and then fails at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulated as a negative number so that INT64_MIN is reachable.
    std::int64_t value = 0;
    bool saturated = false;
    for (char c : text) {
        const int digit = digitValue(c);
        if (digit >= base)
            return std::nullopt;
        // Keeps checking the remaining characters after saturation, so a huge number with a stray
        // letter at its end is still refused.
        if (saturated)
            continue;
        // Tests before multiplying, as signed overflow is undefined. Division truncates toward
        // zero, which makes the bound exact: for base 10 and digit 8 it is -922337203685477580,
        // and that value still passes and gives INT64_MIN; with digit 9 the bound is one higher
        // and the same value saturates.
        if (value < (int64Min + digit) / base) {
            saturated = true;
            continue;
        }
        value = value * base - digit;
    }
    if (saturated)
        return negative ? int64Min : int64Max;
    if (negative)
        return value;
    // INT64_MIN has no positive counterpart, so 9223372036854775808 without a minus becomes
    // int64Max instead of overflowing on negation.
    return value == int64Min ? int64Max : -value;
}

// Where a decimal real that is out of the double range lies: true when its
// magnitude is too large, false when it is too small.
bool overflowsUpward(std::string_view digits)
{
    int exponent = 0;
    if (const auto e = digits.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view part = digits.substr(e + 1);
        const bool negativeExponent = !part.empty() && part.front() == '-';
        if (!part.empty() && (part.front() == '-' || part.front() == '+'))
            part.remove_prefix(1);
        long long magnitude = 0;
        // The characters are known to be digits, since from_chars has accepted the whole text. The
        // cap keeps a very long exponent from overflowing.
        for (char c : part)
            magnitude = std::min(magnitude * 10 + (c - '0'), 1'000'000LL);
        exponent = static_cast<int>(negativeExponent ? -magnitude : magnitude);
        digits = digits.substr(0, e);
    }
    // The decimal position of the first significant digit decides.
    const auto point = digits.find('.');
    const std::string_view whole = digits.substr(0, point);
    // "12e400" gives 2 + 400 > 0, too large; "0.001e-400" has no significant whole digit and gives
    // -400 - 2 below, too small. The sign is enough because only texts already out of range get
    // here.
    if (const auto first = whole.find_first_not_of('0'); first != std::string_view::npos)
        return static_cast<long long>(whole.size() - first) + exponent > 0;
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    const auto first = fraction.find_first_not_of('0');
    return first != std::string_view::npos && exponent - static_cast<long long>(first) > 0;
}

// A finite decimal real truncated toward zero; values beyond the 64-bit range
// saturate, infinities and NaN give nothing.
std::optional<std::int64_t> parseReal(std::string_view text)
{
    bool negative = false;
    // from_chars does not accept a leading plus, so the sign is removed here and applied again
    // before truncation.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt; // no "inf", "nan" or a second sign
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The whole text must be consumed: "1.5GB" gives nothing rather than 1.
    if (result.ptr != text.data() + text.size())
        return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        if (overflowsUpward(text))
            return std::nullopt; // reads as an infinity, which does not count
        // Too small for a double, as in "1e-400", which truncates to 0.
        return 0;
    }
    if (result.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    const double truncated = std::trunc(negative ? -value : value);
    // Converting an out-of-range double to an integer is undefined, so both ends are checked
    // first. 2^63 is already one too many, hence >=, while -2^63 still fits, hence the strict
    // comparison below.
    if (truncated >= 9223372036854775808.0)
        return int64Max;
    if (truncated < -9223372036854775808.0)
        return int64Min;
    return static_cast<std::int64_t>(truncated);
}

std::optional<std::int64_t> parseFigure(std::string_view text)
{
    // Integers go first because a double is exact only up to 2^53: 9007199254740993 would lose its
    // last digit. "1.5e3" fails here and comes back from parseReal as 1500.
    if (auto integer = parseInteger(text))
        return integer;
    return parseReal(text);
}

} // namespace

// For "Upload=10; total=1e3; expire=" the result is upload 10 and total 1000; the empty expire is
// skipped and stays 0.
SubscriptionInfo SubscriptionInfo::formHString(const std::optional<std::string> &header)
{
    SubscriptionInfo info;
    if (!header)
        return info;
    std::string_view rest = *header;
    while (true) {
        const auto end = rest.find(';');
        const std::string_view piece = rest.substr(0, end);
        if (const auto equals = piece.find('='); equals != std::string_view::npos) {
            // An unreadable value does not reset an earlier one: "total=5; total=x" keeps 5.
            if (const auto value = parseFigure(StringExtension::trimmedText(piece.substr(equals + 1)))) {
                const std::string key = QString::fromStdString(StringExtension::trimmedText(piece.substr(0, equals))).toLower().toStdString();
                if (key == "upload")
                    info.upload = *value;
                else if (key == "download")
                    info.download = *value;
                else if (key == "total")
                    info.total = *value;
                else if (key == "expire")
                    info.expire = *value;
            }
        }
        // Must come before the advance: npos + 1 wraps to 0, so nothing would be removed and the
        // loop would not end.
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return info;
}

Profile Profile::normal(std::optional<std::string> label, std::string url)
{
    Profile profile;
    profile.id = snowflake().id();
    // Has to look at `url` before it is moved into the profile below.
    profile.type = url.empty() ? ProfileType::file : ProfileType::url;
    profile.label = label.value_or(std::string());
    profile.url = std::move(url);
    return profile;
}

namespace ProfileExtension {

std::string defaultLabel(const Profile &profile)
{
    // An address that parses but has no host falls through to the id, so the label is not empty.
    if (const auto uri = StringExtension::webUri(QString::fromStdString(profile.url)); uri && !uri->host().isEmpty())
        return uri->host().toStdString();
    return std::to_string(profile.id);
}

std::string realLabel(const Profile &profile)
{
    return StringNullExt::takeFirstValid(profile.label, {defaultLabel(profile)});
}

std::string updatingKey(const Profile &profile)
{
    return "profile_" + std::to_string(profile.id);
}

} // namespace ProfileExtension

namespace ProfilesExt {

std::optional<Profile> getProfile(const std::vector<Profile> &profiles, std::optional<std::int64_t> profileId)
{
    if (!profileId)
        return std::nullopt;
    for (const Profile &profile : profiles) {
        if (profile.id == *profileId)
            return profile;
    }
    return std::nullopt;
}

Profile optimizeLabel(const std::vector<Profile> &profiles, const Profile &profile)
{
    const QString label = uniqueLabelFor(QString::fromStdString(profile.label),
                                         QString::fromStdString(ProfileExtension::defaultLabel(profile)),
                                         [&](const QString &candidate) {
                                             const std::string text = candidate.toStdString();
                                             for (const Profile &other : profiles) {
                                                 // The profile's own entry, matched by id, does not
                                                 // count as taken; otherwise saving it again under
                                                 // the same label would add a counter.
                                                 if (other.id != profile.id && other.label == text)
                                                     return true;
                                             }
                                             return false;
                                         });
    return profile.copyWith([&](Profile &copy) { copy.label = label.toStdString(); });
}

} // namespace ProfilesExt
