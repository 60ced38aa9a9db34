// The page scaffold in real windows: the page form with its bar floating
// over the body behind a fading scrim and the published insets; the compact
// form in a bottom sheet (handle, centred title, docked search pill, grown
// bottom inset); a form sheet's footer; a side sheet's close control;
// search by its action and by Ctrl+F on the frontmost page only (a compact
// sheet's Ctrl+F focuses its pill); Back leaving search and then the page;
// sort mode; actions fading under a sheet; keyboard focus under the bar
// scrolled clear while a click is not; search leaving the body's layout
// alone; and the scroll bar's emphasis, sheet hiding and fine scrub.
#include "scene_harness.h"

#include "ui/motion/platform_feedback.h"

#include "support/log_capture.h"
#include "support/manual_frames.h"
#include "support/support.h"
#include "ui/motion/animation_controller.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/navigation/base_navigator.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/navigation/keyboard_inset_hold.h"
#include "ui/scaffold/floating_header.h"
#include "ui/scaffold/page_scopes.h"
#include "ui/scaffold/scaffold_state.h"
#include "ui/scaffold/scroll_bar.h"
#include "ui/sheets/sheets.h"
#include "ui/text/kit_localizations.h"
#include "ui/theme/surface_level.h"
#include "ui/theme/theme_scope.h"
#include "ui/view_scope.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One QML source serves the ScaffoldScene tests. push() and sheet() choose a page by name, with
// "page" as the fallback for a name they don't list, and they start from `root`, the item inside
// the Navigator. Sizes are picked for arithmetic: a 400 by 600 scene and 40 rows of 50, so row n
// starts at content position 50n. The row colour #2050d0 is compared with grabbed pixels, and the
// object names are the tests' handles, so a change here has to be carried into the tests.
const char *const scaffoldSceneQml = R"(
ThemeScope {
    id: scene
    width: 400; height: 600
    property alias mobile: view.isMobile
    property int confirms: 0
    function push(which) { return BaseNavigator.push(root, which === "sort" ? sortPage : which === "nested" ? nestedPage : page) }
    function sheet(which) {
        if (which === "form")
            return Sheets.showFormSheet(root, formPage);
        return Sheets.showSheet(root, which === "plain" ? plainPage : page);
    }
    Component {
        id: page
        CommonScaffold {
            objectName: "scaffold"
            title: "Rules 规则 <b>x</b>"
            searchable: true
            actions: [BarAction { glyph: "info"; tooltip: "Info" }]
            menuItems: [BarMenuItem { label: "Delete" }]
            Item {
                ListView {
                    id: list
                    objectName: "list"
                    anchors.fill: parent
                    topMargin: PageInsets.contentTopPadding
                    bottomMargin: PageInsets.bottomInset
                    model: 40
                    delegate: Rectangle {
                        required property int index
                        objectName: "row" + index
                        width: ListView.view.width; height: 50
                        activeFocusOnTab: true
                        color: "#2050d0"
                        border.color: "white"
                        TapHandler { onTapped: parent.forceActiveFocus() }
                    }
                }
                CommonScrollBar { objectName: "scrollBar"; flickable: list }
            }
        }
    }
    Component {
        id: nestedPage
        CommonScaffold {
            objectName: "nested"
            title: "Nested"
            ListView {
                objectName: "outer"
                topMargin: PageInsets.contentTopPadding
                model: 20
                delegate: ListView {
                    id: inner
                    required property int index
                    objectName: "inner" + index
                    width: 400; height: 50
                    orientation: ListView.Horizontal
                    model: 3
                    delegate: Rectangle {
                        required property int index
                        objectName: "cell" + inner.index + "_" + index
                        width: 150; height: 50
                        activeFocusOnTab: true
                        color: "#2050d0"
                    }
                }
            }
        }
    }
    Component {
        id: sortPage
        CommonScaffold { objectName: "scaffold"; title: "Order"; sortable: true; Item {} }
    }
    Component {
        id: plainPage
        CommonScaffold { objectName: "plain"; title: "Details"; Item { implicitHeight: 300 } }
    }
    Component {
        id: formPage
        CommonScaffold {
            objectName: "form"
            title: "Add rule"
            confirmation: BarAction { tooltip: "Save"; glyph: "success"; onTriggered: scene.confirms++ }
            Item { implicitHeight: 200 }
        }
    }
    RemoteFocusAdapter {
        anchors.fill: parent
        ViewScope {
            id: view; objectName: "view"; anchors.fill: parent; isMobile: false
            viewWidth: scene.width; viewHeight: scene.height
            MediaScope {
                objectName: "media"; anchors.fill: parent
                Navigator { objectName: "nav"; anchors.fill: parent; Item { id: root; objectName: "root" } }
            }
        }
    }
}
)";

// Holds what a test needs around the scene: a frame scheduler driven by hand, the harness with its
// window, the loaded root item and the Navigator. Pages are opened through call(), and settle()
// has to follow before geometry or motion is read, because frames are drawn here by explicit
// calls.
struct ScaffoldScene {
    testing_support::ManualFrames frames;
    // Members initialise in declaration order, so the manual scheduler is in place before `owned`
    // creates the harness on the next line. Keep `frames`, `previous` and `owned` in this order,
    // or the harness would start under the former scheduler.
    FrameScheduler *previous = setFrameScheduler(&frames);
    std::unique_ptr<SceneHarness> owned = std::make_unique<SceneHarness>(QSize(400, 600));
    SceneHarness &scene = *owned;
    QQuickItem *top = nullptr;
    Navigator *nav = nullptr;

    // With `glass`, the pages stand under an enabled glass scope and host.
    explicit ScaffoldScene(bool mobile, bool glass = false)
    {
        // The glass variant is made by editing the text. The replacement opens two more elements
        // around RemoteFocusAdapter, and two closing braces go in just before the last brace, the
        // one that ends ThemeScope. The search text includes its four leading spaces, so
        // reindenting that line of the QML would stop it from matching and leave the braces
        // unbalanced.
        QByteArray qml(scaffoldSceneQml);
        if (glass) {
            qml.replace("    RemoteFocusAdapter {", "    LiquidGlassScope { anchors.fill: parent; glassEnabled: true\n"
                                                   "    LiquidGlassHost { anchors.fill: parent\n"
                                                   "    RemoteFocusAdapter {");
            qml.insert(qml.lastIndexOf('}'), "}}\n");
        }
        top = scene.load(qml);
        EXPECT_TRUE(top) << qPrintable(scene.errors());
        // Written through the alias to view.isMobile before a page is opened, so pages and sheets
        // are built in the layout the test asked for instead of switching to it later.
        top->setProperty("mobile", mobile);
        nav = scene.find<Navigator>(QStringLiteral("nav"));
    }
    ~ScaffoldScene()
    {
        // The scene goes first, while its scheduler is still installed. One more frame then runs
        // what its teardown may have left waiting, and the former scheduler comes back last,
        // before `frames` itself is destroyed with the members.
        owned.reset();
        frames.drawFrame();
        setFrameScheduler(previous);
    }
    // Draws frames, runs what waited for them and lets motion and deferred work finish.
    void settle(double seconds = 0.8)
    {
        // The time is split over three rounds so that work started in one round, such as a
        // deferred event that begins a motion, still gets frames and time in the next. The default
        // 0.8 gives steps of about 0.27 each.
        for (int i = 0; i < 3; ++i) {
            scene.grab();
            frames.drawFrame();
            scene.step(seconds / 3);
            QCoreApplication::processEvents();
        }
        // A last draw without a step: it shows what the events of the third round changed, without
        // advancing the scene's time again.
        scene.grab();
        frames.drawFrame();
        QCoreApplication::processEvents();
    }
    PageResult *call(const char *function, const QString &which)
    {
        // Functions written in QML take and return QVariant when invoked from C++, hence the
        // wrapped argument and result. The cast yields null when the function returned no
        // PageResult, which is why callers that use the result assert it first.
        QVariant result;
        QMetaObject::invokeMethod(top, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, which));
        return qvariant_cast<PageResult *>(result);
    }
    // The newest item of that name (the page on top).
    template <class T = QQuickItem>
    T *newest(const QString &name) const
    {
        // Relies on the older page coming first in the child order, so the last match is the one
        // opened last. That matters where a page and a sheet above it are both named "scaffold".
        QList<T *> all = top->findChildren<T *>(name);
        return all.isEmpty() ? nullptr : all.last();
    }
    template <class T = QQuickItem>
    T *inside(QQuickItem *item, const QString &name) const
    {
        // Searches QObject children and returns a typed object, unlike byName(), which walks
        // visual children and returns a plain item. A null item gives null, so the caller can
        // check once at the end.
        return item ? item->findChild<T *>(name) : nullptr;
    }
    QPointF centerOf(QQuickItem *item) const { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }
    void click(QQuickItem *item) { QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centerOf(item).toPoint()); }
    void ctrlF() { QTest::keyClick(&scene.window(), Qt::Key_F, Qt::ControlModifier); }
};

void typeText(QQuickWindow &window, const char *text)
{
    // One key click per character, so a search field that reports each edit reports as often as
    // the text is long: the tests expect two signals after "ab".
    for (const char *c = text; *c; ++c)
        QTest::keyClick(&window, *c);
}

// By the item tree (a list's rows are no QObject children of it).
QQuickItem *byName(QQuickItem *root, const char *name)
{
    // Accepting null lets lookups be nested, as in byName(byName(scaffold, "dockedSearch"),
    // "searchInput"), with a single check on the final result.
    if (!root)
        return nullptr;
    // Depth first: a child and its whole subtree are tried before the next sibling, and the first
    // match wins. The root's own name is not compared.
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == QLatin1String(name))
            return child;
        if (QQuickItem *found = byName(child, name))
            return found;
    }
    return nullptr;
}

TEST(ScaffoldScene, APageFloatsItsBarOverTheBodyBehindAFadingScrimAndPublishesItsInsets)
{
    // The desktop layout. The numbers below hang together: the bar is 72 high and the content
    // padding adds 12, so the list rests with its first row 84 down, while the list item itself
    // starts at 0.
    ScaffoldScene s(false);
    s.call("push", "page");
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
    ASSERT_TRUE(scaffold);
    EXPECT_FALSE(scaffold->compact());
    EXPECT_EQ(scaffold->leading(), QStringLiteral("back")); // a pushed page goes back
    auto *list = byName(scaffold, "list");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->y(), 0);                                   // the body runs under the bar
    EXPECT_EQ(list->property("topMargin").toDouble(), 72 + 12); // and starts below it
    EXPECT_EQ(list->property("bottomMargin").toDouble(), 0);
    EXPECT_EQ(FloatingBarScope::of(list), 72.0);
    EXPECT_EQ(byName(scaffold, "pageBar")->height(), 72);
    {
        // Outside a floating bar the bar's place starts below the window's top inset.
        auto *nav = s.scene.find<Navigator>(QStringLiteral("nav"));
        // The Navigator lies outside the page, so its metrics follow the window: 72 with no inset,
        // 20 + 72 = 92 with an inset of 20, and 92 + 12 = 104 for the content. The list inside the
        // page keeps 84 throughout, and the inset goes back to 0 so the pixel checks further down
        // see the plain layout.
        auto *view = s.scene.find<ViewScope>(QStringLiteral("view"));
        ASSERT_TRUE(view);
        EXPECT_EQ(PageMetrics::appBarInsetAt(nav), 72);
        view->setTopInset(20);
        EXPECT_EQ(PageMetrics::appBarInsetAt(nav), 92);
        EXPECT_EQ(PageMetrics::contentTopPaddingAt(nav), 104);
        EXPECT_EQ(list->property("topMargin").toDouble(), 72 + 12) << "the page's own bar holds";
        view->setTopInset(0);
    }
    auto *title = byName(scaffold, "barTitle");
    EXPECT_EQ(title->property("textFormat").toInt(), int(Qt::PlainText)); // outside text stays plain
    // The title carries markup on purpose. Read back with its tags intact and shown as plain text,
    // it proves that a title cannot style itself.
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Rules 规则 <b>x</b>"));
    EXPECT_EQ(title->property("font").value<QFont>().weight(), 600); // the page title slot's plain weight
    auto *loading = byName(scaffold, "loadingBar");
    EXPECT_FALSE(loading->isVisible());
    scaffold->setIsLoading(true);
    EXPECT_TRUE(loading->isVisible());
    // The lower edge is mapped into the scaffold and must land on 72, the bar's height, so the
    // loading bar lies inside the page bar and takes no room from the body.
    EXPECT_EQ(loading->mapToItem(scaffold, QPointF(0, loading->height())).y(), 72); // along the bar's bottom
    scaffold->setIsLoading(false);
    auto *scrim = s.inside<FloatingHeaderScrim>(scaffold, QStringLiteral("barScrim"));
    // 88 is the bar's 72 and 16 more, so the scrim reaches past the bar. The pixel probe at y 80
    // below sits midway in that extra stretch.
    EXPECT_EQ(scrim->height(), 88);
    EXPECT_EQ(scrim->stopCount(), 10);
    // The search action and Info share a pill; the menu entry waits behind the overflow button.
    ASSERT_EQ(scaffold->row().size(), 2);
    EXPECT_EQ(scaffold->row()[0].kind, ActionRowEntry::Kind::pill);
    EXPECT_EQ(scaffold->row()[1].kind, ActionRowEntry::Kind::overflow);
    {
        // The overflow button opens its entries as a popup menu over the page.
        Navigator *nav = Navigator::of(scaffold);
        ASSERT_TRUE(nav);
        // The popup counts as a route on the same Navigator, so opening it must raise the depth by
        // exactly one and pop() must bring the old depth back with the page still there.
        const int depth = nav->depth();
        s.click(byName(scaffold, "overflowButton"));
        s.settle();
        EXPECT_EQ(nav->depth(), depth + 1);
        nav->pop();
        s.settle();
        EXPECT_EQ(nav->depth(), depth);
    }

    // Rows scrolled under the bar: hidden under its solid part, fading in below it.
    list->setProperty("contentY", 0);
    s.settle(0.1);
    const QImage frame = s.scene.grab();
    const QRgb page = SurfaceLevels::colorOf(SurfaceLevel::page, ThemeScope::schemeOf(scaffold));
    const QRgb row = qRgb(0x20, 0x50, 0xd0);
    // With contentY 0, y 60 and y 80 fall in row 1 (50 to 100) and y 120 in row 2 (100 to 150),
    // away from the white borders at the row edges. The distance of 3 allows for small rendering
    // differences, while the probe in the fade must differ from both colours by more than 30.
    EXPECT_LE(colorDistance(frame.pixel(200, 60), page), 3);
    EXPECT_LE(colorDistance(frame.pixel(200, 120), row), 3);
    const QRgb mid = frame.pixel(200, 80); // halfway through the fade
    EXPECT_GT(colorDistance(mid, page), 30);
    EXPECT_GT(colorDistance(mid, row), 30);
}

// The inset is set on the MediaScope around the Navigator, standing in for a keyboard. The same
// change is then made under a page and under a sheet, and the two must answer differently.
TEST(ScaffoldScene, APagesBodyEndsAboveTheOnScreenKeyboardAndASheetsDoesNot)
{
    ScaffoldScene s(true);
    auto *media = s.scene.find<MediaScope>(QStringLiteral("media"));
    ASSERT_TRUE(media);
    s.call("push", "page");
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
    ASSERT_TRUE(scaffold);
    auto *list = byName(scaffold, "list");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->height(), 600);
    media->setBottomInset(240);
    s.settle(0.1);
    EXPECT_EQ(scaffold->keyboardInset(), 240);
    EXPECT_EQ(scaffold->height(), 600) << "the page itself keeps its size";
    // The page gives up the keyboard's height from its body: 600 - 240 = 360. The inset the list
    // sees is then 0, because a list that also added it to its own margin would lose 240 twice.
    EXPECT_EQ(list->height(), 600 - 240);
    EXPECT_EQ(MediaScope::pairOf(list).inset, 0) << "the body does not clear the keyboard twice";
    EXPECT_EQ(byName(scaffold, "pageBar")->mapToItem(scaffold, QPointF(0, 0)).y(), 0);
    media->setBottomInset(0);
    s.settle(0.1);
    EXPECT_EQ(list->height(), 600);

    // A bottom sheet moves clear of the keyboard itself: its body keeps its height.
    PageResult *sheet = s.call("sheet", "page");
    ASSERT_TRUE(sheet);
    s.settle();
    // The page pushed earlier is still in the tree under the same name, so newest() is needed to
    // get the sheet's scaffold. The compact check confirms that it is the right one.
    auto *compact = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
    ASSERT_TRUE(compact && compact->compact());
    auto *sheetList = byName(compact, "list");
    const double before = sheetList->height();
    media->setBottomInset(200);
    // The full settling time is used here, not the 0.1 of the page case, so that the sheet's own
    // move has ended before the body's height is compared.
    s.settle();
    EXPECT_EQ(compact->keyboardInset(), 0);
    EXPECT_EQ(sheetList->height(), before);
}

TEST(ScaffoldScene, ABottomSheetGetsTheCompactBarAHandleAndTheDockedSearch)
{
    ScaffoldScene s(true);
    PageResult *sheet = s.call("sheet", "page");
    ASSERT_TRUE(sheet);
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
    ASSERT_TRUE(scaffold);
    EXPECT_TRUE(scaffold->compact());
    EXPECT_TRUE(scaffold->bottomSheet());
    EXPECT_TRUE(scaffold->dockedSearch());
    EXPECT_EQ(byName(scaffold, "pageBar")->height(), 48);
    auto *title = byName(scaffold, "barTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
    // The title's centre is compared with the bar's own centre, so a title centred in whatever
    // room the buttons leave would fail as soon as the two sides differ in width.
    EXPECT_NEAR(title->mapToItem(byName(scaffold, "pageBar"), QPointF(title->width() / 2, 0)).x(),
                byName(scaffold, "pageBar")->width() / 2, 1);
    auto *list = byName(scaffold, "list");
    EXPECT_EQ(list->property("topMargin").toDouble(), 68);
    // The search pill is 48 high with 16 below it, and 48 + 16 = 64 is the margin that lets the
    // last row scroll clear of it. The dock check below adds the same two numbers to reach the
    // sheet's bottom edge.
    EXPECT_EQ(list->property("bottomMargin").toDouble(), 64); // grown by the pill and its margin
    auto *dock = byName(scaffold, "dockedSearch");
    EXPECT_TRUE(dock->isVisible());
    EXPECT_NEAR(dock->mapToItem(scaffold, QPointF(0, 0)).y() + 48 + 16, scaffold->height(), 1);
    // No search action in the bar: Info stands alone before the overflow button.
    ASSERT_EQ(scaffold->row().size(), 2);
    EXPECT_EQ(scaffold->row()[0].kind, ActionRowEntry::Kind::single);
    EXPECT_EQ(scaffold->row()[0].buttons[0].glyph, QStringLiteral("info"));
    // The drag handle above the bar: the bar starts 10 below the sheet's top.
    EXPECT_NEAR(byName(scaffold, "pageBar")->mapToItem(scaffold, QPointF(0, 0)).y(), 10, 0.5);
}

TEST(ScaffoldScene, AFormSheetFootsCancelAndConfirmAndASideSheetEndsWithClose)
{
    ScaffoldScene s(false);
    // A QPointer, as the result may be destroyed once the sheet has closed. The spy is attached
    // before the sheet settles, so an early `done` would be counted too.
    QPointer<PageResult> form = s.call("sheet", "form");
    ASSERT_TRUE(form);
    QSignalSpy done(form.data(), &PageResult::done);
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("form"));
    ASSERT_TRUE(scaffold);
    EXPECT_TRUE(scaffold->footActions());
    EXPECT_EQ(scaffold->leading(), QStringLiteral("none"));
    EXPECT_TRUE(scaffold->row().isEmpty()); // the confirmation lives in the footer
    // Both labels fit: side by side, Cancel first. A confirmation too long
    // for half the row stacks the two, the confirmation on top, each the
    // row's full width.
    QQuickItem *cancel = byName(scaffold, "footerCancel");
    QQuickItem *confirm = byName(scaffold, "footerConfirm");
    ASSERT_TRUE(cancel && confirm);
    // Equal tops mean the buttons share a line, and Cancel must end no later than Confirm begins.
    // The 0.5 absorbs fractional layout positions.
    EXPECT_NEAR(cancel->y(), confirm->y(), 0.5);
    EXPECT_LT(cancel->x() + cancel->width(), confirm->x() + 0.5);
    // The label is changed on the live action, so the same two items have to move from side by
    // side to stacked. Setting the short label again afterwards shows that the choice is made anew
    // from the current width and can go back.
    scaffold->confirmation()->setTooltip(QStringLiteral("Save this rule and apply it to every profile now"));
    s.settle();
    EXPECT_LE(confirm->y() + confirm->height(), cancel->y() + 0.5);
    EXPECT_NEAR(confirm->width(), cancel->width(), 0.5);
    EXPECT_NEAR(cancel->mapToItem(scaffold, QPointF(0, cancel->height())).y() + 16, scaffold->height(), 1)
        << "the footer keeps its 16 below";
    scaffold->confirmation()->setTooltip(QStringLiteral("Save"));
    s.settle();
    EXPECT_NEAR(cancel->y(), confirm->y(), 0.5);
    s.click(byName(scaffold, "footerConfirm"));
    // Confirming runs the page's own handler, which counts in `confirms`. After both clicks `done`
    // has been emitted once in total, and it is checked before settle(), so the result arrives
    // without waiting for the closing motion.
    EXPECT_EQ(s.top->property("confirms").toInt(), 1);
    s.click(byName(scaffold, "footerCancel"));
    EXPECT_EQ(done.size(), 1);
    s.settle();

    s.call("sheet", "plain");
    s.settle();
    auto *plain = s.newest<CommonScaffoldState>(QStringLiteral("plain"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->compact());
    ASSERT_EQ(plain->row().size(), 1);
    // With no actions of its own, the side sheet's row holds just the close entry. Pressing it
    // must lower the depth at once, hence no settle() between the press and the check.
    EXPECT_EQ(plain->row()[0].kind, ActionRowEntry::Kind::close);
    const int depth = s.nav->depth();
    plain->press(0, 0);
    EXPECT_EQ(s.nav->depth(), depth - 1);
}

namespace {

// Kit texts that tell where they came from: "<mark>:<text>".
class MarkedKitTexts final : public UiLocalizations {
public:
    explicit MarkedKitTexts(QString mark) : _mark(std::move(mark)) {}
    QString back() const override { return marked("back"); }
    QString cancel() const override { return marked("cancel"); }
    QString clearSearch() const override { return marked("clearSearch"); }
    QString hidePassword() const override { return marked("hidePassword"); }
    QString more() const override { return marked("more"); }
    QString noSearchResults() const override { return marked("noSearchResults"); }
    QString reset() const override { return marked("reset"); }
    QString search() const override { return marked("search"); }
    QString showPassword() const override { return marked("showPassword"); }
    QString sort() const override { return marked("sort"); }
    QString submit() const override { return marked("submit"); }

private:
    QString marked(const char *text) const { return _mark + QLatin1Char(':') + QLatin1String(text); }
    QString _mark;
};

QStringList barTooltips(const CommonScaffoldState *scaffold)
{
    // Gathers from two places: the buttons of each entry, and the `moreTooltip` value in the map
    // form of the row. Entries without that value add empty strings, so callers ask whether a text
    // is contained and don't compare the whole list.
    QStringList tooltips;
    for (const ActionRowEntry &entry : scaffold->row())
        for (const IconButtonData &button : entry.buttons)
            tooltips << button.tooltip;
    for (const QVariant &entry : scaffold->actionRow())
        tooltips << entry.toMap().value(QStringLiteral("moreTooltip")).toString();
    return tooltips;
}

} // namespace

TEST(ScaffoldScene, TheBarAndTheFooterShowTheRegisteredKitTextsAndFollowANewRegistration)
{
    // install() is static and its effect outlasts the scene. It therefore runs before the pages
    // are built, and the inner block ends the scene before the last line of the test registers the
    // usual texts again for the tests that follow.
    UiLocalizations::install(std::make_shared<MarkedKitTexts>(QStringLiteral("one")));
    {
        ScaffoldScene s(false);
        s.call("push", "page");
        s.settle();
        auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
        ASSERT_TRUE(scaffold);
        EXPECT_TRUE(barTooltips(scaffold).contains(QStringLiteral("one:search")));
        EXPECT_TRUE(barTooltips(scaffold).contains(QStringLiteral("one:more")));
        s.ctrlF();
        s.settle();
        QQuickItem *field = byName(scaffold, "barSearch");
        ASSERT_TRUE(field);
        EXPECT_EQ(field->property("hintText").toString(), QStringLiteral("one:search"));

        // Registered anew (as for another language): what is shown reads again.
        UiLocalizations::install(std::make_shared<MarkedKitTexts>(QStringLiteral("two")));
        s.settle();
        // Read through the pointer taken before the second registration, so it is the existing
        // field that must change its text; a field rebuilt in its place would not do.
        EXPECT_EQ(field->property("hintText").toString(), QStringLiteral("two:search"));
        // The bar is still in search mode here, so its row offers the clear action, and the new
        // text has to reach it as well.
        EXPECT_TRUE(barTooltips(scaffold).contains(QStringLiteral("two:clearSearch")));

        s.call("sheet", "form");
        s.settle();
        auto *form = s.newest<CommonScaffoldState>(QStringLiteral("form"));
        ASSERT_TRUE(form);
        EXPECT_EQ(byName(form, "footerCancel")->property("text").toString(), QStringLiteral("two:cancel"));
    }
    UiLocalizations::install(std::make_shared<AppUiLocalizations>(AppLocalizations()));
}

TEST(ScaffoldScene, CtrlFSearchesTheFrontmostPageOnlyAndBackLeavesSearchThenThePage)
{
    ScaffoldScene s(false);
    s.call("push", "page");
    s.settle();
    s.call("push", "page");
    s.settle();
    // Both pages carry the same name, and the older one comes first in the list. The frontmost
    // checks that follow confirm that order before the rest of the test relies on it.
    QList<CommonScaffoldState *> pages = s.top->findChildren<CommonScaffoldState *>(QStringLiteral("scaffold"));
    ASSERT_EQ(pages.size(), 2);
    CommonScaffoldState *below = pages[0], *front = pages[1];
    EXPECT_FALSE(below->isFrontmost());
    EXPECT_TRUE(front->isFrontmost());
    QSignalSpy searches(front, &CommonScaffoldState::search);

    // The repeats of a held Ctrl+F are not key-downs: they open nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"), true);
    QGuiApplication::sendEvent(&s.scene.window(), &repeat);
    EXPECT_FALSE(front->searching());
    s.ctrlF();
    EXPECT_TRUE(front->searching());
    EXPECT_FALSE(below->searching());
    s.settle(0.1);
    auto *input = byName(front, "searchInput");
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->hasActiveFocus());
    typeText(s.scene.window(), "ab");
    // Two typed characters give two reports, each carrying the whole text so far, so the last one
    // is "ab".
    ASSERT_EQ(searches.size(), 2);
    EXPECT_EQ(searches.last().first().toString(), QStringLiteral("ab"));
    // Moving the cursor to 1 drops any selection first, so a selected "ab" afterwards can come
    // only from the second Ctrl+F.
    input->setProperty("cursorPosition", 1);
    s.ctrlF(); // again: selects what was typed
    EXPECT_EQ(input->property("selectedText").toString(), QStringLiteral("ab"));

    const int depth = s.nav->depth();
    // maybePop() returns true both times, since each Back is used by something. The depth tells
    // the two apart: unchanged when search closes, one lower when the page goes. Leaving search
    // also reports an empty text, so the page can drop its filter.
    EXPECT_TRUE(s.nav->maybePop()); // Back: leaves search, keeps the page
    EXPECT_FALSE(front->searching());
    EXPECT_EQ(searches.last().first().toString(), QString());
    EXPECT_EQ(front->searchText(), QString());
    EXPECT_EQ(s.nav->depth(), depth);
    EXPECT_TRUE(s.nav->maybePop()); // then the page
    EXPECT_EQ(s.nav->depth(), depth - 1);
    s.settle();

    // The search action of the bar opens search too; the clear action with text clears, then leaves.
    ASSERT_TRUE(below->isFrontmost());
    // press(0, 0) names the first button of the first entry, and what stands there depends on the
    // mode: search at first, the clear action while searching. With "x" in the field a press
    // empties it and stays, and with nothing left the next press leaves search. The depth must not
    // move, as no page is popped.
    below->press(0, 0);
    EXPECT_TRUE(below->searching());
    s.settle(0.1);
    below->searchEdited(QStringLiteral("x"));
    below->press(0, 0); // now the clear action
    EXPECT_TRUE(below->searching());
    EXPECT_EQ(below->searchText(), QString());
    below->press(0, 0);
    EXPECT_FALSE(below->searching());
    EXPECT_EQ(s.nav->depth(), depth - 1);
}

TEST(ScaffoldScene, CtrlFInACompactSheetFocusesThePillAndSelectsItsText)
{
    ScaffoldScene s(true);
    s.call("sheet", "page");
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
    ASSERT_TRUE(scaffold);
    // The lookup goes through the dock because the page may have another field of the same name in
    // its bar. This way the test is sure to hold the pill's input.
    auto *input = byName(byName(scaffold, "dockedSearch"), "searchInput");
    ASSERT_TRUE(input);
    s.ctrlF();
    EXPECT_FALSE(scaffold->searching()); // never the bar's field
    EXPECT_TRUE(input->hasActiveFocus());
    QSignalSpy searches(scaffold, &CommonScaffoldState::search);
    typeText(s.scene.window(), "hk");
    // Typing "hk" gives two reports. Selecting the text again reports nothing and clearing adds
    // one, so the count is 3 after the clear button; a second report on clearing would make it 4.
    EXPECT_EQ(searches.size(), 2);
    input->setProperty("cursorPosition", 0);
    s.ctrlF();
    EXPECT_EQ(input->property("selectedText").toString(), QStringLiteral("hk"));
    // Its clear button reports "" once.
    s.settle(0.1);
    s.click(byName(byName(scaffold, "dockedSearch"), "searchClear"));
    ASSERT_EQ(searches.size(), 3);
    EXPECT_EQ(searches.last().first().toString(), QString());
    // A long paste is cut at a character boundary, and the page hears the cut text.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    // Each copy of the string counts once towards the limit, whatever its length in code units:
    // 300 copies go in and 256 whole ones stay. The field was cleared just before, so the paste
    // has the full limit to itself, and it makes one report, the fourth.
    QGuiApplication::clipboard()->setText(family.repeated(300));
    input->forceActiveFocus();
    QTest::keyClick(&s.scene.window(), Qt::Key_V, Qt::ControlModifier);
    // The signal and the field are both compared with the same cut text. If the cut came after the
    // report, the page would search for a longer text than the one shown.
    ASSERT_EQ(searches.size(), 4);
    EXPECT_EQ(searches.last().first().toString(), family.repeated(256));
    EXPECT_EQ(input->property("text").toString(), family.repeated(256));
}

TEST(ScaffoldScene, OnGlassTheDockedFieldIsThePillsContentAndStillTakesKeys)
{
    ScaffoldScene s(true, true);
    s.call("sheet", "page");
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
    ASSERT_TRUE(scaffold && scaffold->glass() && scaffold->dockedSearch());
    QQuickItem *dock = byName(scaffold, "dockedSearch");
    auto *input = byName(dock, "searchInput");
    LiquidGlass *pill = nullptr;
    // The dock may hold more than one pane, so the visible one is taken as the pill. With none
    // visible `pill` stays null and the assertion below stops the test.
    for (LiquidGlass *pane : dock->findChildren<LiquidGlass *>()) {
        if (pane->isVisible())
            pill = pane;
    }
    ASSERT_TRUE(pill && input);
    // Drawn over the glass, kept out of what the glass shows behind it.
    EXPECT_TRUE(pill->contentItem()->isAncestorOf(input));
    EXPECT_TRUE(pill->contentLayered());
    s.ctrlF();
    EXPECT_TRUE(input->hasActiveFocus());
    QSignalSpy searches(scaffold, &CommonScaffoldState::search);
    typeText(s.scene.window(), "hk");
    EXPECT_EQ(searches.size(), 2);
}

TEST(ScaffoldScene, SortModeHidesTheLeadingShowsOnlyItsSwitchAndEndsOnBack)
{
    ScaffoldScene s(false);
    s.call("push", "sort");
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
    ASSERT_TRUE(scaffold);
    ASSERT_EQ(scaffold->row().size(), 1);
    scaffold->press(0, 0); // the sort switch
    EXPECT_TRUE(scaffold->sorting());
    ASSERT_EQ(scaffold->row().size(), 1);
    // isSelected is optional, so the comparison is with a set, true value: an entry that leaves it
    // unset would fail here, as would one set to false.
    EXPECT_EQ(scaffold->row()[0].buttons[0].isSelected, std::optional<bool>(true));
    auto *leading = byName(scaffold, "barLeading");
    // The leading control is disabled at once, but its opacity takes time to fade, so that is
    // waited for. Checking the two separately makes sure it cannot be pressed while it is still
    // visible.
    EXPECT_FALSE(leading->isEnabled());
    EXPECT_TRUE(testing_support::spinUntil([&] { return leading->opacity() == 0; }));
    s.settle(0.1); // the back layer registers after a frame
    const int depth = s.nav->depth();
    // Back is used up by sort mode: it returns true, the depth stays and the leading control fades
    // in again. The page would go only on a further Back.
    EXPECT_TRUE(s.nav->maybePop());
    EXPECT_FALSE(scaffold->sorting());
    EXPECT_EQ(s.nav->depth(), depth);
    EXPECT_TRUE(testing_support::spinUntil([&] { return leading->opacity() == 1; }));
    // A page that stops being sortable leaves sort mode.
    scaffold->toggleSorting();
    ASSERT_TRUE(scaffold->sorting());
    // The mode ends directly when the property changes, with no frame in between. Otherwise the
    // page would be left sorting without the switch that ends it.
    scaffold->setSortable(false);
    EXPECT_FALSE(scaffold->sorting());
}

TEST(ScaffoldScene, APageFillingTheWindowKeepsItsBarClearOfTheCaptionControls)
{
    ScaffoldScene s(false);
    // The clearance applies to the app's root navigator, so the test first marks this one as root.
    // The resting position is measured before the controls appear, and the later checks are made
    // against it.
    s.nav->setProperty("root", true);
    auto *view = s.top->findChild<ViewScope *>();
    ASSERT_TRUE(view);
    s.call("push", "page");
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
    ASSERT_TRUE(scaffold);
    QQuickItem *leading = byName(scaffold, "barLeading");
    ASSERT_TRUE(leading);
    const double restX = leading->mapToItem(scaffold, QPointF(0, 0)).x();
    EXPECT_EQ(scaffold->windowControlsClearance(), 0); // no controls over the page
    view->setWindowControls(QSizeF(138, 32));
    s.settle();
    // The clearance equals the controls' width, and the leading control moves right by the same
    // 138.
    EXPECT_EQ(scaffold->windowControlsClearance(), 138);
    EXPECT_NEAR(leading->mapToItem(scaffold, QPointF(0, 0)).x(), restX + 138, 0.5);
    // A navigator that is not the app's root leaves the bar where it was.
    s.nav->setProperty("root", false);
    // The width changes once more, to 140, after the navigator has stopped being root. The page
    // thus has a fresh change to answer, and it must answer with 0 and bring the leading control
    // back to its first position.
    view->setWindowControls(QSizeF(140, 32));
    s.settle();
    EXPECT_EQ(scaffold->windowControlsClearance(), 0);
    EXPECT_NEAR(leading->mapToItem(scaffold, QPointF(0, 0)).x(), restX, 0.5);
}

TEST(ScaffoldScene, ActionsFadeOutUnderASheet)
{
    ScaffoldScene s(true);
    s.call("push", "page");
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
    auto *row = byName(scaffold, "actionRow");
    EXPECT_EQ(row->opacity(), 1);
    EXPECT_TRUE(scaffold->smallTitle()); // a pushed page in the mobile layout
    // And the bar draws it so: the page learnt that its route implies
    // dismissal only after it was built, and the title follows.
    QQuickItem *title = byName(scaffold, "barTitle");
    auto *theme = qobject_cast<ThemeScopeAttached *>(qmlAttachedPropertiesObject<ThemeScope>(title));
    ASSERT_TRUE(theme);
    // Whole fonts are compared, so family, size and weight must all agree with the theme's font
    // for this slot.
    EXPECT_EQ(title->property("font").value<QFont>(), theme->fonts()->font(6, true));
    s.call("sheet", "plain");
    // More time than the usual 0.8, because the cover has to reach 1 before the opacity is read.
    // Both checks keep a tolerance of 0.01 for the end of the motion.
    s.settle(1.2);
    EXPECT_NEAR(scaffold->sheetCover(), 1, 0.01);
    EXPECT_NEAR(row->opacity(), 0, 0.01);
}

TEST(ScaffoldScene, TabOntoARowUnderTheBarScrollsItClearAndAClickDoesNot)
{
    ScaffoldScene s(false);
    s.call("push", "page");
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
    auto *list = byName(scaffold, "list");
    list->setProperty("contentY", 100); // rows 3 and 4 lie under the 72 bar
    s.settle(0.1);
    auto *row3 = byName(list, "row3");
    ASSERT_TRUE(row3);
    const double before = list->property("contentY").toDouble();
    // Row 3 starts 150 down the list, so with contentY 100 its top is at 50 and its bottom at 100.
    // The bar covers the first 22 and leaves the rest to be clicked. This guard keeps the test
    // from passing with a row that was clear all along.
    ASSERT_LT(row3->mapToScene(QPointF(0, 0)).y(), 72);

    // A click on the part of row 3 below the bar focuses it without scrolling.
    QTest::mouseClick(&s.scene.window(), Qt::LeftButton, {}, QPoint(200, int(row3->mapToScene(QPointF(0, 45)).y())));
    EXPECT_TRUE(row3->hasActiveFocus());
    s.settle(0.1);
    EXPECT_EQ(list->property("contentY").toDouble(), before);

    // Tab (the keyboard moves the focus): the focused row comes out from under the bar.
    QTest::keyClick(&s.scene.window(), Qt::Key_Tab);
    ASSERT_TRUE(FocusMovedByKey::instance()->moved());
    auto *row2 = byName(list, "row2");
    row2->forceActiveFocus(Qt::TabFocusReason);
    s.settle(0.1);
    // Row 2 starts 100 down the list, so its top rests on the bar's edge when contentY has gone
    // from 100 to 28.
    EXPECT_NEAR(row2->mapToScene(QPointF(0, 0)).y(), 72, 0.5);
}

TEST(ScaffoldScene, AControlInAHorizontalListScrollsTheVerticalListAroundIt)
{
    ScaffoldScene s(false);
    s.call("push", "nested");
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("nested"));
    ASSERT_TRUE(scaffold);
    auto *outer = byName(scaffold, "outer");
    // Row 1 starts at 50, so contentY 60 puts it at -10 to 40, wholly behind the 72 bar. Bringing
    // it out means an outer contentY of 50 - 72 = -22, which the top margin allows.
    outer->setProperty("contentY", 60); // row 1 lies under the bar
    s.settle(0.1);
    auto *cell = byName(outer, "cell1_1");
    ASSERT_TRUE(cell);
    QTest::keyClick(&s.scene.window(), Qt::Key_Tab);
    cell->forceActiveFocus(Qt::TabFocusReason);
    s.settle(0.1);
    EXPECT_NEAR(cell->mapToScene(QPointF(0, 0)).y(), 72, 0.5);
    // The nearest list around the cell scrolls sideways and cannot lift it out from under the bar.
    // The search for a list to scroll has to go on to the outer one and leave this one's contentY
    // at 0.
    EXPECT_EQ(byName(outer, "inner1")->property("contentY").toDouble(), 0); // the row's own list stays
}

TEST(ScaffoldScene, SearchLeavesTheBodysLayoutAlone)
{
    ScaffoldScene s(false);
    s.call("push", "page");
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
    auto *list = byName(scaffold, "list");
    int layouts = 0;
    // Counting signals as well as comparing the final rectangle also catches a layout that changes
    // and then returns, which the comparison alone would miss. The four signals cover position and
    // size.
    for (auto signal : {&QQuickItem::widthChanged, &QQuickItem::heightChanged, &QQuickItem::xChanged,
                        &QQuickItem::yChanged})
        QObject::connect(list, signal, [&] { ++layouts; });
    const QRectF before(list->position(), list->size());
    scaffold->toSearch();
    s.settle(0.1);
    typeText(s.scene.window(), "abc");
    scaffold->popAppBarLayer();
    s.settle(0.1);
    EXPECT_EQ(layouts, 0);
    EXPECT_EQ(QRectF(list->position(), list->size()), before);
}

TEST(ScaffoldScene, ScrollBarThickensOnHoverHidesInALoweredSheetAndScrubsFinelyOnTouch)
{
    ScaffoldScene s(false);
    s.call("push", "page");
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
    auto *bar = s.inside<ScrollBarTrack>(scaffold, QStringLiteral("scrollBar"));
    ASSERT_TRUE(bar);
    auto *list = byName(scaffold, "list");
    EXPECT_EQ(bar->clearance(), 72); // the track starts under the floating bar
    EXPECT_TRUE(bar->scrollable());
    EXPECT_FALSE(bar->touchPlatform()); // this desktop
    EXPECT_TRUE(bar->shown());
    // The target is 4 in from the track's right edge and 10 below the thumb's top, so the pointer
    // is on the thumb. dragBy() below takes hold at the same spot.
    QTest::mouseMove(&s.scene.window(), bar->mapToScene(QPointF(bar->width() - 4, bar->thumbY() + 10)).toPoint());
    EXPECT_TRUE(testing_support::spinUntil([&] { return bar->emphasized(); }));
    auto *thumb = byName(bar, "thumb");
    // Two readings of one motion: after 0.06 the emphasis must be under way but not finished, and
    // after 0.1 more the thumb must have its full width of 10. A jump straight to the end would
    // fail the first.
    s.scene.step(0.06);
    EXPECT_GT(bar->emphasis(), 0.3); // thickening on its way
    EXPECT_LT(bar->emphasis(), 1);
    s.scene.step(0.1);
    EXPECT_EQ(thumb->width(), 10);

    // A drag 20 down, once straight and once after sliding 60 across: half as far on touch.
    auto dragBy = [&](double across) {
        // Each drag starts from the top: the content's origin less the 84 top margin. Equal
        // starting points make the distances of separate drags comparable.
        list->setProperty("contentY", list->property("originY").toDouble() - 84);
        s.settle(0.05);
        const QPointF start = bar->mapToScene(QPointF(bar->width() - 4, bar->thumbY() + 10));
        const double y0 = list->property("contentY").toDouble();
        QTest::mousePress(&s.scene.window(), Qt::LeftButton, {}, start.toPoint());
        // The pointer goes sideways first and then down, so the rate for that distance is already
        // in force when the 20 down are measured. The rate is read before the release, which sets
        // it back to 1.
        QTest::mouseMove(&s.scene.window(), (start + QPointF(-across, 0)).toPoint());
        QTest::mouseMove(&s.scene.window(), (start + QPointF(-across, 20)).toPoint());
        const double rate = bar->scrubRate();
        const double moved = list->property("contentY").toDouble() - y0;
        QTest::mouseRelease(&s.scene.window(), Qt::LeftButton, {}, (start + QPointF(-across, 20)).toPoint());
        return std::make_pair(moved, rate);
    };
    // Taking the thumb clicks on a touch platform only.
    int clicks = 0;
    // The bar's own click counts 1 and a click from another item 100, so a wrong source cannot
    // pass for the single click expected later.
    PlatformFeedback::setSelectionClickListener([&](QQuickItem *item) { clicks += item == bar ? 1 : 100; });
    const auto straight = dragBy(0);
    EXPECT_GT(straight.first, 0);
    // The same 60 sideways that halves the speed on touch must leave the rate at 1 here, which
    // ties the fine scrub to the platform and not to the movement.
    EXPECT_EQ(dragBy(60).second, 1); // a desktop never scrubs finely
    EXPECT_EQ(clicks, 0);
    bar->setPlatform(QStringLiteral("android"));
    EXPECT_FALSE(bar->shown()); // a touch platform's page shows none
    bar->setAlways(true);       // unless it floats under a header
    const auto fine = dragBy(60);
    // The listener is static and refers to locals of this test, so it is removed as soon as the
    // last drag is done.
    PlatformFeedback::setSelectionClickListener({});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(fine.second, 0.5);
    // The same 20 down at a rate of 0.5 must move the list half as far as the straight desktop
    // drag. The tolerance of 2 covers rounding to whole pointer pixels.
    EXPECT_NEAR(fine.first, straight.first / 2, 2);
    EXPECT_EQ(bar->scrubRate(), 1); // reset on release
}

TEST(ScaffoldScene, ScrollBarHidesUntilItsSnapSheetIsOpen)
{
    ScaffoldScene s(true);
    PageResult *sheet = s.call("sheet", "page");
    s.settle();
    auto *scaffold = s.newest<CommonScaffoldState>(QStringLiteral("scaffold"));
    auto *bar = s.inside<ScrollBarTrack>(scaffold, QStringLiteral("scrollBar"));
    ASSERT_TRUE(bar);
    // The snap model belongs to the route, so the cast also checks that a phone layout opens this
    // page as a snap sheet.
    auto *route = qobject_cast<SnapSheetRoute *>(sheet->route());
    ASSERT_TRUE(route);
    EXPECT_FALSE(route->model()->open());
    EXPECT_TRUE(bar->sheetHidden());
    EXPECT_EQ(bar->presence(), 0);
    // The sheet comes to rest short of open, so the test drives its model up by itself and gives
    // it 1.5 to arrive. The bar's flag follows the model, while its presence fades, hence the
    // extra step before presence is read.
    route->model()->settleTowards(1);
    s.settle(1.5);
    EXPECT_TRUE(route->model()->open());
    EXPECT_FALSE(bar->sheetHidden());
    s.scene.step(0.3);
    EXPECT_EQ(bar->presence(), 1); // faded back in
}

} // namespace

namespace {

// Bar entries that can tell how many listeners their `changed` has.
class ListenedAction : public BarAction {
public:
    // receivers() is protected in QObject, which is why a subclass is needed to read it. It counts
    // connections, so one slot connected twice counts as two. The class has no Q_OBJECT, so QML
    // sees it as a plain BarAction.
    int listeners() const { return receivers(SIGNAL(changed())); }
};
class ListenedMenuItem : public BarMenuItem {
public:
    int listeners() const { return receivers(SIGNAL(changed())); }
};

} // namespace

// Each flip changes the bound lists, so the scaffold has to drop its connections to the old
// entries and make new ones. A connection left behind per round would show as about a thousand
// extra listeners at the end.
TEST(ScaffoldScene, RebindingThePagesActionsAThousandTimesLeavesOneConnectionEach)
{
    SceneHarness scene(QSize(400, 600));
    // Both states of `flip` are chosen to stress the bookkeeping: the actions swap order, the
    // primary action comes and goes, and the unflipped menu holds the same item twice, so a
    // duplicate has to be connected and released properly too.
    QQuickItem *root = scene.load(R"(
ViewScope {
    id: page
    width: 400; height: 600
    viewWidth: 400; viewHeight: 600; isMobile: true
    property bool flip: false
    property BarAction first: null
    property BarAction second: null
    property BarAction main: null
    property BarMenuItem item: null
    CommonScaffold {
        objectName: "scaffold"
        anchors.fill: parent
        title: "Rules"
        primaryAction: page.flip ? page.main : null
        actions: page.flip ? [page.first, page.second] : [page.second, page.first]
        menuItems: page.flip ? [page.item] : [page.item, page.item]
    }
}
)");
    ASSERT_TRUE(root) << scene.errors().toStdString();
    ListenedAction first, second, main;
    ListenedMenuItem item;
    root->setProperty("first", QVariant::fromValue<QObject *>(&first));
    root->setProperty("second", QVariant::fromValue<QObject *>(&second));
    root->setProperty("main", QVariant::fromValue<QObject *>(&main));
    root->setProperty("item", QVariant::fromValue<QObject *>(&item));
    root->setProperty("flip", true);
    scene.step(0.1);
    // The baseline is taken with `flip` true, where main is the primary action and the item is
    // listed once. The two checks for at least 1 keep the later comparisons from passing on
    // entries that nobody listens to.
    const int once[] = {first.listeners(), second.listeners(), main.listeners(), item.listeners()};
    EXPECT_GE(once[0], 1);
    EXPECT_GE(once[3], 1);
    // The first round sets false, so each assignment is a real change, and the last, i = 999, sets
    // true. The loop thus ends in the state the baseline was taken in, and the counts can be
    // compared exactly.
    for (int i = 0; i < 1000; ++i)
        root->setProperty("flip", i % 2 == 1);
    scene.step(0.1);
    EXPECT_EQ(first.listeners(), once[0]);
    EXPECT_EQ(second.listeners(), once[1]);
    EXPECT_EQ(main.listeners(), once[2]);
    EXPECT_EQ(item.listeners(), once[3]);

    // An action the page no longer holds no longer rebuilds its bar.
    auto *state = scene.find<CommonScaffoldState>(QStringLiteral("scaffold"));
    ASSERT_TRUE(state);
    // The list is emptied directly, without changing `flip`, and the counts are read with no step
    // in between: the connection must go as the action leaves the list. One fewer each is
    // expected, not zero, since other listeners may remain.
    QQmlListReference actions(state, "actions");
    actions.clear();
    EXPECT_EQ(first.listeners(), once[0] - 1);
    EXPECT_EQ(second.listeners(), once[1] - 1);
    EXPECT_EQ(main.listeners(), once[2]); // still the primary action
}
