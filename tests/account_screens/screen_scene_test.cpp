// The account and store screens in a real window with real input, on the
// stand-in backend: the welcome panel's form signs in, and the store goes
// from the plans through the checkout to the payment page handed to the
// browser (a recording opener) and the wait dialog until the order is paid.
#include "scene_harness.h"
#include "screens_fixture.h"

#include "l10n/app_localizations.h"
#include "manager/dialogs/dialogs.h"
#include "manager/manager_types.h"
#include "support/manual_frames.h"
#include "ui/navigation/dialog.h"
#include "ui/navigation/navigator.h"
#include "velnor/screens/account/account_page_model.h"
#include "velnor/screens/common/velnor_app_host.h"
#include "velnor/screens/payment/payment_wait_model.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using testing_support::ScreensTest;
using testing_support::spinUntil;
using namespace std::chrono_literals;

namespace {

// The first item below `root` named `name` (delegates have no QObject parent).
QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name && child->isVisible())
            return child;
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

class SceneScreens : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        ManagerTypes::registerTypes();
        VelnorAccountTypes::registerTypes();
        AppLocalizations::load(LocaleValue("en"));
        _previousFrames = setFrameScheduler(&_frames);
        _savedEnv = VelnorScreenEnv::app();
        dialogs().setUrlOpener([this](const QUrl &url) { _opened << url; });
    }
    void TearDown() override
    {
        _scene.reset();
        _frames.drawFrame();
        setFrameScheduler(_previousFrames);
        dialogs().setUrlOpener({});
        VelnorScreenEnv::app() = _savedEnv;
        ScreensTest::TearDown();
    }

    // The account page on the root navigator under a status manager, with
    // the app's host over the test's container and clock.
    void show(const QByteArray &page)
    {
        VelnorScreenEnv &app = VelnorScreenEnv::app();
        app = env();
        app.host = nullptr;
        VelnorAppHost::install();
        _scene = std::make_unique<SceneHarness>(QSize(480, 860));
        ASSERT_TRUE(_scene->load("import Velnor.Ui\nimport Velnor.Manager\nimport Velnor.Account\n"
                                 "ThemeScope { width: 480; height: 860; reduceMotion: true\n"
                                 "  ViewScope { anchors.fill: parent\n"
                                 "    StatusManager { anchors.fill: parent\n"
                                 "      Navigator { objectName: \"root\"; root: true; anchors.fill: parent\n" +
                                 page + " } } } }"))
            << qPrintable(_scene->errors());
        _root = _scene->find<Navigator>(QStringLiteral("root"));
        ASSERT_TRUE(_root);
        _scene->window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&_scene->window()));
        settle();
    }
    void settle()
    {
        _scene->grab();
        _frames.drawFrame();
        _scene->step(0.6);
        _scene->grab();
    }
    QQuickItem *find(const QString &name) { return itemNamed(_root, name); }
    // The window and the scene in it made `size`.
    void resizeScene(QSize size)
    {
        QQuickItem *top = _root;
        while (top->parentItem() && top->parentItem() != _scene->window().contentItem())
            top = top->parentItem();
        top->setSize(size);
        _scene->window().resize(size);
        settle();
    }
    // A real click at the middle of `item`.
    void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        _scene->click(*item);
    }
    // Clicks into a field and types `text` with real key events.
    void type(QQuickItem *field, const QString &text)
    {
        ASSERT_TRUE(field);
        auto *input = field->property("input").value<QQuickItem *>();
        ASSERT_TRUE(input);
        click(input);
        ASSERT_TRUE(input->hasActiveFocus());
        for (const QChar c : text)
            QTest::keyClick(&_scene->window(), c.toLatin1());
        _scene->grab();
    }
    QQuickItem *dialog()
    {
        auto *route = qobject_cast<AlertRoute *>(_root->top());
        return route ? route->content() : nullptr;
    }

    testing_support::ManualFrames _frames;
    FrameScheduler *_previousFrames = nullptr;
    VelnorScreenEnv _savedEnv;
    std::unique_ptr<SceneHarness> _scene;
    Navigator *_root = nullptr;
    QList<QUrl> _opened;
};

TEST_F(SceneScreens, TheWelcomePanelsFormSignsInAndTheAccountPageFollows)
{
    start();
    show("VelnorAccountView { objectName: \"account\" }");
    auto *account = _scene->find<QQuickItem>(QStringLiteral("account"));
    ASSERT_TRUE(account);
    auto *model = account->property("model").value<VelnorAccountPageModel *>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(spinUntil([&] { return model->view() == "welcome"; }));
    settle();

    // Nothing typed: the banner says so, and nothing is sent.
    click(find(QStringLiteral("loginButton")));
    settle();
    QQuickItem *banner = find(QStringLiteral("errorBannerText"));
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->property("text").toString(), "Enter your email address");
    EXPECT_EQ(banner->property("textFormat").toInt(), 0 /* PlainText */);
    EXPECT_EQ(requestsTo("/api/v1/passport/auth/login"), 0u);

    type(find(QStringLiteral("emailField")), QString::fromUtf8(email));
    type(find(QStringLiteral("passwordField")), QString::fromUtf8(password));
    click(find(QStringLiteral("loginButton")));
    ASSERT_TRUE(spinUntil([&] { return model->view() == "signedIn"; }));
    settle();
    EXPECT_EQ(requestsTo("/api/v1/passport/auth/login"), 1u);
    QQuickItem *shownEmail = find(QStringLiteral("accountEmail"));
    ASSERT_TRUE(shownEmail);
    EXPECT_EQ(shownEmail->property("text").toString(), QString::fromUtf8(email));
    EXPECT_FALSE(find(QStringLiteral("loginButton"))) << "the welcome panel has gone";
}

// The sign-in page in a window narrower than its form may be: the form is
// centred in the page's list, 16 from the sides, 12 below the list's top,
// and in a short window the list scrolls to reach the whole form.
TEST_F(SceneScreens, TheSignInPageHoldsItsFormInThePagesScrollingList)
{
    start();
    show("VelnorLoginPage { objectName: \"loginPage\" }");
    resizeScene(QSize(440, 300));

    QQuickItem *list = find(QStringLiteral("pageList"));
    ASSERT_TRUE(list && list->inherits("QQuickFlickable")) << "the page has no scrolling list";
    const auto number = [&](const char *name) { return list->property(name).toDouble(); };
    QQuickItem *email = find(QStringLiteral("emailField"));
    ASSERT_TRUE(email);
    auto *form = email->parentItem();
    const QRectF shown = form->mapRectToScene(QRectF(0, 0, form->width(), form->height()));
    EXPECT_EQ(shown.left(), 16);
    EXPECT_EQ(shown.width(), 440 - 32);
    const double listTop = list->mapToScene(QPointF(0, 0)).y() + number("topMargin");
    EXPECT_EQ(shown.top() - listTop, 12);
    EXPECT_GT(number("contentHeight") + number("topMargin") + number("bottomMargin"), list->height())
        << "the test wants a window shorter than the form";
    list->setProperty("contentY", number("contentHeight") + number("bottomMargin") - list->height());
    settle();
    QQuickItem *forgot = find(QStringLiteral("forgotButton"));
    ASSERT_TRUE(forgot);
    EXPECT_LE(forgot->mapToScene(QPointF(0, forgot->height())).y(), 300) << "the form's last row stays out of reach";
}

// The sign-in page as the map home opens it, a form sheet, in a window
// shorter than the form: it opens with the e-mail focused, Tab walks the
// form from the e-mail to "Forgot password", and the sheet brings each item
// it reaches into view, clear of the sheet's bar and inside the window.
TEST_F(SceneScreens, TabInAShortSignInSheetScrollsEachFieldIntoView)
{
    start();
    show("Item { id: host; objectName: \"host\"\n"
         "  function openSignIn() { Sheets.showFormSheet(host, signIn) }\n"
         "  Component { id: signIn; VelnorLoginPage {} } }");
    resizeScene(QSize(440, 420));
    QQuickItem *host = find(QStringLiteral("host"));
    ASSERT_TRUE(host);
    QMetaObject::invokeMethod(host, "openSignIn");
    for (int i = 0; i < 4; ++i)
        settle();

    QQuickItem *everything = _scene->window().contentItem();
    QQuickItem *email = itemNamed(everything, QStringLiteral("emailField"));
    ASSERT_TRUE(email);
    QQuickItem *sheet = Route::of(email);
    ASSERT_TRUE(sheet);
    QQuickItem *title = itemNamed(sheet, QStringLiteral("barTitle"));
    QQuickItem *list = itemNamed(sheet, QStringLiteral("pageList"));
    ASSERT_TRUE(title && list);
    const auto sceneRect = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    ASSERT_GT(list->property("contentHeight").toDouble() + list->property("topMargin").toDouble(), list->height())
        << "the test wants a sheet shorter than the form";
    const double clearTop = sceneRect(title).bottom();
    const double clearBottom = std::min(sceneRect(list).bottom(), 420.0);
    // The sheet opens with its e-mail focused: the first keys go there.
    auto *emailInput = email->property("input").value<QQuickItem *>();
    EXPECT_TRUE(emailInput->hasActiveFocus());
    QTest::keyClick(&_scene->window(), Qt::Key_K);
    EXPECT_EQ(emailInput->property("text").toString(), QStringLiteral("k"));
    emailInput->forceActiveFocus(Qt::TabFocusReason);
    settle();
    QStringList reached;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&_scene->window(), Qt::Key_Tab);
        settle();
        settle();
        QQuickItem *focused = _scene->window().activeFocusItem();
        ASSERT_TRUE(focused);
        reached << QString::fromLatin1(focused->metaObject()->className()) + "/" + focused->objectName();
        const QRectF shown = sceneRect(focused);
        EXPECT_GE(shown.top(), clearTop) << "Tab " << i + 1 << ": " << reached.last().toStdString();
        EXPECT_LE(shown.bottom(), clearBottom) << "Tab " << i + 1 << ": " << reached.last().toStdString();
    }
    QQuickItem *forgot = itemNamed(sheet, QStringLiteral("forgotButton"));
    ASSERT_TRUE(forgot);
    EXPECT_TRUE(forgot->hasActiveFocus()) << "Tab did not reach \"Forgot password\": " << reached.join(", ").toStdString();
}

// A start over a stored sign-in whose user is still loading, or failed to
// load: a pull on the account page loads it again, and the user shows.
TEST_F(SceneScreens, APullReloadsTheAccountFromTheLoadingAndTheErrorViews)
{
    start();
    signIn();
    const std::string userInfo = "/api/v1/user/info";
    for (const bool loading : {true, false}) {
        SCOPED_TRACE(loading ? "loading" : "error");
        _scene.reset();
        _backend->fault(userInfo, loading ? Json{{"hang", true}, {"times", 1}} : Json{{"status", 500}});
        restartContainer();
        show("VelnorAccountView { objectName: \"account\" }");
        auto *model = _scene->find<QQuickItem>(QStringLiteral("account"))->property("model").value<VelnorAccountPageModel *>();
        ASSERT_TRUE(model);
        const QString stuck = loading ? QStringLiteral("loading") : QStringLiteral("error");
        ASSERT_TRUE(spinUntil([&] { return model->view() == stuck; }));
        settle();
        if (!loading)
            _backend->remove("/faults/" + testing_support::StandInBackend::pointerKey(userInfo));
        const size_t asked = requestsTo("/api/v1/user/info");

        // Pulled down past the refresh's distance and let go.
        QQuickItem *list = find(QStringLiteral("pageList"));
        ASSERT_TRUE(list);
        QPoint at = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, at);
        for (int i = 0; i < 16; ++i) {
            at.ry() += 12;
            QTest::mouseMove(&_scene->window(), at, 16);
            _scene->step(0.016);
        }
        QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, at, 16);
        ASSERT_TRUE(spinUntil([&] { return model->view() == "signedIn"; })) << model->view().toStdString();
        EXPECT_EQ(requestsTo("/api/v1/user/info"), asked + 1);
        settle();
        EXPECT_TRUE(find(QStringLiteral("accountEmail")));
    }
}

// QML's warnings while alive (a TypeError in a binding is only a warning).
class QmlWarnings {
public:
    QmlWarnings() { _previous = qInstallMessageHandler(&QmlWarnings::collect); }
    ~QmlWarnings() { qInstallMessageHandler(_previous); }
    static QStringList &lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    static void collect(QtMsgType, const QMessageLogContext &, const QString &message) { lines() << message; }
    QtMessageHandler _previous = nullptr;
};

TEST_F(SceneScreens, TheRouteSelectorOutlivesTheScreenThatOpenedIt)
{
    start();
    show("Item { VelnorAccountView { objectName: \"account\"; anchors.fill: parent } }");
    QPointer<QQuickItem> account = _scene->find<QQuickItem>(QStringLiteral("account"));
    ASSERT_TRUE(account);
    QMetaObject::invokeMethod(account, "openRouteSelector");
    settle();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(_root->depth(), 2);

    QmlWarnings warnings;
    QmlWarnings::lines().clear();
    delete account.data();
    settle();
    // Still whole: "Auto select" closes it and reports nowhere.
    QQuickItem *selector = dialog();
    ASSERT_TRUE(selector);
    EXPECT_EQ(selector->property("title").toString(), "Choose server route");
    auto *model = selector->property("model").value<QObject *>();
    ASSERT_TRUE(model);
    QMetaObject::invokeMethod(model, "autoSelect");
    settle();
    EXPECT_EQ(_root->depth(), 1);
    EXPECT_TRUE(QmlWarnings::lines().filter(QStringLiteral("TypeError")).isEmpty())
        << QmlWarnings::lines().join('\n').toStdString();
}

TEST_F(SceneScreens, FromThePlansThroughTheCheckoutToThePaymentPageAndAPaidOrder)
{
    start();
    signIn();
    show("VelnorPlansPage { objectName: \"plans\" }");
    ASSERT_TRUE(spinUntil([&] {
        _scene->grab();
        QQuickItem *next = find(QStringLiteral("nextButton"));
        return next && next->isEnabled() && find(QStringLiteral("planCard0"));
    }));
    click(find(QStringLiteral("nextButton")));
    settle();
    ASSERT_EQ(_root->depth(), 2) << "the checkout is pushed";
    ASSERT_TRUE(spinUntil([&] {
        _scene->grab();
        return find(QStringLiteral("methodTile0")) != nullptr;
    }));
    QQuickItem *toPay = find(QStringLiteral("toPayText"));
    ASSERT_TRUE(toPay);
    EXPECT_EQ(toPay->property("text").toString(), "¥10.00");

    click(find(QStringLiteral("placeOrderButton")));
    // The payment page's address is offered to the browser after asking.
    ASSERT_TRUE(spinUntil([&] {
        settle();
        QQuickItem *shown = dialog();
        return shown && shown->property("title").toString() == "External link";
    }));
    EXPECT_EQ(requestsTo("/api/v1/user/order/save"), 1u);
    click(dialog()->findChild<QQuickItem *>(QStringLiteral("confirmAction")));
    ASSERT_TRUE(spinUntil([&] { return !_opened.isEmpty(); }));
    ASSERT_EQ(_opened.size(), 1);
    EXPECT_EQ(_opened[0].scheme(), "https");
    EXPECT_TRUE(_opened[0].toString().startsWith("https://pay.example.com/checkout/T")) << qPrintable(_opened[0].toString());

    // Then the wait dialog, until the backend reports the order paid.
    ASSERT_TRUE(spinUntil([&] {
        settle();
        QQuickItem *shown = dialog();
        return shown && shown->findChild<QQuickItem *>(QStringLiteral("waitMessage"));
    })) << "the wait dialog follows the link question";
    QQuickItem *message = dialog()->findChild<QQuickItem *>(QStringLiteral("waitMessage"));
    EXPECT_EQ(message->property("text").toString(),
              "Finish paying on the page that opened. Your plan activates automatically.");
    const std::string tradeNo = _opened[0].path().section(QLatin1Char('/'), -1).toStdString();
    _backend->set("/orders/" + tradeNo + "/status", 3);
    _clock.advance(3s);
    ASSERT_TRUE(spinUntil([&] {
        settle();
        return _root->depth() == 1;
    })) << "paid: the dialog and the checkout close, the plans stay";
    EXPECT_TRUE(find(QStringLiteral("nextButton")));
}

// The host's outside links: only absolute web addresses are offered to the
// browser, after the question; anything else is refused without asking.
TEST_F(SceneScreens, TheHostOffersOnlyWebAddressesToTheBrowser)
{
    start();
    show("Rectangle { color: \"white\" }");
    VelnorScreenHost *host = VelnorScreenEnv::app().host;
    ASSERT_TRUE(host);
    struct Case {
        QString address;
        bool asked;
        bool opened;
    };
    const std::vector<Case> cases{
        {"https://pay.example.com/checkout/T1", true, true},
        {"http://pay.example.com/x", true, true},
        {"javascript:alert(1)", false, false},
        {"file:///etc/passwd", false, false},
        {"//pay.example.com/relative", false, false},
        {"httpcode:pay-123", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        _opened.clear();
        bool done = false;
        auto body = [&]() -> QCoro::Task<void> {
            co_await host->openUrl(c.address);
            done = true;
        };
        auto running = body();
        settle();
        QQuickItem *question = dialog();
        EXPECT_EQ(question != nullptr, c.asked);
        if (question) {
            EXPECT_EQ(question->property("title").toString(), "External link");
            click(question->findChild<QQuickItem *>(QStringLiteral("confirmAction")));
        }
        ASSERT_TRUE(spinUntil([&] { return done; }));
        EXPECT_EQ(!_opened.isEmpty(), c.opened);
        settle();
    }
}

// The payment-method choice: a tapped row gives its method, "Cancel" none.
TEST_F(SceneScreens, TheHostsMethodChoiceGivesTheTappedMethod)
{
    start();
    show("Rectangle { color: \"white\" }");
    VelnorScreenHost *host = VelnorScreenEnv::app().host;
    ASSERT_TRUE(host);
    std::vector<PaymentMethod> methods(2);
    methods[0].id = 5;
    methods[0].name = "Card <b>x</b>";
    methods[1].id = 6;
    methods[1].name = "支付宝";
    for (const int pick : {1, -1}) {
        SCOPED_TRACE(pick);
        std::optional<std::optional<PaymentMethod>> chosen;
        auto body = [&]() -> QCoro::Task<void> { chosen = co_await host->pickPaymentMethod(methods); };
        auto running = body();
        settle();
        QQuickItem *choice = dialog();
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->property("title").toString(), "Payment method");
        if (pick >= 0)
            click(itemNamed(choice, QStringLiteral("methodRow%1").arg(pick)));
        else
            _root->pop();
        ASSERT_TRUE(spinUntil([&] { return chosen.has_value(); }));
        if (pick >= 0) {
            ASSERT_TRUE(chosen->has_value());
            EXPECT_EQ((*chosen)->id, methods[std::size_t(pick)].id);
        } else {
            EXPECT_FALSE(chosen->has_value());
        }
        settle();
    }
}

} // namespace

// The brand's blue runs from the top left corner to the bottom right one
// (across a button, down it as well as along it); the logo draws the app's
// image when it has one and the shield otherwise, without a warning.
TEST_F(SceneScreens, TheBrandBlueIsDiagonalAndTheLogoFallsBackToTheShield)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage logo(32, 32, QImage::Format_ARGB32);
    logo.fill(QColor(0xE0, 0x20, 0x20));
    const QString logoFile = folder.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(logoFile));
    QmlWarnings::lines().clear();
    QmlWarnings warnings;
    SceneHarness scene(QSize(320, 160));
    ASSERT_TRUE(scene.load(R"(import Velnor.Account
ThemeScope { width: 320; height: 160
    Rectangle { anchors.fill: parent; color: "white" }
    VelnorGradient { objectName: "square"; width: 100; height: 100 }
    VelnorPrimaryButton { objectName: "button"; x: 110; width: 96; text: "Go"; onClicked: {} }
    VelnorLogo { objectName: "shield"; x: 110; y: 60; size: 64 }
    VelnorLogo { objectName: "image"; x: 200; y: 60; size: 64; asset: ")" +
                           QUrl::fromLocalFile(logoFile).toString().toUtf8() + R"(" } })"))
        << qPrintable(scene.errors());
    // A canvas paints once it is ready, a frame or two after it shows.
    QImage frame;
    ASSERT_TRUE(spinUntil([&] {
        frame = scene.grab();
        return qRed(frame.pixel(10, 10)) < 128;
    }));
    const auto at = [&](const char *name, QPointF p) {
        return frame.pixel(scene.find<QQuickItem>(QString::fromLatin1(name))->mapToScene(p).toPoint());
    };
    // The square: equal on the other diagonal, darker towards the top left.
    EXPECT_LE(colorDistance(at("square", {90, 10}), at("square", {10, 90})), 2);
    EXPECT_GT(qRed(at("square", {10, 90})), qRed(at("square", {10, 10})) + 10);
    EXPECT_GT(qRed(at("square", {90, 90})), qRed(at("square", {10, 90})) + 10);
    // The button: lighter at the bottom than at the top of one column.
    EXPECT_GT(qRed(at("button", {30, 40})), qRed(at("button", {30, 8})) + 2);

    auto *shield = scene.find<QQuickItem>(QStringLiteral("shield"));
    auto *image = scene.find<QQuickItem>(QStringLiteral("image"));
    ASSERT_TRUE(shield && image);
    EXPECT_FALSE(shield->property("drawsImage").toBool()) << "the app holds no logo image";
    EXPECT_TRUE(image->property("drawsImage").toBool());
    EXPECT_EQ(qRed(at("image", {32, 32})), 0xE0) << "the image, drawn size by size";
    EXPECT_GT(qBlue(at("shield", {32, 32})), qRed(at("shield", {32, 32}))) << "the shield in the primary colour";
    EXPECT_TRUE(QmlWarnings::lines().isEmpty()) << QmlWarnings::lines().join('\n').toStdString();
}
