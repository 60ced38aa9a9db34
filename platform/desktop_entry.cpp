/*
 * Escapes a program path in two passes, whose order matters: quoting first, then string escapes
 * over the quoted text.
 */
#include "platform/desktop_entry.h"

namespace platform {

std::string desktopExecValue(const std::string &program)
{
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // Backslashes from the first pass are doubled again: $ ends up as two backslashes and $, one
    // backslash as four.
    std::string value;
    for (const char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else if (c == '\n')
            value += "\\n";
        else
            value += c;
    }
    return value;
}

} // namespace platform
