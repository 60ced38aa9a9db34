/*
 * Derives file locations, keys and configuration entries for scripts, rule providers and icon
 * sets, and turns icon-set JSON into a checked list. Paths come from appPath() as tasks, which the
 * reading, saving and file-info functions await before they touch a file. For providers,
 * isCompiled is the shared decision: corePath and definition both follow it, so the file and the
 * format given to the core match. parseIconSet stands apart and works on text alone.
 */
#include "models/resources.h"

#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "common/text/string_ext.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <unordered_set>

namespace FileInfoFileExt {

std::optional<DateTime> _getValidLastModified(const QString &path)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    // The year is taken in local time: a zero stamp reads as 1969 west of UTC and as 1970
    // elsewhere, and both are refused.
    if (!modified.isValid() || modified.toLocalTime().date().year() <= 1970)
        return std::nullopt;
    return DateTime::fromMillisecondsSinceEpoch(modified.toMSecsSinceEpoch(), false);
}

std::optional<FileInfo> getFileInfo(const QString &path)
{
    const QFileInfo info(path);
    // A directory counts as no file too.
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return FileInfo{info.size(), _getValidLastModified(path)};
}

} // namespace FileInfoFileExt

namespace ScriptExt {

QCoro::Task<QString> path(Script script)
{
    return appPath().getScriptPath(script.id);
}

QCoro::Task<std::optional<std::string>> content(Script script)
{
    // The script came by value, so the coroutine owns it across suspensions, and it can be moved
    // because only the path is needed.
    auto locating = path(std::move(script));
    const QString file = co_await std::move(locating);
    auto reading = readTextFileTask(file);
    co_return co_await std::move(reading);
}

QCoro::Task<Script> save(Script script, std::string content)
{
    // Copied, not moved, because the script is still to be updated and returned.
    auto locating = path(script);
    const QString file = co_await std::move(locating);
    auto writing = FileExt::writeAsStringAtomically(file, std::move(content));
    co_await std::move(writing);
    // Set only after the write was awaited, so an exception from it leaves no script with a new
    // time. The caller's own script is unchanged; the new time is in the returned copy.
    script.lastUpdateTime = DateTime::now();
    co_return script;
}

std::string updatingKey(const Script &script)
{
    // The prefix keeps this key apart from that of a provider or icon set with the same id.
    return "script_" + std::to_string(script.id);
}

} // namespace ScriptExt

namespace ClashProviderExt {

std::string fileName(const ClashProvider &provider)
{
    // The id keeps two providers with one url in separate files, and a changed url leads to a new
    // file. Label, behavior and format have no influence.
    return StringExtension::toMd5(std::to_string(provider.id) + "@" + provider.url);
}

QCoro::Task<QString> path(ClashProvider provider)
{
    return appPath().getProviderCachePath(QString::fromStdString(fileName(provider)));
}

QCoro::Task<QString> compiledPath(ClashProvider provider)
{
    auto locating = path(std::move(provider));
    // co_await binds tighter than +, so the suffix is added to the finished path.
    co_return co_await std::move(locating) + QStringLiteral(".mrs");
}

bool isCompiled(const ClashProvider &provider)
{
    return provider.format != RuleProviderFormat::mrs && provider.behavior != RuleProviderBehavior::classical;
}

QCoro::Task<QString> corePath(ClashProvider provider)
{
    if (isCompiled(provider))
        return compiledPath(std::move(provider));
    return path(std::move(provider));
}

bool isRemote(const ClashProvider &provider)
{
    return !provider.url.empty();
}

Json definition(const ClashProvider &provider, const std::string &path)
{
    Json entry = Json::object();
    appendMember(entry, "type", "file");
    appendMember(entry, "path", path);
    appendMember(entry, "behavior", std::string(enumName(provider.behavior)));
    // `path` should be the one from corePath, which applies the same isCompiled test; otherwise
    // the stated format may not fit the file.
    appendMember(entry, "format", isCompiled(provider) ? std::string("mrs") : std::string(enumName(provider.format)));
    return entry;
}

QCoro::Task<std::optional<FileInfo>> fileInfo(ClashProvider provider)
{
    auto locating = path(std::move(provider));
    const QString file = co_await std::move(locating);
    // Describes the source file, even for a provider whose core file is the compiled one.
    co_return FileInfoFileExt::getFileInfo(file);
}

std::string updatingKey(const ClashProvider &provider)
{
    return "rule_provider_" + std::to_string(provider.id);
}

} // namespace ClashProviderExt

namespace IconSetExt {

std::string cover(const IconSet &iconSet)
{
    return iconSet.icons.empty() ? std::string() : iconSet.icons.front().url;
}

std::string updatingKey(const IconSet &iconSet)
{
    return "icon_set_" + std::to_string(iconSet.id);
}

} // namespace IconSetExt

namespace {

std::string trimmedText(const Json &value)
{
    // The value must be a JSON string, or get throws; the callers check that first.
    return QString::fromStdString(value.get<std::string>()).trimmed().toStdString();
}

// The last non-empty segment of the url's path, percent-escapes decoded.
std::string lastPathSegment(const QUrl &url)
{
    // Decoding comes before the split. The path "/icons/My%20App.png" gives "My App.png", and a
    // path of slashes alone gives the empty text.
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? std::string() : segments.last().toStdString();
}

} // namespace

ParsedIconSet parseIconSet(const std::string &text)
{
    Json document;
    try {
        document = parseJson(text);
    } catch (const Json::parse_error &error) {
        jsonFormatError(error.what());
    }
    // jsonFormatError has to throw here, as `items` is dereferenced right after.
    const Json *items = findMember(document, "icons");
    if (!document.is_object() || !items || !items->is_array())
        jsonFormatError("Not an icon set");

    ParsedIconSet parsed;
    std::unordered_set<std::string> urls;
    for (const Json &item : items->get_ref<const Json::array_t &>()) {
        const Json *url = findMember(item, "url");
        if (!item.is_object() || !url || !url->is_string())
            continue;
        const std::string &urlText = url->get_ref<const std::string &>();
        const QUrl parsedUrl(QString::fromStdString(urlText), QUrl::StrictMode);
        const QString scheme = parsedUrl.scheme().toLower();
        // Repeats are compared as exact text, so two spellings of one url both stay. Only accepted
        // urls enter the set.
        if (!parsedUrl.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || parsedUrl.host().isEmpty() || urls.contains(urlText))
            continue;
        urls.insert(urlText);
        const Json *name = findMember(item, "name");
        // A missing, non-string or blank name ends up empty and falls back to the url. If its path
        // has no segment either, the icon is kept with an empty name.
        std::string iconName = name && name->is_string() ? trimmedText(*name) : std::string();
        if (iconName.empty())
            iconName = lastPathSegment(parsedUrl);
        parsed.icons.push_back(IconSetIcon{std::move(iconName), urlText});
    }
    if (parsed.icons.empty())
        jsonFormatError("An icon set without icons");
    if (const Json *name = findMember(document, "name"); name && name->is_string())
        parsed.name = trimmedText(*name);
    return parsed;
}
