/*
 * Keeps the account session in memory and mirrors it to the preferences store. The load behind
 * init() fills the members from the stored keys; afterwards the setters change the member first
 * and then write it through, so a failed write throws while the new value stays in use for this
 * run. Sign-in data passes through protectedText on its way to the store and storedJsonText on its
 * way back. The address race and the configuration download work on the same members and share the
 * client made here.
 */
#include "velnor/config/velnor_config.h"

#include "common/print.h"
#include "common/files/shared_preferences.h"
#include "velnor/config/velnor_http_client.h"
#include "velnor/models/lenient_json.h"

#include "platform/data_protection.h"

#include <QByteArray>

#include <stdexcept>

namespace {

constexpr std::string_view protectedMarker = "protected1:";

} // namespace

// The load lambda holds `this`, and _load fills members declared after _loadOperation, so it must
// not run before construction has finished.
VelnorConfig::VelnorConfig(VelnorSettings settings, Clock &clock)
    : _settings(std::move(settings)), _clock(clock), _loadOperation([this] { return _load(); })
{
}

// Defined here because the header only forward-declares VelnorHttpClient, and unique_ptr needs the
// complete type to delete it.
VelnorConfig::~VelnorConfig()
{
    // Probes still running end now, while the rest of the object is alive.
    _configClient.reset();
}

VelnorConfig &velnorConfig()
{
    // Lives for the whole process and is never destroyed: its client must not
    // outlive the application object at exit.
    static VelnorConfig *config = new VelnorConfig();
    return *config;
}

VelnorHttpClient &VelnorConfig::configClient()
{
    // Made on first use and then kept; callers get a reference that is valid until the destructor
    // resets the pointer.
    if (!_configClient) {
        VelnorHttpClient::Options options;
        options.connectTimeout = configConnectTimeout;
        options.receiveTimeout = configReceiveTimeout;
        options.defaultHeaders = {{"X-Velnor-Client", _settings.clientToken.toUtf8()}};
        _configClient = std::make_unique<VelnorHttpClient>(std::move(options), _clock);
    }
    return *_configClient;
}

QCoro::Task<void> VelnorConfig::init()
{
    co_await _loadOperation.value();
}

// Blanks go first, so a slash followed by a space is still found. Only one slash is cut: "host/ "
// becomes "host", while "host//" becomes "host/".
QString VelnorConfig::_clean(const QString &address)
{
    QString clean = address.trimmed();
    if (clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

std::string VelnorConfig::protectedText(std::string_view json)
{
    const std::string bytes = platform::protectData(json);
    return std::string(protectedMarker) +
           QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

std::string VelnorConfig::storedJsonText(std::string_view stored, bool *wasPlain)
{
    // Set before any decoding, so the caller learns the form even when the call then throws.
    if (wasPlain)
        *wasPlain = !stored.starts_with(protectedMarker);
    if (!stored.starts_with(protectedMarker))
        return std::string(stored);
    // fromRawData borrows the bytes of `stored` without copying, which is enough because the
    // decoded result owns its own. The abort flag matters: by default Qt skips invalid characters
    // and would pass altered bytes on.
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(stored.data() + protectedMarker.size(),
                                static_cast<qsizetype>(stored.size() - protectedMarker.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::runtime_error("The stored sign-in data is damaged");
    return platform::unprotectData(std::string_view(decoded.decoded.constData(),
                                                    static_cast<std::size_t>(decoded.decoded.size())));
}

QCoro::Task<bool> VelnorConfig::_load()
{
    // A store that cannot be opened fails the load; damaged values are skipped one by one.
    const auto preferences = co_await SharedPreferences::getInstance();
    const auto read = [&](const char *key) -> std::optional<std::string> {
        try {
            return preferences->getString(key);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };

    // fetchRemoteConfig checks that a document names an address before it writes this key, so here
    // being a JSON object is enough.
    if (const auto cached = read(cachedRemoteConfigKey); cached && !cached->empty()) {
        try {
            const Json json = VelnorJson::parseDocument(*cached);
            if (json.is_object())
                _remoteConfig = VelnorRemoteConfig::fromJson(json);
        } catch (const std::exception &) {
        }
    }
    // Taken as stored, because setActiveApi and saveAuthData clean these values before writing
    // them. A missing key gives an empty string, which for the address means none chosen.
    _activeApi = QString::fromStdString(read(activeApiKey).value_or(std::string()));
    _userEmail = QString::fromStdString(read(userEmailKey).value_or(std::string()));

    bool rewrite = false;
    if (const auto stored = read(authDataKey); stored && !stored->empty()) {
        try {
            bool wasPlain = false;
            const Json json = VelnorJson::parseDocument(storedJsonText(*stored, &wasPlain));
            // `rewrite` is set only after _authData has been filled, which is what allows the
            // dereference below.
            if (json.is_object()) {
                _authData = AuthData::fromJson(json);
                rewrite = wasPlain;
            }
        } catch (const std::exception &) {
        }
    }
    // Sign-in data that an earlier version stored in the clear is stored
    // protected at once rather than at the next sign-in.
    if (rewrite) {
        // A failure here is logged and not passed on: the data is already loaded, and the plain
        // text stays readable for the next start.
        try {
            co_await _write(authDataKey, protectedText(dumpJson(_authData->toJson())));
        } catch (const std::exception &error) {
            CommonPrint::log("Protecting the stored sign-in data failed: " + compactError(error));
        }
    }
    co_return true;
}

// Key and value are taken by value because the coroutine frame must own them across the
// suspensions. A false result from the store becomes an exception, so callers have one failure
// path.
QCoro::Task<void> VelnorConfig::_write(std::string key, std::string value)
{
    const auto preferences = co_await SharedPreferences::getInstance();
    auto write = preferences->setString(key, std::move(value));
    if (!co_await std::move(write))
        throw std::runtime_error("Could not save \"" + key + "\" to the preferences file");
}

QCoro::Task<void> VelnorConfig::setActiveApi(QString address)
{
    _activeApi = _clean(address);
    co_await _write(activeApiKey, _activeApi.toStdString());
}

bool VelnorConfig::isLoggedIn() const
{
    return _authData && !_authData->authData.empty();
}

QCoro::Task<void> VelnorConfig::saveAuthData(AuthData data, QString email)
{
    // Built before the move empties `data`. If protecting throws, neither the held nor the stored
    // sign-in data has changed.
    const std::string stored = protectedText(dumpJson(data.toJson()));
    _authData = std::move(data);
    co_await _write(authDataKey, stored);
    if (!email.isEmpty()) {
        _userEmail = email.trimmed();
        co_await _write(userEmailKey, _userEmail.toStdString());
    }
}

QCoro::Task<void> VelnorConfig::clearAuthData()
{
    // Dropped from memory first, so isLoggedIn() is false at once, even when removing the key
    // fails and throws.
    _authData.reset();
    const auto preferences = co_await SharedPreferences::getInstance();
    auto remove = preferences->remove(authDataKey);
    if (!co_await std::move(remove))
        throw std::runtime_error(std::string("Could not remove \"") + authDataKey + "\" from the preferences file");
}
