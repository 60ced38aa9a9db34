// The settings building blocks in a real window (Xvfb + Mesa OpenGL) with
// the frame clock stepped by hand, each scene drawn light and dark side by
// side: the form page's banner growing in and shrinking away, a marked row
// of the map entry form, the batch entry dialog with its preview and issue
// lines, the list editor in selection mode and empty after a delete, and
// the selection sheet searching and losing a section with its last item.
// Set VELNOR_SCENE_SHOTS to a folder to keep the screenshots.
#include "../ui/scene_harness.h"

#include "features/form/map_entry_form_model.h"
#include "features/form/selection_sheet_model.h"
#include "l10n/app_localizations.h"
#include "providers/config.h"
#include "providers/global_state.h"
#include "ui/navigation/navigator.h"
#include "widgets/config_item/config_item.h"
#include "providers/state/container.h"
#include "support/manual_frames.h"
#include "widgets/edit_view/edit_view_model.h"
#include "widgets/input/entry_dialog_model.h"
#include "ui/text/text_items.h"

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <tuple>

// The QML build of the Velnor.Forms module generates this function and no header declares it, so
// it is declared here by hand for SetUp to refer to.
void qml_register_types_Velnor_Forms();

namespace {

// The page twice, light and dark; "@" in the page becomes "L" or "D" so
// every object name is found once per half.
QByteArray lightAndDark(const QByteArray &page, int width, int height)
{
    QByteArray light = page, dark = page;
    // Both halves end up in one QML document, where an id may be used once only: "page@" becomes
    // pageL and pageD. The replacement touches each "@" in the page, so a page cannot show that
    // character as text.
    light.replace('@', 'L');
    dark.replace('@', 'D');
    const QByteArray w = QByteArray::number(width), h = QByteArray::number(height);
    // Wraps one copy of the page in its own theme, view size and navigator. The view size is the
    // half's and not the window's, so a page lays itself out as if it were alone.
    auto half = [&](const QByteArray &content, bool isDark, bool rootNavigator) {
        return "ThemeScope { width: " + w + "; height: " + h + "; dark: " + (isDark ? "true" : "false") +
               "\n ViewScope { anchors.fill: parent; viewWidth: " + w + "; viewHeight: " + h +
               "\n  Surface { anchors.fill: parent; level: 0 }" + "\n  Navigator { anchors.fill: parent; root: " +
               (rootNavigator ? "true" : "false") + "\n" + content + "\n } } }\n";
    };
    // Light comes first and holds the only root navigator, so a dialog opened on the root appears
    // there whichever half asked for it.
    return "import Velnor.Forms\nRow {\n" + half(light, false, true) + half(dark, true, false) + "}\n";
}

// A test loads its page with load(), changes it by clicks or through the models, and calls
// settle() before it looks at the result. Items and models of the light half end in "L" and are
// the ones mostly checked; the dark half is given the same changes so that the screenshots match.
// To look into the middle of a transition, a test calls scene->step() itself with a shorter time.
class FormsScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reading the address through a volatile pointer keeps a real reference to the function.
        // Without one the linker may leave out the object that registers the types, and "import
        // Velnor.Forms" would then fail.
        void (*volatile keep)() = &qml_register_types_Velnor_Forms;
        (void)keep;
        AppLocalizations::load(LocaleValue(QStringLiteral("en")));
        // Models written in QML cannot be passed a container as the C++ ones are, so it is made
        // available globally before a page is loaded.
        globalState().setContainer(&container);
        // The previous scheduler is kept for TearDown, since _frames goes with the fixture and
        // must not stay installed after it.
        _previousFrames = setFrameScheduler(&_frames);
    }
    void TearDown() override
    {
        // The order matters: the scene goes while the scheduler and the container are still in
        // place, one more frame runs what its end has queued, and only then are the two taken
        // away.
        scene.reset();
        _frames.drawFrame();
        setFrameScheduler(_previousFrames);
        globalState().setContainer(nullptr);
    }
    bool load(const QByteArray &page, int width, int height)
    {
        // Twice the page's width, because the halves stand side by side.
        scene = std::make_unique<SceneHarness>(QSize(width * 2, height));
        // A page that does not load reports its QML errors here, and the false result lets the
        // caller's ASSERT_TRUE stop the test before it looks for items.
        if (!scene->load(lightAndDark(page, width, height))) {
            ADD_FAILURE() << scene->errors().toStdString();
            return false;
        }
        settle();
        return true;
    }
    // Lets the frame work run and every transition come to rest.
    void settle(double seconds = 0.6)
    {
        // Waiting events come first, then a render that lays out the changes, then the queued
        // frame work, and only then does time move. The second round does the same for whatever
        // the end of a transition has set off.
        QCoreApplication::processEvents();
        scene->grab();
        _frames.drawFrame();
        // The default of 0.6 is twice the 0.3 seconds the banner takes. With 0 the events and the
        // frame work still run but no transition moves on.
        scene->step(seconds);
        QCoreApplication::processEvents();
        scene->grab();
        _frames.drawFrame();
    }
    template <class T = QQuickItem>
    T *named(const QString &name)
    {
        return scene->find<T>(name);
    }
    // The first visible item below `root` named `name`.
    QQuickItem *visibleNamed(QQuickItem *root, const QString &name)
    {
        // A null root gives null, so a lookup inside a lookup that failed ends in the caller's
        // assertion and not in a crash.
        if (!root)
            return nullptr;
        // Depth first in child order, with a child tested before what lies below it; root itself
        // is never returned. isVisible() is false below a hidden parent too, so a null result
        // means either hidden or not there.
        for (QQuickItem *child : root->childItems()) {
            if (child->isVisible() && child->objectName() == name)
                return child;
            if (QQuickItem *found = visibleNamed(child, name))
                return found;
        }
        return nullptr;
    }
    void click(QQuickItem *item, bool thenSettle = true)
    {
        // A null item ends this helper with a recorded failure, but the assertion returns from the
        // helper only and the calling test goes on.
        ASSERT_TRUE(item);
        scene->click(*item);
        if (thenSettle)
            settle();
    }
    QRgb pixelAt(QQuickItem *item, QPointF at)
    {
        const QImage frame = scene->grab();
        // The scene position is used as an image position as it is, which holds while one scene
        // unit is one pixel of the grab.
        const QPoint p = item->mapToScene(at).toPoint();
        return frame.pixel(p);
    }
    void shot(const QString &name)
    {
        // Without the variable nothing is grabbed or written here.
        const QString dir = qEnvironmentVariable("VELNOR_SCENE_SHOTS");
        if (!dir.isEmpty())
            scene->grab().save(dir + "/" + name + ".png");
    }
    // Calls a QML function of `item`.
    static QVariant call(QObject *item, const char *method)
    {
        QVariant result;
        QMetaObject::invokeMethod(item, method, Q_RETURN_ARG(QVariant, result));
        return result;
    }

    // Members are destroyed in reverse order, so the container, declared first, outlives the scene
    // and the models in it.
    state::ProviderContainer container;
    std::unique_ptr<SceneHarness> scene;
    testing_support::ManualFrames _frames;
    FrameScheduler *_previousFrames = nullptr;
};

TEST_F(FormsScene, TheFormBannerGrowsInOverThreeHundredMillisecondsAndShrinksAway)
{
    ASSERT_TRUE(load(R"(
FormPage {
    id: page@
    objectName: "page@"
    title: "Port"
    ListSection {
        objectName: "section@"
        width: parent ? parent.width : 0
        FormRow { title: "Mixed port"; child: FormRowTextField { text: "7890" } }
        FormRow { title: "A title long enough to wrap over two lines of the row"; child: FormRowTextField { hintText: "Required" } }
    }
})",
                     380, 420));
    auto *page = named(QStringLiteral("pageL"));
    // At height 0 the banner still counts as visible, so the lookup finds it before any message is
    // set.
    auto *banner = visibleNamed(page, QStringLiteral("errorBanner"));
    ASSERT_TRUE(banner);
    // No message: no banner and no gap.
    EXPECT_EQ(banner->height(), 0);
    auto *section = named(QStringLiteral("sectionL"));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->mapToItem(banner, QPointF(0, 0)).y(), 0) << "the content starts where the banner would";
    EXPECT_EQ(page->property("confirmation").value<QObject *>()->property("tooltip").toString(), QStringLiteral("Save"));

    for (const char *name : {"pageL", "pageD"})
        named(QString::fromLatin1(name))->setProperty("bannerText", QStringLiteral("Mixed port cannot be empty"));
    // One render lays out the new message, so targetHeight already holds its full height before
    // time has moved.
    scene->grab();
    const double full = banner->property("targetHeight").toDouble();
    // Guards the checks below, which are fractions of this height and would say little about a
    // banner of nearly no height.
    ASSERT_GT(full, 40);
    // Half of the 0.3 seconds. The bounds are wide because the growth need not be linear: a full
    // height of 50 would allow anything between 10 and 40 here.
    scene->step(0.15);
    EXPECT_GT(banner->height(), 0.2 * full);
    EXPECT_LT(banner->height(), 0.8 * full);
    shot(QStringLiteral("form_banner_growing"));
    // 0.15 and 0.2 make 0.35 seconds, just past the end, so the height must now be exactly the
    // full one.
    scene->step(0.2);
    scene->grab();
    EXPECT_DOUBLE_EQ(banner->height(), full);
    // The error container behind the message, unlike the page around it.
    EXPECT_GT(colorDistance(pixelAt(banner, QPointF(8, 20)), pixelAt(page, QPointF(4, page->height() - 4))), 20);
    shot(QStringLiteral("form_banner_shown"));

    for (const char *name : {"pageL", "pageD"})
        named(QString::fromLatin1(name))->setProperty("bannerText", QString());
    scene->grab();
    scene->step(0.15);
    EXPECT_GT(banner->height(), 0.2 * full);
    EXPECT_LT(banner->height(), 0.8 * full);
    // It keeps showing its last message while it goes.
    EXPECT_EQ(visibleNamed(banner, QStringLiteral("errorBannerText"))->property("text").toString(),
              QStringLiteral("Mixed port cannot be empty"));
    shot(QStringLiteral("form_banner_shrinking"));
    scene->step(0.2);
    scene->grab();
    EXPECT_EQ(banner->height(), 0);
}

// A form row's title keeps its own width up to half the line less 16; the
// field takes the rest, 16 after the title. Without a field the title has
// the whole line.
TEST_F(FormsScene, AFormRowGivesItsTitleAtMostHalfAndItsFieldTheRest)
{
    ASSERT_TRUE(load(R"(
Column {
    width: 380
    FormRow { objectName: "short@"; width: 380; title: "Port"; child: FormRowTextField { text: "7890" } }
    FormRow { objectName: "long@"; width: 380; title: "A title long enough to wrap over two lines of the row"
              child: FormRowTextField { hintText: "Required" } }
    FormRow { objectName: "lead@"; width: 380; title: "混合端口的一个很长很长的中文标题需要两行"
              leadingItem: EntryButton { }
              child: FormRowTextField { } }
    FormRow { objectName: "alone@"; width: 380; title: "A title long enough to wrap over two lines of the row" }
})",
                     380, 320));
    shot(QStringLiteral("form_rows"));
    struct Case {
        const char *row;
        bool half; // the title is cut to half the line
    };
    // The last case is in the dark half, 380 further right. The positions are all taken in scene
    // coordinates, so the same checks hold for both halves.
    for (const Case c : {Case{"shortL", false}, Case{"longL", true}, Case{"leadL", true}, Case{"longD", true}}) {
        auto *row = named(QString::fromLatin1(c.row));
        ASSERT_TRUE(row) << c.row;
        auto *title = visibleNamed(row, QStringLiteral("title"));
        auto *field = row->property("child").value<QQuickItem *>();
        ASSERT_TRUE(title && field) << c.row;
        // Measured from the title itself, so the button before the title in the "lead" row takes
        // no part in the room that is shared out.
        const double lineStart = title->mapToScene(QPointF(0, 0)).x();
        const double lineEnd = row->mapToScene(QPointF(row->width() - 16, 0)).x();
        // In a light row of 380 without a leading item the line runs from 16 to 364, so room is
        // 348. A cut title gets (348 - 16) / 2 = 166 and the field begins at 16 + 166 + 16 = 198.
        const double room = lineEnd - lineStart;
        if (c.half)
            EXPECT_NEAR(title->width(), (room - 16) / 2, 1) << c.row;
        else
            EXPECT_NEAR(title->width(), title->implicitWidth(), 1) << c.row;
        EXPECT_NEAR(field->mapToScene(QPointF(0, 0)).x(), lineStart + title->width() + 16, 1) << c.row;
        EXPECT_NEAR(field->mapToScene(QPointF(field->width(), 0)).x(), lineEnd, 1) << c.row;
        // Two lines pass and a third would not: the limit of two and a half line heights leaves
        // some slack for the font's own rounding.
        EXPECT_LT(title->height(), 2.5 * QFontMetricsF(title->property("font").value<QFont>()).lineSpacing()) << c.row;
    }
    auto *alone = named(QStringLiteral("aloneL"));
    // The same text that is held to 166 in the "long" row gets 380 less 16 at each end, 348, when
    // there is no field.
    EXPECT_NEAR(visibleNamed(alone, QStringLiteral("title"))->width(), 380 - 32, 1);
}

TEST_F(FormsScene, ACutFormRowTitleShowsItselfWholeInATooltipAndATapOnItStillTapsTheRow)
{
    const QString latin = QStringLiteral("A title long enough to need more than two lines of half the row here");
    // The emoji are pairs of code points, written with other escapes in the QML below. Both
    // spellings must stay the same text, as the tooltip is compared with this string.
    const QString mixed = QStringLiteral("混合端口 \U0001F1EF\U0001F1F5 的一个很长很长的中文标题 \U0001F44D\U0001F3FD 需要不止两行才能放下");
    // The column starts at 140 to leave room above the first rows, since each bubble is expected
    // above its title.
    ASSERT_TRUE(load(R"(
Column {
    width: 380; y: 140
    FormRow { objectName: "short@"; width: 380; title: "Port"; child: FormRowTextField { text: "7890" } }
    FormRow { objectName: "latin@"; width: 380; title: "A title long enough to need more than two lines of half the row here"
              child: FormRowTextField { hintText: "Required" } }
    FormRow { objectName: "mixed@"; width: 380; tappable: true
              property int taps: 0
              onTapped: taps++
              title: "混合端口 \u{1F1EF}\u{1F1F5} 的一个很长很长的中文标题 \u{1F44D}\u{1F3FD} 需要不止两行才能放下"
              child: FormRowTextField { } }
})",
                     380, 420));
    // Searches the whole window and not one half, so a count of 1 also shows that no other title
    // has left its bubble open.
    auto bubbles = [&] { return scene->window().contentItem()->findChildren<TooltipBubble *>(); };
    auto hover = [&](QQuickItem *item) {
        // Moves the pointer to the middle of the item; settling afterwards lets the window take in
        // the move before a test reads the hover state.
        QTest::mouseMove(&scene->window(), item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        settle(0.1);
    };
    struct Case {
        const char *row;
        QString whole; // empty: the title fits
    };
    for (const Case &c : {Case{"shortL", {}}, Case{"latinL", latin}, Case{"mixedL", mixed}, Case{"mixedD", mixed}}) {
        SCOPED_TRACE(c.row);
        auto *row = named(QString::fromLatin1(c.row));
        ASSERT_TRUE(row);
        // The cast passes a null lookup on as null, so a title that is not found and one of
        // another type both stop at the next assertion.
        auto *title = qobject_cast<TooltipText *>(visibleNamed(row, QStringLiteral("title")));
        ASSERT_TRUE(title);
        // A title must be cut exactly when the case names a whole text for it.
        EXPECT_EQ(title->elided(), !c.whole.isEmpty());
        EXPECT_GE(row->height(), title->height() + 20); // both lines inside the row
        hover(title);
        if (c.whole.isEmpty()) {
            EXPECT_FALSE(title->tooltipShown());
            EXPECT_TRUE(bubbles().isEmpty());
        } else {
            ASSERT_TRUE(title->tooltipShown());
            ASSERT_EQ(bubbles().size(), 1);
            EXPECT_EQ(bubbles()[0]->text(), c.whole);
            // Above the title; the row under the pointer keeps its hover look.
            EXPECT_LT(bubbles()[0]->mapRectToScene(bubbles()[0]->boundingRect()).bottom(), title->mapToScene(QPointF(0, 0)).y());
            EXPECT_TRUE(row->property("card").value<QQuickItem *>()->property("button").value<QQuickItem *>()->property("hovered").toBool());
            // Compared as a string_view because two plain char pointers would be compared by
            // address and not by their text.
            if (c.row == std::string_view("mixedL"))
                shot(QStringLiteral("form_row_tooltip_light"));
            if (c.row == std::string_view("mixedD"))
                shot(QStringLiteral("form_row_tooltip_dark"));
        }
        // The corner lies outside the rows, so the bubble closes before the next case; one left
        // open would spoil the count of 1 there.
        QTest::mouseMove(&scene->window(), QPoint(4, 4));
        settle(0.1);
        EXPECT_TRUE(bubbles().isEmpty());
    }

    // A tap on the cut title taps the row (and dismisses the tooltip); a
    // long press shows the tooltip and does not tap the row.
    auto *row = named(QStringLiteral("mixedL"));
    auto *title = qobject_cast<TooltipText *>(visibleNamed(row, QStringLiteral("title")));
    ASSERT_TRUE(title);
    // The click, the long press and the last tap all use this one point in the middle of the
    // title, so they differ only in how long the button is held.
    const QPoint at = title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();
    hover(title);
    ASSERT_TRUE(title->tooltipShown());
    QTest::mouseClick(&scene->window(), Qt::LeftButton, {}, at);
    settle(0.1);
    EXPECT_EQ(row->property("taps").toInt(), 1);
    EXPECT_FALSE(title->tooltipShown());

    QTest::mousePress(&scene->window(), Qt::LeftButton, {}, at);
    // The spy starts after the press, so a change that the press itself causes at once is not
    // taken for the long press. wait() runs the event loop in real time, up to 5 seconds, where
    // step() would not.
    QSignalSpy shown(title, &TooltipText::tooltipShownChanged);
    EXPECT_TRUE(shown.wait(5000));
    QTest::mouseRelease(&scene->window(), Qt::LeftButton, {}, at);
    settle(0.1);
    EXPECT_TRUE(title->tooltipShown());
    // Still the one tap of the earlier click: the release that ends a long press adds none.
    EXPECT_EQ(row->property("taps").toInt(), 1);
    // The press began on the row, so its button has to be let go as well once the long press has
    // taken over.
    EXPECT_FALSE(row->property("card").value<QQuickItem *>()->property("button").value<QQuickItem *>()->property("down").toBool());
    // The next tap on the row goes through as ever.
    QTest::mouseClick(&scene->window(), Qt::LeftButton, {}, at);
    settle(0.1);
    EXPECT_EQ(row->property("taps").toInt(), 2);
}

TEST_F(FormsScene, TheEntryButtonCarriesItsTooltipHiddenUntilHovered)
{
    ASSERT_TRUE(load(R"(
Item {
    EntryButton { objectName: "remove@"; x: 40; y: 80; isAdd: false }
    EntryButton { objectName: "add@"; x: 120; y: 80 }
})",
                     240, 160));
    auto *remove = named(QStringLiteral("removeL"));
    ASSERT_TRUE(remove);
    // Looked up through the object tree and not with visibleNamed(), which would pass over a
    // tooltip that is still hidden.
    auto *tooltip = remove->findChild<QQuickItem *>(QStringLiteral("entryButtonTooltip"));
    ASSERT_TRUE(tooltip);
    EXPECT_FALSE(tooltip->isVisible()) << "hidden without a hover";
    EXPECT_EQ(tooltip->property("text").toString(), QStringLiteral("Remove"));
    EXPECT_EQ(named(QStringLiteral("addL"))->property("tooltip").toString(), QStringLiteral("Add"));
    // The kit's tooltip look in the button's theme, though the bubble stands
    // in the window's content, outside both halves' themes.
    for (const auto &[name, fill, ink] : {std::tuple{"removeL", qRgba(0x61, 0x61, 0x61, 230), qRgb(255, 255, 255)},
                                          std::tuple{"removeD", qRgba(255, 255, 255, 230), qRgb(0, 0, 0)}}) {
        auto *tip = named(QString::fromLatin1(name))->findChild<QQuickItem *>(QStringLiteral("entryButtonTooltip"));
        ASSERT_TRUE(tip) << name;
        // Compared with its alpha, since the fill is slightly see-through: 230 of 255 is about
        // nine tenths. The text colour on the next line is opaque.
        EXPECT_EQ(tip->property("color").value<QColor>().rgba(), fill) << name;
        EXPECT_EQ(tip->property("textColor").value<QColor>().rgba(), ink) << name;
    }
}

TEST_F(FormsScene, AFailedConfirmMarksTheKeyRowThenTheValueRowAsTheUserTypes)
{
    ASSERT_TRUE(load(R"(
MapEntryForm {
    objectName: "form@"
    model: MapEntryFormModel { objectName: "model@"; mapTitle: "Hosts"; existingKeys: ["router.lan"] }
})",
                     380, 360));
    auto *form = named(QStringLiteral("formL"));
    auto *keyRow = visibleNamed(form, QStringLiteral("keyRow"));
    auto *valueRow = visibleNamed(form, QStringLiteral("valueRow"));
    ASSERT_TRUE(keyRow && valueRow);
    // Taken 8 from the left edge, before the title begins, so it reads the row's background and
    // not a letter. The same point is read again after the failed confirm.
    const QRgb normal = pixelAt(keyRow, QPointF(8, keyRow->height() / 2));
    EXPECT_FALSE(keyRow->property("error").toBool());

    for (const char *name : {"formL", "formD"})
        QMetaObject::invokeMethod(named(QString::fromLatin1(name)), "submit");
    settle();
    // Both fields are empty, yet only the key row is marked and only its message is shown: the
    // value has its turn once the key is good.
    EXPECT_TRUE(keyRow->property("error").toBool());
    EXPECT_FALSE(valueRow->property("error").toBool());
    EXPECT_EQ(form->property("bannerText").toString(), QStringLiteral("Key cannot be empty"));
    const QRgb marked = pixelAt(keyRow, QPointF(8, keyRow->height() / 2));
    EXPECT_GT(colorDistance(normal, marked), 20);
    shot(QStringLiteral("map_form_key_marked"));

    // The marks follow each keystroke after the failed confirm.
    for (const char *name : {"formL", "formD"})
        named(QString::fromLatin1(name))->property("model").value<MapEntryFormModel *>()->setKey(QStringLiteral("<b>nas</b>"));
    // There is no second submit. The new key alone clears the first mark and moves the mark and
    // the banner's message on to the empty value.
    settle();
    EXPECT_FALSE(keyRow->property("error").toBool());
    EXPECT_TRUE(valueRow->property("error").toBool());
    EXPECT_EQ(form->property("bannerText").toString(), QStringLiteral("Value cannot be empty"));
    // Keys from outside are shown as typed, never as markup.
    auto *keyField = visibleNamed(form, QStringLiteral("keyField"));
    ASSERT_TRUE(keyField);
    EXPECT_EQ(keyField->property("text").toString(), QStringLiteral("<b>nas</b>"));
    shot(QStringLiteral("map_form_value_marked"));
}

TEST_F(FormsScene, TheBatchDialogPreviewsAndListsAtMostThreeIssuesWithConfirmDisabled)
{
    // A validator written in QML returns an empty string for a good item and the message for a bad
    // one, where the C++ rule returns an optional.
    ASSERT_TRUE(load(R"(
Item {
    EntryDialog {
        objectName: "dialog@"
        y: 24
        anchors.horizontalCenter: parent.horizontalCenter
        model: EntryDialogModel {
            objectName: "model@"
            entries: ["a.com"]
            maxLength: 64
            listTitle: "Bypass domains"
            validator: text => text.indexOf(" ") >= 0 ? "No spaces in a domain" : ""
        }
    }
})",
                     380, 560));
    auto *dialog = named(QStringLiteral("dialogL"));
    auto *model = named<EntryDialogModel>(QStringLiteral("modelL"));
    ASSERT_TRUE(dialog && model);
    EXPECT_TRUE(model->hasBatchToggle());
    click(visibleNamed(dialog, QStringLiteral("batchToggle")));
    ASSERT_TRUE(model->batchMode());
    // Only the light half goes through the button. The dark half is switched by its model, which
    // is enough to make the picture match.
    named<EntryDialogModel>(QStringLiteral("modelD"))->toggleBatch();
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Batch add"));

    const QString text = QStringLiteral("a.com\nb.com\nc d\ne f\ng h\ni j\nk l\nm.org");
    for (const char *name : {"modelL", "modelD"})
        named<EntryDialogModel>(QString::fromLatin1(name))->setBatchText(text);
    settle();
    auto *issues = visibleNamed(dialog, QStringLiteral("batchIssues"));
    ASSERT_TRUE(issues);
    EXPECT_EQ(issues->property("text").toString(),
              QStringLiteral("Line 3: No spaces in a domain\nLine 4: No spaces in a domain\nLine 5: No spaces in a domain"));
    EXPECT_EQ(visibleNamed(dialog, QStringLiteral("batchHelper"))->property("text").toString(),
              QStringLiteral("2 to add, 1 skipped as existing"));
    auto *confirm = visibleNamed(dialog, QStringLiteral("confirmAction"));
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(confirm->isEnabled());
    shot(QStringLiteral("entry_dialog_batch_issues"));

    // A click on the disabled Confirm does nothing.
    click(confirm);
    EXPECT_TRUE(model->result().isEmpty());

    // The same three good items without the bad lines. This alone turns Confirm on, which shows
    // that the issues were what held it back.
    for (const char *name : {"modelL", "modelD"})
        named<EntryDialogModel>(QString::fromLatin1(name))->setBatchText(QStringLiteral("a.com\nb.com\nm.org"));
    settle();
    EXPECT_TRUE(confirm->isEnabled());
    // Null here means that the issue text is hidden or gone; the lookup does not tell the two
    // apart.
    EXPECT_FALSE(visibleNamed(dialog, QStringLiteral("batchIssues")));
    shot(QStringLiteral("entry_dialog_batch_ready"));
}

TEST_F(FormsScene, TheListEditorEntersSelectionModeAndShowsNoDataAfterDeletingAll)
{
    ASSERT_TRUE(load(R"(
EditView {
    objectName: "editor@"
    model: ListEditModel { objectName: "model@"; title: "Bypass"; maxLength: 64; items: ["localhost", "*.lan", "<i>x</i>"] }
})",
                     380, 420));
    auto *editor = named(QStringLiteral("editorL"));
    auto *model = named<ListEditModel>(QStringLiteral("modelL"));
    ASSERT_TRUE(editor && model);
    auto *firstRow = visibleNamed(editor, QStringLiteral("entryRow0"));
    ASSERT_TRUE(firstRow);
    EXPECT_FALSE(model->selectionMode());

    // The check box starts selection mode; a tap on a row then toggles it.
    click(visibleNamed(firstRow, QStringLiteral("selectBox")));
    ASSERT_TRUE(model->selectionMode());
    click(visibleNamed(editor, QStringLiteral("entryRow2")));
    // Row 0 by its check box and row 2 by a tap: the tap added to the selection instead of opening
    // the entry for editing.
    EXPECT_EQ(model->state()->selection().size(), 2u);
    // The dark half follows the same steps.
    named<ListEditModel>(QStringLiteral("modelD"))->toggle(0);
    named<ListEditModel>(QStringLiteral("modelD"))->toggle(2);
    settle();
    EXPECT_TRUE(visibleNamed(editor, QStringLiteral("entryRow0"))->property("selected").toBool());
    EXPECT_FALSE(visibleNamed(editor, QStringLiteral("entryRow1"))->property("selected").toBool());
    shot(QStringLiteral("list_editor_selection"));

    // Back only leaves selection mode.
    EXPECT_FALSE(model->back());
    settle();
    EXPECT_FALSE(model->selectionMode());

    // Select all, delete, and confirm in the dialog.
    for (const char *name : {"modelL", "modelD"})
        named<ListEditModel>(QString::fromLatin1(name))->selectAll();
    settle();
    // This only asks the question. The entries stay until the dialogs are confirmed below.
    for (const char *name : {"modelL", "modelD"})
        named<ListEditModel>(QString::fromLatin1(name))->deleteSelected();
    settle();
    // Both questions go to the app's dialogs, on the one root navigator (the
    // light half's), the dark half's over the light's: each confirmed in turn.
    QQuickItem *content = scene->window().contentItem();
    click(visibleNamed(content, QStringLiteral("confirmAction")));
    // The first click answered the dark half's question, which was asked last. click() settles
    // before it returns, so the dialog found next is the light half's.
    EXPECT_TRUE(named<ListEditModel>(QStringLiteral("modelD"))->isEmpty());
    click(visibleNamed(content, QStringLiteral("confirmAction")));
    EXPECT_TRUE(model->isEmpty());
    EXPECT_FALSE(model->selectionMode());
    settle();
    EXPECT_TRUE(visibleNamed(editor, QStringLiteral("emptyStatus")));
    EXPECT_EQ(model->result().toStringList(), QStringList());
    shot(QStringLiteral("list_editor_empty"));
}

TEST_F(FormsScene, TheSelectionSheetSearchesAndASectionHeaderLeavesWithItsLastItem)
{
    ASSERT_TRUE(load(R"(
SelectionSheet {
    objectName: "sheet@"
    title: "Add override entry"
    sheet: SelectionSheetModel {
        objectName: "model@"
        sections: [
            {title: "DNS", items: [
                {key: "enable", title: "Enable", subtitle: ""},
                {key: "listen", title: "Listen", subtitle: "Address and port of the DNS server"},
                {key: "ipv6", title: "IPv6", subtitle: ""},
                {key: "nameserver", title: "Name servers", subtitle: "Upstream DNS servers"},
                {key: "fallback", title: "Fallback", subtitle: "Servers used when the result is polluted"},
                {key: "fakeIpRange", title: "Fake-IP range", subtitle: "中文 说明 🙂"}]},
            {title: "Sniffer", items: [{key: "sniff", title: "Sniff TLS", subtitle: "Read the server name"}]},
            {title: "", items: []},
            {title: "TUN", items: [
                {key: "stack", title: "Stack", subtitle: ""},
                {key: "mtu", title: "MTU", subtitle: ""},
                {key: "route", title: "Auto route", subtitle: ""}]}
        ]
    }
})",
                     380, 640));
    auto *sheet = named(QStringLiteral("sheetL"));
    auto *model = named<SelectionSheetModel>(QStringLiteral("modelL"));
    ASSERT_TRUE(sheet && model);
    // The sections hold 6, 1, 0 and 3 items.
    EXPECT_TRUE(model->showsSearch()); // 10 items
    EXPECT_TRUE(sheet->property("searchable").toBool());
    QStringList picked;
    QObject::connect(model, &SelectionSheetModel::selected, [&](const QString &key) { picked << key; });

    // Two words, in the title or the subtitle, in any order.
    for (const char *name : {"modelL", "modelD"})
        named<SelectionSheetModel>(QString::fromLatin1(name))->search(QStringLiteral("server dns"));
    settle();
    const QVariantList views = model->views();
    // A search leaves each section in its place, even the one without items, so a section keeps
    // its index and Sniffer is still found at 1 below.
    ASSERT_EQ(views.size(), 4);
    QStringList shown;
    for (const QVariant &view : views)
        for (const QVariant &item : view.toMap().value(QStringLiteral("items")).toList())
            shown << item.toMap().value(QStringLiteral("key")).toString();
    // Each word may be part of a longer one and in any case: "listen" and "nameserver" have both
    // words in their subtitles. "fallback" has "Servers" but no "dns" of its own, so the title of
    // its section does not count; "sniff" has only "server".
    EXPECT_EQ(shown, (QStringList{"listen", "nameserver"}));
    EXPECT_FALSE(visibleNamed(sheet, QStringLiteral("selectionItem_enable")));
    EXPECT_TRUE(visibleNamed(sheet, QStringLiteral("selectionItem_nameserver")));
    shot(QStringLiteral("selection_sheet_search"));

    for (const char *name : {"modelL", "modelD"})
        named<SelectionSheetModel>(QString::fromLatin1(name))->search(QString());
    settle();
    // The Sniffer section's only item: its header leaves with it.
    auto *sniff = visibleNamed(sheet, QStringLiteral("selectionItem_sniff"));
    ASSERT_TRUE(sniff);
    QQuickItem *snifferSection = sniff->parentItem();
    // Climbs from the item to the nearest ancestor with a header below it. A search from the sheet
    // would give the first section's header instead.
    while (snifferSection && !visibleNamed(snifferSection, QStringLiteral("selectionHeader")))
        snifferSection = snifferSection->parentItem();
    ASSERT_TRUE(snifferSection);
    QQuickItem *header = visibleNamed(snifferSection, QStringLiteral("selectionHeader"));
    // Kept from before the click, as the header itself is measured again while it shrinks.
    const double headerHeight = header->height();
    ASSERT_GT(headerHeight, 0);
    // Without settling, because the 0.6 seconds of settle() would run past the leave that is
    // looked at below.
    click(sniff, false);
    // The pick is reported at once, before the item has left the sheet.
    EXPECT_EQ(picked, QStringList{"sniff"});
    named<SelectionSheetModel>(QStringLiteral("modelD"))->select(QStringLiteral("sniff"));
    // Mid-leave: the header goes out with the item.
    settle(0);
    // settle(0) has set the leave going without letting time pass. 0.15 seconds later the header
    // must be caught on its way: lower than before, and neither solid nor fully clear.
    scene->step(0.15);
    scene->grab();
    EXPECT_LT(header->height(), headerHeight);
    EXPECT_GT(header->opacity(), 0.0);
    EXPECT_LT(header->opacity(), 1.0);
    shot(QStringLiteral("selection_sheet_header_leaving"));
    settle();
    settle(0.1); // the sheet hears of the end of the leave on a later turn
    EXPECT_FALSE(visibleNamed(sheet, QStringLiteral("selectionItem_sniff")));
    // The emptied section is not taken out of the views; it stays at index 1 and is marked as not
    // shown.
    EXPECT_FALSE(model->views().at(1).toMap().value(QStringLiteral("shown")).toBool());
    // Nine items are left, and a pick by itself does not close the sheet.
    EXPECT_FALSE(model->closed());
}

TEST_F(FormsScene, AListRowOpensItsEditorAndABackWritesTheReorderedList)
{
    // Keeps each list that the row writes, so the test can tell how often it wrote as well as
    // what.
    std::vector<QStringList> writes;
    // The scene is a member of the fixture and would outlive this local, which is why the test
    // ends by resetting the scene itself.
    QObject owner;
    ConfigItem *row = ConfigListEditItem{
        selectOf(excludeSSIDsProvider,
                 [](const std::vector<std::string> &names) {
                     QStringList out;
                     for (const auto &name : names)
                         out.push_back(QString::fromStdString(name));
                     return out;
                 }),
        [](const AppLocalizations &l) { return l.none(); },
        [&](state::ProviderContainer &c, const QStringList &names) {
            writes.push_back(names);
            // The provider stores std::string and the editor works with QString, so names are
            // converted on the way in here and on the way out in the selector above.
            std::vector<std::string> stored;
            for (const QString &name : names)
                stored.push_back(name.toStdString());
            // Writing back to the provider the row reads from lets the row show the saved list
            // afterwards.
            c.notifier(excludeSSIDsProvider)->setState(stored);
        },
        64}
        .make(container, &owner);
    // Set after the row was made, so the "2 items" subtitle below also shows that the row follows
    // the provider.
    container.notifier(excludeSSIDsProvider)->setState(std::vector<std::string>{"<b>home</b>", "office"});

    // Built by hand and not through load(): the test needs one page on one root navigator, at
    // single width, whose depth it can follow.
    scene = std::make_unique<SceneHarness>(QSize(380, 420));
    ASSERT_TRUE(scene->load("import Velnor.Forms\n"
                            "ThemeScope { width: 380; height: 420\n"
                            " ViewScope { anchors.fill: parent; viewWidth: 380; viewHeight: 420\n"
                            "  Navigator { objectName: \"navigator\"; root: true; anchors.fill: parent\n"
                            "   Item { ListSection { x: 16; y: 16; width: 348\n"
                            "    ConfigItemRow { objectName: \"row\"; width: 348 } } } } } }"))
        << qPrintable(scene->errors());
    // The row's item is a C++ object, so it is handed over as a QObject pointer once the scene
    // exists.
    named(QStringLiteral("row"))->setProperty("item", QVariant::fromValue<QObject *>(row));
    settle();
    EXPECT_EQ(named(QStringLiteral("row"))->property("subtitle").toString(), QStringLiteral("2 items"));

    click(named(QStringLiteral("row")));
    settle();
    auto *navigator = named<Navigator>(QStringLiteral("navigator"));
    // The page with the row and the editor's page above it.
    ASSERT_EQ(navigator->depth(), 2);
    QQuickItem *content = scene->window().contentItem();
    // Entries are shown as typed.
    QQuickItem *first = visibleNamed(content, QStringLiteral("entryRow0"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->property("title").toString(), QStringLiteral("<b>home</b>"));

    // Closing without a change writes nothing.
    navigator->maybePop();
    settle();
    // The editor was opened and closed with its list as it was, so the row's writer must not have
    // been called at all.
    EXPECT_TRUE(writes.empty());

    click(named(QStringLiteral("row")));
    settle();
    // The model is read from the item two levels above the list, so this depends on how the
    // editor's page is nested. With another nesting the property would be empty, the cast would
    // give null and the assertion below would stop the test.
    auto *editor = qobject_cast<ListEditModel *>(
        visibleNamed(content, QStringLiteral("entryList"))->parentItem()->parentItem()->property("model").value<QObject *>());
    ASSERT_TRUE(editor);
    editor->reorder(0, 1);
    // The page's close without a result of its own (as a drag back) gives the list.
    navigator->maybePop();
    settle();
    // One write for the whole visit, made on closing. The names are the same two as before, so a
    // new order alone counts as a change.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (QStringList{"office", "<b>home</b>"}));
    scene.reset(); // before the row goes
}

} // namespace
