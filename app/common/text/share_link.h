#pragma once
// Recognising proxy share links ("vmess://...", "trojan://...") among the
// links handed to the app.

#include <QString>

namespace StringExtension {

// A proxy share link: at least one character, "://", at least one
// character, no line break, and a scheme (compared in lower case) that the
// core decodes.
bool isShareLink(const QString &text);

} // namespace StringExtension
