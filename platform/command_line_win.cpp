/*
 * Splits the process's own UTF-16 command line, checking each argument's surrogate pairs before
 * conversion can hide them.
 */
#include "platform/command_line.h"
#include "platform/utf16_win.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {

namespace {
bool validUtf16(std::wstring_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // D83D followed by DE00 passes and both are skipped; D83D at the end of the text
            // fails.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}
} // namespace

std::vector<CommandArgument> commandLineArguments(int, char **)
{
    std::vector<CommandArgument> arguments;
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back({toUtf8(argv[i]), validUtf16(argv[i])});
    // The pointers and strings share one block, so this single call frees both.
    LocalFree(argv);
    return arguments;
}

} // namespace platform
