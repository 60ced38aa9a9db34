/*
 * Turns the arguments after the program path into one typed command, or into a failure that holds
 * the message to print. parseHelperCommand matches the argument count and the literal words first,
 * then hands the one variable argument to isSidText or parseOwnerPid. Only the form of the text is
 * judged: a well-formed SID or process ID need not name an existing account or process.
 */
#include "service/helper_command.h"

namespace helper {

bool isSidText(std::string_view text)
{
    if (text.substr(0, 4) != "S-1-")
        return false;
    text.remove_prefix(4);
    int parts = 0;
    // Each round takes the text up to the next dash: "S-1-5-18" gives "5" and "18", while "S-1-5-"
    // fails on the empty run after its last dash.
    for (;;) {
        const auto dash = text.find('-');
        const std::string_view part = text.substr(0, dash);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        if (++parts > 16)
            return false;
        if (dash == std::string_view::npos)
            return true;
        text.remove_prefix(dash + 1);
    }
}

std::optional<std::uint32_t> parseOwnerPid(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps the 64-bit value far from wrapping: 4294967296 is refused
        // at its last digit, and a longer number at its eleventh digit at the latest unless it
        // starts with zeros.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    if (value == 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::variant<HelperCommand, HelperFailure> parseHelperCommand(const std::vector<platform::CommandArgument> &arguments)
{
    const std::size_t count = arguments.size();
    if (count == 0)
        return HelperFailure("the helper service was registered without an owner; reinstall it");
    const std::string &first = arguments[0].text;
    const bool firstValid = arguments[0].validUnicode;
    if (count == 1 && firstValid && first == "uninstall")
        return HelperCommand{UninstallCommand{}};
    if (count == 2 && firstValid && first == "--owner-sid") {
        if (arguments[1].validUnicode && isSidText(arguments[1].text))
            return HelperCommand{ServiceCommand{arguments[1].text}};
        return HelperFailure("--owner-sid is not a SID");
    }
    if (count == 3 && firstValid && first == "install" && arguments[1].validUnicode && arguments[1].text == "--owner-pid") {
        if (arguments[2].validUnicode) {
            if (const auto pid = parseOwnerPid(arguments[2].text))
                return HelperCommand{InstallCommand{*pid}};
        }
        return HelperFailure("--owner-pid is not a process ID");
    }
    // The exact forms have returned by now, so what is left, such as "install" alone, gets the
    // usage message.
    if (firstValid && first == "install")
        return HelperFailure("install takes exactly --owner-pid <pid>");
    return HelperFailure("unknown helper command: " + first);
}

} // namespace helper
