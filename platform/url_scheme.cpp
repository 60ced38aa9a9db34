/*
 * Checks scheme names against ASCII ranges alone, so that the locale has no say, and quotes the
 * program so that a path with blanks stays one argument.
 */
#include "platform/url_scheme.h"

namespace platform {

bool isUrlSchemeName(const std::string &scheme)
{
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (scheme.empty() || !letter(scheme[0]))
        return false;
    for (const char c : scheme)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

std::string urlSchemeCommand(const std::string &program)
{
    return "\"" + program + "\" \"%1\"";
}

} // namespace platform
