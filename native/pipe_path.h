#pragma once
// Names of the core pipe. A pipe is named "\\.\pipe\<name>"; on Windows that
// is the named pipe itself, elsewhere a Unix-domain socket of the same name in
// a folder that only the current user can enter.

#include <string>
#include <string_view>

namespace velnor::native {

inline constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";

// A pipe path with the prefix and a name of 1 to 100 characters of
// [A-Za-z0-9_.-] that does not start with a dot.
bool isValidPipeName(std::string_view pipeName);

#ifdef _WIN32
// UTF-16 form of a UTF-8 text (for the wide Windows calls).
std::wstring widen(std::string_view text);
#else
// The socket path standing for the pipe. Creates the private folder when
// missing and refuses one that another user owns, that others may enter or
// that is a link. Throws std::runtime_error.
std::string socketPathForPipe(std::string_view pipeName);
#endif

} // namespace velnor::native
