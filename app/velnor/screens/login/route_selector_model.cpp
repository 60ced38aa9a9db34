/*
 * Lists the backend addresses known when the selector opens and lets the user pick one or have
 * them fetched again. The list is a copy made in the constructor, while the active address is read
 * from the configuration whenever the rows are built. Choosing a row waits for the change and then
 * asks to close; auto select closes first and goes on in a static coroutine, which reports only
 * while the opening screen still exists.
 */
#include "velnor/screens/login/route_selector_model.h"

#include "startup/error_hook.h"
#include "velnor/config/velnor_config.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_remote_config_notifier.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/screens/common/velnor_format.h"

#include <QUrl>
#include <QVariantMap>

VelnorRouteSelectorModel::VelnorRouteSelectorModel(QObject *parent)
    : VelnorRouteSelectorModel(VelnorScreenEnv::app(), parent)
{
}

VelnorRouteSelectorModel::VelnorRouteSelectorModel(VelnorScreenEnv env, QObject *parent)
    : VelnorViewModel(std::move(env), parent)
{
    // The rows and the index given to runChoose() both refer to this copy, so a later change of
    // the configuration cannot shift which address a row stands for. Without a container the list
    // stays empty.
    if (_env.container)
        _candidates = _env.container->read(velnorConfigProvider)->apiCandidates();
}

QString VelnorRouteSelectorModel::routeHost(const QString &candidate)
{
    const QUrl url(candidate);
    // Scheme, port and path are left out of the row.
    return url.isValid() ? url.host() : candidate;
}

QString VelnorRouteSelectorModel::title() const
{
    return velnor::tr(QStringLiteral("选择服务器线路"), QStringLiteral("Choose server route"));
}

QVariantList VelnorRouteSelectorModel::routes() const
{
    // Read on each call, so that the mark moves once routesChanged() makes QML read the rows
    // again. The comparison is of the exact text: an active address that is not in the list marks
    // no row.
    const QString active = _env.container ? _env.container->read(velnorConfigProvider)->activeApi() : QString();
    QVariantList rows;
    for (qsizetype i = 0; i < _candidates.size(); ++i) {
        const QString &candidate = _candidates[i];
        // Rows are numbered from 1 for the user, so index 0 is "Route 1"; choose() takes the index
        // from 0.
        rows.append(QVariantMap{
            {QStringLiteral("title"), velnor::tr(QStringLiteral("线路 %1"), QStringLiteral("Route %1")).arg(i + 1)},
            {QStringLiteral("address"), routeHost(candidate)},
            {QStringLiteral("active"), candidate == active},
        });
    }
    return rows;
}

QString VelnorRouteSelectorModel::emptyText() const
{
    return velnor::tr(QStringLiteral("暂未获取到线路，请点击“自动优选”重新获取"),
                      QStringLiteral("No routes yet. Tap \"Auto select\" to fetch them again"));
}

QString VelnorRouteSelectorModel::autoSelectText() const
{
    return velnor::tr(QStringLiteral("自动优选"), QStringLiteral("Auto select"));
}

QString VelnorRouteSelectorModel::closeText() const
{
    return velnor::tr(QStringLiteral("关闭"), QStringLiteral("Close"));
}

void VelnorRouteSelectorModel::choose(int index)
{
    startUnawaited(runChoose(index));
}

QCoro::Task<void> VelnorRouteSelectorModel::runChoose(int index)
{
    // An index outside the list, or a missing container, ends the call with the selector still
    // open.
    if (index < 0 || index >= _candidates.size() || !_env.container)
        co_return;
    // The selector may be closed while the address is being set; the signals below are then
    // skipped, but the choice has already been handed over.
    QPointer<VelnorRouteSelectorModel> self(this);
    auto choosing = _env.container->read(velnorConfigProvider)->setActiveApi(_candidates[index]);
    co_await std::move(choosing);
    if (!self)
        co_return;
    // The rows are announced only after the wait, when the new active address can be read, and
    // before the request to close.
    Q_EMIT routesChanged();
    Q_EMIT closeRequested();
}

void VelnorRouteSelectorModel::setScreen(QObject *screen)
{
    if (_screen == screen)
        return;
    _screen = screen;
    Q_EMIT screenChanged();
}

void VelnorRouteSelectorModel::autoSelect()
{
    // The opener is looked up before the close request, since closing may end this model and with
    // it the fallback to its parent.
    QPointer<QObject> opener = screen();
    Q_EMIT closeRequested();
    startUnawaited(autoSelectRoute(_env, opener));
}

QCoro::Task<void> VelnorRouteSelectorModel::autoSelectRoute(VelnorScreenEnv env, QPointer<QObject> screen)
{
    // The environment is a parameter by value and so lives in the coroutine's frame, and the
    // function is static: it does not need the selector that started it.
    state::ProviderContainer &container = env.requireContainer();
    auto refresh = container.notifier(velnorRemoteConfigProvider)->refresh();
    co_await std::move(refresh);
    // With the opening screen gone the refresh has still taken place; only the report is dropped.
    if (!screen)
        co_return;
    // A refresh that failed, or that left no address at all, did not switch
    // anything: say so instead of reporting a switch.
    const auto outcome = container.read(velnorRemoteConfigProvider);
    if (outcome.hasError()) {
        env.showError(outcome.error());
        co_return;
    }
    // A refresh can end without an error and still leave an empty list, so this is tested apart
    // from the error.
    if (container.read(velnorConfigProvider)->apiCandidates().isEmpty()) {
        env.showError(velnor::tr(QStringLiteral("暂无可用的服务器线路，请检查网络后重试"),
                                 QStringLiteral("No server route available. Check your network and try again")));
        co_return;
    }
    env.showSuccess(velnor::tr(QStringLiteral("已切换至最快线路"), QStringLiteral("Switched to the fastest route")));
}
