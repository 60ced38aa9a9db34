/*
 * Turns the app's requests into method calls on one core handler and the JSON answers into typed
 * C++ values. A typical call builds its argument, awaits `_invokeMethod` or `_invokeMessage`,
 * deals with a missing or null answer, then reads a record through `readRecordOf`, so a parse
 * error surfaces as a CoreMethodException naming the method. What a missing answer means is
 * decided per operation: false, an empty value or nullopt in some, an exception in others.
 * Starting, restarting and closing go to the CoreService instead, which is set only when the
 * controller was built from one. `init` and `validateProfile` chain several steps whose order
 * matters, since later steps read files that earlier ones put in place.
 */
#include "core/core_controller.h"
#include "core/core_service.h"

#include "common/age_secret_key_required.h"
#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "common/print.h"
#include "config_builder/yaml_writer.h"
#include "groups/group_views.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

using std::chrono::milliseconds;

namespace {

// Each name is used twice by `initGeo`: as the name handed to the asset loader and as the file
// name in the home folder, so the two must stay the same.
constexpr const char *kGeoFiles[] = {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"};

// No answer, a null and a value of another type all come out as false, so a caller cannot tell a
// core that said no from one that gave nothing usable.
bool flagOf(const std::optional<Json> &result)
{
    return result && result->is_boolean() && result->get<bool>();
}

// A reply whose record cannot be read is no transport failure.
CoreMethodException unexpectedResultOf(CoreMethod method, const std::exception &error)
{
    // The reader's failure text travels as the exception's details, while the message itself names
    // just the method.
    return CoreMethodException(CoreErrorCode::unexpectedResult,
                               "Core answered " + std::string(coreMethodName(method)) + " with an unexpected result",
                               Json(coreReadFailureText(error)));
}

// `Record` needs a static `fromJson` that throws a std::exception on bad input. Callers sort out
// missing and null answers first, because what those mean differs per method.
template <class Record>
Record readRecordOf(CoreMethod method, const Json &value)
{
    try {
        return Record::fromJson(value);
    } catch (const std::exception &error) {
        throw unexpectedResultOf(method, error);
    }
}

// No answer (or none in time) is no traffic.
Traffic trafficOf(CoreMethod method, const std::optional<Json> &result)
{
    if (!result || result->is_null())
        return {};
    return readRecordOf<Traffic>(method, *result);
}

} // namespace

namespace {

// With both errors the text is "setupConfig failed: A; preload failed: B"; with one, just its own
// part without the separator.
std::string setupFailureText(const std::exception_ptr &callError, const std::exception_ptr &preloadError)
{
    std::string text;
    if (callError)
        text = "setupConfig failed: " + compactError(callError);
    if (preloadError)
        text += (text.empty() ? "" : "; ") + std::string("preload failed: ") + compactError(preloadError);
    return text;
}

} // namespace

// The base class is initialised before the members, so the text is built from the two error
// pointers while the parameters still hold them; the moves into the members come afterwards.
SetupConfigFailure::SetupConfigFailure(std::optional<std::string> message, std::exception_ptr callError,
                                       std::exception_ptr preloadError)
    : std::runtime_error(setupFailureText(callError, preloadError)), _message(std::move(message)),
      _callError(std::move(callError)), _preloadError(std::move(preloadError))
{
}

std::exception_ptr SetupConfigFailure::soleError() const
{
    if (_callError && _preloadError)
        return nullptr;
    // At most one error is set here, so falling through to the preload error also covers the case
    // of neither, which gives null.
    return _callError ? _callError : _preloadError;
}

QByteArray CoreController::packagedGeoAsset(const QString &name)
{
    // The ":/" prefix makes Qt look the file up among the resources built into the program, not on
    // disk.
    QFile asset(QStringLiteral(":/assets/data/") + name);
    if (!asset.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing geo data asset " + name.toStdString());
    return asset.readAll();
}

// An empty loader is replaced by the packaged one here, so `initGeo` can call `_geoAssets` without
// checking it. The handler is held by reference and must outlive the controller.
CoreController::CoreController(CoreHandlerInterface &handler, GeoAssetLoader geoAssets)
    : _handler(handler), _geoAssets(geoAssets ? std::move(geoAssets) : GeoAssetLoader(packagedGeoAsset))
{
}

// The cast selects the handler overload; without it the call would match this constructor again
// and delegate to itself. `_service` is set in the body because a delegating constructor cannot
// initialise members in its list.
CoreController::CoreController(CoreService &service, GeoAssetLoader geoAssets)
    : CoreController(static_cast<CoreHandlerInterface &>(service), std::move(geoAssets))
{
    _service = &service;
}

CoreService &CoreController::service() const
{
    if (!_service)
        throw std::logic_error("Core controller has no core service");
    return *_service;
}

// A plain function that hands on the service's task, not a coroutine. Without a service the
// std::logic_error is therefore thrown by the call itself, before there is a task to await;
// `restart` and `close` work the same way.
QCoro::Task<CoreLifecycleResult> CoreController::start()
{
    return service().start();
}

QCoro::Task<CoreLifecycleResult> CoreController::restart()
{
    return service().restart();
}

QCoro::Task<CoreLifecycleResult> CoreController::close()
{
    return service().close();
}

CoreController &coreController()
{
    // Kept to the end of the process, like the service below it.
    static CoreController *const controller = new CoreController(coreService());
    return *controller;
}

QCoro::Task<void> CoreController::ensureHomeDir()
{
    const QString home = co_await appPath().homeDirPath();
    // `mkpath` also creates missing parent folders.
    if (!QDir(home).exists() && !QDir().mkpath(home))
        throw std::runtime_error("cannot create the home folder");
}

// Writes into the home folder without creating it, so `ensureHomeDir` has to have run before.
QCoro::Task<void> CoreController::initGeo()
{
    const QString home = co_await appPath().homeDirPath();
    try {
        for (const char *name : kGeoFiles) {
            const QString target = QDir(home).filePath(QString::fromLatin1(name));
            // A file already in place is kept whatever its content, and its asset is not even
            // loaded; a second run with the four files present writes nothing.
            if (QFile::exists(target))
                continue;
            const QByteArray bytes = _geoAssets(QString::fromLatin1(name));
            QFile file(target);
            // QFile buffers writes, so a full disk may show up only at the flush. Checking the
            // open, the byte count and the flush in turn lets `errorString` describe the first
            // step that failed.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
                throw std::runtime_error("cannot write " + target.toStdString() + ": " + file.errorString().toStdString());
        }
    } catch (const std::exception &error) {
        // Logged here and passed on, so that a failed copy also stops `init` before it calls the
        // core.
        CommonPrint::log(std::string("Failed to initialize geo data: ") + error.what());
        throw;
    }
}

QCoro::Task<bool> CoreController::init(std::int64_t version)
{
    // The folder must exist before the geo files are written, and both steps finish before the
    // core is told about the folder. An exception in either leaves the core uncalled.
    co_await ensureHomeDir();
    co_await initGeo();
    const QString home = co_await appPath().homeDirPath();
    const InitParams params {home.toStdString(), version};
    co_return flagOf(co_await _handler._invokeMethod(CoreMethod::initClash, params.toJson(), std::nullopt,
                                            CoreResultType::flag));
}

QCoro::Task<bool> CoreController::isInit()
{
    co_return flagOf(co_await _handler._invokeMethod(CoreMethod::getIsInit, nullptr, std::nullopt, CoreResultType::flag));
}

QCoro::Task<std::string> CoreController::setupConfig(SetupParams params, std::function<QCoro::Task<void>()> preload)
{
    // Without a preload the call's own exception reaches the caller unchanged; the
    // SetupConfigFailure wrapper is used only on the path with a preload.
    if (!preload)
        co_return co_await _handler._invokeMessage(params.toJson(), CoreMethod::setupConfig);
    // Both start at once; the operation ends when both have ended.
    auto call = _handler._invokeMessage(params.toJson(), CoreMethod::setupConfig);
    auto loading = preload();
    std::exception_ptr callError;
    std::exception_ptr preloadError;
    std::optional<std::string> message;
    // The call's error is stored rather than thrown so that the preload is still awaited below.
    // Leaving at this point would end the operation while the preload might still be running.
    try {
        message = co_await std::move(call);
    } catch (...) {
        callError = std::current_exception();
    }
    try {
        co_await std::move(loading);
    } catch (...) {
        preloadError = std::current_exception();
    }
    // If just the preload failed, the message is filled and travels with the error; if the call
    // failed, it is still empty.
    if (callError || preloadError)
        throw SetupConfigFailure(std::move(message), callError, preloadError);
    // No call error means the await above assigned the message, so the optional holds a value
    // here.
    co_return std::move(*message);
}

QCoro::Task<std::string> CoreController::updateConfig(Json params)
{
    co_return co_await _handler._invokeMessage(std::move(params), CoreMethod::updateConfig);
}

QCoro::Task<std::string> CoreController::validateConfig(QString path)
{
    co_return co_await _handler._invokeMessage(path.toStdString(), CoreMethod::validateConfig);
}

// The decrypted text comes back as the result and this method does not touch the file;
// `validateProfile` is what writes it back.
QCoro::Task<std::string> CoreController::decryptConfig(QString path, std::string ageSecretKey)
{
    Json arguments = Json::object();
    arguments["path"] = path.toStdString();
    arguments["age-secret-key"] = std::move(ageSecretKey);
    co_return co_await _handler._invokeMessage(std::move(arguments), CoreMethod::decryptConfig);
}

// An answer that is missing or no list gives an empty vector, and entries that are not objects are
// dropped: [{...}, "x", null] yields one proxy. `validateProfile` relies on empty meaning that
// there is nothing to convert.
QCoro::Task<std::vector<Json>> CoreController::convertProxies(QString path)
{
    const auto result = co_await _handler._invokeMethod(CoreMethod::convertProxies, path.toStdString(), std::nullopt,
                                               CoreResultType::list);
    std::vector<Json> proxies;
    if (result && result->is_array()) {
        for (const Json &entry : *result) {
            if (entry.is_object())
                proxies.push_back(entry);
        }
    }
    co_return proxies;
}

QCoro::Task<std::string> CoreController::validateProfile(QString path, std::string ageSecretKey)
{
    if (FileExt::isAgeEncrypted(path)) {
        // Checked before the core is asked, so a missing key gets its own exception type. For a
        // file that is not encrypted the key is not looked at.
        if (ageSecretKey.empty())
            throw AgeSecretKeyRequiredException();
        const std::string plain = co_await decryptConfig(path, std::move(ageSecretKey));
        // Validation and conversion take a path and not a text, so the decrypted text has to
        // replace the file before they run.
        FileExt::safeWriteAsString(path, plain);
    }
    const std::string message = co_await validateConfig(path);
    if (message.empty())
        co_return message;
    // A file of share links may still be a list of proxies.
    std::vector<Json> proxies;
    try {
        proxies = co_await convertProxies(path);
    } catch (...) {
        // A failed conversion is not reported: the caller gets the first validation message, which
        // describes the file as it was given.
        co_return message;
    }
    if (proxies.empty())
        co_return message;
    Json config = Json::object();
    // Two converted proxies, for example, become a map with the single key "proxies" holding a
    // list of two. The map is moved to a background worker for encoding.
    config["proxies"] = Json(std::move(proxies));
    const std::string text = co_await encodeYamlTask(std::move(config));
    FileExt::safeWriteAsString(path, text);
    // The result describes the rewritten file, so the first message is dropped even when this
    // validation also finds something to report.
    co_return co_await validateConfig(path);
}

QCoro::Task<Json> CoreController::getConfig(std::int64_t profileId)
{
    const QString path = co_await appPath().getProfilePath(profileId);
    const auto result = co_await _handler._invokeMethod(CoreMethod::getConfig, path.toStdString(), std::nullopt,
                                               CoreResultType::map);
    if (!result || result->is_null())
        throw CoreMethodException(CoreErrorCode::emptyResult, "Core returned an empty config result");
    // A copy, because the answer is const and the key is changed below.
    Json config = *result;
    // The rules are copied out before the erase destroys them. {"mode": "x", "rule": ["A"]}
    // becomes {"mode": "x", "rules": ["A"]}; without a "rule" key, "rules" is still added, holding
    // null.
    Json rules = config.contains("rule") ? config["rule"] : Json();
    config.erase("rule");
    config["rules"] = std::move(rules);
    co_return config;
}

QCoro::Task<std::pair<ProfileBase, QString>> CoreController::getProfileBase(std::int64_t profileId)
{
    const QString path = co_await appPath().getProfilePath(profileId);
    const auto result = co_await _handler._invokeMethod(CoreMethod::getProfileBase, path.toStdString(), std::nullopt,
                                               CoreResultType::map);
    if (!result || result->is_null())
        throw CoreMethodException(CoreErrorCode::emptyResult, "Core returned an empty profile base");
    ProfileBase base = readRecordOf<ProfileBase>(CoreMethod::getProfileBase, *result);
    // The rules are dropped here, not moved to "rules" as in `getConfig`.
    base.config.erase("rule");
    co_return std::make_pair(std::move(base), path);
}

QCoro::Task<std::pair<RuleProviderBehavior, RuleProviderFormat>> CoreController::compileRuleSet(std::string name,
                                                                                                 std::string url)
{
    Json arguments = Json::object();
    arguments["name"] = std::move(name);
    arguments["url"] = std::move(url);
    const auto result = co_await _handler._invokeMethod(CoreMethod::compileRuleSet, std::move(arguments),
                                                        std::nullopt, CoreResultType::map);
    if (!result || result->is_null())
        throw coreNoResponse(CoreMethod::compileRuleSet);
    // Reads a key that is absent or not a text as empty text instead of throwing, so the check on
    // both enums below is the one place where a bad answer is reported.
    const auto textOf = [&](const char *key) {
        const auto found = result->find(key);
        return found != result->end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    const auto behavior = enumFromWireName<RuleProviderBehavior>(textOf("behavior"));
    const auto format = enumFromWireName<RuleProviderFormat>(textOf("format"));
    if (!behavior || !format)
        throw CoreMethodException(CoreErrorCode::unexpectedResult,
                                  "Core answered compileRuleSet with an unknown behavior or format");
    co_return std::make_pair(*behavior, *format);
}

QCoro::Task<std::vector<std::vector<Json>>> CoreController::decodeShareLinks(std::vector<std::string> links)
{
    if (links.empty())
        co_return {};
    // Taken before the links are moved into the argument, after which their size can no longer be
    // relied on.
    const size_t count = links.size();
    const auto result = co_await _handler._invokeMethod(CoreMethod::decodeShareLinks, Json(std::move(links)),
                                               std::nullopt, CoreResultType::list);
    // The answer is matched to the links by position, so a list of another length cannot be
    // assigned to them and is treated like no answer.
    if (!result || !result->is_array() || result->size() != count)
        throw coreNoResponse(CoreMethod::decodeShareLinks);
    std::vector<std::vector<Json>> decoded;
    for (const Json &entry : *result) {
        std::vector<Json> proxies;
        if (entry.is_array()) {
            for (const Json &proxy : entry) {
                if (proxy.is_object())
                    proxies.push_back(proxy);
            }
        }
        // Pushed even when empty, which keeps the positions aligned. For three links, [[a], null,
        // [b, "x"]] becomes [[a], [], [b]].
        decoded.push_back(std::move(proxies));
    }
    co_return decoded;
}

QCoro::Task<ProxiesData> CoreController::getProxies()
{
    const auto result = co_await _handler._invokeMethod(CoreMethod::getProxies, nullptr, std::nullopt,
                                               CoreResultType::map);
    if (!result || result->is_null())
        co_return ProxiesData {};
    co_return readRecordOf<ProxiesData>(CoreMethod::getProxies, *result);
}

QCoro::Task<std::vector<Group>> CoreController::getProxiesGroups(std::string testUrl, DelayMap delays,
                                                                 SelectedMap selections, ProxiesSortType sortType)
{
    // Awaited outside the try block, so a failed call keeps its own error code; only a failure to
    // build the groups is turned into an unexpected result.
    ProxiesData data = co_await getProxies();
    ComputeGroupsState state {.proxiesData = std::move(data),
                              .sortType = sortType,
                              .delayMap = std::move(delays),
                              .selectedMap = std::move(selections),
                              .defaultTestUrl = std::move(testUrl)};
    auto building = toGroupsTask(std::move(state));
    std::vector<Group> groups;
    try {
        groups = co_await std::move(building);
    } catch (const std::exception &error) {
        // A group or member that cannot be read as one.
        throw unexpectedResultOf(CoreMethod::getProxies, error);
    }
    co_return groups;
}

QCoro::Task<ChangeProxyResult> CoreController::changeProxy(ChangeProxyParams params)
{
    const auto result = co_await _handler._invokeMethod(CoreMethod::changeProxy, params.toJson(), std::nullopt,
                                               CoreResultType::map);
    // A missing answer is an error here, unlike in `getProxies`, because there is no neutral value
    // to return for a change.
    if (!result || result->is_null())
        throw coreNoResponse(CoreMethod::changeProxy);
    co_return readRecordOf<ChangeProxyResult>(CoreMethod::changeProxy, *result);
}

QCoro::Task<Traffic> CoreController::getTraffic(bool onlyStatisticsProxy)
{
    co_return trafficOf(CoreMethod::getTraffic,
                        co_await _handler._invokeMethod(CoreMethod::getTraffic, onlyStatisticsProxy, std::nullopt,
                                                        CoreResultType::map));
}

QCoro::Task<Traffic> CoreController::getTotalTraffic(bool onlyStatisticsProxy)
{
    co_return trafficOf(CoreMethod::getTotalTraffic,
                        co_await _handler._invokeMethod(CoreMethod::getTotalTraffic, onlyStatisticsProxy,
                                                        std::nullopt, CoreResultType::map));
}

// Returns no task, so callers have nothing to await and do not learn from this method how the
// reset went.
void CoreController::resetTraffic()
{
    _handler._invokeUnobserved(CoreMethod::resetTraffic);
}

QCoro::Task<std::optional<Delay>> CoreController::getDelay(std::string testUrl, std::string proxyName)
{
    Json arguments = Json::object();
    arguments["proxy-name"] = std::move(proxyName);
    arguments["timeout"] = 8000;
    arguments["test-url"] = std::move(testUrl);
    // Two separate limits: the 8000 in the arguments goes to the core, while the 30 seconds go to
    // the method layer for the call as a whole. Changing one does not change the other.
    const auto result = co_await _handler._invokeMethod(CoreMethod::asyncTestDelay, std::move(arguments),
                                               milliseconds(30'000), CoreResultType::map);
    if (!result || result->is_null())
        co_return std::nullopt;
    co_return readRecordOf<Delay>(CoreMethod::asyncTestDelay, *result);
}

QCoro::Task<std::optional<OutboundIpResult>> CoreController::outboundIp(OutboundIpParams params)
{
    // Derived from the request's own timeout, which is also part of the parameters sent, so the
    // limit on the call follows what the caller asked for instead of being fixed as in `getDelay`.
    const milliseconds limit = coreGuardFor(params.timeout);
    const auto result = co_await _handler._invokeMethod(CoreMethod::outboundIp, params.toJson(), limit,
                                               CoreResultType::map);
    if (!result || result->is_null())
        co_return std::nullopt;
    co_return readRecordOf<OutboundIpResult>(CoreMethod::outboundIp, *result);
}

QCoro::Task<void> CoreController::closeConnections()
{
    // The answer is ignored, but awaiting it still lets an exception from the call reach the
    // caller.
    co_await _handler._invokeMethod(CoreMethod::closeConnections);
}

QCoro::Task<void> CoreController::resetConnections()
{
    co_await _handler._invokeMethod(CoreMethod::resetConnections);
}

QCoro::Task<std::vector<ExternalProvider>> CoreController::getExternalProviders()
{
    const auto result = co_await _handler._invokeMethod(CoreMethod::getExternalProviders, nullptr, std::nullopt,
                                               CoreResultType::list);
    std::vector<ExternalProvider> providers;
    // An answer that is missing or no list counts as no providers.
    if (result && result->is_array()) {
        for (const Json &entry : *result) {
            if (entry.is_object())
                providers.push_back(readRecordOf<ExternalProvider>(CoreMethod::getExternalProviders, entry));
        }
    }
    co_return providers;
}

QCoro::Task<std::optional<ExternalProvider>> CoreController::getExternalProvider(std::string name)
{
    const auto result = co_await _handler._invokeMethod(CoreMethod::getExternalProvider, std::move(name),
                                               std::nullopt, CoreResultType::map);
    if (!result || result->is_null())
        co_return std::nullopt;
    co_return readRecordOf<ExternalProvider>(CoreMethod::getExternalProvider, *result);
}

QCoro::Task<bool> CoreController::startListener()
{
    co_return flagOf(co_await _handler._invokeMethod(CoreMethod::startListener, nullptr, std::nullopt,
                                            CoreResultType::flag));
}

QCoro::Task<bool> CoreController::stopListener()
{
    co_return flagOf(co_await _handler._invokeMethod(CoreMethod::stopListener, nullptr, std::nullopt,
                                            CoreResultType::flag));
}

QCoro::Task<std::string> CoreController::clearEffect(std::int64_t profileId)
{
    // Sends the profile's number itself, where `getConfig` and `getProfileBase` first turn it into
    // a file path.
    co_return co_await _handler._invokeMessage(profileId, CoreMethod::clearEffect);
}

// The flag is the whole argument, so subscribing and unsubscribing take the same path, and either
// may give nullopt when the core answers with null.
QCoro::Task<std::optional<RouteSnapshot>> CoreController::watchRoute(bool subscribe)
{
    const auto result = co_await _handler._invokeMethod(CoreMethod::watchRoute, subscribe, std::nullopt,
                                               CoreResultType::map);
    if (!result || result->is_null())
        co_return std::nullopt;
    co_return readRecordOf<RouteSnapshot>(CoreMethod::watchRoute, *result);
}
