#pragma once
// URL schemes of the current user: links of a scheme start a program with the
// link as its one argument. On Windows the key
// HKEY_CURRENT_USER\Software\Classes\<scheme> with "URL Protocol" and
// shell\open\command; elsewhere a
// desktop entry "velnor-url-<scheme>.desktop" in the user's applications
// folder, made the scheme's default handler in mimeapps.list.

#include <string>

namespace platform {

// Whether `scheme` is a URL scheme name: a letter, then letters, digits, "+",
// "-" or ".".
bool isUrlSchemeName(const std::string &scheme);

// The command that the scheme runs on Windows: the quoted program, a blank
// and the quoted "%1".
std::string urlSchemeCommand(const std::string &program);

// Registers the scheme for `program` (an absolute path). Throws
// platform::Error (EINVAL / ERROR_INVALID_NAME for a bad scheme name).
void registerUrlScheme(const std::string &scheme, const std::string &program);

} // namespace platform
