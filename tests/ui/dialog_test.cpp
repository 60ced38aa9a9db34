// Dialogs: the alert route's motion (zoom in, fade out at the held scale),
// the scrim, the actions' layout, and the input dialog's actions and
// validation; the grapheme-counted length limit.
#include "scene_harness.h"

#include "ui/navigation/input_border.h"
#include "ui/text/kit_localizations.h"
#include "ui/theme/theme_scope.h"

#include "support/manual_frames.h"
#include "ui/motion/animation_controller.h"
#include "ui/navigation/dialog.h"
#include "ui/glass/liquid_glass_style.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlComponent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(TextLimits, FieldsCutByCharactersAsTheUserSeesThem)
{
    const QString flag = QStringLiteral("\U0001F1E8\U0001F1F3"); // one flag, four UTF-16 units
    EXPECT_EQ(TextLimits::limit(QStringLiteral("ab"), QStringLiteral("ab") + flag + QStringLiteral("c"), 3),
              QStringLiteral("ab") + flag);
    EXPECT_EQ(TextLimits::limit(QString(), QStringLiteral("any text"), -1), QStringLiteral("any text"));
    EXPECT_EQ(TextLimits::inputHints(true) & Qt::ImhSensitiveData, Qt::ImhSensitiveData);
    EXPECT_EQ(TextLimits::inputHints(true) & Qt::ImhNoPredictiveText, Qt::ImhNoPredictiveText);
}

struct DialogScene {
    testing_support::ManualFrames frames;
    FrameScheduler *previous = setFrameScheduler(&frames);
    std::unique_ptr<SceneHarness> owned = std::make_unique<SceneHarness>(QSize(420, 520));
    SceneHarness &scene = *owned;
    Navigator *nav = nullptr;
    QQuickItem *root = nullptr;
    FloatingDialog dialogs;

    DialogScene()
    {
        EXPECT_TRUE(scene.load(R"(
ThemeScope { width: 420; height: 520
    ViewScope { anchors.fill: parent; isMobile: true
        Navigator { objectName: "nav"; anchors.fill: parent
            Rectangle { objectName: "root"; color: "white"
                MouseArea { objectName: "pageButton"; width: 60; height: 40
                    property int clicks: 0
                    onClicked: clicks++ }
                property Component input: Component {
                    InputDialog { title: "User agent"; value: "r"; resetValue: "r"; maxLength: 8
                        validator: function(t) { return t.trim() === "" ? "Cannot be empty" : "" } } }
                property Component secret: Component {
                    InputDialog { title: "Key"; obscure: true } }
                property Component number: Component {
                    InputDialog { title: "Idle"; keyboardType: "number" } }
                property Component closing: Component {
                    CommonDialog { id: closingDialog; title: "Close"
                        actions: [AlertAction { text: "OK"; objectName: "okAction"
                            property int clicks: 0
                            onClicked: { clicks++; FloatingDialog.close(closingDialog, true) } }] } }
                property Component tall: Component {
                    CommonDialog { title: "Tall"
                        Rectangle { objectName: "tallBody"; width: 10; height: 900 }
                        actions: [AlertAction { text: "Cancel" }, AlertAction { text: "OK"; objectName: "tallOk" }] } }
                property Component titled: Component {
                    CommonDialog { title: "Entries"
                        trailing: Rectangle { objectName: "trailingBox"; width: 40; height: 20 } } }
                property Component formTitled: Component {
                    CommonDialog { title: "Entry"; formLayout: true
                        trailing: Rectangle { objectName: "trailingBox"; width: 40; height: 20 } } }
                property Component oneLine: Component {
                    InputDialog { title: "UA"; inputFormatters: TextLimits.singleLine(); maxLength: 5 } }
                property Component message: Component {
                    CommonDialog { title: "<b>Title</b>"
                        Text { objectName: "bodyText"; text: "<i>body</i>"; textFormat: Text.PlainText }
                        actions: [AlertAction { text: "Cancel" }, AlertAction { text: "OK" }] } }
            } } } })"))
            << qPrintable(scene.errors());
        nav = scene.find<Navigator>(QStringLiteral("nav"));
        root = scene.find<QQuickItem>(QStringLiteral("root"));
    }
    ~DialogScene()
    {
        owned.reset();
        frames.drawFrame();
        setFrameScheduler(previous);
    }
    QQmlComponent *component(const char *name) { return root->property(name).value<QQmlComponent *>(); }
    // The text input of the dialog's field, or null.
    static QQuickItem *fieldInput(AlertRoute *route)
    {
        QQuickItem *field = route && route->content()
                                ? route->content()->findChild<QQuickItem *>(QStringLiteral("field"))
                                : nullptr;
        return field ? field->property("input").value<QQuickItem *>() : nullptr;
    }
    AlertRoute *show(const char *name, QVariantList *results, bool dismissible = true)
    {
        PageResult *handle = dialogs.show(root, component(name), {}, dismissible);
        EXPECT_TRUE(handle);
        QObject::connect(handle, &PageResult::done, [results](const QVariant &r) { *results << r; });
        scene.grab();
        frames.drawFrame();
        return qobject_cast<AlertRoute *>(handle->route());
    }
};

TEST(DialogScene, ZoomsInAndFadesOutAtTheScaleItHad)
{
    QVariantList results; // outlives the scene, whose open dialogs finish when it goes
    DialogScene s;
    AlertRoute *route = s.show("message", &results);
    ASSERT_TRUE(route && route->content());
    EXPECT_DOUBLE_EQ(route->dialogScale(), 1.2);
    s.scene.step(0.15);
    const double midScale = route->dialogScale();
    EXPECT_LT(midScale, 1.2);
    EXPECT_GT(midScale, 1.0);
    EXPECT_TRUE(s.root->isVisible()); // the page below stays painted
    // An exit that begins during the entry keeps that scale and only fades.
    s.nav->pop(true);
    EXPECT_EQ(results, QVariantList{true});
    s.scene.step(0.05);
    EXPECT_DOUBLE_EQ(route->dialogScale(), midScale);
    EXPECT_LT(route->dialogOpacity(), 1.0);
    // Readers through the property system (QML) get the dialog's values; the
    // route item itself is neither scaled nor faded.
    EXPECT_DOUBLE_EQ(route->property("dialogScale").toDouble(), midScale);
    EXPECT_DOUBLE_EQ(route->property("dialogOpacity").toDouble(), route->dialogOpacity());
    EXPECT_DOUBLE_EQ(route->property("opacity").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(route->property("scale").toDouble(), 1.0);
    s.scene.step(0.5);
    EXPECT_EQ(s.nav->depth(), 1);
}

TEST(DialogScene, ActionsSitSideBySideAndTextsStayPlain)
{
    QVariantList results; // outlives the scene, whose open dialogs finish when it goes
    DialogScene s;
    AlertRoute *route = s.show("message", &results);
    s.scene.step(0.5);
    EXPECT_DOUBLE_EQ(route->dialogScale(), 1.0);
    auto *actions = route->content()->findChild<AlertActions *>();
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->sideBySide());
    const QList<QQuickItem *> buttons = actions->childItems();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_LT(buttons[0]->x(), buttons[1]->x()); // the confirming action at the end
    EXPECT_TRUE(buttons[1]->property("primary").toBool());
    EXPECT_FALSE(buttons[0]->property("primary").toBool());
    // An action is as narrow as its text (a short "OK" asks for less than a
    // plain button's 64) and at least 48 high, with no tap padding around it.
    auto *okText = buttons[1]->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(okText);
    EXPECT_DOUBLE_EQ(buttons[1]->implicitWidth(), okText->implicitWidth() + 32);
    EXPECT_LT(buttons[1]->implicitWidth(), 64);
    EXPECT_DOUBLE_EQ(buttons[1]->implicitHeight(), 48);
    auto *body = route->content()->findChild<QQuickItem *>(QStringLiteral("bodyText"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->property("textFormat").toInt(), 0 /* PlainText */);
    // The scrim closes the dialog without a result.
    QTest::mouseClick(&s.scene.window(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].isValid());
}

TEST(DialogScene, OnGlassTheActionsSitOnTheGlassFill)
{
    QVariantList results; // outlives the scene, whose open dialogs finish when it goes
    DialogScene s;
    AlertRoute *route = s.show("message", &results);
    s.scene.step(0.5);
    auto *actions = route->content()->findChild<AlertActions *>();
    ASSERT_TRUE(actions);
    QQuickItem *cancel = actions->childItems().value(0);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->property("fillColor").value<QColor>().alpha(), 0);
    route->content()->setProperty("glass", true);
    const ColorScheme &scheme = ThemeScope::schemeOf(cancel);
    EXPECT_EQ(cancel->property("fillColor").value<QColor>().rgba(), glassFillOf(scheme));
    EXPECT_EQ(cancel->property("base").value<QColor>().rgba(), glassFillOf(scheme));
    route->content()->setProperty("glass", false);
    EXPECT_EQ(cancel->property("fillColor").value<QColor>().alpha(), 0);
}

TEST(DialogScene, AClosingDialogTakesNoMorePresses)
{
    QVariantList results; // outlives the scene, whose open dialogs finish when it goes
    DialogScene s;
    AlertRoute *route = s.show("closing", &results);
    s.scene.step(0.5);
    auto *ok = route->content()->findChild<QQuickItem *>(QStringLiteral("okAction"));
    ASSERT_TRUE(ok);
    const QPoint okCentre = ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint();
    QTest::mouseClick(&s.scene.window(), Qt::LeftButton, {}, okCentre);
    ASSERT_EQ(results.size(), 1);
    s.scene.step(0.02); // the exit has begun; the dialog still shows
    ASSERT_TRUE(route->isVisible());
    ASSERT_GT(route->dialogOpacity(), 0.0);
    // A second press on the button it still shows does nothing; a press on
    // its fading barrier reaches the page below.
    QTest::mouseClick(&s.scene.window(), Qt::LeftButton, {}, okCentre);
    QTest::mouseClick(&s.scene.window(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(results.size(), 1);
    EXPECT_EQ(ok->property("clicks").toInt(), 1);
    EXPECT_EQ(s.scene.find<QQuickItem>(QStringLiteral("pageButton"))->property("clicks").toInt(), 1);
}

TEST(DialogScene, AScrimThatIsNotDismissibleDoesNothing)
{
    QVariantList results; // outlives the scene, whose open dialogs finish when it goes
    DialogScene s;
    AlertRoute *route = s.show("message", &results, false);
    s.scene.step(0.5);
    EXPECT_TRUE(route->barrierLabel().isEmpty());
    QTest::mouseClick(&s.scene.window(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(s.nav->depth(), 2);
}

TEST(DialogScene, InputDialogValidatesOnSubmitAndOffersResetWhileTheTextDiffers)
{
    QVariantList results; // outlives the scene, whose open dialogs finish when it goes
    DialogScene s;
    AlertRoute *route = s.show("input", &results);
    s.scene.step(0.5);
    QQuickItem *dialog = route->content();
    auto *field = dialog->findChild<QQuickItem *>(QStringLiteral("field"));
    auto *cancel = dialog->findChild<QQuickItem *>(QStringLiteral("cancelAction"));
    ASSERT_TRUE(field && cancel);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("r"));
    EXPECT_FALSE(dialog->property("offersReset").toBool()); // Cancel: the text equals resetValue
    field->setProperty("text", QStringLiteral("   "));
    EXPECT_TRUE(dialog->property("offersReset").toBool()); // Reset once it differs
    EXPECT_NE(cancel->property("text").toString(), QString());
    QMetaObject::invokeMethod(dialog, "submit");
    EXPECT_TRUE(results.isEmpty()); // stays open and shows why
    EXPECT_EQ(field->property("errorText").toString(), QStringLiteral("Cannot be empty"));
    field->setProperty("text", QStringLiteral(" agent "));
    EXPECT_EQ(field->property("errorText").toString(), QString());
    QMetaObject::invokeMethod(dialog, "submit");
    EXPECT_EQ(results, QVariantList{QStringLiteral(" agent ")}); // untrimmed

    AlertRoute *again = s.show("input", &results);
    s.scene.step(0.5);
    again->content()->findChild<QQuickItem *>(QStringLiteral("field"))->setProperty("text", QStringLiteral("typed"));
    QMetaObject::invokeMethod(again->content(), "cancelOrReset");
    EXPECT_EQ(results.last(), QVariant(QStringLiteral("r"))); // Reset returns the reset value
}

TEST(DialogScene, TheSecretFieldIsHiddenSensitiveAndRefusesCopy)
{
    QVariantList results; // outlives the scene, whose open dialogs finish when it goes
    DialogScene s;
    AlertRoute *route = s.show("secret", &results);
    s.scene.step(0.5);
    auto *field = route->content()->findChild<QQuickItem *>(QStringLiteral("field"));
    QQuickItem *input = DialogScene::fieldInput(route);
    ASSERT_TRUE(field && input);
    EXPECT_EQ(input->property("echoMode").toInt(), 2 /* Password */);
    const int hints = input->property("inputMethodHints").toInt();
    EXPECT_TRUE(hints & Qt::ImhSensitiveData);
    EXPECT_TRUE(hints & Qt::ImhNoPredictiveText);
    input->setProperty("text", QStringLiteral("AGE-SECRET-KEY-1"));
    QMetaObject::invokeMethod(input, "selectAll");
    QMetaObject::invokeMethod(input, "cut");
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("AGE-SECRET-KEY-1")); // nothing cut while hidden
    // The button offers what it does: the open eye and "Show password" while
    // hidden, the crossed-out eye and "Hide password" while shown.
    auto *tip = field->findChild<QQuickItem *>(QStringLiteral("passwordToggleTooltip"));
    ASSERT_TRUE(tip);
    auto *toggle = tip->property("button").value<QQuickItem *>();
    ASSERT_TRUE(toggle);
    auto *glyph = toggle->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(glyph);
    auto *tipText = tip->childItems().value(0);
    ASSERT_TRUE(tipText);
    EXPECT_EQ(glyph->property("glyph").toString(), QStringLiteral("eye"));
    // In the language loaded at the moment (scenes before this one may have changed it).
    const UiLocalizations &texts = UiLocalizations::of();
    EXPECT_EQ(tipText->property("text").toString(), texts.showPassword());
    field->setProperty("obscured", false);
    EXPECT_EQ(input->property("echoMode").toInt(), 0);
    EXPECT_EQ(input->property("wrapMode").toInt(), 3 /* WrapAnywhere */);
    EXPECT_EQ(glyph->property("glyph").toString(), QStringLiteral("eyeOff"));
    EXPECT_EQ(tipText->property("text").toString(), texts.hidePassword());
}

} // namespace

// The field asks the input method for the keyboard the dialog names; URL
// text when it names none.
TEST(DialogScene, TheInputFieldAsksForTheKeyboardItIsGiven)
{
    struct Case {
        const char *dialog;
        int hints;
    };
    for (const Case c : {Case{"input", Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase},
                         Case{"number", Qt::ImhDigitsOnly}}) {
        QVariantList results; // outlives the scene, whose open dialogs finish when it goes
        DialogScene s;
        QQuickItem *input = DialogScene::fieldInput(s.show(c.dialog, &results));
        ASSERT_TRUE(input) << c.dialog;
        EXPECT_EQ(input->property("inputMethodHints").toInt(), c.hints) << c.dialog;
    }
}

TEST(DialogScene, TheInputFieldHasTheFilledLookInTheKitsInputBorder)
{
    QVariantList results; // outlives the scene, whose open dialogs finish when it goes
    DialogScene s;
    AlertRoute *route = s.show("input", &results);
    s.scene.step(0.5);
    auto *field = route->content()->findChild<QQuickItem *>(QStringLiteral("field"));
    ASSERT_TRUE(field);
    auto *border = field->findChild<AppInputBorder *>();
    ASSERT_TRUE(border) << "the field is drawn in the kit's input border";
    auto *input = field->property("input").value<QQuickItem *>();
    const ColorScheme &scheme = ThemeScope::schemeOf(border);
    const QColor primary = QColor::fromRgba(scheme.get(ColorRole::primary));
    const QColor error = QColor::fromRgba(scheme.get(ColorRole::error));
    input->forceActiveFocus();
    ASSERT_TRUE(input->hasActiveFocus());
    EXPECT_EQ(border->borderWidth(), 2);
    EXPECT_EQ(border->color(), primary);
    EXPECT_GT(border->fillColor().alpha(), 0);
    // Superellipse corners of 24, limited to half the field's height.
    EXPECT_EQ(border->effectiveRadius(), std::min(24.0, border->height() / 2));
    field->setProperty("errorText", QStringLiteral("Cannot be empty"));
    EXPECT_EQ(border->color(), error);
    input->setFocus(false);
    route->content()->forceActiveFocus();
    EXPECT_EQ(border->borderWidth(), 0) << "no outline while idle";
    // A label's gap never starts left of the inner edge.
    border->setGapStart(0);
    border->setGapExtent(30);
    border->setGapPercentage(1);
    EXPECT_EQ(border->gapRect().left(), border->borderWidth() / 2);
}

TEST(DialogScene, ATallBodyScrollsInsideTheWindowAndTheActionsShow)
{
    QVariantList results;
    DialogScene s;
    AlertRoute *route = s.show("tall", &results);
    ASSERT_TRUE(route && route->content());
    s.scene.step(0.6);
    QQuickItem *dialog = route->content();
    // 24 clear of the window's top and bottom edges (the scene is 520 high).
    const QRectF placed = dialog->mapRectToScene(QRectF(0, 0, dialog->width(), dialog->height()));
    EXPECT_NEAR(placed.top(), 24, 1);
    EXPECT_NEAR(placed.bottom(), 520 - 24, 1);
    auto *body = dialog->findChild<QQuickItem *>(QStringLiteral("dialogBody"));
    ASSERT_TRUE(body);
    EXPECT_LT(body->height(), 900);
    EXPECT_TRUE(body->property("interactive").toBool()) << "the body scrolls";
    auto *ok = dialog->findChild<QQuickItem *>(QStringLiteral("tallOk"));
    ASSERT_TRUE(ok);
    EXPECT_LE(ok->mapRectToScene(QRectF(0, 0, ok->width(), ok->height())).bottom(), 520 - 24 + 1);
}

namespace {

// The title line keeps its trailing control at the end of the line: at the
// right in left-to-right text and at the left in right-to-left text, where
// a plain title starts right of it; a form title stays centred either way.
TEST(DialogScene, TheTitlesTrailingControlStandsAtTheLinesEnd)
{
    struct Case {
        const char *component;
        Qt::LayoutDirection direction;
        double trailingX, titleX;
        int alignment;
    };
    const Case cases[] = {
        {"titled", Qt::LeftToRight, 288 - 40, 0, Qt::AlignLeft},
        {"titled", Qt::RightToLeft, 0, 40, Qt::AlignRight},
        {"formTitled", Qt::LeftToRight, 288 - 40, 40, Qt::AlignHCenter},
        {"formTitled", Qt::RightToLeft, 0, 40, Qt::AlignHCenter},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.component) + (c.direction == Qt::RightToLeft ? " rtl" : " ltr"));
        QGuiApplication::setLayoutDirection(c.direction);
        QVariantList results;
        {
            DialogScene s;
            AlertRoute *route = s.show(c.component, &results);
            ASSERT_TRUE(route && route->content());
            auto *line = route->content()->findChild<QQuickItem *>(QStringLiteral("titleLine"));
            auto *title = route->content()->findChild<QQuickItem *>(QStringLiteral("dialogTitle"));
            auto *trailing = route->content()->findChild<QQuickItem *>(QStringLiteral("trailingBox"));
            ASSERT_TRUE(line && title && trailing);
            EXPECT_DOUBLE_EQ(line->width(), 288);
            EXPECT_DOUBLE_EQ(trailing->mapToItem(line, QPointF()).x(), c.trailingX);
            EXPECT_DOUBLE_EQ(title->x(), c.titleX);
            EXPECT_DOUBLE_EQ(title->width(), 288 - (c.alignment == Qt::AlignHCenter ? 80 : 40));
            EXPECT_EQ(title->property("effectiveHorizontalAlignment").toInt(), c.alignment);
        }
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
}

} // namespace

namespace {

// A field's formatters run on every edit, in order, and its length limit
// comes after them.
TEST(TextLimits, FormattersRunInOrderAndTheLengthLimitLast)
{
    QJSEngine engine;
    auto list = [&](const QList<QObject *> &objects, const char *function = nullptr) {
        QJSValue array = engine.newArray();
        quint32 i = 0;
        for (QObject *o : objects)
            array.setProperty(i++, engine.newQObject(o));
        if (function)
            array.setProperty(i, engine.evaluate(QString::fromLatin1(function)));
        return array;
    };
    struct Case {
        const char *what;
        QJSValue formatters;
        int maxLength;
        QString oldText, newText, kept;
    };
    const Case cases[] = {
        {"nothing to run", QJSValue(), -1, "a", "a\nb", "a\nb"},
        {"one line", list(TextLimits::singleLine()), -1, "", "a\r\nb\nc", "abc"},
        {"length limit given as formatters", list(TextLimits::lengthLimit(3)), -1, "ab", "abcd", "abc"},
        {"a full field refuses more", list(TextLimits::lengthLimit(3)), -1, "abc", "abcd", "abc"},
        {"limit after the formatters", list({}, "(function(o, n) { return n.toUpperCase() + n })"), 4, "", "ab",
         "ABab"},
        {"the limit cuts what the formatters made", list({}, "(function(o, n) { return n + n })"), 3, "", "ab",
         "aba"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextLimits::format(c.formatters, c.maxLength, c.oldText, c.newText), c.kept);
    }
}

// The input dialog hands its formatters to its field: a paste into a
// one-line field loses its line breaks and stops at the limit.
TEST(DialogScene, TheInputFieldRunsItsFormattersOnAPaste)
{
    QVariantList results; // outlives the scene, whose open dialogs finish when it goes
    DialogScene s;
    AlertRoute *route = s.show("oneLine", &results);
    s.scene.step(0.5);
    QQuickItem *input = DialogScene::fieldInput(route);
    ASSERT_TRUE(input);
    input->forceActiveFocus();
    ASSERT_TRUE(input->hasActiveFocus());
    QGuiApplication::clipboard()->setText(QStringLiteral("ab\ncdefg"));
    QTest::keyClick(&s.scene.window(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("abcde"));
}

} // namespace
