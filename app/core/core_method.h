#pragma once
// The methods of the core protocol, told to the core by name.

#include <QString>

#include <array>
#include <optional>
#include <string_view>

enum class CoreMethod {
    message, initClash, getIsInit, forceGc, shutdown, validateConfig, decryptConfig, validateProxies,
    validateFilters, convertProxies, encodeShareLinks, decodeShareLinks, updateConfig, getConfig, getProfileBase, getProfileOutbounds,
    buildProfile, dumpRuleSet, compileRuleSet, getProxies, changeProxy, getTraffic, getTotalTraffic, resetTraffic,
    asyncTestDelay, probe, outboundIp, serviceCheck, getConnections, getConnectionCount, closeConnections, resetConnections,
    closeConnection, getExternalProviders, getExternalProvider, updateGeoData, updateExternalProvider, sideLoadExternalProvider, startLog, stopLog,
    startListener, stopListener, getMemoryStats, crash, setupConfig, clearEffect, updateDns, watchRoute,
};

inline constexpr int kCoreMethodCount = 48;

// The protocol name ("initClash").
std::string_view coreMethodName(CoreMethod method);
// The method of a protocol name, or none.
std::optional<CoreMethod> coreMethodFromName(std::string_view name);
// "CoreMethod.<name>".
QString toString(CoreMethod method);
