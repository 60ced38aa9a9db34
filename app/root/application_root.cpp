/*
 * Brings the root up in stages and then keeps its QML properties in step with the state container.
 * classBegin prepares the theme for the scope below it, componentComplete takes the container,
 * subscribes through follow() and creates the managers, and itemChange waits for a window before
 * it schedules setUp for after a frame. From then on the listeners call the apply methods, which
 * compare with the stored value before they emit or rebuild. Work that outlives a call holds a
 * QPointer or the _alive token, since the root may be destroyed while a frame or a coroutine is
 * pending.
 */
#include "root/application_root.h"

#include "common/print.h"
#include "common/scheduling/run_after_frame.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_value.h"
#include "manager/dialogs/dialogs.h"
#include "manager/window/window_shortcuts.h"
#include "plugins/links/app_links.h"
#include "plugins/proxy/system_proxy.h"
#include "plugins/system/auto_launch.h"
#include "plugins/system/desktop_settings.h"
#include "plugins/tray/app_tray.h"
#include "plugins/window/desktop_window.h"
#include "plugins/window/window.h"
#include "plugins/window/window_manager.h"
#include "providers/actions/profiles_action.h"
#include "providers/actions/system_action.h"
#include "providers/actions/theme_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/core_container.h"
#include "providers/global_state.h"
#include "providers/route_tracker.h"
#include "providers/shell_services.h"
#include "providers/shell_state.h"
#include "providers/state/container.h"
#include "root/app_state_manager.h"
#include "root/home_back_scope.h"
#include "root/navigation_pages.h"
#include "startup/error_hook.h"
#include "startup/product_start.h"
#include "ui/navigation/navigator.h"
#include "ui/text/measure.h"
#include "ui/text/kit_localizations.h"
#include "ui/theme/context_metrics.h"
#include "velnor/velnor_bootstrap.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace {

const QString rootModuleBase = QStringLiteral("qrc:/qt-project.org/imports/Velnor/Root/");

std::optional<QString> localeSetting(const std::optional<std::string> &text)
{
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

// The kit's texts for `locale`, made by the kit's delegate over the app's
// texts (after the app's own delegate has loaded them).
void registerKitTexts(const LocaleValue &locale)
{
    // For an unsupported locale nothing is installed, so the kit keeps the texts it had before.
    static const AppUiLocalizationsDelegate delegate;
    if (delegate.isSupported(locale))
        UiLocalizations::install(std::make_shared<AppUiLocalizations>(delegate.load(locale)));
}

QList<QLocale> systemLocales()
{
    QList<QLocale> locales;
    for (const QString &tag : QLocale::system().uiLanguages())
        locales.append(QLocale(tag));
    return locales;
}

// Asks whether to add a profile from `url`; the text is built from escaped
// spans, the address underlined in the primary colour.
QCoro::Task<void> askToAddProfile(state::ProviderContainer *container, QString url, std::uint32_t primary)
{
    // The parameters are values and a pointer because this is a coroutine: `url` has to live in
    // its frame until the dialog is answered, long after the caller returned. The container must
    // outlive the question.
    const AppLocalizations &texts = currentAppLocalizations();
    const std::vector<TextSpan> spans = linkQuestionSpans(texts.createProfileFromUrlTip(url), url);
    const QVariantMap properties{
        {QStringLiteral("heading"), texts.addProfile()},
        {QStringLiteral("richText"), linkQuestionRichText(spans, primary)},
    };
    auto asking = dialogs().showCommonDialog(QUrl(rootModuleBase + QStringLiteral("LinkQuestionDialog.qml")), properties);
    const std::optional<QVariant> answer = co_await std::move(asking);
    // Only an explicit true adds the profile. A dismissed dialog gives no answer, and that, a
    // value of another type and false all count as no.
    if (!answer || answer->typeId() != QMetaType::Bool || !answer->toBool())
        co_return;
    auto adding = container->notifier(profilesActionProvider)->addProfileFromLink(url.toStdString());
    co_await std::move(adding);
}

} // namespace

ApplicationRoot::ApplicationRoot(QQuickItem *parent) : QQuickItem(parent) {}

RootStartWork &ApplicationRoot::startWork()
{
    // Handed out by reference so that it can be replaced before a root is built. The three entries
    // fill the members in declaration order, and `connectivity` keeps its default.
    // componentComplete reads the connectivity source and setUp copies the rest, so a later change
    // does not reach a root past those points.
    static RootStartWork work{productFirstFrameSteps, autoUpdatePass, initVelnor};
    return work;
}

ConnectivitySource &RootStartWork::defaultConnectivity()
{
    return platformConnectivity();
}

ApplicationRoot::~ApplicationRoot()
{
    *_alive = false;
    NavigationPages::uninstall(this);
    // The global state holds a plain pointer to the object _measure owns, so it is cleared before
    // the member goes.
    if (_measure)
        globalState().setMeasure(nullptr);
    // Links are listened to only near the end of setUp; a root dropped earlier has nothing to
    // stop.
    if (_setUpDone)
        linkManager().destroy();
    if (_autoUpdate)
        _autoUpdate->dispose();
    if (_locale)
        _locale->dispose();
    // The connectivity callback and the listeners capture `this`, so they end here, while the
    // other members still exist.
    _connectivityManager.reset();
    _subscriptions.clear();
}

double ApplicationRoot::systemTextScale() const
{
    return _desktop ? _desktop->textScale() : 1.0;
}

void ApplicationRoot::setThemeScope(AppThemeScope *scope)
{
    if (_themeScope == scope)
        return;
    _themeScope = scope;
    // While QML is still setting properties there is no container and applyTheme returns at once;
    // the theme then comes from the listeners made in follow(). applyMotion needs only the desktop
    // settings, so it takes effect right away.
    applyTheme();
    applyMotion();
    Q_EMIT themeScopeChanged();
}

void ApplicationRoot::applyMotion()
{
    if (_themeScope && _desktop)
        _themeScope->setReduceMotion(_desktop->animationsDisabled());
}

MeasureScope *ApplicationRoot::measureScope() const
{
    return qobject_cast<MeasureScope *>(_measureScope.data());
}

void ApplicationRoot::setMeasureScope(MeasureScope *scope)
{
    if (measureScope() == scope)
        return;
    _measureScope = scope;
    // Measurements made before the scope arrived are handed over now. Otherwise applyTheme passes
    // them on when it makes them.
    if (scope && _measure)
        scope->setMeasure(_measure);
    Q_EMIT measureScopeChanged();
}

void ApplicationRoot::classBegin()
{
    // QML calls this before it sets properties or creates the children, which makes it the last
    // point where the start theme can be left for the AppThemeScope below.
    QQuickItem::classBegin();
    // The platform's request to do without animations, its text scale and
    // its light or dark setting, followed from here on.
    _desktop = std::make_unique<DesktopSettings>();
    connect(_desktop.get(), &DesktopSettings::animationsDisabledChanged, this, &ApplicationRoot::applyMotion);
    connect(_desktop.get(), &DesktopSettings::textScaleChanged, this, [this] {
        Q_EMIT systemTextScaleChanged();
        // The signal goes out even without a container, since systemTextScale comes from the
        // desktop settings alone. The theme part needs the container; the scale is worked out
        // first because applyTheme uses it.
        if (_container) {
            applyThemeSettings();
            applyTheme();
        }
    });
    connect(_desktop.get(), &DesktopSettings::darkPreferenceChanged, this, [this] {
        // AppStateManager exists only once the root has a window. Until then the brightness is
        // updated directly, so a change during start-up is not lost.
        if (_appState)
            _appState->platformBrightnessChanged();
        else if (_container)
            _container->notifier(themeActionProvider)->updateBrightness();
    });
    // The theme scope below is made with the shown theme.
    if (!globalState().hasContainer())
        return;
    state::ProviderContainer &container = globalState().container();
    const std::optional<std::string> localeText = container.read(appSettingProvider).locale;
    registerKitTexts(applyAppLocale(localeSetting(localeText)));
    const QList<QLocale> locales = appThemeLocales(localeText, systemLocales());
    const Brightness brightness = container.read(currentBrightnessProvider);
    // This fills the cache slot of the shown brightness. The first applyTheme finds it there if
    // the inputs are still equal, and has only the other brightness to build.
    const AppTheme &theme = _themes.theme(brightness, appThemeInputs(container, brightness, locales), locales);
    AppThemeScope::startWith(theme, effectiveTextScale(container.read(themeSettingProvider).textScale, systemTextScale()),
                             _desktop->animationsDisabled());
}

void ApplicationRoot::componentComplete()
{
    QQuickItem::componentComplete();
    // The children exist by now. A start theme that none of them took would otherwise go to some
    // scope created later, with outdated values.
    AppThemeScope::forgetStartTheme();
    // Without a container the root stays passive: _container remains null, and applyTheme,
    // itemChange and homeBack return early on it.
    if (!globalState().hasContainer()) {
        CommonPrint::log("application root: no state container");
        return;
    }
    _container = &globalState().container();
    state::ProviderContainer &container = *_container;
    // Must exist before follow(), whose locale listener calls applyLocale, which uses _locale
    // unchecked. The publisher gets a scheduler that waits for a frame and a setter that writes
    // the loaded locale into the state.
    _locale = std::make_unique<LocalePublisher>(
        [](std::function<void()> work) { runAfterFrame(std::move(work)); },
        [&container](const QString &locale) {
            container.notifier(loadedLocaleProvider)->setState(getLocaleForString(locale));
        });
    follow();
    // The navigation items' pages are made in this root's engine.
    if (QQmlEngine *engine = qmlEngine(this))
        NavigationPages::install(*engine, this);

    // The managers around every screen.
    // A crash is reported only while the window is in front (resumed), not
    // merely visible behind another window.
    CoreContainer::Options coreOptions;
    // Looks _appState up at the time of the question, because itemChange creates it later than
    // this. With no manager or no lifecycle known yet, the app counts as not in front.
    coreOptions.isForeground = [this] {
        return _appState && _appState->lifecycle() == AppLifecycleState::resumed;
    };
    _core = std::make_unique<CoreContainer>(container, coreEventManager(), std::move(coreOptions));
    // Null when the window service is missing or is of another implementation; the manager is
    // handed the pointer as it is.
    auto *windowService = dynamic_cast<Window *>(shellServices().window);
    _windowManager = std::make_unique<WindowManagerState>(
        container, desktopWindow(), windowService,
        [](bool wanted) -> QCoro::Task<void> { co_await autoLaunch().updateStatus(wanted); });
    _trayManager = std::make_unique<TrayManager>(
        container, tray(), [&container]() { return container.notifier(systemActionProvider)->updateTray(); },
        [] {
            if (WindowService *window = shellServices().window)
                startUnawaited(window->show());
        });
    // Without a proxy queue there is no proxy manager, and _proxyManager stays null.
    if (shellServices().systemProxyQueue)
        _proxyManager = std::make_unique<ProxyManager>(container, *shellServices().systemProxyQueue);
    connectWindowItems();
    _connectivityManager = std::make_unique<ConnectivityManager>(
        container, startWork().connectivity(), [] { return wifiSsidManager().getSsid(); },
        [this](const std::vector<ConnectivityKind> &results) { _handleConnectivityChanged(results); });
}

// Stores the item and connects nothing. connectWindowItems reads both items once, when the root
// completes, so they have to be assigned in QML by then.
void ApplicationRoot::setWindowShortcuts(QQuickItem *item)
{
    if (_windowShortcuts == item)
        return;
    _windowShortcuts = item;
    Q_EMIT windowShortcutsChanged();
}

void ApplicationRoot::setHeaderContainer(QQuickItem *item)
{
    if (_headerContainer == item)
        return;
    _headerContainer = item;
    Q_EMIT headerContainerChanged();
}

// Ctrl+W and the header's close button close through the state; Escape
// with nothing to pop is the home screen's back.
void ApplicationRoot::connectWindowItems()
{
    if (_windowShortcuts && !connectWindowClose(_windowShortcuts, *_container))
        CommonPrint::log("application root: the window shortcuts ask for no close");
    // A failed connection is only logged: the root keeps running, without that item's way to close
    // the window.
    if (_headerContainer && !connectWindowClose(_headerContainer, *_container))
        CommonPrint::log("application root: the window header asks for no close");
    if (auto *shortcuts = qobject_cast<WindowShortcuts *>(_windowShortcuts.data()))
        connect(shortcuts, &WindowShortcuts::homeBackRequested, this, &ApplicationRoot::homeBack);
}

void ApplicationRoot::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // data.window is null when the item leaves a scene. Scene changes before componentComplete are
    // ignored too, as the manager and the set-up both need the container.
    if (change != ItemSceneChange || !data.window || !_container)
        return;
    // Made for the first window and kept. If the item moves to another window, the manager still
    // follows the first one.
    if (!_appState)
        _appState = std::make_unique<AppStateManager>(*_container, data.window);
    if (_setUpStarted)
        return;
    // Set when the work is scheduled, not when it has run, so a second scene change before the
    // frame cannot queue setUp twice.
    _setUpStarted = true;
    // Once, after the first frame.
    std::weak_ptr<bool> alive = _alive;
    QPointer<ApplicationRoot> self(this);
    // The frame may come after the root is gone, hence the two checks before setUp is entered.
    runAfterFrame([alive, self] {
        if (alive.lock() && self)
            startUnawaited(self->setUp());
    });
}

// Connects the providers to the root's properties. The trailing true asks for a first call at once
// with the current value, which is how the properties get their initial state; the brightness and
// colour listeners go without it, as the theme and locale listeners already apply the theme. The
// subscriptions are kept in _subscriptions and end with the root.
void ApplicationRoot::follow()
{
    state::ProviderContainer &container = *_container;
    _subscriptions.push_back(state::keptSubscription(container.listen(
        themeSettingProvider, [this](const ThemeProps *, const ThemeProps &) {
            // This order matters: applyTheme passes _textScale to the scope and the measurements,
            // so the new scale has to be stored first.
            applyThemeSettings();
            applyTheme();
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        appSettingProvider, [](const AppSettingProps &props) { return props.locale; },
        [this](const std::optional<std::string> *, const std::optional<std::string> &) {
            applyLocale();
            applyTheme();
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(
        container.listen(currentBrightnessProvider, [this](const Brightness *, const Brightness &) { applyTheme(); })));
    _subscriptions.push_back(state::keptSubscription(
        container.listen(dynamicColorProvider, [this](const DynamicColors *, const DynamicColors &) { applyTheme(); })));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        safeModeProvider,
        [this](const bool *, const bool &safeMode) {
            const QString text = safeModeBannerText(safeMode).value_or(QString());
            // The comparison, here and in the listeners below, keeps bindings from running again
            // for an equal value. A first call that delivers the member's default, such as false
            // for the mobile view, emits nothing.
            if (text != _bannerText) {
                _bannerText = text;
                Q_EMIT bannerTextChanged();
            }
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        isMobileViewProvider,
        [this](const bool *, const bool &mobile) {
            if (mobile != _mobileView) {
                _mobileView = mobile;
                Q_EMIT mobileViewChanged();
            }
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        viewSizeProvider,
        [this](const LayoutSize *, const LayoutSize &size) {
            // QSizeF compares with a small tolerance, so rounding noise in the layout does not
            // count as a new size.
            const QSizeF next(size.width, size.height);
            if (next != _viewSize) {
                _viewSize = next;
                Q_EMIT viewSizeChanged();
            }
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        windowBlurProvider,
        [this](const bool *, const bool &blur) {
            if (blur != _windowBlur) {
                _windowBlur = blur;
                Q_EMIT windowBlurChanged();
            }
        },
        true)));
    _subscriptions.push_back(state::keptSubscription(container.listen(
        overlayTopOffsetProvider,
        [this](const double *, const double &top) {
            if (top != _overlayTop) {
                _overlayTop = top;
                Q_EMIT overlayTopChanged();
            }
        },
        true)));
}

void ApplicationRoot::applyThemeSettings()
{
    const ThemeProps theme = _container->read(themeSettingProvider);
    // The system's text scale applies unless the user set one.
    const double scale = effectiveTextScale(theme.textScale, systemTextScale());
    if (scale != _textScale) {
        _textScale = scale;
        Q_EMIT textScaleChanged();
    }
    const GlassSetting glass = glassSettingFor(theme.liquidGlass);
    // Both glass properties share one signal, so the setting is compared and replaced as a whole.
    if (!(glass == _glass)) {
        _glass = glass;
        Q_EMIT glassChanged();
    }
}

void ApplicationRoot::applyLocale()
{
    const std::optional<std::string> text = _container->read(appSettingProvider).locale;
    // The app's locale is applied first because the kit's texts are made over the app's texts; the
    // other way round they would come from the previous language.
    const LocaleValue locale = applyAppLocale(localeSetting(text));
    registerKitTexts(locale);
    _locale->seen(locale.toString());
}

void ApplicationRoot::applyTheme()
{
    if (!_container)
        return;
    const QList<QLocale> locales = appThemeLocales(_container->read(appSettingProvider).locale, systemLocales());
    const AppThemeInputs light = appThemeInputs(*_container, Brightness::light, locales);
    const AppThemeInputs dark = appThemeInputs(*_container, Brightness::dark, locales);
    // Both are copies, since the cache returns references into its slots. Building the two even
    // when no scope is set yet means a later switch of brightness finds its theme ready.
    const AppTheme lightTheme = _themes.theme(Brightness::light, light, locales);
    const AppTheme darkTheme = _themes.theme(Brightness::dark, dark, locales);
    if (!_themeScope)
        return;
    const bool isDark = _container->read(currentBrightnessProvider) == Brightness::dark;
    const AppTheme &shown = isDark ? darkTheme : lightTheme;
    _themeScope->setAppTheme(shown);
    // A new Measure is made when the themes were built again, the brightness flipped or the scale
    // changed. Say both themes are built and builds() is 2: going from light to dark leaves it at
    // 2, and _measuredDark triggers the new one; a new font family changes both inputs, so the
    // count goes to 4 and triggers it; a scale from 1.0 to 1.2 is seen by the last test alone.
    _themeScope->setTextScale(_textScale);
    // New measurements for a new text theme or scale.
    if (!_measure || _measuredBuilds != _themes.builds() || _measuredDark != isDark || _measure->textScale() != _textScale) {
        _measuredBuilds = _themes.builds();
        _measuredDark = isDark;
        _measure = std::make_shared<Measure>(shown.textTheme, _textScale);
        // The global state gets the bare pointer while _measure owns the object, so each
        // replacement must be announced here. The scope is given the shared pointer.
        globalState().setMeasure(_measure.get());
        if (MeasureScope *scope = measureScope())
            scope->setMeasure(_measure);
    }
}

QCoro::Task<void> ApplicationRoot::setUp()
{
    QPointer<ApplicationRoot> self(this);
    std::weak_ptr<bool> alive = _alive;
    // The first-frame work needs the root navigator. If a frame has passed without one, the
    // process is ended where the shell offers a way to, and the set-up stops.
    if (!Navigator::root()) {
        CommonPrint::log("application root: no root navigator after the first frame");
        if (const auto &end = shellServices().endProcess)
            end(0);
        co_return;
    }
    // The container pointer and a copy of the start work go into the coroutine's frame, so the
    // steps can go on without reading members of a root that may be destroyed meanwhile.
    state::ProviderContainer *container = _container;
    const RootStartWork work = startWork();
    auto attaching = attachFirstFrameWork(work.firstFrameSteps(*container));
    co_await std::move(attaching);
    // From here on members are touched again, so the root must still exist. There is no further
    // co_await below, which makes one check enough.
    if (!alive.lock() || !self)
        co_return;
    auto pass = work.autoUpdatePass;
    // The timer's pass captures the container and the function but not the root; the destructor
    // disposes of the timer.
    _autoUpdate = std::make_unique<AutoUpdateTimer>(container->clock(), [container, pass]() { return pass(*container); });
    _autoUpdate->start();
    linkManager().initAppLinksListen([self](const QString &url) {
        if (self)
            self->_handleInstallLink(url);
    });
    // Set only after the link listener is in place, because the destructor takes it as the sign
    // that there are links to stop. The account part starts last and is not waited for.
    _setUpDone = true;
    startUnawaited(work.startAccount(*container));
}

bool ApplicationRoot::autoUpdateArmed() const
{
    return _autoUpdate && _autoUpdate->armed();
}

void ApplicationRoot::_handleInstallLink(const QString &url)
{
    // The window is asked to show first, as it may be hidden when a link arrives and the question
    // would go unseen.
    if (WindowService *window = shellServices().window)
        startUnawaited(window->show());
    // Without a theme scope the default scheme supplies the link's colour, so the question can
    // still be asked.
    const std::uint32_t primary = _themeScope ? _themeScope->scheme().get(ColorRole::primary)
                                              : ThemeScope::defaultScheme().get(ColorRole::primary);
    startUnawaited(askToAddProfile(_container, url, primary));
}

void ApplicationRoot::_handleConnectivityChanged(const std::vector<ConnectivityKind> &results)
{
    std::vector<std::string> names;
    for (ConnectivityKind kind : results)
        names.emplace_back(enumName(kind));
    const bool vpn = std::find(results.begin(), results.end(), ConnectivityKind::vpn) != results.end();
    // _connectivity is stateful, so changed() is called exactly once per report. The local address
    // is refreshed on every report, while the host epoch moves on only when the hook asks for it.
    const bool bump = _connectivity.changed(names, vpn);
    startUnawaited(_container->notifier(systemActionProvider)->updateLocalIp());
    if (bump)
        _container->notifier(routeTrackerProvider)->bumpHostEpoch();
}

void ApplicationRoot::homeBack()
{
    if (!_container)
        return;
    Navigator *root = Navigator::root();
    // Looks for the home container in the root navigator's top entry. When none is found, because
    // there is no navigator or another page is on top, the request goes straight to the close
    // action.
    if (HomeBackScopeContainer *home = HomeBackScopeContainer::in(root ? root->top() : nullptr))
        home->handleBack(*_container);
    else
        startUnawaited(_container->notifier(systemActionProvider)->handleClose());
}

void ApplicationRoot::updateViewSize(double width, double height)
{
    // What the system draws over the window's top: nothing on a desktop
    // window before Qt reports safe areas.
    double systemTopInset = 0;
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    if (const QQuickWindow *shown = window())
        systemTopInset = shown->safeAreaMargins().top();
#endif
    const double inset = effectiveTopInset(systemTopInset, height);
    // The inset is kept by the root itself and works without a container. The size takes a longer
    // way: it is written to the state, and _viewSize changes only when the viewSizeProvider
    // listener in follow() reports it back.
    if (inset != _topInset) {
        _topInset = inset;
        Q_EMIT topInsetChanged();
    }
    if (_container)
        _container->notifier(themeActionProvider)->updateViewSize(LayoutSize{width, height});
}
