#pragma once
// Downloaded resources kept up to date: the timed pass over icon sets,
// scripts and rule providers ("geo-auto-update" every "geo-update-interval"
// hours; rule providers only while the core is connected), single updates
// under their updating keys, and the updating keys of the geo databases that
// the core reports updating.

#include "models/resources.h"
#include "providers/actions/action.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

class ResourcesAction : public ActionNotifier {
public:
    // One pass over everything that is due, one update after another; a
    // failing update is logged and the pass goes on. Returns at once when
    // auto-update is off or a pass runs.
    QCoro::Task<void> autoUpdate();
    QCoro::Task<ClashProvider> updateRuleProvider(ClashProvider provider);
    QCoro::Task<void> updateScript(Script script);
    QCoro::Task<IconSet> updateIconSet(IconSet iconSet);

private:
    QCoro::Task<void> _pass();
    static QCoro::Task<void> _tryUpdate(std::string name, std::function<QCoro::Task<void>()> run);

    bool _autoUpdating = false;
};

class GeoResourceAction : public ActionNotifier {
public:
    std::monostate build() override;
    // One geo-update event of the core; a type that is no geo resource fails
    // with "Invalid geo resource".
    void handleCoreUpdate(const std::string &type, bool updating, bool skipped = false,
                          const std::optional<std::string> &error = std::nullopt);

private:
    void _startUpdating(GeoResource resource);
    void _stopUpdating(GeoResource resource);

    std::map<GeoResource, std::int64_t> _tokens;
};

extern const ActionProvider<ResourcesAction> resourcesActionProvider;
extern const ActionProvider<GeoResourceAction> geoResourceActionProvider;
