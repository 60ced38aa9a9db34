#include "road_harness.h"
#include "drawn_text.h"
#include "road_script.h"

#include "common/app_info.h"
#include "common/files/app_path.h"
#include "common/files/atomic_file_preferences_store.h"
#include "common/files/shared_preferences.h"
#include "database/preferences.h"
#include "l10n/app_localizations.h"
#include "models/config.h"
#include "manager/dialogs/dialogs.h"
#include "plugins/desktop_services.h"
#include "plugins/window/window.h"
#include "providers/app_state.h"
#include "providers/global_state.h"
#include "providers/shell_services.h"
#include "providers/state/container.h"
#include "root/root_app.h"
#include "runner/plugins/app_link_plugin.h"
#include "runner/plugins/proxy_plugin.h"
#include "runner/plugins/qt_display_service.h"
#include "runner/plugins/tray_plugin.h"
#include "runner/plugins/wifi_ssid_plugin.h"
#include "runner/plugins/window_plugin.h"
#include "shell/app_entry.h"
#include "shell/system_brightness.h"
#include "startup/error_hook.h"
#include "support/support.h"
#include "ui/controls/kit_button.h"
#include "ui/motion/animation_controller.h"
#include "ui/motion/frame_clock.h"
#include "ui/navigation/dialog.h"
#include "ui/navigation/navigator.h"
#include "ui/sheets/sheets.h"
#include "ui/text/app_fonts.h"
#include "velnor/config/velnor_config.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QLocale>
#include <QPointer>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

// The private header is written with Qt's keywords, which the build turns
// off; `emit` is the one it uses, and it means nothing.
#define emit
#include <QtCore/private/qabstractanimation_p.h>
#undef emit

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>


namespace road {

bool chinese() { return QLocale::system().name().startsWith(QLatin1String("zh")); }

QString tr(const char *zh, const char *en) { return QString::fromUtf8(chinese() ? zh : en); }

namespace {

// Visible on the screen: the item and all above it shown, none transparent.
bool shown(const QQuickItem *item)
{
    for (const QQuickItem *p = item; p; p = p->parentItem())
        if (!p->isVisible() || p->opacity() <= 0.0)
            return false;
    return item->width() > 0 && item->height() > 0;
}

QQuickItem *search(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    if (!root || !root->isVisible() || root->opacity() <= 0.0)
        return nullptr;
    // The newest children first: what is drawn on top is found first.
    const QList<QQuickItem *> children = root->childItems();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (QQuickItem *found = search(*it, match))
            return found;
    return match(root) ? root : nullptr;
}

// The QML warnings the product writes while a road runs (a binding that
// outlives its object, an unknown name, a binding loop, a type that cannot
// be made): each is a fault, so the road fails on them at its end.
struct QmlWarnings {
    std::mutex lock;
    QStringList seen;
    bool installed = false;
    QtMessageHandler previous = nullptr;
};

QmlWarnings &qmlWarnings()
{
    static QmlWarnings warnings;
    return warnings;
}

bool isQmlWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return false;
    const QLatin1String category(context.category ? context.category : "");
    if (category == QLatin1String("qml") || category == QLatin1String("js") || category.startsWith(QLatin1String("qt.qml")))
        return true;
    static const QRegularExpression qmlPlace(QStringLiteral(R"(\.qml:\d+)"));
    static const QRegularExpression fault(
        QStringLiteral("TypeError|ReferenceError|SyntaxError|RangeError|Binding loop|Cannot instantiate|"
                       "Unable to assign|Cannot assign|is not a function|is not a type|non-existent property"));
    return qmlPlace.match(text).hasMatch() || fault.match(text).hasMatch();
}

void recordQmlWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    QmlWarnings &warnings = qmlWarnings();
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(warnings.lock);
        if (isQmlWarning(type, context, text))
            warnings.seen << text;
        previous = warnings.previous;
    }
    if (previous)
        previous(type, context, text);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

int rootDepth() { return Navigator::root() ? Navigator::root()->depth() : 0; }

QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    return search(root, [&](QQuickItem *item) { return shown(item) && match(item); });
}

QColor laidOver(const QColor &top, const QColor &below)
{
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

int colourDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

bool nearColour(const QColor &a, const QColor &b) { return colourDistance(a, b) < 12; }

namespace {

// The middle of each side of the focus ring's band of `button`, in scene
// coordinates, and the way away from the button's edge on that side (out of
// the button for a ring standing off it, into it for an inner ring).
struct RingSide {
    const char *side;
    QPointF at;
    QPointF away;
};

std::vector<RingSide> ringSides(const KitButton *button)
{
    const ResolvedButtonStyle &style = button->resolved();
    const double w = style.focusRingWidth;
    QRectF band = button->mapRectToScene(button->visualRect());
    const bool inside = style.focusRing == FocusRing::inside;
    if (inside) {
        // Inside the part of the edge that shows.
        band.adjust(w / 2, w / 2 + std::max(0.0, button->ringTopCut()), -w / 2,
                    -w / 2 - std::max(0.0, button->ringBottomCut()));
    } else {
        // Standing one pixel off the edge.
        band.adjust(-1 - w / 2, -1 - w / 2, 1 + w / 2, 1 + w / 2);
    }
    const double out = inside ? -1 : 1;
    return {{"top", {band.center().x(), band.top()}, {0, -out}},
            {"bottom", {band.center().x(), band.bottom()}, {0, out}},
            {"left", {band.left(), band.center().y()}, {-out, 0}},
            {"right", {band.right(), band.center().y()}, {out, 0}}};
}

// The pixel that holds the point `at` (not the nearest pixel corner's: the
// middle of a band two pixels wide at a fraction of a pixel then lies in a
// pixel the band covers whole).
QColor drawnAt(const QImage &drawn, QPointF at, double scale)
{
    return drawn.pixelColor(QPoint(int(std::floor(at.x() * scale)), int(std::floor(at.y() * scale))));
}

double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList ringGaps(QQuickWindow &window, const KitButton *button)
{
    const ResolvedButtonStyle &style = button->resolved();
    if (style.focusRing == FocusRing::none)
        return {QStringLiteral("no ring in its style")};
    const QImage drawn = window.grabWindow();
    const double scale = drawn.width() / double(window.width());
    const QColor ring = style.focusRingColor;
    QStringList gaps;
    for (const RingSide &side : ringSides(button)) {
        const QColor c = drawnAt(drawn, side.at, scale);
        if (std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) + std::abs(c.blue() - ring.blue()) >= 60)
            gaps << QString::fromLatin1(side.side) + QLatin1Char(' ') + c.name();
    }
    return gaps;
}

namespace {

// The sides on which the ring's band, as drawn, has less than 3:1 against
// the colour `offset` from the band's middle along the way away from the
// button's edge (negative: towards and into the button).
QStringList faintRingSides(QQuickWindow &window, const KitButton *button, double offset)
{
    const QImage drawn = window.grabWindow();
    const double scale = drawn.width() / double(window.width());
    QStringList faint;
    for (const RingSide &side : ringSides(button)) {
        const QColor ring = drawnAt(drawn, side.at, scale);
        const QColor under = drawnAt(drawn, side.at + side.away * offset, scale);
        const double ratio = contrastRatio(ring, under);
        if (ratio < 3.0)
            faint << QStringLiteral("%1 %2:1 %3 on %4")
                         .arg(QString::fromLatin1(side.side), QString::number(ratio, 'f', 1), ring.name(), under.name());
    }
    return faint;
}

} // namespace

QStringList ringFaintSides(QQuickWindow &window, const KitButton *button)
{
    const ResolvedButtonStyle &style = button->resolved();
    if (style.focusRing == FocusRing::none)
        return {QStringLiteral("no ring in its style")};
    // Just beyond the band: half its width and two pixels on.
    return faintRingSides(window, button, style.focusRingWidth / 2 + 2);
}

QStringList ringFaintBeside(QQuickWindow &window, const KitButton *button)
{
    const ResolvedButtonStyle &style = button->resolved();
    if (style.focusRing != FocusRing::standingOff)
        return {};
    // Across the band's inner half and the pixel between it and the edge,
    // then three pixels into the button.
    return faintRingSides(window, button, -(style.focusRingWidth / 2 + 1 + 3));
}

// What main() of VelnorVPN sets up around the app, kept for the whole
// process: the product has no way back from a start.
struct Product::Host {
    QQuickWindow window;
    std::unique_ptr<WindowPlugin> windowPlugin;
    TrayPlugin trayPlugin;
    ProxyPlugin proxyPlugin;
    WifiSsidPlugin wifiSsidPlugin;
    std::unique_ptr<AppLinkPlugin> appLinkPlugin;
    QtDisplayService displays;
    std::unique_ptr<Window> windowService;
    std::unique_ptr<ApplicationRootRun> root;
    // The root's QML read ahead, as the program does.
    std::unique_ptr<ApplicationRootLoad> rootLoad;
    bool failed = false;
    // Frames drawn so far.
    int frames = 0;
    // A start that is to fail: the error screen is expected, and the end of
    // the process it asks for is recorded instead of taken.
    bool expectFailure = false;
    std::optional<int> exitCode;
};

Product::Product(Json backendScript, Json coreScript)
{
    if (!backendScript.contains("orders"))
        backendScript["orders"] = Json::object();
    _backend = std::make_unique<testing_support::StandInBackend>(std::move(backendScript));
    _coreRecord = _scratch.path() + "/core-record.txt";
    coreScript["record"] = _coreRecord.toStdString();
    const QString scriptPath = _scratch.path() + "/core.json";
    QFile script(scriptPath);
    if (script.open(QIODevice::WriteOnly))
        script.write(QByteArray::fromStdString(coreScript.dump()));
    // The product starts the core beside it, which reads its script from here.
    qputenv("VELNOR_STAND_IN_SCRIPT", scriptPath.toLocal8Bit());
    dialogs().setUrlOpener([this](const QUrl &url) { _opened << url; });
    QmlWarnings &warnings = qmlWarnings();
    std::lock_guard<std::mutex> guard(warnings.lock);
    warnings.seen.clear();
    if (!std::exchange(warnings.installed, true))
        warnings.previous = qInstallMessageHandler(recordQmlWarning);
}

Product::~Product()
{
    {
        QmlWarnings &warnings = qmlWarnings();
        std::lock_guard<std::mutex> guard(warnings.lock);
        EXPECT_TRUE(warnings.seen.isEmpty()) << "the product wrote " << warnings.seen.size() << " QML warnings:\n"
                                             << warnings.seen.mid(0, 40).join(QLatin1Char('\n')).toStdString();
        warnings.seen.clear();
    }
    dialogs().setUrlOpener({});
    if (_host) {
        // As main() does once the loop ends; the rest lives until the process ends.
        _host->root.reset();
        (void)_host.release();
    }
}

namespace {

// The app's preferences file, opened by the test before the product starts.
template <typename Write>
void writePreferences(Write write)
{
    const QString path = testing_support::runTask(appPath().sharedPreferencesPath());
    SharedPreferences::setStore(std::make_shared<AtomicFilePreferencesStore>(
        [path]() -> QCoro::Task<QString> { co_return path; }));
    write();
    // The product opens the preferences itself.
    resetPreferencesForTesting();
    SharedPreferences::resetInstanceForTesting();
    SharedPreferences::setStore(nullptr);
}

} // namespace

void Product::pointAccountAt(QStringList routes)
{
    if (routes.isEmpty())
        routes << _backend->http();
    writePreferences([&] {
        auto preferences = testing_support::runTask(SharedPreferences::getInstance());
        Json held{{"version", 1}, {"api", Json::array()}, {"backup_oss", Json::array()}};
        for (const QString &route : routes)
            held["api"].push_back(route.toStdString());
        EXPECT_TRUE(testing_support::runTask(preferences->setString(VelnorConfig::cachedRemoteConfigKey, held.dump())));
        EXPECT_TRUE(testing_support::runTask(
            preferences->setString(VelnorConfig::activeApiKey, routes.first().toStdString())));
    });
}

void Product::signInBeforeStart(const QString &email, const std::string &token, const std::string &authData)
{
    writePreferences([&] {
        VelnorConfig config;
        testing_support::runTask(config.init());
        AuthData data;
        data.token = token;
        data.authData = authData;
        testing_support::runTask(config.saveAuthData(data, email));
    });
}

void Product::storeConfigBeforeStart(const Config &config)
{
    writePreferences([&] { EXPECT_TRUE(testing_support::runTask(preferences().saveConfig(config))); });
}

void Product::writeDataVersion(int version)
{
    writePreferences([&] {
        auto preferences = testing_support::runTask(SharedPreferences::getInstance());
        EXPECT_TRUE(testing_support::runTask(preferences->setInt("version", version)));
    });
}

std::vector<std::string> Product::preferenceKeys()
{
    // Read from the file: the product's own preferences object stays as it is.
    std::vector<std::string> keys;
    const Json stored =
        AtomicFilePreferencesStore::decodeFile(testing_support::runTask(appPath().sharedPreferencesPath()));
    for (const auto &entry : stored.items())
        keys.push_back(entry.key());
    return keys;
}

void Product::refuseUrlSchemes()
{
    const QString data = _scratch.path() + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(data));
    QFile blocker(data + QStringLiteral("/applications"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    qputenv("XDG_DATA_HOME", data.toUtf8());
    _registerSchemes = true;
}

void Product::start() { launch(false); }

void Product::startExpectingFailure() { launch(true); }

std::optional<int> Product::exitCode() const { return _host ? _host->exitCode : std::nullopt; }

void Product::launch(bool expectFailure)
{
    _host = std::make_unique<Host>();
    Host &host = *_host;
    host.expectFailure = expectFailure;
    QGuiApplication::setApplicationName(QString::fromUtf8(AppInfo::productName));
    QGuiApplication::setOrganizationName(QString::fromUtf8(AppInfo::companyName));
    host.rootLoad = std::make_unique<ApplicationRootLoad>();
    AppFonts::load();

    QQuickWindow &window = host.window;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&host] { ++host.frames; });
    window.setTitle(QString::fromUtf8(AppInfo::productName));
    window.setGeometry(10, 10, 1280, 720);
    window.create();
    ASSERT_TRUE(window.handle());

    host.windowPlugin = std::make_unique<WindowPlugin>(&window);
    host.appLinkPlugin = std::make_unique<AppLinkPlugin>([&host] { host.windowPlugin->activate(); });
    desktopWindow().displays = &host.displays;
    host.windowService = std::make_unique<Window>(desktopWindow(), &host.displays);
    if (!_registerSchemes)
        host.windowService->registerScheme = [](const QString &) {};
    host.windowService->windowScale = [&window] { return window.devicePixelRatio(); };
    installDesktopServices(host.windowService.get());
    std::function<Brightness()> brightness = [dark = _dark] { return *dark ? Brightness::dark : Brightness::light; };
    if (_desktopBrightness)
        brightness = systemBrightness;
    shellServices().platformBrightness = brightness;

    AppHost app;
    app.window = &window;
    app.exitProcess = [&host](int code) {
        if (host.expectFailure) {
            host.exitCode = code;
            return;
        }
        ADD_FAILURE() << "the product asked to end the process with " << code;
        host.failed = true;
    };
    app.platformBrightness = brightness;
    Window *service = host.windowService.get();
    app.initWindow = [service](WindowProps props) { return service->init(std::move(props)); };
    app.showInitFailure = [&host](std::function<void()> exitAction) {
        if (host.expectFailure) {
            startUnawaited(host.windowService->showInitFailure(std::move(exitAction)));
            return;
        }
        ADD_FAILURE() << "the product showed its start-up error screen";
        host.failed = true;
    };
    app.runApplication = [&host, &window](state::ProviderContainer &) -> QCoro::Task<void> {
        host.root = runApplicationRoot(window, std::move(host.rootLoad));
        co_return;
    };
    startApp(std::move(app));

    if (expectFailure) {
        ASSERT_TRUE(waitFor([&] { return window.isVisible() && named(QStringLiteral("errorPage")); },
                            std::chrono::seconds(60)))
            << "the window did not show the start-up error screen";
    } else {
        ASSERT_TRUE(waitFor([&] { return window.isVisible() && host.root && content(); }, std::chrono::seconds(60)))
            << "the window did not show the app";
    }
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

bool Product::startOnStandIn(SignIn signIn)
{
    pointAccountAt();
    if (signIn == SignIn::planAccount)
        signInBeforeStart(QString::fromUtf8(planEmail), "tok-kai", "auth-kai");
    start();
    return !testing::Test::HasFatalFailure();
}

void Product::setSystemDark(bool dark)
{
    *_dark = dark;
    QEvent changed(QEvent::ApplicationPaletteChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &changed);
    // The app reads the desktop's colours after its next frame.
    if (_host && _host->root) {
        const Brightness wanted = dark ? Brightness::dark : Brightness::light;
        waitUntil(dark ? QStringLiteral("the app to take the desktop's dark") : QStringLiteral("the app to take the desktop's light"),
                  [&] { return globalState().container().read(systemBrightnessProvider) == wanted; });
    }
}

QQuickWindow &Product::window() { return _host->window; }

void Product::requestTerminate() { _host->windowPlugin->requestTerminate(); }

QQuickItem *Product::content() { return _host && _host->root ? _host->root->frame() : nullptr; }

bool Product::waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    return testing_support::spinUntil([&] { return !(_host && _host->failed) && done(); }, limit);
}

void Product::waitMs(int ms) { testing_support::spinFor(std::chrono::milliseconds(ms)); }

namespace {

double seconds(std::chrono::milliseconds limit) { return limit.count() / 1000.0; }

// QML animations that run until they are stopped (loops: Animation.Infinite)
// and run now: top-level animations declared in an item of the tree.
int endlessQmlAnimations(const QQuickItem *item)
{
    int count = 0;
    for (const QObject *child : item->children())
        if (child->inherits("QQuickAbstractAnimation") && child->property("running").toBool() &&
            child->property("loops").toInt() < 0)
            ++count;
    for (const QQuickItem *below : item->childItems())
        count += endlessQmlAnimations(below);
    return count;
}

// Routes pushed and waiting for the frame that starts their entrance.
void offstageRoutes(const QQuickItem *item, QStringList &found)
{
    if (const auto *route = qobject_cast<const Route *>(item); route && route->offstage())
        found << QString::fromLatin1(route->metaObject()->className());
    for (const QQuickItem *below : item->childItems())
        offstageRoutes(below, found);
}

} // namespace

bool Product::motionless(QString *moving)
{
    QStringList still;
    // A road that steps the kit's motion with a clock of its own holds it
    // where it wants it: that motion moves only when the road says so.
    const FrameClock *clock = FrameClock::instance();
    const bool held = qobject_cast<const ManualFrameClock *>(clock) != nullptr;
    if (const int kit = clock->activeTickers() - clock->endlessTickers(); kit > 0 && !held)
        still << QStringLiteral("%1 kit animation(s)").arg(kit);
    // Every QML animation (behaviours, transitions, a list's scroll) runs
    // on the thread's unified animation timer.
    if (const int running = QUnifiedTimer::instance()->runningAnimationCount(); running > 0) {
        const int endless = endlessQmlAnimations(window().contentItem());
        if (running > endless)
            still << QStringLiteral("%1 QML animation(s)").arg(running - endless);
    }
    QStringList routes;
    offstageRoutes(window().contentItem(), routes);
    if (!routes.isEmpty())
        still << QStringLiteral("routes before their first frame: ") + routes.join(QStringLiteral(", "));
    if (moving)
        *moving = still.join(QStringLiteral("; "));
    return still.isEmpty();
}

bool Product::waitUntil(const QString &what, const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    if (waitFor(done, limit))
        return true;
    ADD_FAILURE() << "waited " << seconds(limit) << " s for " << what.toStdString();
    return false;
}

bool Product::settle(const QString &what, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return std::chrono::milliseconds(std::max<qint64>(0, limit.count() - clock.elapsed())); };
    QString moving;
    while (true) {
        // At rest over a few turns of the loop: a motion that one ending
        // starts (a queued step, an animation's first tick) shows by then.
        int calm = 0;
        const bool still = waitFor(
            [&] {
                calm = motionless(&moving) ? calm + 1 : 0;
                return calm >= 3;
            },
            left());
        if (!still)
            break;
        if (!window().isExposed())
            return true;
        // A frame drawn after the rest, and still at rest after it (work
        // that waits for a frame may start motion of its own).
        const int before = _host->frames;
        window().update();
        if (!waitFor([&] { return _host->frames > before; }, left()))
            break;
        if (motionless(&moving))
            return true;
    }
    ADD_FAILURE() << "waited " << seconds(limit) << " s for " << what.toStdString()
                  << (moving.isEmpty() ? std::string(": no frame was drawn") : ", still moving: " + moving.toStdString());
    return false;
}

QColor Product::drawnAt(QPointF at)
{
    const QImage image = window().grabWindow();
    const double scale = image.width() / double(window().width());
    return image.pixelColor((at * scale).toPoint());
}

bool Product::waitDrawn(QPointF at, const QColor &wanted, int tolerance, const QString &what)
{
    QColor drawn;
    QElapsedTimer sampled;
    const bool came = waitFor([&] {
        // Sampled a frame's time apart: each look draws the whole window.
        if (sampled.isValid() && sampled.elapsed() < 16)
            return false;
        sampled.start();
        drawn = drawnAt(at);
        return colourDistance(drawn, wanted) <= tolerance;
    }, std::chrono::seconds(30));
    if (!came)
        ADD_FAILURE() << "waited 30 s for " << what.toStdString() << ": " << drawn.name().toStdString() << " drawn at ("
                      << at.x() << ", " << at.y() << "), " << wanted.name().toStdString() << " wanted";
    return came;
}

bool Product::waitStill(const QRectF &area, const QString &what)
{
    QImage last;
    int same = 0;
    QElapsedTimer sampled;
    const bool still = waitFor([&] {
        if (sampled.isValid() && sampled.elapsed() < 40)
            return false;
        sampled.start();
        const QImage drawn = window().grabWindow();
        const double scale = drawn.width() / double(window().width());
        const QRect pixels = QRectF(area.topLeft() * scale, area.size() * scale).toAlignedRect() & drawn.rect();
        const QImage now = drawn.copy(pixels);
        same = !last.isNull() && now == last ? same + 1 : 0;
        last = now;
        return same >= 2;
    }, std::chrono::seconds(30));
    if (!still)
        ADD_FAILURE() << "waited 30 s for " << what.toStdString() << " to stop changing";
    return still;
}

QQuickItem *serverRow(Product &p, const QString &node)
{
    return findItem(p.window().contentItem(), [&](QQuickItem *item) {
        return item->objectName() == "serverRow" && item->property("nodeName").toString() == node;
    });
}

bool serverRowSelected(Product &p, const QString &node)
{
    QQuickItem *row = serverRow(p, node);
    const QQuickItem *radio = row ? row->findChild<QQuickItem *>("serverRadio") : nullptr;
    return radio && radio->property("selected").toBool();
}

void Product::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(&window(), key, modifiers);
    // What the key posted (a queued signal, a deferred call) runs now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool Product::tabTo(const std::function<QQuickItem *()> &item, int limit)
{
    for (int i = 0; i < limit; ++i) {
        key(Qt::Key_Tab);
        QQuickItem *wanted = item();
        if (wanted && window().activeFocusItem() == wanted)
            return true;
    }
    return false;
}

QQuickItem *Product::named(const QString &name)
{
    return findItem(window().contentItem(), [&](QQuickItem *item) { return item->objectName() == name; });
}

QQuickItem *Product::withText(const QString &text)
{
    return findItem(window().contentItem(), [&](QQuickItem *item) {
        const QVariant value = item->property("text");
        return value.isValid() && value.toString() == text;
    });
}

QQuickItem *Product::field(const QString &label)
{
    return findItem(window().contentItem(), [&](QQuickItem *item) {
        const QVariant value = item->property("label");
        return value.isValid() && value.toString() == label && item->property("input").isValid();
    });
}

QQuickItem *Product::barAction(const QString &tooltip)
{
    return findItem(window().contentItem(), [&](QQuickItem *item) {
        const QVariant action = item->property("action");
        if (!action.isValid())
            return false;
        if (action.metaType() == QMetaType::fromType<QJSValue>())
            return action.value<QJSValue>().property(QStringLiteral("tooltip")).toString() == tooltip;
        auto *object = action.value<QObject *>();
        return object && object->property("tooltip").toString() == tooltip;
    });
}

QQuickItem *Product::dialog()
{
    Navigator *root = Navigator::root();
    auto *route = root ? qobject_cast<AlertRoute *>(root->top()) : nullptr;
    return route ? route->content() : nullptr;
}

QQuickItem *Product::dialogAction(const char *name)
{
    QQuickItem *action = nullptr;
    if (!waitFor([&] { return dialog() && (action = dialog()->findChild<QQuickItem *>(QString::fromLatin1(name))); }))
        return nullptr;
    // Its entrance played, it takes presses.
    settle(QStringLiteral("the dialog's entrance"));
    return dialog() ? dialog()->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
}

QRectF Product::dialogCard()
{
    QQuickItem *shown = dialog();
    return shown ? shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height())) : QRectF();
}

QQuickItem *Product::noticeCard(const QString &text)
{
    QQuickItem *notice = withText(text);
    while (notice && notice->objectName() != QStringLiteral("card"))
        notice = notice->parentItem();
    return notice;
}

void Product::wheel(QPointF at, int delta)
{
    QWheelEvent event(at, window().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // QTest's mouse events count their own time; the wheel goes on from there.
    QTest::lastMouseTimestamp += 120;
    event.setTimestamp(QTest::lastMouseTimestamp);
    QGuiApplication::sendEvent(&window(), &event);
}

void Product::scrollIntoView(QQuickItem *item)
{
    const double height = window().height();
    for (int turn = 0; turn < 30; ++turn) {
        const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const double overBottom = place.bottom() - (height - 24);
        const double overTop = 24 - place.top();
        if (overBottom <= 0 && overTop <= 0)
            return;
        // A turn of the wheel over the item's column, towards it, and the
        // scroll it starts played out.
        wheel(QPointF(place.center().x(), height / 2), overBottom > 0 ? -120 : 120);
        settle(QStringLiteral("the scroll towards ") + item->objectName());
    }
}

void Product::click(QQuickItem *item)
{
    ASSERT_TRUE(item);
    scrollIntoView(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window(), Qt::LeftButton, {}, centre.toPoint());
}

void Product::pullDown(QQuickItem *list)
{
    ASSERT_TRUE(list);
    QPoint at = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
    QTest::mousePress(&window(), Qt::LeftButton, {}, at);
    for (int i = 0; i < 16; ++i) {
        at.ry() += 12;
        QTest::mouseMove(&window(), at, 16);
        // The pace of a hand: the list reads the pull's speed from the time
        // between moves, so the time itself is the input here.
        waitMs(16);
    }
    QTest::mouseRelease(&window(), Qt::LeftButton, {}, at, 16);
}

bool Product::escape()
{
    Navigator *root = Navigator::root();
    const int before = root ? root->depth() : 0;
    const QPointer<Route> top = root ? qobject_cast<Route *>(root->top()) : nullptr;
    const bool layered = top && top->hasLocalHistory();
    QTest::keyClick(&window(), Qt::Key_Escape);
    // The top route leaves, or a back layer of it closes.
    const bool closed = waitFor(
        [&] { return rootDepth() < before || !top || top->isPopped() || (layered && !top->hasLocalHistory()); },
        std::chrono::seconds(5));
    settle(QStringLiteral("what Escape closed to leave"));
    return closed;
}

bool Product::backTo(int depth)
{
    for (int tries = 0; tries < 10; ++tries) {
        Navigator *root = Navigator::root();
        if (!root)
            return false;
        if (root->depth() <= depth && !dialog()) {
            settle(QStringLiteral("the way back"));
            return root->depth() == depth;
        }
        escape();
    }
    return false;
}

void Product::openByClick(QQuickItem *row, const QString &title)
{
    ASSERT_TRUE(row) << "no row opens " << title.toStdString();
    const int before = rootDepth();
    click(row);
    ASSERT_TRUE(waitFor([&] {
        QQuickItem *bar = named(QStringLiteral("barTitle"));
        return rootDepth() > before && bar && bar->property("text").toString() == title;
    })) << "the page " << title.toStdString() << " did not open";
    settle(QStringLiteral("the entrance of ") + title);
}

bool Product::openGeneralSettings()
{
    if (!waitNamed(QStringLiteral("advancedSettingsRow")))
        return false;
    settle(QStringLiteral("the account page"));
    click(named(QStringLiteral("advancedSettingsRow")));
    if (!waitNamed(QStringLiteral("generalItem")))
        return false;
    settle(QStringLiteral("the advanced settings' entrance"));
    click(named(QStringLiteral("generalItem")));
    if (!waitNamed(QStringLiteral("minimizeOnExitRow")))
        return false;
    return settle(QStringLiteral("the general settings' entrance"));
}

bool Product::openAddedRules()
{
    if (!waitNamed(QStringLiteral("advancedSettingsRow")))
        return false;
    const AppLocalizations l10n = currentAppLocalizations();
    openByClick(named(QStringLiteral("advancedSettingsRow")), tr("高级设置", "Advanced settings"));
    if (!testing::Test::HasFatalFailure())
        openByClick(named(QStringLiteral("advancedItem")), l10n.advancedConfig());
    if (!testing::Test::HasFatalFailure())
        openByClick(named(QStringLiteral("addedRulesItem")), l10n.addedRules());
    return !testing::Test::HasFatalFailure();
}

void Product::type(QQuickItem *field, const QString &text) { typeInto(field, text, false); }

void Product::retype(QQuickItem *field, const QString &text) { typeInto(field, text, true); }

void Product::typeInto(QQuickItem *field, const QString &text, bool emptyFirst)
{
    ASSERT_TRUE(field);
    // A field types into its input; a text edit into itself.
    auto *input = field->property("input").value<QQuickItem *>();
    if (!input)
        input = field;
    click(input);
    ASSERT_TRUE(waitFor([&] { return input->hasActiveFocus(); }, std::chrono::seconds(5)));
    if (emptyFirst) {
        QTest::keyClick(&window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&window(), Qt::Key_Backspace);
    }
    for (const QChar c : text)
        QTest::keyClick(&window(), c.toLatin1());
}

void Product::shot(const QString &name)
{
    // What a user looks at: the window once its motion is over.
    settle(QStringLiteral("the window at rest for the shot ") + name);
    // A dialog or sheet on top reads on what it lies on: every text of it
    // stands out from its background at 4.5:1 at least.
    if (Navigator *root = Navigator::root()) {
        QQuickItem *top = root->top();
        if (qobject_cast<AlertRoute *>(top) || qobject_cast<SnapSheetRoute *>(top) ||
            qobject_cast<SideSheetRoute *>(top)) {
            const QStringList faint = faintTexts(window(), top, 4.5, onFixedColourAction);
            EXPECT_TRUE(faint.isEmpty()) << "hard to read in " << name.toStdString() << ": "
                                         << faint.join(QStringLiteral("; ")).toStdString();
        }
    }
    const QImage image = window().grabWindow();
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    const QByteArray folder = qgetenv("VELNOR_SCREENSHOTS");
    if (!folder.isEmpty() && !image.isNull()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        image.save(QString::fromLocal8Bit(folder) + "/road_" + name + (chinese() ? "_zh" : "_en") + ".png");
    }
}

QList<Json> Product::coreFrames() const
{
    QList<Json> frames;
    QFile file(_coreRecord);
    if (!file.open(QIODevice::ReadOnly))
        return frames;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const Json frame = Json::parse(line.toStdString(), nullptr, false);
        if (!frame.is_discarded())
            frames << frame;
    }
    return frames;
}

QList<Json> Product::coreRequests(const std::string &method) const
{
    QList<Json> found;
    for (const Json &frame : coreFrames())
        if (frame.is_object() && frame.value("method", std::string()) == method)
            found << frame;
    return found;
}

} // namespace road
