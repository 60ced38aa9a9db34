#pragma once
// The preferences file "shared_preferences.json" behind SharedPreferences.
//
// The file holds one JSON object protected for the current user
// (platform/data_protection.h: DPAPI on Windows); a plain JSON file written
// by older versions is read as is and protected at the next write. The
// content is loaded once and kept in memory; every change writes the whole
// content back atomically (FileExt::writeAsStringAtomically), one write after
// another in the order of the changes. Entries whose key lacks the fixed
// prefix are kept in the file and never handed out.

#include "common/scheduling/serial_task_scheduler.h"
#include "common/files/shared_preferences.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Completion;

class AtomicFilePreferencesStore : public PreferencesStore {
public:
    using PathProvider = std::function<QCoro::Task<QString>()>;

    explicit AtomicFilePreferencesStore(PathProvider path);

    // Creates the store on AppPath::sharedPreferencesPath and installs it as
    // the store of SharedPreferences. Its first load, the app's first file
    // access, first removes the temporary files that killed atomic writes
    // left behind (AppPath::removeLeftoverTemporaryFiles).
    static void install();

    QCoro::Task<Json> getAll() override;
    QCoro::Task<Json> getAllWithParameters(PreferencesFilter filter) override;
    QCoro::Task<bool> setValue(std::string valueType, std::string key, Json value) override;
    QCoro::Task<bool> remove(std::string key) override;
    QCoro::Task<bool> clear() override;
    QCoro::Task<bool> clearWithParameters(PreferencesFilter filter) override;

    // Reads and decodes the file: missing or empty gives an empty object,
    // plain JSON is taken as is, anything else must unprotect to JSON; a JSON
    // value that is not an object gives an empty object. Throws otherwise.
    static Json decodeFile(const QString &path);

private:
    QCoro::Task<Json *> _read();
    QCoro::Task<bool> _update(std::function<void(Json &)> change);
    QCoro::Task<bool> _write(std::string text);

    PathProvider _path;
    std::optional<Json> _content;
    std::shared_ptr<Completion> _loading;
    std::exception_ptr _loadError;
    SerialTaskScheduler _writes;
};
