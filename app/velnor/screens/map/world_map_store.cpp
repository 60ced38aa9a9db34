#include "velnor/screens/map/world_map_store.h"

#include "common/print.h"
#include "common/scheduling/run_on_worker.h"

#include <QFile>
#include <QPointer>

#include <exception>

WorldMapStore::WorldMapStore(QString path, QObject *parent) : QObject(parent), _path(std::move(path)) {}

WorldMapStore::~WorldMapStore() = default;

WorldMapStore *WorldMapStore::shared()
{
    static auto *store = new WorldMapStore(WorldMap::assetPath());
    return store;
}

void WorldMapStore::ensureLoaded()
{
    if (_status != Status::idle)
        return;
    _status = Status::loading;
    Q_EMIT statusChanged();
    _loading.emplace(load());
}

namespace {

// Not a coroutine: GCC 12 mishandles lambdas with captures made inside a
// coroutine's co_await expression.
QCoro::Task<std::shared_ptr<const WorldMapData>> loadOnWorker(QString path)
{
    return runOnWorker([path = std::move(path)]() -> std::shared_ptr<const WorldMapData> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot open " + path.toStdString());
        return std::make_shared<const WorldMapData>(WorldMap::load(file.readAll()));
    });
}

} // namespace

QCoro::Task<void> WorldMapStore::load()
{
    QPointer<WorldMapStore> self(this);
    std::shared_ptr<const WorldMapData> data;
    try {
        data = co_await loadOnWorker(_path);
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("world map: ") + error.what());
    }
    if (!self)
        co_return;
    // Published from the event loop even when the worker was done before the
    // await: the caller of ensureLoaded() never sees the change inside it.
    QMetaObject::invokeMethod(
        this,
        [this, data = std::move(data)]() mutable {
            _data = std::move(data);
            _status = _data ? Status::ready : Status::failed;
            Q_EMIT statusChanged();
        },
        Qt::QueuedConnection);
}
