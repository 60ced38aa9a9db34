#pragma once
// The one way from the rest of the app to the proxy core: one typed operation
// per thing that the app asks of the core, over the method layer.

#include "core/core_handler_interface.h"
#include "enum/enums.h"
#include "models/core_call_records.h"
#include "models/group_states.h"
#include "models/proxy_group.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CoreService;
struct CoreLifecycleResult;

// A set-up with a preload in which the core's call or the preload failed:
// it carries both outcomes (the core's message when its call succeeded, the
// error of each that failed), and its text names the failures (in their
// short forms, as log lines show errors).
class SetupConfigFailure : public std::runtime_error {
public:
    SetupConfigFailure(std::optional<std::string> message, std::exception_ptr callError,
                       std::exception_ptr preloadError);
    // The core's message; none when its call failed.
    const std::optional<std::string> &message() const { return _message; }
    const std::exception_ptr &callError() const { return _callError; }
    const std::exception_ptr &preloadError() const { return _preloadError; }
    // The error of the one that failed while the other succeeded; null when both failed.
    std::exception_ptr soleError() const;

private:
    std::optional<std::string> _message;
    std::exception_ptr _callError;
    std::exception_ptr _preloadError;
};

class CoreController {
public:
    // Loads one of the app's geo-data assets by file name.
    using GeoAssetLoader = std::function<QByteArray(const QString &name)>;
    // The loader of the geo databases the app ships (":/assets/data/<name>").
    static QByteArray packagedGeoAsset(const QString &name);

    // The app's controller: calls and the core session go through the service.
    explicit CoreController(CoreService &service, GeoAssetLoader geoAssets = {});
    // Calls only, through another method layer (start, restart and close then
    // fail with std::logic_error).
    explicit CoreController(CoreHandlerInterface &handler, GeoAssetLoader geoAssets = {});

    // The core session, through the service.
    QCoro::Task<CoreLifecycleResult> start();
    QCoro::Task<CoreLifecycleResult> restart();
    QCoro::Task<CoreLifecycleResult> close();

    // Ensures the home folder and its geo data, then initialises the core.
    QCoro::Task<bool> init(std::int64_t version);
    QCoro::Task<bool> isInit();
    // With a preload operation, the call and the preload run at the same time
    // and the operation ends when both have ended; when either failed, it
    // fails with a SetupConfigFailure holding both outcomes.
    QCoro::Task<std::string> setupConfig(SetupParams params,
                                         std::function<QCoro::Task<void>()> preload = {});
    // The live settings (an UpdateParams' JSON form).
    QCoro::Task<std::string> updateConfig(Json params);
    template <class Params>
    QCoro::Task<std::string> updateConfig(const Params &params)
    {
        return updateConfig(params.toJson());
    }
    QCoro::Task<std::string> validateConfig(QString path);
    QCoro::Task<std::string> decryptConfig(QString path, std::string ageSecretKey);
    QCoro::Task<std::vector<Json>> convertProxies(QString path);
    // Decrypts an age-encrypted file (the key is required then), validates it
    // and, when the core rejects it but reads proxies from it, rewrites it as
    // a configuration of those proxies and validates again. "" means valid.
    QCoro::Task<std::string> validateProfile(QString path, std::string ageSecretKey);
    // The profile's configuration with its rules under "rules".
    QCoro::Task<Json> getConfig(std::int64_t profileId);
    QCoro::Task<std::pair<ProfileBase, QString>> getProfileBase(std::int64_t profileId);
    QCoro::Task<std::pair<RuleProviderBehavior, RuleProviderFormat>> compileRuleSet(std::string name, std::string url);
    QCoro::Task<std::vector<std::vector<Json>>> decodeShareLinks(std::vector<std::string> links);
    // The core's proxies and groups (an empty record when it gives none).
    QCoro::Task<ProxiesData> getProxies();
    // The groups of the core's proxies report as the screens show them, built
    // on a background worker: members sorted by `sortType`, with the delays,
    // the user's selections and the default test URL given.
    QCoro::Task<std::vector<Group>> getProxiesGroups(std::string testUrl, DelayMap delays, SelectedMap selections,
                                                     ProxiesSortType sortType);
    QCoro::Task<ChangeProxyResult> changeProxy(ChangeProxyParams params);
    QCoro::Task<Traffic> getTraffic(bool onlyStatisticsProxy);
    QCoro::Task<Traffic> getTotalTraffic(bool onlyStatisticsProxy);
    void resetTraffic();
    QCoro::Task<std::optional<Delay>> getDelay(std::string testUrl, std::string proxyName);
    QCoro::Task<std::optional<OutboundIpResult>> outboundIp(OutboundIpParams params);
    QCoro::Task<void> closeConnections();
    QCoro::Task<void> resetConnections();
    // The core's providers (entries that are not objects are skipped; one
    // that does not read fails the call).
    QCoro::Task<std::vector<ExternalProvider>> getExternalProviders();
    QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(std::string name);
    QCoro::Task<bool> startListener();
    QCoro::Task<bool> stopListener();
    QCoro::Task<std::string> clearEffect(std::int64_t profileId);
    QCoro::Task<std::optional<RouteSnapshot>> watchRoute(bool subscribe);

    QCoro::Task<void> ensureHomeDir();
    QCoro::Task<void> initGeo();

private:
    CoreService &service() const;

    CoreHandlerInterface &_handler;
    CoreService *_service = nullptr;
    GeoAssetLoader _geoAssets;
};

// The controller of this app run, over `coreService()`; made on first use.
CoreController &coreController();
