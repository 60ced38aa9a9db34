/*
 * Registers a URL scheme for the path `executablePath` gives, or for the running program's own
 * path when that function is unset.
 */
#include "plugins/links/protocol.h"

#include "platform/known_folders.h"
#include "platform/url_scheme.h"

void Protocol::registerScheme(const QString &scheme)
{
    const std::string program = executablePath ? executablePath().toStdString() : platform::executablePath().string();
    platform::registerUrlScheme(scheme.toStdString(), program);
}

Protocol &protocol()
{
    static Protocol instance;
    return instance;
}
