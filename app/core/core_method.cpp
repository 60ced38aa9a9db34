/*
 * Translates between the CoreMethod enumerators and their protocol names with one table, where an
 * enumerator's numeric value is the index of its name.
 */
#include "core/core_method.h"

namespace {

// The order must match the enum exactly: message is 0 and initClash is 1 in both. A new method
// needs its name at the same place here and a higher kCoreMethodCount.
constexpr std::array<std::string_view, kCoreMethodCount> kNames = {
    "message", "initClash", "getIsInit", "forceGc", "shutdown", "validateConfig", "decryptConfig", "validateProxies",
    "validateFilters", "convertProxies", "encodeShareLinks", "decodeShareLinks", "updateConfig", "getConfig",
    "getProfileBase", "getProfileOutbounds", "buildProfile", "dumpRuleSet", "compileRuleSet", "getProxies",
    "changeProxy", "getTraffic", "getTotalTraffic", "resetTraffic", "asyncTestDelay", "probe", "outboundIp",
    "serviceCheck", "getConnections", "getConnectionCount", "closeConnections", "resetConnections", "closeConnection",
    "getExternalProviders", "getExternalProvider", "updateGeoData", "updateExternalProvider",
    "sideLoadExternalProvider", "startLog", "stopLog", "startListener", "stopListener", "getMemoryStats", "crash",
    "setupConfig", "clearEffect", "updateDns", "watchRoute",
};

// Ties the count to the last enumerator, so adding a method after it means updating this line too.
// The order of the names is not checked.
static_assert(static_cast<int>(CoreMethod::watchRoute) == kCoreMethodCount - 1);

} // namespace

std::string_view coreMethodName(CoreMethod method)
{
    return kNames[static_cast<size_t>(method)];
}

std::optional<CoreMethod> coreMethodFromName(std::string_view name)
{
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name)
            return static_cast<CoreMethod>(i);
    }
    return std::nullopt;
}

QString toString(CoreMethod method)
{
    const std::string_view name = coreMethodName(method);
    return QStringLiteral("CoreMethod.") + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}
