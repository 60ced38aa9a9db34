// The product by keys alone. The sign-in form and the registration sheet
// are filled with Tab, typed text and Return: Tab goes from a field to the
// next field before its trailing buttons, and the backend gets the
// passwords as they were typed. The map home walked with Tab: every control
// is a stop in reading order and shows the kit's focus ring (light and
// dark), and Space on each does what a click does.
#include "road_harness.h"
#include "road_script.h"

#include "ui/controls/kit_button.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/navigation/navigator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace keysroad {

bool homeStarted = false;
bool formsStarted = false;

void key(road::Product &p, Qt::Key k, Qt::KeyboardModifiers modifiers = {}) { p.key(k, modifiers); }

// Typed key by key into whatever holds the focus.
void typeText(road::Product &p, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(&p.window(), c.toLatin1());
    // What the keys posted runs now.
    QCoreApplication::processEvents();
}

QQuickItem *inputOf(QQuickItem *field) { return field ? field->property("input").value<QQuickItem *>() : nullptr; }

bool focusedOn(road::Product &p, const QQuickItem *item)
{
    return item && p.window().activeFocusItem() == item;
}

bool tabTo(road::Product &p, const std::function<QQuickItem *()> &item, int limit = 30)
{
    return p.tabTo(item, limit);
}

// The field labelled `label` inside `sheet`.
QQuickItem *sheetField(QQuickItem *sheet, const QString &label)
{
    return road::findItem(sheet, [&](QQuickItem *item) {
        return item->property("label").toString() == label && item->property("input").isValid();
    });
}

bool inside(const QQuickItem *item, const QQuickItem *ancestor)
{
    for (const QQuickItem *at = item; at; at = at->parentItem())
        if (at == ancestor)
            return true;
    return false;
}

// The body of the last request to `path`, as JSON.
Json lastBody(road::Product &p, const std::string &path)
{
    const std::vector<Json> requests = p.backend().requestsTo(path);
    const Json body = requests.empty() ? Json() : parseJson(requests.back().value("body", std::string()));
    return body.is_object() ? body : Json::object();
}

// The kit button that holds the focus now, or none.
KitButton *focusedButton(road::Product &p) { return qobject_cast<KitButton *>(p.window().activeFocusItem()); }

// The focused button shows its ring, all round and standing out from what
// lies under it.
void expectRing(road::Product &p, const char *what)
{
    SCOPED_TRACE(what);
    KitButton *button = focusedButton(p);
    ASSERT_TRUE(button) << "the focus is on no button";
    EXPECT_TRUE(button->visualFocus());
    EXPECT_EQ(road::ringGaps(p.window(), button).join(", ").toStdString(), "");
    EXPECT_EQ(road::ringFaintSides(p.window(), button).join(", ").toStdString(), "");
}

// The controls of the map home in reading order, by their names.
const QStringList homeControls{"mapHomePlans",      "mapHomeAccount",    "mapHomeNotice",
                               "mapHomePicker",     "connectBarServers", "connectBarConnect"};

// The home control that holds `item`, or empty.
QString homeControlOf(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem())
        if (homeControls.contains(at->objectName()) || at->objectName() == QLatin1String("connectBarDisconnect"))
            return at->objectName();
    return {};
}

// Tab round the home once from the plans button: the controls in the order
// Tab reached them, each checked for its ring and shot as `prefix`_<name>.
QStringList walkHome(road::Product &p, const QString &prefix)
{
    QStringList order;
    if (!tabTo(p, [&] {
            QQuickItem *plans = p.named("mapHomePlans");
            return plans ? plans->findChild<QQuickItem *>("roundActionButton") : nullptr;
        })) {
        ADD_FAILURE() << "Tab never reached the plans button";
        return order;
    }
    for (int i = 0; i < 12; ++i) {
        QQuickItem *focused = p.window().activeFocusItem();
        const QString control = homeControlOf(focused);
        if (!order.isEmpty() && control == order.first())
            break;
        order << (control.isEmpty() ? QStringLiteral("other: ") + (focused ? focused->metaObject()->className() : "none")
                                    : control);
        auto *button = qobject_cast<KitButton *>(focused);
        EXPECT_TRUE(button && button->visualFocus()) << control.toStdString() << " shows no focus";
        if (button && !control.isEmpty()) {
            p.settle(QStringLiteral("the focus ring drawn"));
            EXPECT_EQ(road::ringGaps(p.window(), button).join(", ").toStdString(), "") << control.toStdString();
            EXPECT_EQ(road::ringFaintSides(p.window(), button).join(", ").toStdString(), "") << control.toStdString();
            p.shot(prefix + "_" + control);
        }
        key(p, Qt::Key_Tab);
    }
    return order;
}

} // namespace keysroad

TEST(ProductRoad, KeysHomeRoad)
{
    using namespace keysroad;
    if (homeStarted)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    homeStarted = true;
    Json backend = road::backendScript();
    backend["notices"] = Json::array({Json{{"title", "Maintenance tonight"}, {"content", "<p>Routes restart at 02:00.</p>"}}});
    road::Product p(backend, road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::none))
        return;

    // Signed in by keys: Tab to the e-mail, type, Tab to the password, type, Return.
    ASSERT_TRUE(p.waitNamed("loginButton"));
    p.settle(QStringLiteral("the sign-in page"));
    QQuickItem *email = inputOf(p.named("emailField"));
    QQuickItem *password = inputOf(p.named("passwordField"));
    ASSERT_TRUE(email && password);
    ASSERT_TRUE(tabTo(p, [&] { return email; }));
    typeText(p, QString::fromUtf8(road::planEmail));
    key(p, Qt::Key_Tab);
    ASSERT_TRUE(focusedOn(p, password)) << "Tab from the e-mail reached "
                                        << (p.window().activeFocusItem() ? p.window().activeFocusItem()->metaObject()->className() : "nothing");
    typeText(p, QString::fromUtf8(road::planPassword));
    key(p, Qt::Key_Return);
    ASSERT_TRUE(p.waitNamed("mapHomeScreen"));
    const Json login = lastBody(p, "/api/v1/passport/auth/login");
    EXPECT_EQ(login.value("email", std::string()), road::planEmail);
    EXPECT_EQ(login.value("password", std::string()), road::planPassword) << "the password as typed, blanks and all";
    ASSERT_TRUE(p.waitNamed("mapHomeNotice"));
    ASSERT_TRUE(p.waitNamed("connectBarConnect"));
    p.settle(QStringLiteral("the home"));

    // Tab round the home: every control in reading order, each ringed.
    EXPECT_EQ(walkHome(p, "k20_keys_home").join(", ").toStdString(), homeControls.join(", ").toStdString());
    EXPECT_TRUE(FocusMovedByKey::instance()->moved());
    p.setSystemDark(true);
    p.settle(QStringLiteral("the change of brightness"));
    EXPECT_EQ(walkHome(p, "k21_keys_home_dark").join(", ").toStdString(), homeControls.join(", ").toStdString());
    p.setSystemDark(false);
    p.settle(QStringLiteral("the change of brightness"));

    // Space on each control does what its click does.
    Navigator *root = Navigator::root();
    ASSERT_TRUE(root);
    const auto button = [&](const char *name) {
        return [&p, name]() -> QQuickItem * {
            QQuickItem *control = p.named(QString::fromLatin1(name));
            if (!control || qobject_cast<KitButton *>(control))
                return control;
            return control->findChild<KitButton *>();
        };
    };
    struct Page {
        const char *control, *shows;
    };
    for (const Page &page : {Page{"mapHomePlans", "planCard0"}, Page{"mapHomeAccount", "advancedSettingsRow"},
                             Page{"mapHomePicker", "serversView"}, Page{"connectBarServers", "serversView"}}) {
        SCOPED_TRACE(page.control);
        ASSERT_TRUE(tabTo(p, button(page.control)));
        key(p, Qt::Key_Space);
        EXPECT_TRUE(p.waitNamed(page.shows));
        EXPECT_EQ(root->depth(), 2);
        ASSERT_TRUE(p.backTo(1));
    }
    // The notice dialog opened by Space and closed by Escape, then by Space
    // on its button: each time the focus comes back to the notice button
    // with its ring, and the next Tab goes on from there.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        p.setSystemDark(dark);
        p.settle(QStringLiteral("the change of brightness"));
        ASSERT_TRUE(tabTo(p, button("mapHomeNotice")));
        QQuickItem *opener = p.window().activeFocusItem();
        for (const Qt::Key close : {Qt::Key_Escape, Qt::Key_Space}) {
            key(p, Qt::Key_Space);
            ASSERT_TRUE(p.waitFor([&] { return p.dialog() != nullptr; }));
            EXPECT_EQ(p.dialog()->property("title").toString(), "Maintenance tonight");
            p.settle(QStringLiteral("the dialog's entrance"));
            if (close == Qt::Key_Space) {
                ASSERT_TRUE(tabTo(
                    p, [&] { return p.dialog() ? p.dialog()->findChild<QQuickItem *>("confirmAction") : nullptr; }, 4));
            }
            key(p, close);
            ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
            p.settle(QStringLiteral("the dialog's exit"));
            EXPECT_EQ(p.window().activeFocusItem(), opener) << "the focus did not come back to the notice button";
            expectRing(p, close == Qt::Key_Escape ? "back from the dialog by Escape" : "back from the dialog's button");
            p.shot(QStringLiteral("k25_keys_home_notice_back%1_%2").arg(dark ? "_dark" : "").arg(close == Qt::Key_Escape ? "esc" : "button"));
        }
        key(p, Qt::Key_Tab);
        EXPECT_EQ(homeControlOf(p.window().activeFocusItem()), QStringLiteral("mapHomePicker"));
    }
    p.setSystemDark(false);
    p.settle(QStringLiteral("the change of brightness"));

    // Connect and disconnect by Space; the disconnect button is a stop with its ring.
    ASSERT_TRUE(tabTo(p, button("connectBarConnect")));
    key(p, Qt::Key_Space);
    ASSERT_TRUE(p.waitFor([&] { return p.named("connectBarDisconnect") != nullptr; }, std::chrono::seconds(30)));
    EXPECT_TRUE(p.waitFor([&] { return !p.coreRequests("startListener").isEmpty(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(tabTo(p, button("connectBarDisconnect")));
    p.settle(QStringLiteral("the focus ring drawn"));
    expectRing(p, "disconnect");
    p.shot("k22_keys_home_disconnect");
    p.setSystemDark(true);
    p.settle(QStringLiteral("the change of brightness"));
    expectRing(p, "disconnect, dark");
    p.shot("k22_keys_home_disconnect_dark");
    p.setSystemDark(false);
    p.settle(QStringLiteral("the change of brightness"));
    key(p, Qt::Key_Space);
    EXPECT_TRUE(p.waitFor([&] { return p.named("connectBarConnect") != nullptr; }, std::chrono::seconds(30)));
    EXPECT_TRUE(p.waitFor([&] { return !p.coreRequests("stopListener").isEmpty(); }, std::chrono::seconds(10)));
}

TEST(ProductRoad, KeysFormsRoad)
{
    using namespace keysroad;
    if (formsStarted)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    formsStarted = true;
    road::Product p(road::backendScript(), road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::none))
        return;
    const std::string newEmail = "lin@example.com";
    const QString newPassword = QStringLiteral(" key pass 12 ");

    // "Sign up" by Tab and Space.
    ASSERT_TRUE(p.waitNamed("secondaryButton"));
    p.settle(QStringLiteral("the sign-in page"));
    ASSERT_TRUE(tabTo(p, [&] { return p.named("secondaryButton"); }));
    key(p, Qt::Key_Space);
    ASSERT_TRUE(p.waitNamed("registerEmail"));
    p.settle(QStringLiteral("the registration sheet's rise"));

    // E-mail, code (sent with its button, the field's next stop), password
    // and its eye, confirmation and its eye, invite code, Return.
    QQuickItem *sheet = Route::of(p.named("registerEmail"));
    ASSERT_TRUE(sheet);
    const QString codeLabel = road::tr("邮箱验证码", "Email code");
    ASSERT_TRUE(p.waitFor([&] { return sheetField(sheet, codeLabel) != nullptr; })) << "the guest configuration asks for a code";
    QQuickItem *email = inputOf(p.named("registerEmail"));
    QQuickItem *codeField = sheetField(sheet, codeLabel);
    QQuickItem *passwordField = sheetField(sheet, road::tr("密码", "Password"));
    QQuickItem *confirmField = sheetField(sheet, road::tr("确定密码", "Confirm password"));
    QQuickItem *invite = inputOf(sheetField(sheet, road::tr("邀请码(非必填)", "Invite code (optional)")));
    ASSERT_TRUE(email && codeField && passwordField && confirmField && invite);
    const auto focusName = [&] {
        const QQuickItem *focused = p.window().activeFocusItem();
        return std::string(focused ? focused->metaObject()->className() : "nothing");
    };
    ASSERT_TRUE(tabTo(p, [&] { return email; }));
    typeText(p, QString::fromStdString(newEmail));
    key(p, Qt::Key_Tab);
    ASSERT_TRUE(focusedOn(p, inputOf(codeField))) << focusName();
    key(p, Qt::Key_Tab);
    ASSERT_TRUE(focusedOn(p, codeField->findChild<QQuickItem *>("sendCodeButton"))) << focusName();
    key(p, Qt::Key_Space);
    ASSERT_TRUE(p.waitFor([&] { return p.backend().emailCode(newEmail).has_value(); }));
    // The button gave way to its ring: the keys went on in the code field.
    ASSERT_TRUE(focusedOn(p, inputOf(codeField))) << focusName();
    typeText(p, QString::fromStdString(*p.backend().emailCode(newEmail)));
    // The send button counts down, out of the way.
    key(p, Qt::Key_Tab);
    ASSERT_TRUE(focusedOn(p, inputOf(passwordField))) << focusName();
    typeText(p, newPassword);
    key(p, Qt::Key_Tab);
    QQuickItem *eye = p.window().activeFocusItem();
    ASSERT_TRUE(qobject_cast<KitButton *>(eye) && inside(eye, passwordField)) << focusName();
    EXPECT_TRUE(qobject_cast<KitButton *>(eye)->visualFocus());
    p.settle(QStringLiteral("the focus ring drawn"));
    EXPECT_EQ(road::ringGaps(p.window(), qobject_cast<KitButton *>(eye)), QStringList());
    key(p, Qt::Key_Space);
    EXPECT_EQ(inputOf(passwordField)->property("echoMode").toInt(), 0) << "Space on the eye shows the password";
    p.shot("k23_keys_register_eye");
    key(p, Qt::Key_Tab);
    ASSERT_TRUE(focusedOn(p, inputOf(confirmField))) << focusName();
    typeText(p, newPassword);
    key(p, Qt::Key_Tab);
    ASSERT_TRUE(inside(p.window().activeFocusItem(), confirmField)) << "the confirmation's eye: " << focusName();
    key(p, Qt::Key_Tab);
    ASSERT_TRUE(focusedOn(p, invite)) << focusName();
    p.shot("k24_keys_register_filled");
    key(p, Qt::Key_Return);

    // Registered and signed in with the password as typed.
    ASSERT_TRUE(p.waitFor([&] { return p.named("mapHomeScreen") && !p.named("registerEmail"); }));
    const Json sent = lastBody(p, "/api/v1/passport/auth/register");
    EXPECT_EQ(sent.value("email", std::string()), newEmail);
    EXPECT_EQ(sent.value("password", std::string()), newPassword.toStdString());
    EXPECT_EQ(sent.value("email_code", std::string()), *p.backend().emailCode(newEmail));
}
