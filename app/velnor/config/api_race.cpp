// Choosing the backend address (VelnorConfig::apiCandidates and selectFastestApi).
//
// Every candidate is probed at once; the first that answers 200 wins. When
// every probe has failed, or the race limit runs out first, the fallback wins:
// the active address when it is one of the candidates, else the first one.

#include "velnor/config/velnor_config.h"

#include "common/scheduling/completion.h"
#include "velnor/config/velnor_http_client.h"

#include <QUrl>

namespace {

struct Race {
    Completion done;
    QString winner;
    int failures = 0;
    int candidates = 0;
    QString fallback;
    std::unique_ptr<ClockTimer> limit;

    void finish(const QString &address)
    {
        if (done.isDone())
            return;
        winner = address;
        limit.reset();
        done.complete();
    }
    void failed()
    {
        ++failures;
        if (failures >= candidates)
            finish(fallback);
    }
};

QCoro::Task<void> probe(VelnorHttpClient &client, std::shared_ptr<Race> race, QString address)
{
    bool answered = false;
    try {
        auto request = client.send("GET", QUrl(address + QLatin1String(VelnorConfig::probePath)));
        const HttpResponse response = co_await std::move(request);
        answered = response.statusCode == 200;
    } catch (const std::exception &) {
    }
    if (answered && !race->done.isDone())
        race->finish(address);
    else
        race->failed();
}

} // namespace

QStringList VelnorConfig::apiCandidates() const
{
    QStringList candidates;
    if (_remoteConfig)
        for (const std::string &address : _remoteConfig->api)
            candidates.append(QString::fromStdString(address));
    return candidates;
}

QCoro::Task<QString> VelnorConfig::selectFastestApi(QStringList candidates)
{
    if (candidates.isEmpty())
        co_return QString(_activeApi); // a copy: co_return moves from an lvalue
    const QString fallback =
        !_activeApi.isEmpty() && candidates.contains(_activeApi) ? _activeApi : _clean(candidates.first());
    if (candidates.size() == 1) {
        co_await setActiveApi(candidates.first());
        co_return QString(_activeApi); // a copy: co_return moves from an lvalue
    }

    auto race = std::make_shared<Race>();
    race->candidates = static_cast<int>(candidates.size());
    race->fallback = fallback;
    race->limit = _clock.singleShot(raceLimit, [weak = std::weak_ptr(race)] {
        if (auto race = weak.lock())
            race->finish(race->fallback);
    });
    for (const QString &candidate : candidates)
        probe(configClient(), race, _clean(candidate));
    co_await race->done.wait();

    co_await setActiveApi(race->winner);
    co_return QString(_activeApi); // a copy: co_return moves from an lvalue
}
