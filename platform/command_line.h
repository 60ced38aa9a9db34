#pragma once
// The program's arguments as UTF-8 (from GetCommandLineW on Windows) and the
// quoting of one argument by the Windows rules.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One argument of the program's command line, as UTF-8. `validUnicode` is
// false when the system's text was not valid Unicode (its bad units then read
// as U+FFFD in `text`).
struct CommandArgument {
    std::string text;
    bool validUnicode = true;
};

// The program's arguments without the program path: on Windows split from
// GetCommandLineW by the usual rules (argc/argv are not used); elsewhere argv.
std::vector<CommandArgument> commandLineArguments(int argc, char **argv);

// One argument quoted by the Windows command-line rules: unchanged unless it
// is empty or holds a blank, tab, line feed, vertical tab or double quote.
std::string quoteWindowsArgument(std::string_view argument);

} // namespace platform
