// The forms of the account road where they crowd the 440 by 600 window: a
// sign-in refused with its error banner, the registration sheet walked with
// Tab and closed by its barrier as a screen reader presses it, the e-mail
// fields of registration and reset asking for the e-mail keyboard, Tab on
// the reset page in a short window bringing each field into view, and a
// payment whose page no browser took: the wait dialog says so and
// offers the address, whose "copied" notice shows over the dialog. Each
// screen is checked for what would be cut off or covered.
#include "road_harness.h"
#include "road_script.h"

#include "manager/dialogs/dialogs.h"
#include "ui/navigation/barrier_semantics.h"
#include "ui/navigation/navigator.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using road::tr;

namespace {

QRectF sceneRect(const QQuickItem *item)
{
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

// The node of the window's accessibility tree with `role` and `name` that
// stands for `target` (in Chinese the sheet's close control and its barrier
// are both "关闭").
QAccessibleInterface *accessibleNamed(QAccessibleInterface *node, QAccessible::Role role, const QString &name,
                                      const QObject *target, int depth = 0)
{
    if (!node || !target || depth > 80)
        return nullptr;
    if (node->role() == role && node->text(QAccessible::Name) == name && !node->state().invisible
        && node->object() == target)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface *found = accessibleNamed(node->child(i), role, name, target, depth + 1))
            return found;
    return nullptr;
}

// The item lies wholly inside the window.
bool insideWindow(road::Product &p, const QQuickItem *item)
{
    const QRectF window(QPointF(0, 0), QSizeF(p.window().size()));
    return item && window.contains(sceneRect(item));
}

} // namespace

TEST(ProductRoad, FormsRoad)
{
    road::Product p(road::backendScript(), road::coreScript());
    p.pointAccountAt();
    p.start();
    if (testing::Test::HasFatalFailure())
        return;

    ASSERT_TRUE(p.waitNamed("welcomeHeader"));
    {
        // The password's eye: while the text is hidden the crossed-out eye and
        // "Show password", while it shows the open eye and "Hide password";
        // the tooltip shows on hover.
        QQuickItem *password = p.named("passwordField");
        ASSERT_TRUE(password);
        QQuickItem *tooltip = password->findChild<QQuickItem *>(QStringLiteral("passwordToggleTooltip"));
        ASSERT_TRUE(tooltip);
        auto *toggle = tooltip->property("button").value<QQuickItem *>();
        ASSERT_TRUE(toggle);
        const auto firstWith = [](QQuickItem *below, const char *property) {
            for (QQuickItem *item : below->findChildren<QQuickItem *>())
                if (item->property(property).isValid())
                    return item->property(property).toString();
            return QString();
        };
        const auto obscured = [&] { return firstWith(password, "obscured") == QStringLiteral("true"); };
        ASSERT_TRUE(obscured());
        EXPECT_EQ(firstWith(toggle, "glyph"), QStringLiteral("eyeOff"));
        EXPECT_EQ(firstWith(tooltip, "text"), tr("显示密码", "Show password"));
        QTest::mouseMove(&p.window(), toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
        EXPECT_TRUE(p.waitFor([&] { return tooltip->isVisible() && tooltip->opacity() == 1; }));
        p.click(toggle);
        EXPECT_TRUE(p.waitFor([&] { return !obscured(); }));
        EXPECT_EQ(firstWith(toggle, "glyph"), QStringLiteral("eye"));
        EXPECT_EQ(firstWith(tooltip, "text"), tr("隐藏密码", "Hide password"));
        p.click(toggle);
        EXPECT_TRUE(p.waitFor([&] { return obscured(); }));
        EXPECT_EQ(firstWith(toggle, "glyph"), QStringLiteral("eyeOff"));
    }

    {
        // The sign-in's e-mail field asks an on-screen keyboard for its
        // e-mail layout with a "Next" key, which takes the focus on to the
        // password; a long address stays on the field's one line.
        QQuickItem *email = p.named("emailField");
        ASSERT_TRUE(email);
        QQuickItem *input = email->property("input").value<QQuickItem *>();
        ASSERT_TRUE(input);
        const int hints = input->inputMethodQuery(Qt::ImHints).toInt();
        EXPECT_TRUE((hints & Qt::ImhEmailCharactersOnly) && !(hints & Qt::ImhUrlCharactersOnly)) << hints;
        EXPECT_EQ(input->inputMethodQuery(Qt::ImEnterKeyType).toInt(), int(Qt::EnterKeyNext));
        const double height = email->height();
        p.retype(email, QStringLiteral("a.rather.long.mailbox.name.for.one.line@subscribers.example.com"));
        p.settle(QStringLiteral("the field laid out with the long address"));
        EXPECT_EQ(email->height(), height) << "the address wrapped onto another line";
        p.shot("59_sign_in_long_address");
        p.setSystemDark(true);
        p.shot("59_sign_in_long_address_dark");
        p.setSystemDark(false);
        p.settle(QStringLiteral("the change back to light"));
        QTest::keyClick(&p.window(), Qt::Key_Return);
        QQuickItem *password = p.named("passwordField")->property("input").value<QQuickItem *>();
        EXPECT_TRUE(p.waitFor([&] { return password && password->hasActiveFocus(); }, std::chrono::seconds(5)))
            << "Return on the e-mail did not move on to the password";
        p.retype(email, QString());
    }

    // A wrong password: the banner above the form, "Log in" still in the window.
    p.type(p.named("emailField"), QString::fromUtf8(road::planEmail));
    p.type(p.named("passwordField"), QStringLiteral("not the password"));
    p.click(p.named("loginButton"));
    ASSERT_TRUE(p.waitNamed("errorBannerText"));
    p.settle(QStringLiteral("the banner's entrance"));
    EXPECT_TRUE(insideWindow(p, p.named("errorBannerText")));
    EXPECT_TRUE(insideWindow(p, p.named("loginButton")));
    EXPECT_FALSE(sceneRect(p.named("errorBannerText")).intersects(sceneRect(p.named("loginButton"))));
    p.shot("60_sign_in_error");

    // "Sign up": Tab walks the sheet's fields; each one it reaches shows in
    // full below the sheet's title.
    p.click(p.named("secondaryButton"));
    ASSERT_TRUE(p.waitNamed("registerEmail"));
    p.settle(QStringLiteral("the registration sheet's rise"));
    QQuickItem *sheet = Route::of(p.named("registerEmail"));
    ASSERT_TRUE(sheet);
    QQuickItem *title = road::findItem(sheet, [](QQuickItem *item) { return item->objectName() == "barTitle"; });
    ASSERT_TRUE(title);
    // The e-mail field asks an on-screen keyboard for its e-mail layout.
    const auto asksForEmail = [](QQuickItem *field) {
        QQuickItem *input = field ? field->property("input").value<QQuickItem *>() : nullptr;
        return input && (input->inputMethodQuery(Qt::ImHints).toInt() & Qt::ImhEmailCharactersOnly)
               && !(input->inputMethodQuery(Qt::ImHints).toInt() & Qt::ImhUrlCharactersOnly);
    };
    EXPECT_TRUE(asksForEmail(p.named("registerEmail")));
    p.click(p.named("registerEmail"));
    for (int i = 0; i < 6; ++i) {
        p.key(Qt::Key_Tab);
        p.settle(QStringLiteral("the sheet's scroll to the focused field"));
        const QQuickItem *focused = p.window().activeFocusItem();
        ASSERT_TRUE(focused);
        const QRectF shown = sceneRect(focused);
        EXPECT_TRUE(insideWindow(p, focused)) << "Tab " << i + 1 << ": " << focused->metaObject()->className();
        EXPECT_GE(shown.top(), sceneRect(title).bottom())
            << "Tab " << i + 1 << ": " << focused->metaObject()->className() << " under the sheet's title";
    }
    p.shot("61_register_after_tab");
    QTest::keyClick(&p.window(), Qt::Key_Escape);
    ASSERT_TRUE(p.waitFor([&] { return !p.named("registerEmail"); }));
    p.settle(QStringLiteral("the sheet's exit"));

    // A screen reader meets the sheet's barrier as a button named "Dismiss";
    // pressing it closes the sheet as a tap on the barrier does.
    p.click(p.named("secondaryButton"));
    ASSERT_TRUE(p.waitNamed("registerEmail"));
    p.settle(QStringLiteral("the registration sheet's rise"));
    {
        QAccessibleInterface *barrier = accessibleNamed(QAccessible::queryAccessibleInterface(&p.window()),
                                                        QAccessible::Button, tr("关闭", "Dismiss"),
                                                        Route::of(p.named("registerEmail"))->barrierNode());
        ASSERT_TRUE(barrier && barrier->actionInterface()) << "no barrier in the accessibility tree";
        EXPECT_TRUE(barrier->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        barrier->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    ASSERT_TRUE(p.waitFor([&] { return !p.named("registerEmail"); }));
    p.settle(QStringLiteral("the sheet's exit"));

    // "Forgot password": the reset page's e-mail field asks for it too.
    p.click(p.named("forgotButton"));
    ASSERT_TRUE(p.waitNamed("resetEmail"));
    p.settle(QStringLiteral("the reset page's entrance"));
    EXPECT_TRUE(asksForEmail(p.named("resetEmail")));
    p.shot("61b_reset_password");
    {
        // In a window made shorter than the page, Tab walks it down to
        // "Reset password"; each item it reaches shows in full below the
        // page's title.
        const QSize size = p.window().size();
        p.window().resize(size.width(), 420);
        p.waitUntil(QStringLiteral("the shorter window"), [&] { return p.window().height() == 420; });
        p.settle(QStringLiteral("the shorter layout"));
        QQuickItem *page = Route::of(p.named("resetEmail"));
        ASSERT_TRUE(page);
        QQuickItem *resetTitle =
            road::findItem(page, [](QQuickItem *item) { return item->objectName() == "barTitle"; });
        ASSERT_TRUE(resetTitle);
        p.click(p.named("resetEmail"));
        QQuickItem *focused = nullptr;
        for (int i = 0; i < 7; ++i) {
            p.key(Qt::Key_Tab);
            p.settle(QStringLiteral("the page's scroll to the focused item"));
            focused = p.window().activeFocusItem();
            ASSERT_TRUE(focused);
            // The page brings the focused item into view by a scroll of its
            // own: waited for until it shows, then played out.
            EXPECT_TRUE(p.waitFor([&] { return insideWindow(p, focused); }, std::chrono::seconds(5)))
                << "Tab " << i + 1 << ": " << focused->metaObject()->className();
            p.settle(QStringLiteral("the reveal of the focused item"));
            EXPECT_GE(sceneRect(focused).top(), sceneRect(resetTitle).bottom())
                << "Tab " << i + 1 << ": " << focused->metaObject()->className() << " under the page's title";
        }
        EXPECT_TRUE(focused->objectName() == "primaryButton" && Route::of(focused) == page)
            << "Tab did not reach \"Reset password\": " << focused->metaObject()->className();
        p.shot("61c_reset_password_after_tab");
        p.window().resize(size);
        p.waitUntil(QStringLiteral("the window's old size"), [&] { return p.window().size() == size; });
        p.settle(QStringLiteral("the layout at the old size"));
    }
    QTest::keyClick(&p.window(), Qt::Key_Escape);
    ASSERT_TRUE(p.waitFor([&] { return !p.named("resetEmail"); }));
    p.settle(QStringLiteral("the reset page's exit"));

    // Signed in; a plan bought with no browser to take the payment page.
    p.click(p.named("passwordField"));
    QTest::keyClick(&p.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&p.window(), Qt::Key_Backspace);
    p.type(p.named("passwordField"), QString::fromUtf8(road::planPassword));
    p.click(p.named("loginButton"));
    ASSERT_TRUE(p.waitNamed("mapHomePlans"));
    p.settle(QStringLiteral("the home"));
    dialogs().setUrlOpener({});
    dialogs().setBrowser([](const QUrl &) { return false; });
    p.click(p.named("mapHomePlans"));
    ASSERT_TRUE(p.waitFor([&] {
        QQuickItem *next = p.named("nextButton");
        return next && next->isEnabled() && p.named("planCard0");
    }));
    p.settle(QStringLiteral("the plans"));
    p.click(p.named("nextButton"));
    ASSERT_TRUE(p.waitNamed("placeOrderButton"));
    p.settle(QStringLiteral("the checkout"));
    p.click(p.named("placeOrderButton"));
    p.click(p.dialogAction("confirmAction"));
    ASSERT_TRUE(p.waitFor([&] { return p.dialog() && p.dialog()->findChild<QQuickItem *>("copyAddressButton"); }));
    p.settle(QStringLiteral("the wait dialog's entrance"));
    const QQuickItem *message = p.dialog()->findChild<QQuickItem *>("waitMessage");
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->property("text").toString().startsWith(
        tr("无法启动浏览器打开支付页面。", "No browser could be started for the payment page.")))
        << message->property("text").toString().toStdString();
    QQuickItem *copy = p.dialog()->findChild<QQuickItem *>("copyAddressButton");
    EXPECT_TRUE(copy->isVisible() && insideWindow(p, copy));
    for (const char *action : {"reopenAction", "backAction", "paidAction"})
        EXPECT_TRUE(insideWindow(p, p.dialog()->findChild<QQuickItem *>(action))) << action;
    // "Reopen", "Back", "I've paid" are given in this order; three actions
    // stack as the kit stacks them: the second and the third from the top,
    // the first at the bottom.
    {
        const auto above = [&](const char *upper, const char *lower) {
            return sceneRect(p.dialog()->findChild<QQuickItem *>(upper)).bottom()
                   <= sceneRect(p.dialog()->findChild<QQuickItem *>(lower)).top();
        };
        EXPECT_TRUE(above("backAction", "paidAction"));
        EXPECT_TRUE(above("paidAction", "reopenAction"));
    }
    p.shot("62_payment_no_browser");

    // The address copied: its notice with the dialog, the dialog clear of it
    // where the window leaves room below the card (this card, in the narrow
    // window, leaves none: the notice then stays at its usual place).
    p.click(copy);
    ASSERT_TRUE(p.waitText(tr("地址已复制", "Address copied")));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("https://pay.example.com/checkout/"))
        << QGuiApplication::clipboard()->text().toStdString();
    p.settle(QStringLiteral("the notice's entrance"));
    QQuickItem *notice = p.noticeCard(tr("地址已复制", "Address copied"));
    ASSERT_TRUE(notice);
    const QRectF dialogCard = p.dialogCard();
    ASSERT_FALSE(dialogCard.isEmpty());
    // The notices go below the card when their whole column fits there.
    QQuickItem *column = notice;
    while (column && column->objectName() != QStringLiteral("noticeColumn"))
        column = column->parentItem();
    ASSERT_TRUE(column);
    if (dialogCard.bottom() + 16 + column->height() <= p.window().height()) {
        EXPECT_FALSE(sceneRect(notice).intersects(dialogCard)) << "the notice covers the dialog";
    }
    EXPECT_TRUE(insideWindow(p, notice));
    p.shot("63_notice_over_dialog");

    p.click(p.dialog()->findChild<QQuickItem *>("backAction"));
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    dialogs().setBrowser({});
}
