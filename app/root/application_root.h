#pragma once
// The root of the app's view tree (Application.qml is its frame): it
// follows the settings that shape every screen (theme and its two cached
// brightnesses, locale, text scale, glass, safe mode, view size, and the
// platform's request to do without animations), owns the
// managers that keep the desktop in step with the state (core events,
// window, tray, system proxy, lifecycle), and after the first frame runs the
// one-time start work, then arms the auto-update timer, listens for
// "install-config" links and starts the account part. Dropping the root
// stops the links and cancels the timer.
//
//   ApplicationRoot { themeScope: theme; AppThemeScope { id: theme; ... } }

#include "plugins/wifi/wifi_ssid.h"
#include "root/app_theme.h"
#include "ui/theme/context_metrics.h"
#include "startup/first_frame_work.h"
#include "startup/manager_rules.h"

#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AppStateManager;
class Measure;
class DesktopSettings;
class MeasureScope;
class CoreContainer;
class ProxyManager;
class TrayManager;
class WindowManagerState;

namespace state {
class ProviderContainer;
}

// The root's start work over the product's services; tests replace it.
struct RootStartWork {
    std::function<FirstFrameSteps(state::ProviderContainer &)> firstFrameSteps;
    std::function<QCoro::Task<void>(state::ProviderContainer &)> autoUpdatePass;
    std::function<QCoro::Task<void>(state::ProviderContainer &)> startAccount;
    // The source of the connectivity manager's changes (the platform's).
    std::function<ConnectivitySource &()> connectivity = defaultConnectivity;

    static ConnectivitySource &defaultConnectivity();
};

class ApplicationRoot : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppThemeScope *themeScope READ themeScope WRITE setThemeScope NOTIFY themeScopeChanged)
    // Receives the text measurements of the current theme and text scale.
    Q_PROPERTY(MeasureScope *measureScope READ measureScope WRITE setMeasureScope NOTIFY measureScopeChanged)
    // "SAFE MODE" in safe mode, else empty.
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY bannerTextChanged)
    Q_PROPERTY(double textScale READ textScale NOTIFY textScaleChanged)
    // The system's own text scale factor, followed while the app runs, which
    // the status notices keep: they lie outside the layer that applies the
    // app's text scale.
    Q_PROPERTY(double systemTextScale READ systemTextScale NOTIFY systemTextScaleChanged)
    Q_PROPERTY(bool glassEnabled READ glassEnabled NOTIFY glassChanged)
    Q_PROPERTY(int glassQuality READ glassQuality NOTIFY glassChanged)
    Q_PROPERTY(bool mobileView READ mobileView NOTIFY mobileViewChanged)
    // The view's size as the application state holds it (stored a frame
    // after the window resized, together with the layout flag).
    Q_PROPERTY(QSizeF viewSize READ viewSize NOTIFY viewSizeChanged)
    // The same size by its sides (plain numbers, which the QML tooling knows).
    Q_PROPERTY(double viewWidth READ viewWidth NOTIFY viewSizeChanged)
    Q_PROPERTY(double viewHeight READ viewHeight NOTIFY viewSizeChanged)
    // The overlay's distance from the top (the status notices sit below it).
    Q_PROPERTY(double overlayTop READ overlayTop NOTIFY overlayTopChanged)
    // The window's top inset as the screens take it: one over 30 % of the
    // view's height counts as 20.
    Q_PROPERTY(double topInset READ topInset NOTIFY topInsetChanged)
    // Whether the window's background effect is applied (the header is then
    // translucent outside the mobile view).
    Q_PROPERTY(bool windowBlur READ windowBlur NOTIFY windowBlurChanged)
    // The window's shortcuts and its header container: their close requests
    // go to the state, and Escape with nothing to pop to `homeBack`.
    Q_PROPERTY(QQuickItem *windowShortcuts READ windowShortcuts WRITE setWindowShortcuts NOTIFY windowShortcutsChanged)
    Q_PROPERTY(QQuickItem *headerContainer READ headerContainer WRITE setHeaderContainer NOTIFY headerContainerChanged)
public:
    explicit ApplicationRoot(QQuickItem *parent = nullptr);
    ~ApplicationRoot() override;

    // The start work of roots built from now on (the product's by default).
    static RootStartWork &startWork();

    AppThemeScope *themeScope() const { return _themeScope; }
    void setThemeScope(AppThemeScope *scope);
    MeasureScope *measureScope() const;
    void setMeasureScope(MeasureScope *scope);
    QString bannerText() const { return _bannerText; }
    double textScale() const { return _textScale; }
    double systemTextScale() const;
    bool glassEnabled() const { return _glass.enabled; }
    int glassQuality() const { return _glass.ultra ? 1 : 0; }
    bool mobileView() const { return _mobileView; }
    QSizeF viewSize() const { return _viewSize; }
    double viewWidth() const { return _viewSize.width(); }
    double viewHeight() const { return _viewSize.height(); }
    double overlayTop() const { return _overlayTop; }
    double topInset() const { return _topInset; }
    bool windowBlur() const { return _windowBlur; }
    QQuickItem *windowShortcuts() const { return _windowShortcuts; }
    void setWindowShortcuts(QQuickItem *item);
    QQuickItem *headerContainer() const { return _headerContainer; }
    void setHeaderContainer(QQuickItem *item);
    const AppThemeCache &themeCache() const { return _themes; }

    // Back on the home screen: the home's HomeBackScopeContainer pops the
    // navigator of the shown page when it can; with nothing to pop (or
    // without the container) the window hides or closes.
    Q_INVOKABLE void homeBack();
    // The laid-out size of the app's view.
    Q_INVOKABLE void updateViewSize(double width, double height);

    // The connectivity callback of the connectivity manager.
    void _handleConnectivityChanged(const std::vector<ConnectivityKind> &results);
    // The handler of an "install-config" link's address.
    void _handleInstallLink(const QString &url);
    // Whether the first-frame set-up has run (and the timer and links are up).
    bool setUpDone() const { return _setUpDone; }
    bool autoUpdateArmed() const;

Q_SIGNALS:
    void themeScopeChanged();
    void measureScopeChanged();
    void bannerTextChanged();
    void textScaleChanged();
    void systemTextScaleChanged();
    void glassChanged();
    void mobileViewChanged();
    void viewSizeChanged();
    void overlayTopChanged();
    void topInsetChanged();
    void windowBlurChanged();
    void windowShortcutsChanged();
    void headerContainerChanged();

protected:
    void classBegin() override;
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void follow();
    void connectWindowItems();
    void applyTheme();
    void applyLocale();
    void applyThemeSettings();
    void applyMotion();
    QCoro::Task<void> setUp();

    state::ProviderContainer *_container = nullptr;
    QPointer<AppThemeScope> _themeScope;
    QPointer<QQuickItem> _measureScope;
    std::shared_ptr<Measure> _measure;
    int _measuredBuilds = -1;
    bool _measuredDark = false;
    AppThemeCache _themes;
    QString _bannerText;
    double _textScale = 1.0;
    GlassSetting _glass;
    bool _mobileView = false;
    QSizeF _viewSize;
    double _overlayTop = 0;
    double _topInset = 0;
    bool _windowBlur = false;
    QPointer<QQuickItem> _windowShortcuts;
    QPointer<QQuickItem> _headerContainer;
    bool _setUpStarted = false;
    bool _setUpDone = false;
    ConnectivityHook _connectivity;
    std::unique_ptr<LocalePublisher> _locale;
    std::unique_ptr<AutoUpdateTimer> _autoUpdate;
    std::unique_ptr<CoreContainer> _core;
    std::unique_ptr<WindowManagerState> _windowManager;
    std::unique_ptr<TrayManager> _trayManager;
    std::unique_ptr<ProxyManager> _proxyManager;
    std::unique_ptr<AppStateManager> _appState;
    std::unique_ptr<ConnectivityManager> _connectivityManager;
    std::unique_ptr<DesktopSettings> _desktop;
    std::vector<std::shared_ptr<void>> _subscriptions;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
