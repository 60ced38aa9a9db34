#pragma once
// The world map's data, loaded once for the app's run: the first view that
// asks starts the load (read, parse, project and mesh on a background
// worker); every view shares the result. A damaged or missing asset leaves
// the store failed, and the views show the sea only.

#include "velnor/screens/map/world_map.h"

#include <qcoro/qcorotask.h>

#include <QObject>

#include <memory>
#include <optional>

class WorldMapStore : public QObject {
    Q_OBJECT
public:
    enum class Status { idle, loading, ready, failed };

    // Reads `path` (the packaged asset for the app's store).
    explicit WorldMapStore(QString path, QObject *parent = nullptr);
    ~WorldMapStore() override;

    // The app's store, over the packaged asset.
    static WorldMapStore *shared();

    // Starts the load unless it ran already; the result arrives later, from
    // the event loop (statusChanged).
    void ensureLoaded();
    Status status() const { return _status; }
    // The data once ready, else null.
    std::shared_ptr<const WorldMapData> data() const { return _data; }

Q_SIGNALS:
    void statusChanged();

private:
    QCoro::Task<void> load();

    QString _path;
    Status _status = Status::idle;
    std::shared_ptr<const WorldMapData> _data;
    std::optional<QCoro::Task<void>> _loading;
};
