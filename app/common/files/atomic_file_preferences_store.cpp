/*
 * Keeps the preferences as one JSON object in memory, loaded from the file on first use, and saves
 * the whole object after each change. Reads and changes both go through _read, which lets
 * concurrent callers share a single load. _update changes the object in memory, then hands a text
 * snapshot to _writes, whose job ends in _write. A failed save is logged and reported as false,
 * while the change stays in memory.
 */
#include "common/files/atomic_file_preferences_store.h"

#include "common/files/app_path.h"
#include "common/scheduling/completion.h"
#include "common/files/file_ext.h"
#include "common/print.h"

#include "platform/data_protection.h"

#include <QFile>

namespace {

bool hasPrefix(const std::string &key)
{
    return key.starts_with(SharedPreferences::keyPrefix);
}

// The content must be a JSON object, as get_ref throws on another type; decodeFile guarantees that
// for loaded content.
Json prefixedEntries(const Json &content)
{
    Json entries = Json::object();
    for (const auto &[key, value] : content.get_ref<const Json::object_t &>()) {
        if (hasPrefix(key))
            appendMember(entries, key, value);
    }
    return entries;
}

} // namespace

AtomicFilePreferencesStore::AtomicFilePreferencesStore(PathProvider path) : _path(std::move(path)) {}

void AtomicFilePreferencesStore::install()
{
    SharedPreferences::setStore(std::make_shared<AtomicFilePreferencesStore>([]() -> QCoro::Task<QString> {
        // The first load comes first in the app's start: before anything is
        // written, the copies that killed writes left behind are removed.
        static bool leftoversRemoved = false;
        // The path is asked for on every load and every write, but the removal must run once. The
        // flag is set before the await, so a second request arriving meanwhile doesn't start it
        // again.
        if (!leftoversRemoved) {
            leftoversRemoved = true;
            auto removing = appPath().removeLeftoverTemporaryFiles();
            co_await std::move(removing);
        }
        auto resolving = appPath().sharedPreferencesPath();
        co_return co_await std::move(resolving);
    }));
}

// A missing file, an empty file and JSON that isn't an object all count as no preferences. A file
// that can't be opened throws instead, so it isn't mistaken for an empty one and overwritten by
// the next save.
Json AtomicFilePreferencesStore::decodeFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return Json::object();
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException("read preferences", path, file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return Json::object();
    const std::string_view raw(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    Json value;
    try {
        value = parseJson(raw); // the plain form of older versions
    } catch (const Json::parse_error &) {
        // Text that isn't JSON is taken as protected data, the form _write produces. If this fails
        // too, the exception ends the load.
        value = parseJson(platform::unprotectData(raw));
    }
    return value.is_object() ? value : Json::object();
}

QCoro::Task<Json *> AtomicFilePreferencesStore::_read()
{
    if (_content)
        co_return &*_content;
    if (_loading) {
        // The local copy keeps the event alive, since the loading call resets _loading before it
        // wakes the waiters.
        const auto loading = _loading;
        co_await loading->wait();
        if (_content)
            co_return &*_content;
        std::rethrow_exception(_loadError);
    }
    const auto loading = std::make_shared<Completion>();
    // Set before the first suspension, so calls made during the load wait for it.
    _loading = loading;
    _loadError = nullptr;
    try {
        const QString path = co_await _path();
        _content = decodeFile(path);
    } catch (...) {
        // A failed load is forgotten: the next operation loads again.
        _loadError = std::current_exception();
    }
    // Reset comes first because complete() resumes the waiters right here, and they must not find
    // a finished load still marked as running.
    _loading.reset();
    loading->complete();
    if (!_content)
        std::rethrow_exception(_loadError);
    co_return &*_content;
}

QCoro::Task<bool> AtomicFilePreferencesStore::_update(std::function<void(Json &)> change)
{
    Json *content = co_await _read();
    change(*content);
    // Nothing suspends between the change and this dump, so the text holds this change and all
    // earlier ones, whatever happens to the object before the write runs.
    std::function<QCoro::Task<bool>()> write = [this, text = dumpJson(*content)]() { return _write(text); };
    auto written = _writes.run<bool>(std::move(write));
    co_return co_await std::move(written);
}

QCoro::Task<bool> AtomicFilePreferencesStore::_write(std::string text)
{
    try {
        const QString path = co_await _path();
        auto writing = FileExt::writeAsStringAtomically(path, platform::protectData(text));
        co_await std::move(writing);
        co_return true;
    } catch (const std::exception &error) {
        CommonPrint::log("Save preferences failed: " + compactError(error));
    }
    // The next successful save also carries this change, because each one writes the full content.
    co_return false;
}

QCoro::Task<Json> AtomicFilePreferencesStore::getAll()
{
    const Json *content = co_await _read();
    co_return prefixedEntries(*content);
}

QCoro::Task<Json> AtomicFilePreferencesStore::getAllWithParameters(PreferencesFilter)
{
    return getAll();
}

QCoro::Task<bool> AtomicFilePreferencesStore::setValue(std::string, std::string key, Json value)
{
    return _update([key = std::move(key), value = std::move(value)](Json &content) { content[key] = value; });
}

// Removing an absent key changes nothing but still writes the file.
QCoro::Task<bool> AtomicFilePreferencesStore::remove(std::string key)
{
    return _update([key = std::move(key)](Json &content) { content.erase(key); });
}

QCoro::Task<bool> AtomicFilePreferencesStore::clear()
{
    // Entries without the prefix are not preferences of this interface and survive. They are
    // copied into a new object, which replaces the content only after the loop has finished
    // reading it.
    return _update([](Json &content) {
        Json kept = Json::object();
        for (const auto &[key, value] : content.get_ref<const Json::object_t &>()) {
            if (!hasPrefix(key))
                appendMember(kept, key, value);
        }
        content = std::move(kept);
    });
}

QCoro::Task<bool> AtomicFilePreferencesStore::clearWithParameters(PreferencesFilter)
{
    return clear();
}
