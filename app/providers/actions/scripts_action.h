#pragma once
// Scripts and icon sets refreshed from their urls. A refresh reads the
// stored record again once the download is done: a record deleted or given
// another url meanwhile is left as it is now, and otherwise only what the
// download brings is merged into it. Storing a script that the current
// profile runs applies the profile again.

#include "models/resources.h"
#include "providers/actions/action.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>

class ScriptsAction : public ActionNotifier {
public:
    // Downloads the script's url again and stores it; fails with the
    // download's error. Holds the updating key "script_<id>" meanwhile.
    QCoro::Task<void> updateScript(Script script);
    void putScript(const Script &script);

private:
    QCoro::Task<std::optional<Script>> _stored(std::int64_t id);
    QCoro::Task<void> _refresh(Script script);
    void _applyIfInUse(std::int64_t id);
};

class IconSetsAction : public ActionNotifier {
public:
    // Downloads and parses the icon set's url and stores the merge; fails
    // with the download's error or "Not a valid icon set".
    QCoro::Task<IconSet> sync(IconSet given);

private:
    QCoro::Task<std::optional<IconSet>> _stored(std::int64_t id);
    void _put(const IconSet &iconSet);
};

extern const ActionProvider<ScriptsAction> scriptsActionProvider;
extern const ActionProvider<IconSetsAction> iconSetsActionProvider;
