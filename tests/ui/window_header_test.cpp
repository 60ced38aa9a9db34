/*
 * Renders the window header off screen and checks it both through its QML items and through the
 * pixels of grabbed frames. The first test covers layout, tooltips, bar colour and divider in
 * light and dark, opaque and translucent. The second answers the header's window channel itself,
 * then moves a simulated mouse to check the pinned and hovered looks. Replies and animations take
 * time, so the tests run the event loop or step the scene before they look. Frames are saved as
 * images only when an environment variable names a folder.
 */
#include "scene_harness.h"

#include "l10n/app_localizations.h"
#include "ui/theme/theme_scope.h"

#include "plugins/channel/method_channel.h"

#include "support/support.h"

#include <QGuiApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Builds the QML for one combination. The coloured rectangle lies behind the header so that a
// translucent bar has something other than an empty window to blend with.
QByteArray headerScene(bool dark, bool translucent)
{
    return QByteArray(R"(
ThemeScope { width: 420; height: 120; dark: )") + (dark ? "true" : "false") + R"(
    Rectangle { anchors.fill: parent; color: "#E0508CFF" }
    WindowHeader { objectName: "header"; anchors.left: parent.left; anchors.right: parent.right
                   translucent: )" + (translucent ? "true" : "false") + R"( } })";
}

// The screenshots land in $VELNOR_SCREENSHOTS when set.
void keep(const QImage &frame, const QString &name)
{
    if (const char *folder = std::getenv("VELNOR_SCREENSHOTS")) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        frame.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name);
    }
}

} // namespace

TEST(WindowHeader, CaptionButtonsAtTheRightEnd)
{
    // Tooltip texts are compared in English below, so the language is loaded before any scene
    // exists.
    AppLocalizations::load(LocaleValue("en"));
    for (const bool dark : {false, true}) {
        for (const bool translucent : {false, true}) {
            SCOPED_TRACE(dark ? "dark" : "light");
            // Each combination gets a new scene, so no hover or theme state carries over.
            SceneHarness scene(QSize(420, 120));
            ASSERT_TRUE(scene.load(headerScene(dark, translucent))) << qPrintable(scene.errors());
            const QImage frame = scene.grab();
            keep(frame, QStringLiteral("window_header_%1%2.png")
                            .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                            .arg(translucent ? QStringLiteral("_translucent") : QString()));

            auto *header = scene.find<QQuickItem>(QStringLiteral("header"));
            ASSERT_TRUE(header);
            EXPECT_EQ(header->height(), 32);
            const char *names[] = {"pinButton", "minimizeButton", "maximizeButton", "closeButton"};
            double right = 420;
            // Walks from the right edge inwards, so the expected right edges are 420 for close,
            // then 374, 328 and 282 for the pin. A gap or overlap between buttons fails at the
            // first one that is off.
            for (int i = 3; i >= 0; --i) {
                auto *button = scene.find<QQuickItem>(QString::fromLatin1(names[i]));
                ASSERT_TRUE(button) << names[i];
                EXPECT_EQ(button->width(), 46);
                EXPECT_EQ(button->height(), 32);
                EXPECT_EQ(button->mapToScene(QPointF(button->width(), 0)).x(), right) << names[i];
                right -= 46;
                // The kit's tooltip look: grey on light, white on dark.
                auto *tip = button->findChild<QQuickItem *>(QStringLiteral("captionTooltip"));
                ASSERT_TRUE(tip) << names[i];
                EXPECT_EQ(tip->property("color").value<QColor>().rgba(),
                          dark ? qRgba(255, 255, 255, 230) : qRgba(0x61, 0x61, 0x61, 230)) << names[i];
            }
            EXPECT_EQ(scene.find<QQuickItem>(QStringLiteral("pinButton"))->property("tooltip").toString(),
                      QStringLiteral("Pin window"));
            EXPECT_EQ(scene.find<QQuickItem>(QStringLiteral("maximizeButton"))->property("tooltip").toString(),
                      QStringLiteral("Maximize"));

            // The bar: the chrome colour, half transparent over a translucent window.
            const QRgb bar = frame.pixel(10, 10);
            const QRgb page = frame.pixel(10, 100);
            if (translucent) {
                EXPECT_GT(colorDistance(bar, page), 0) << "the page shows through";
            }
            // The grabbed frame is already composed, so the pixel is opaque even where the bar
            // itself is translucent.
            EXPECT_EQ(qAlpha(bar), 255);
            // Along its bottom edge, the theme's divider (on-surface at 14 %) over the bar.
            const ColorScheme &scheme = ThemeScope::schemeOf(header);
            const QRgb divider = ColorExtension::withOpacity(scheme.get(ColorRole::onSurface), 0.14);
            // Row 31 is the last row of the 32 pixel bar. The expected colour is blended from the
            // bar pixel measured above, so one check serves all combinations; a distance of 2
            // allows for rounding.
            EXPECT_LE(colorDistance(frame.pixel(10, 31), blendOver(bar, divider)), 2)
                << std::hex << frame.pixel(10, 31) << " over " << bar;
            testing_support::spinFor(std::chrono::milliseconds(30)); // the caption queries answer
        }
    }
}

TEST(WindowHeader, PinnedFillsThePinAndHoveredCloseTurnsRed)
{
    AppLocalizations::load(LocaleValue("en"));
    // A window side that reports the window pinned.
    NativeMethodChannel native("window");
    // Answers true to isAlwaysOnTop and false to every other query. The handler is set before the
    // scene loads, so the header's first question already finds it.
    native.setMethodCallHandler([](const MethodCall &call, std::shared_ptr<NativeResult> result) {
        result->success(call.method == "isAlwaysOnTop");
    });
    SceneHarness scene(QSize(420, 120));
    ASSERT_TRUE(scene.load(headerScene(false, false))) << qPrintable(scene.errors());
    auto *pin = scene.find<QQuickItem>(QStringLiteral("pinButton"));
    // The reply arrives through the event loop; the changed tooltip text shows that the header has
    // taken it in.
    ASSERT_TRUE(testing_support::spinUntil([&] { return pin->property("tooltip").toString() == "Unpin window"; }));
    scene.step(0.5); // the fill animation
    // Grabbed before the mouse moves, so the pin is judged without any hover effect in the frame.
    const QImage pinned = scene.grab();

    auto *close = scene.find<QQuickItem>(QStringLiteral("closeButton"));
    const QPointF centre = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
    // A move with no button pressed, sent straight to the window, so the real pointer's position
    // plays no part.
    QMouseEvent move(QEvent::MouseMove, centre, centre, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QGuiApplication::sendEvent(&scene.window(), &move);
    ASSERT_TRUE(testing_support::spinUntil([&] { return close->property("hovered").toBool(); }));
    scene.step(0.7); // the tooltip appears after half a second
    auto *tooltip = close->findChild<QQuickItem *>(QStringLiteral("captionTooltip"));
    ASSERT_TRUE(tooltip);
    // The tooltip fades in, so the test waits for full opacity before it measures and grabs.
    EXPECT_TRUE(testing_support::spinUntil([&] { return tooltip->opacity() == 1.0; })) << tooltip->opacity();
    EXPECT_TRUE(tooltip->isVisible());
    // The kit's button tooltip: over the window's whole content, below the
    // button at the window's top, inside the window at its right edge.
    EXPECT_EQ(tooltip->parentItem(), scene.window().contentItem());
    const QRectF box = tooltip->mapRectToScene(tooltip->boundingRect());
    // Compared in scene coordinates, because the tooltip and the button have different parents.
    EXPECT_GE(box.top(), close->mapToScene(QPointF(0, close->height())).y());
    EXPECT_LE(box.right(), scene.window().width());
    EXPECT_EQ(tooltip->property("text").toString(), close->property("tooltip").toString());
    const QImage hovered = scene.grab();
    keep(hovered, QStringLiteral("window_header_pinned_close_hover.png"));

    // Sampled near the button's corner, so that the glyph in the middle does not hide the
    // background. Broad red and green limits accept any clear red rather than one exact shade.
    const QRgb background = hovered.pixel(close->mapToScene(QPointF(4, 4)).toPoint());
    EXPECT_GT(qRed(background), 150);
    EXPECT_LT(qGreen(background), 120) << "the error colour behind the close button";
    // The pin is filled: its middle is drawn, not empty.
    const QPointF pinCentre = pin->mapToScene(QPointF(pin->width() / 2 + 1, pin->height() / 2 - 1));
    EXPECT_LT(qGray(pinned.pixel(pinCentre.toPoint())), 120);
    // The handler is removed first and the event loop then runs briefly while the scene and the
    // channel still exist, so late messages do not arrive after them.
    native.setMethodCallHandler({});
    testing_support::spinFor(std::chrono::milliseconds(30));
}
