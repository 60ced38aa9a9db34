#pragma once
// The product in the test's own process, started as VelnorVPN starts it: the
// host window with the native sides of the plug-in channels, the app's entry
// point and the application root, a fresh home folder whose account settings
// name the stand-in backend, and the stand-in core beside the program (this
// test program lives in a folder of its own with "VelnorCore" next to it).
// The road is driven with real mouse clicks and typed keys on the window;
// addresses handed to the browser are recorded instead of opened.
//
// The product starts once per process: each road is one test run in a process
// of its own (the area's CTest entries pick one each).

#include "stand_in_backend.h"

#include "common/json/json.h"

#include <QColor>
#include <QList>
#include <QQuickItem>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KitButton;
struct Config;
class QQuickWindow;

namespace road {

// The app's language of this run: Chinese when the system locale is Chinese.
bool chinese();
// `en` or `zh` by the language of this run.
QString tr(const char *zh, const char *en);

// The number of routes the root navigator holds (0 without one).
int rootDepth();

// The visible item below `root` for which `match` holds, depth first.
QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match);

// `item` or the nearest item above it that is a T.
template <class T>
T *ancestorOf(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem())
        if (auto *found = qobject_cast<T *>(p))
            return found;
    return nullptr;
}

// Where the kit's focus ring of `button` is missing from `window` as drawn
// now: each side ("top #rrggbb") on which the middle of the ring's band
// shows another colour than the ring's. Empty when the ring shows all round.
QStringList ringGaps(QQuickWindow &window, const KitButton *button);
// Where that ring, as drawn now, does not stand out from what lies under it:
// each side ("top 2.4:1 #rrggbb on #rrggbb") on which the ring's band has
// less than 3:1 contrast against the colour just beyond the band, away from
// the button's edge (the page around a ring standing off the button, the
// button's own fill inside an inner ring). Empty when it stands out all round.
QStringList ringFaintSides(QQuickWindow &window, const KitButton *button);
// Where a ring standing off `button`, as drawn now, does not stand out from
// the button's own fill beside it (a pill): each side ("top 2.4:1 #rrggbb
// on #rrggbb") on which the ring's band has less than 3:1 contrast against
// the colour just inside the button's edge. Empty when it stands out all
// round, and for a ring inside the edge (ringFaintSides measures that one).
QStringList ringFaintBeside(QQuickWindow &window, const KitButton *button);
// The contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// `top` laid over `below` by its alpha.
QColor laidOver(const QColor &top, const QColor &below);
// The sum of the red, green and blue differences of two colours, 0 to 765.
int colourDistance(const QColor &a, const QColor &b);
// Whether two drawn colours differ by less than a few steps in all.
bool nearColour(const QColor &a, const QColor &b);

class Product;
// The server list's row of `node`, and whether it carries the selection mark.
QQuickItem *serverRow(Product &p, const QString &node);
bool serverRowSelected(Product &p, const QString &node);

class Product {
public:
    // `backendScript` seeds the stand-in backend; `coreScript` the stand-in
    // core (without "record", which the harness adds).
    Product(Json backendScript, Json coreScript);
    ~Product();
    Product(const Product &) = delete;
    Product &operator=(const Product &) = delete;

    // The home folder's account settings: the stand-in as the chosen route,
    // and a held remote configuration naming `routes` (the stand-in's own
    // address when empty).
    void pointAccountAt(QStringList routes = {});
    // The home folder's stored sign-in of an earlier run, for the stand-in's
    // account `email` (the sign-in data the stand-in gave it).
    void signInBeforeStart(const QString &email, const std::string &token, const std::string &authData);
    // The home folder's stored settings of an earlier run.
    void storeConfigBeforeStart(const Config &config);
    // Starts the product and waits until its window shows its first page.
    void start();
    // Starts the product whose start is to fail and waits for the start-up
    // error screen in the failure window; the end of the process that the
    // screen asks for is recorded (exitCode) instead of taken.
    void startExpectingFailure();
    std::optional<int> exitCode() const;
    // The product registers its URL schemes as VelnorVPN does (the other
    // roads leave the desktop's files alone), into a data folder where the
    // desktop's "applications" folder cannot be made.
    void refuseUrlSchemes();
    // The preferences file's data version, as a newer app would have left it.
    void writeDataVersion(int version);
    // The keys the preferences file holds now.
    std::vector<std::string> preferenceKeys();
    // Who the product finds signed in when it starts.
    enum class SignIn { none, planAccount };
    // The usual start of a road: the account pointed at the stand-in, the
    // stand-in's plan account (`planEmail`) signed in by an earlier run when
    // asked, then the start. False when the start failed (the failure is
    // recorded), so the road ends: `if (!p.startOnStandIn(...)) return;`.
    [[nodiscard]] bool startOnStandIn(SignIn signIn);

    // The desktop's colours switched to dark (or back to light), as the
    // platform tells the running app; returns once the app has taken them
    // (its motion may still play: settle, or wait for what is drawn).
    void setSystemDark(bool dark);
    // Before the start: the product takes its brightness as VelnorVPN does
    // (the desktop's own light or dark setting, else the palette) instead of
    // the road's switch above.
    void useDesktopBrightness() { _desktopBrightness = true; }

    testing_support::StandInBackend &backend() { return *_backend; }
    // Stops the stand-in backend (its port then refuses connections).
    void stopBackend() { _backend.reset(); }
    QQuickWindow &window();
    QQuickItem *content();
    // The desktop session asks the window to end the program (its end).
    void requestTerminate();

    // Spins the event loop until `done` holds (checked between turns).
    bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // A fixed wait: only where nothing can be waited on (a hold or a pace
    // that is itself the input), with the reason beside the call.
    void waitMs(int ms);

    // Waiting for the state a road checks, never for a fixed time. Each
    // polls with a generous deadline (load on the machine only slows it)
    // and, once the deadline passes, records a failure that names what it
    // waited for and what it saw last; it answers whether the state came.

    // Until `done` holds.
    bool waitUntil(const QString &what, const std::function<bool()> &done,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Until the app's motion is over and a frame shows the result: no route
    // waiting for its first frame, no kit animation on the frame clock and
    // no QML animation (transition, behaviour, scroll) running, held over a
    // few turns of the event loop. Endless motion (a spinner, the power
    // button's pulse) is no motion to wait for, nor the kit's motion while
    // the road steps it with a ManualFrameClock of its own.
    bool settle(const QString &what = QStringLiteral("the motion to end"),
                std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Whether the app's motion is over now; `moving` (when given) says what
    // still moves.
    bool motionless(QString *moving = nullptr);
    // The colour drawn at `at` (scene coordinates) now.
    QColor drawnAt(QPointF at);
    // Until the colour drawn at `at` is within `tolerance` (colourDistance)
    // of `wanted`.
    bool waitDrawn(QPointF at, const QColor &wanted, int tolerance, const QString &what);
    // Until what is drawn in `area` (scene coordinates) stays the same over
    // three frames in a row.
    bool waitStill(const QRectF &area, const QString &what);

    // A visible item named `name`, or whose text is `text`.
    QQuickItem *named(const QString &name);
    QQuickItem *withText(const QString &text);
    // A visible field (VelnorField) labelled `label`.
    QQuickItem *field(const QString &label);
    bool waitNamed(const QString &name) { return waitFor([&] { return named(name) != nullptr; }); }
    bool waitText(const QString &text) { return waitFor([&] { return withText(text) != nullptr; }); }
    // The button of the page bar's action whose tooltip is `tooltip`.
    QQuickItem *barAction(const QString &tooltip);
    // The top dialog's content, or none.
    QQuickItem *dialog();
    // Waits for a dialog with the action `name` to settle; none after 20 s.
    QQuickItem *dialogAction(const char *name);
    // Where the top dialog's card is drawn, in the window (empty without a
    // dialog).
    QRectF dialogCard();
    // The card of the shown notice that reads `text`, or none.
    QQuickItem *noticeCard(const QString &text);

    // One notch of the mouse wheel at `at` (negative `delta`: down the
    // list), stamped after the test's last mouse event as a real wheel is
    // (a list measures a wheel's speed from the time since the last one).
    void wheel(QPointF at, int delta);
    // Turns the mouse wheel until `item` is inside the window.
    void scrollIntoView(QQuickItem *item);
    // A real click at the middle of `item` (scrolled into view first).
    void click(QQuickItem *item);
    // A pull down on a page's list, from near its top, far enough to reload it.
    void pullDown(QQuickItem *list);
    // Escape, the window's back key, once: waits until what it closes (the
    // top route, or a back layer of it) is gone and the motion is over.
    // False when nothing closed.
    bool escape();
    // Escape until the root navigator holds `depth` routes; each step waits
    // for the page to leave.
    bool backTo(int depth);
    // Clicks `row` and waits until a page's bar shows `title` on a deeper
    // route, and for its entrance.
    void openByClick(QQuickItem *row, const QString &title);
    // From the account page: advanced settings, then the general settings
    // page, settled; false when a step did not come.
    [[nodiscard]] bool openGeneralSettings();
    // From the account page: advanced settings, the advanced configuration,
    // then the added rules, each page's entrance played; false when a step
    // did not come (the failure recorded).
    [[nodiscard]] bool openAddedRules();
    // A key pressed and released on the window, then a moment for it to act.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    // Tab until `item` holds the focus; false after `limit` presses.
    bool tabTo(const std::function<QQuickItem *()> &item, int limit = 30);
    // Clicks into a field and types `text` key by key.
    void type(QQuickItem *field, const QString &text);
    // Clicks into a field (or a text edit), empties it and types `text`.
    void retype(QQuickItem *field, const QString &text);

    // The window as drawn once its motion is over (settle), saved as
    // <name>_<en|zh>.png in $VELNOR_SCREENSHOTS when set.
    void shot(const QString &name);

    // Addresses handed to the browser.
    const QList<QUrl> &opened() const { return _opened; }
    // Every frame the stand-in core received, one JSON line each.
    QList<Json> coreFrames() const;
    // The requests of method `method` the stand-in core received.
    QList<Json> coreRequests(const std::string &method) const;

private:
    void launch(bool expectFailure);
    void typeInto(QQuickItem *field, const QString &text, bool emptyFirst);

    struct Host;
    std::unique_ptr<testing_support::StandInBackend> _backend;
    QTemporaryDir _scratch;
    QString _coreRecord;
    QList<QUrl> _opened;
    bool _registerSchemes = false;
    bool _desktopBrightness = false;
    // Read by the product's platform services, which may outlive the test.
    std::shared_ptr<bool> _dark = std::make_shared<bool>(false);
    std::unique_ptr<Host> _host;
};

} // namespace road
