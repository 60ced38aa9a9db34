/*
 * Answers service operations with an Error that carries EOPNOTSUPP and the operation's name.
 * ServiceManager::open already throws, so callers that begin there get no further; the other
 * methods are defined so that shared code links.
 */
#include "platform/service_manager.h"
#include "platform/error.h"

#include <cerrno>

namespace platform {

namespace {
// Being noreturn, it lets methods with a result type end in this call without a return statement.
[[noreturn]] void unsupported(const char *operation)
{
    throw Error(operation, EOPNOTSUPP, systemErrorText(EOPNOTSUPP));
}
} // namespace

// Leaves the stored pointer alone, as nothing here opens a handle that would need closing.
ServiceHandle::~ServiceHandle() = default;
std::uint32_t ServiceHandle::queryState() { unsupported("query service"); }
void ServiceHandle::sendStop() { unsupported("stop service"); }
void ServiceHandle::remove() { unsupported("delete service"); }
void ServiceHandle::configureRestartRecovery() { unsupported("configure service"); }
void ServiceHandle::start() { unsupported("start service"); }

ServiceManager ServiceManager::open(std::uint32_t) { unsupported("open service manager"); }
ServiceManager::~ServiceManager() = default;
ServiceHandle ServiceManager::openService(const std::string &, std::uint32_t) { unsupported("open service"); }
ServiceHandle ServiceManager::createService(const std::string &, const std::string &, const std::string &,
                                            std::uint32_t)
{
    unsupported("create service");
}

} // namespace platform
