#pragma once
// Identifiers of core sessions and the pipe path of this app run.

#include <QString>

// 16 bytes from the secure random source as 32 lowercase hexadecimal digits.
QString createCoreSessionId();

// "\\.\pipe\VelnorCore_" followed by one session identifier; made on first
// use and kept for the whole run.
const QString &windowsPipeName();
