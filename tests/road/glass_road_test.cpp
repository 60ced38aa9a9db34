// The glass road: a user whose stored theme turns glass on (ultra) gets the
// kit's glass surfaces drawn by the glass program over what lies behind
// them, and what each surface carries - the page bar's back arrow, the
// sign-out question's title, text and buttons, a menu's rows - is the
// surface's own content: drawn over the glass, never blurred or bent into it.
#include "road_harness.h"
#include "road_script.h"

#include "models/config.h"
#include "ui/controls/kit_button.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/glass/liquid_glass_program.h"
#include "ui/popups/popup_box.h"
#include "ui/popups/popup_menu.h"
#include "ui/popups/popup_route.h"

#include <QQuickWindow>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Whether `pane` draws with the glass program and carries `item` as its content.
bool carries(const LiquidGlass *pane, const QQuickItem *item)
{
    return pane && item && pane->mode() == LiquidGlass::Mode::program && pane->contentItem()->isAncestorOf(item)
           && pane->contentLayered();
}

} // namespace

TEST(ProductRoad, GlassRoad)
{
    road::Product p(road::backendScript(), road::coreScript());
    Config stored;
    stored.themeProps.liquidGlass = LiquidGlassMode::ultra;
    p.storeConfigBeforeStart(stored);
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;

    // The application root's host captures for every pane below it.
    auto *host = qobject_cast<LiquidGlassHost *>(
        road::findItem(p.content(), [](QQuickItem *item) { return qobject_cast<LiquidGlassHost *>(item) != nullptr; }));
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->isCapturing());
    EXPECT_EQ(host->quality(), LiquidGlassQuality::ultra);

    // Signed in, the account page: its bar's back arrow on a glass pane.
    ASSERT_TRUE(p.waitNamed("mapHomeAccount"));
    p.settle(QStringLiteral("the home"));
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.waitNamed("logoutButton"));
    auto *back = qobject_cast<KitButton *>(p.named("leadingButton"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(p.waitFor([&] { return GlassProgram::state() == GlassProgram::State::loaded; }));
    EXPECT_TRUE(p.waitFor([&] { return carries(back->glassPane(), back->contentItem()); }))
        << "the back arrow is drawn over its glass";
    p.shot("glass_10_account_bar");

    // Pressed, the back arrow's glass lights up where the finger is, not in
    // its middle; let go outside it, it stays on the page.
    LiquidGlass *backGlass = back->glassPane();
    const QPoint pressAt = back->mapToScene(QPointF(back->width() * 0.2, back->height() * 0.3)).toPoint();
    // On the glass, as it lies before the press shrinks the button.
    const QPointF onGlass = backGlass->mapFromScene(QPointF(pressAt));
    QTest::mousePress(&p.window(), Qt::LeftButton, {}, pressAt);
    EXPECT_TRUE(p.waitFor([&] { return backGlass->press() > 0.5; }));
    EXPECT_NEAR(backGlass->effectiveGlow().origin.x(), onGlass.x(), 0.5);
    EXPECT_NEAR(backGlass->effectiveGlow().origin.y(), onGlass.y(), 0.5);
    p.shot("glass_12_back_pressed");
    const QPoint away = pressAt + QPoint(0, 200);
    QTest::mouseMove(&p.window(), away);
    QTest::mouseRelease(&p.window(), Qt::LeftButton, {}, away);
    EXPECT_TRUE(p.waitFor([&] { return backGlass->press() == 0; }));
    EXPECT_TRUE(p.named("logoutButton")) << "still on the account page";

    // The sign-out question on its glass: its words and buttons over the glass.
    p.click(p.named("logoutButton"));
    QQuickItem *confirm = p.dialogAction("confirmAction");
    ASSERT_TRUE(confirm);
    QQuickItem *dialog = p.dialog();
    ASSERT_TRUE(dialog);
    auto *pane = dialog->findChild<LiquidGlass *>();
    EXPECT_TRUE(p.waitFor([&] { return carries(pane, confirm); })) << "the question is drawn over its glass";
    // The alert surface's own rim, brighter than a menu's (a light scheme here).
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->effectiveRim(), std::optional(LiquidGlassRim{0.35, 0.22, 0.12, 0.16}));
    p.shot("glass_11_sign_out_question");
    // The rim's dark hairline runs just outside the glass, over its shadow.
    const QPointF edge = pane->mapToScene(QPointF(pane->width() / 2, -0.4));
    const QPoint above(int(std::floor(edge.x())), int(std::floor(edge.y())));
    const QImage lined = p.window().grabWindow();
    pane->setHasRimLine(false);
    p.settle(QStringLiteral("a frame without the rim line"));
    const QImage unlined = p.window().grabWindow();
    pane->setHasRimLine(true);
    const double dpr = p.window().effectiveDevicePixelRatio();
    EXPECT_GE(qGray(unlined.pixel(above * dpr)) - qGray(lined.pixel(above * dpr)), 4);
    p.click(p.dialogAction("cancelAction"));
    EXPECT_TRUE(p.waitFor([&] { return !p.dialog(); }));

    // Held by the keyboard, the back arrow's glass lights up in its middle.
    ASSERT_TRUE(p.tabTo([&] { return back; }));
    QTest::keyPress(&p.window(), Qt::Key_Space);
    EXPECT_TRUE(p.waitFor([&] { return backGlass->press() > 0.5; }));
    EXPECT_EQ(backGlass->effectiveGlow().origin, QPointF(backGlass->width() / 2, backGlass->height() / 2));
    QTest::keyRelease(&p.window(), Qt::Key_Space);
    EXPECT_TRUE(p.waitFor([&] { return !p.named("logoutButton"); })) << "the arrow leads back";

    // A menu on its glass: the log level's options, opened by a click in the
    // light scheme and by the keyboard in the dark one. Its rows are the
    // pane's content, drawn over the glass, and Down moves the keyboard
    // focus among them there.
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.openGeneralSettings());
    QQuickItem *levelRow = p.named("logLevelRow");
    ASSERT_TRUE(levelRow);
    p.scrollIntoView(levelRow);
    p.settle(QStringLiteral("the scroll to the log level row"));
    auto *box = levelRow->findChild<CommonPopupBox *>(QStringLiteral("optionsBox"));
    ASSERT_TRUE(box);
    const auto menuOnGlass = [&](const char *shot) {
        SCOPED_TRACE(shot);
        ASSERT_TRUE(p.waitFor([&] { return box->popupOpen() && box->route(); }, std::chrono::seconds(3)));
        CommonPopupMenu *menu = nullptr;
        ASSERT_TRUE(p.waitFor([&] {
            menu = qobject_cast<CommonPopupMenu *>(box->route()->content());
            return menu && menu->rowsOf(0).size() > 1 && menu->cardOf(0);
        }));
        const QList<PopupMenuRow *> rows = menu->rowsOf(0);
        EXPECT_TRUE(p.waitFor([&] { return carries(menu->cardOf(0)->glassPane(), rows[0]); }))
            << "the rows are drawn over the menu's glass";
        p.shot(QString::fromLatin1(shot));
        rows[0]->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&p.window(), Qt::Key_Down);
        EXPECT_TRUE(rows[1]->hasActiveFocus());
        QTest::keyClick(&p.window(), Qt::Key_Escape);
        EXPECT_TRUE(p.waitFor([&] { return !box->popupOpen(); }, std::chrono::seconds(5)));
        p.settle(QStringLiteral("the menu's exit"));
    };
    p.click(box);
    ASSERT_NO_FATAL_FAILURE(menuOnGlass("glass_13_menu_light"));
    p.setSystemDark(true);
    p.settle(QStringLiteral("the change to dark"));
    ASSERT_TRUE(p.tabTo([&]() -> QQuickItem * {
        QQuickItem *focused = p.window().activeFocusItem();
        return box->isAncestorOf(focused) ? focused : nullptr;
    }, 120));
    p.scrollIntoView(levelRow);
    p.settle(QStringLiteral("the scroll to the log level row"));
    QTest::keyClick(&p.window(), Qt::Key_Space);
    ASSERT_NO_FATAL_FAILURE(menuOnGlass("glass_14_menu_dark"));
    p.setSystemDark(false);
}
