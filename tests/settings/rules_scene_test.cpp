// The added rules, quick actions, on-demand and user agents pages in a real
// window (Xvfb + Mesa OpenGL) with real input, over the real notifiers, a
// real settings file and a real SQLite database: an invalid rule in the
// error style with its info message, a selection deleted after the
// confirmation, presets ticked and confirmed, a Wi-Fi name added from the
// general page's row, a cut name shown whole in its tooltip and still moved
// by a press held still on it, rules moved by a press held still on them,
// and user agents dragged in sort mode.
#include "common/text/indexing.h"
#include "database/rules_dao.h"
#include "models/rule.h"
#include "providers/database_providers.h"
#include "providers/global_state.h"
#include "ui/lists/reorderable_list.h"
#include "ui/text/text_items.h"
#include "views/rules/added_rules_model.h"
#include "scene_harness.h"
#include "settings_fixture.h"
#include "support/manual_frames.h"

#include <QJSValue>
#include <QTest>

#include <gmock/gmock.h>

// Drives the settings pages in a window and checks both what is drawn and what ends up stored. The
// lookup functions walk the visible item tree to find a target, the fixture turns that item into
// clicks, key presses and drags, and settle() lets the interface catch up before the next lookup.
// A test seeds rules if it needs them, calls start() for the state container and then show() for
// the page. Rules are read back from the database through storedLines(), other settings from the
// preferences file through savedAfterDelay(). The fixture's clock drives the save delay and the
// scene's own steps drive gestures and animations, so the two advance separately.
void qml_register_types_Velnor_Settings();

using namespace settings_testing;
using testing_support::runTask;
using testing_support::spinUntil;
using ::testing::ElementsAre;

namespace {

// Searches depth first and tests a parent before its descendants, so the outermost match on a
// branch wins. A hidden item is skipped with its whole subtree, and `root` itself is not tested. A
// null result therefore means "not shown", which the tests rely on when they expect something to
// be absent.
QQuickItem *rulesSceneFind(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    // A null root gives null, so lookups can be nested: if the row is missing, searching it for
    // its check box also gives null, and click() then reports the failure.
    if (!root)
        return nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (child->isVisible() && match(child))
            return child;
        if (child->isVisible())
            if (QQuickItem *found = rulesSceneFind(child, match))
                return found;
    }
    return nullptr;
}

QQuickItem *rulesSceneNamed(QQuickItem *root, const QString &name)
{
    return rulesSceneFind(root, [&](QQuickItem *item) { return item->objectName() == name; });
}

// A visible item below `root` whose "text" property is `text`.
QQuickItem *rulesSceneText(QQuickItem *root, const QString &text)
{
    return rulesSceneFind(root, [&](QQuickItem *item) {
        // Without the property check, an item that has no text would read as an empty string and
        // match a search for empty text. The comparison is for the whole text, not a part of it.
        return item->metaObject()->indexOfProperty("text") >= 0 && item->property("text").toString() == text;
    });
}

// The page bar's button whose action has `tooltip`.
QQuickItem *rulesSceneBarButton(QQuickItem *root, const QString &tooltip)
{
    // An item without an action yields an invalid variant and is passed over. The tooltips
    // compared are the translated ones, so plain words such as "Delete" work because the base
    // fixture loads the English localization.
    return rulesSceneFind(root, [&](QQuickItem *item) {
        const QVariant action = item->property("action");
        return action.isValid() && action.toMap().value(QStringLiteral("tooltip")).toString() == tooltip;
    });
}

// A header or row button that shows `glyph`.
QQuickItem *rulesSceneGlyphButton(QQuickItem *root, const QString &glyph)
{
    // Accepts two kinds of button: one that has a `button` property and its own glyph, and one
    // that carries the glyph inside its action. For the first kind the presence of `button` is
    // enough; its value is not read.
    return rulesSceneFind(root, [&](QQuickItem *item) {
        if (item->metaObject()->indexOfProperty("button") >= 0 && item->property("glyph").toString() == glyph)
            return true;
        // A header action: a bar action button that carries its action.
        if (item->metaObject()->indexOfProperty("action") < 0)
            return false;
        const QVariant action = item->property("action");
        // The action may arrive as a JavaScript object or as a map. A variant that holds no script
        // value gives an undefined QJSValue here, so isObject() is false and the map lookup below
        // takes over.
        const QJSValue object = action.value<QJSValue>();
        if (object.isObject())
            return object.property(QStringLiteral("glyph")).toString() == glyph;
        return action.toMap().value(QStringLiteral("glyph")).toString() == glyph;
    });
}

// Adds a database, hand-drawn frames and a scene to the settings fixture. The container gets a
// bare pointer to the database, and the global state gets one to the container, so the order of
// teardown matters.
class RulesScene : public SettingsPageTest {
protected:
    void SetUp() override
    {
        SettingsPageTest::SetUp();
        // Storing the address in a volatile pointer keeps the compiler from dropping the
        // reference, so the linker has to keep the module's type registration. The import in
        // show() needs those types.
        void (*volatile keep)() = &qml_register_types_Velnor_Settings;
        (void)keep;
        const QString path = _dir.path() + "/database.sqlite";
        // The path is captured by value, so the callable does not depend on this function's locals
        // after SetUp() returns.
        database = std::make_unique<Database>([path]() -> QCoro::Task<QString> { co_return path; });
        _previousFrames = setFrameScheduler(&_frames);
    }
    // Takes things down from the user inwards: first the scene, then the container its pages read,
    // then the database the container points to. The base teardown comes last and finds the
    // container already gone, which is harmless.
    void TearDown() override
    {
        _scene.reset();
        _frames.drawFrame();
        setFrameScheduler(_previousFrames);
        // The global state was given a bare pointer, so it is cleared before the container is
        // destroyed.
        globalState().setContainer(nullptr);
        _listening = {};
        container.reset();
        runTask(database->close());
        SettingsPageTest::TearDown();
    }
    // The container over `config` and the test database, as the app's.
    void start(const Config &config)
    {
        // The base SetUp() has already made a default container with a subscription. That
        // subscription is dropped before the assignment below destroys the container it listens
        // to.
        _listening = {};
        auto overrides = buildConfigOverrides(config);
        // The override passes a bare pointer and no ownership; the fixture keeps the database
        // alive until the container has been reset.
        overrides.push_back(databaseProvider.overrideWithValue(database.get()));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides), clock);
        _listening = listenForSettingsSave(*container);
        globalState().setContainer(container.get());
    }
    // Writes the rules straight to the database, without the notifiers. The tests call it before
    // start(), so the rules are in place when the container first reads them. The numbers passed
    // to parse() start at 100: three lines get 100, 101 and 102.
    void seedRules(const std::vector<std::string> &lines)
    {
        // The order keys are generated as one batch, one for each line, and assigned by index. The
        // tests count on reading the rules back in the order they were seeded.
        const std::vector<std::string> keys = Indexing().generateNKeys(int(lines.size()));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Rule rule = Rule::parse(lines[i], std::int64_t(100 + i));
            rule.order = keys[i];
            runTask(database->rulesDao().putRule(rule));
        }
    }
    // Queries the database directly and so does not see a write that is still queued. Call
    // writesSettled() first, or poll this until the expected rules appear.
    std::vector<std::string> storedLines()
    {
        std::vector<std::string> out;
        for (const Rule &rule : runTask(database->rulesDao().queryGlobalRules().get()))
            out.push_back(RuleExt::rawValue(rule));
        return out;
    }
    // `page` inside a navigator in a window of the desktop layout.
    void show(const QByteArray &page, QSize size = QSize(560, 720))
    {
        _scene = std::make_unique<SceneHarness>(size);
        const QByteArray w = QByteArray::number(size.width()), h = QByteArray::number(size.height());
        // A failed assertion in a helper returns from the helper alone; the calling test goes on,
        // and its next lookup fails in turn.
        ASSERT_TRUE(_scene->load("import Velnor.Settings\n"
                                 "ThemeScope { width: " + w + "; height: " + h + "; reduceMotion: true\n"
                                 "  ViewScope { anchors.fill: parent; viewWidth: " + w + "; viewHeight: " + h + "\n"
                                 "    Navigator { objectName: \"root\"; root: true; anchors.fill: parent\n      " +
                                 page + " } } }"))
            << qPrintable(_scene->errors());
        // The window must be active before a test types, since key events go to the item with
        // focus in the active window.
        _scene->window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&_scene->window()));
        settle();
    }
    // The first grab lays out and renders pending changes, the drawn frame runs work waiting on
    // the scheduler, the step moves animations on by 0.8 s, and the last grab renders the outcome.
    // Where a test needs longer, it steps a further second itself.
    void settle()
    {
        _scene->grab();
        _frames.drawFrame();
        _scene->step(0.8);
        _scene->grab();
    }
    QQuickItem *content() { return _scene->window().contentItem(); }
    // Settles after the click, so rows may have been made anew by the time it returns. Look an
    // item up again rather than keep a pointer to a row that the click can rebuild.
    void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        _scene->click(*item);
        settle();
    }
    // Keys go to whatever has focus, so click the field first. toLatin1() turns characters outside
    // Latin-1 into zero, which limits this to Latin text.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(&_scene->window(), c.toLatin1());
    }
    // The text input of the open input dialog.
    QQuickItem *dialogField()
    {
        // Starts at the submit button, climbs to the nearest ancestor with an `interacted`
        // property, which is taken as the dialog, and searches down from there. This way a field
        // of the page behind the dialog cannot be picked up. Each missing link gives null.
        QQuickItem *dialog = rulesSceneNamed(content(), QStringLiteral("submitAction"));
        while (dialog && dialog->metaObject()->indexOfProperty("interacted") < 0)
            dialog = dialog->parentItem();
        QQuickItem *field = dialog ? rulesSceneNamed(dialog, QStringLiteral("field")) : nullptr;
        return field ? field->property("input").value<QQuickItem *>() : nullptr;
    }
    // Waits (drawing frames) until `found` gives an item.
    QQuickItem *waitFor(const std::function<QQuickItem *()> &found)
    {
        QQuickItem *item = nullptr;
        // The result of the wait is not needed: on a timeout `item` is still null from the last
        // try, and callers test for that.
        spinUntil([&] {
            settle();
            item = found();
            return item != nullptr;
        });
        return item;
    }
    bool writesSettled()
    {
        // Also true when nothing has been queued yet, so call it after the action that writes, not
        // before.
        return spinUntil([&] { return container->notifier(globalRulesProvider)->writes().pending() == 0; });
    }
    void shot(const QString &name)
    {
        // Pictures are saved when the variable names a directory; otherwise this does nothing and
        // the tests run the same.
        const QString dir = qEnvironmentVariable("VELNOR_SCENE_SHOTS");
        if (!dir.isEmpty())
            _scene->grab().save(dir + "/" + name + ".png");
    }

    // As a member of the derived class it is destroyed before the base's container, which is why
    // TearDown() resets the container itself.
    std::unique_ptr<Database> database;
    testing_support::ManualFrames _frames;
    // Put back in TearDown(), because the scheduler installed meanwhile is a member of this
    // fixture and dies with it.
    FrameScheduler *_previousFrames = nullptr;
    std::unique_ptr<SceneHarness> _scene;
};

TEST_F(RulesScene, AnInvalidRuleShowsItsErrorStyleAndMessageAndASelectionIsDeletedAfterTheConfirmation)
{
    seedRules({"DOMAIN-SUFFIX,example.com,DIRECT", "DOMAIN,ads.example,Proxy Group", "GEOIP,CN,match"});
    start(Config());
    show("AddedRulesView {}");
    // The rules are read from the database asynchronously, so the first row is waited for; once it
    // is there, the other two are looked up directly.
    QQuickItem *invalid = waitFor([&] { return rulesSceneNamed(content(), QStringLiteral("ruleRow1")); });
    ASSERT_TRUE(invalid);
    QQuickItem *valid = rulesSceneNamed(content(), QStringLiteral("ruleRow0"));
    QQuickItem *match = rulesSceneNamed(content(), QStringLiteral("ruleRow2"));
    ASSERT_TRUE(valid && match);
    EXPECT_TRUE(invalid->property("error").toBool());
    EXPECT_FALSE(valid->property("error").toBool());
    EXPECT_FALSE(match->property("error").toBool());
    EXPECT_FALSE(rulesSceneNamed(valid, QStringLiteral("infoButton")));
    // "match" in any case is the tertiary MATCH-TARGET, not an error.
    EXPECT_TRUE(rulesSceneText(match, QStringLiteral("MATCH-TARGET")));
    EXPECT_TRUE(rulesSceneText(invalid, QStringLiteral("Proxy Group")));
    shot(QStringLiteral("added_rules_invalid"));

    click(rulesSceneNamed(invalid, QStringLiteral("infoButton")));
    QQuickItem *message = waitFor([&] { return rulesSceneText(content(), QStringLiteral("Proxy Group is an invalid policy")); });
    EXPECT_TRUE(message);
    // The message and the later delete confirmation both name their button `confirmAction`.
    // Closing the message first makes sure the later lookup finds the confirmation.
    click(rulesSceneNamed(content(), QStringLiteral("confirmAction")));

    // The first row's check box selects it; Delete asks, then takes only that rule.
    click(rulesSceneNamed(valid, QStringLiteral("selectBox")));
    ASSERT_TRUE(rulesSceneBarButton(content(), QStringLiteral("Delete")));
    // While a rule is selected the bar offers Delete in place of Add. The return of Add at the end
    // of the test shows that the selection has ended.
    EXPECT_FALSE(rulesSceneBarButton(content(), QStringLiteral("Add")));
    click(rulesSceneBarButton(content(), QStringLiteral("Delete")));
    click(waitFor([&] { return rulesSceneNamed(content(), QStringLiteral("confirmAction")); }));
    ASSERT_TRUE(writesSettled());
    EXPECT_THAT(storedLines(), ElementsAre("DOMAIN,ads.example,Proxy Group", "GEOIP,CN,match"));
    EXPECT_TRUE(waitFor([&] { return rulesSceneBarButton(content(), QStringLiteral("Add")); }));
}

TEST_F(RulesScene, PresetsTickedOnTheQuickActionsSheetLandAtTheTopInDeclaredOrder)
{
    seedRules({"DOMAIN-SUFFIX,example.com,DIRECT"});
    start(Config());
    show("AddedRulesView {}", QSize(900, 900));
    ASSERT_TRUE(waitFor([&] { return rulesSceneNamed(content(), QStringLiteral("ruleRow0")); }));
    click(rulesSceneBarButton(content(), QStringLiteral("Quick actions")));
    QQuickItem *lan = waitFor([&] { return rulesSceneNamed(content(), QStringLiteral("preset4")); });
    ASSERT_TRUE(lan);
    EXPECT_FALSE(rulesSceneBarButton(content(), QStringLiteral("Confirm"))) << "nothing ticked, nothing to confirm";
    // Ticked in another order than declared; one ticked twice is unticked.
    click(lan);
    click(rulesSceneNamed(content(), QStringLiteral("preset0")));
    click(rulesSceneNamed(content(), QStringLiteral("preset2")));
    click(rulesSceneNamed(content(), QStringLiteral("preset2")));
    // The rows are made anew on every change.
    EXPECT_TRUE(rulesSceneNamed(content(), QStringLiteral("preset4"))->property("selected").toBool());
    EXPECT_FALSE(rulesSceneNamed(content(), QStringLiteral("preset2"))->property("selected").toBool());
    shot(QStringLiteral("rule_presets_ticked"));
    click(rulesSceneBarButton(content(), QStringLiteral("Confirm")));
    // The count is polled before writesSettled(), because a pending count of zero would also hold
    // before the confirmation had queued anything. The two presets left ticked bring three rules,
    // which with the seeded one makes four.
    ASSERT_TRUE(spinUntil([&] { return storedLines().size() == 4; }));
    ASSERT_TRUE(writesSettled());
    EXPECT_THAT(storedLines(), ElementsAre("AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP", "GEOSITE,private,DIRECT",
                                           "GEOIP,LAN,DIRECT,no-resolve", "DOMAIN-SUFFIX,example.com,DIRECT"));
    EXPECT_FALSE(rulesSceneNamed(content(), QStringLiteral("preset4"))) << "the sheet closed";
}

TEST_F(RulesScene, TheAdvancedPagesRowOpensTheAddedRules)
{
    seedRules({"DOMAIN-SUFFIX,example.com,DIRECT"});
    start(Config());
    show("AdvancedConfigView {}");
    // The page opens in the navigator that show() wraps around every page, so the rows are
    // searched for in the same window.
    click(rulesSceneNamed(content(), QStringLiteral("addedRulesItem")));
    EXPECT_TRUE(waitFor([&] { return rulesSceneNamed(content(), QStringLiteral("ruleRow0")); }));
    EXPECT_TRUE(rulesSceneText(content(), QStringLiteral("example.com")));
}

TEST_F(RulesScene, TheGeneralPagesRowOpensOnDemandWhereANameIsAddedAndSaved)
{
    Config config;
    // One name is already listed so that typing it again can be refused; the second attempt then
    // extends the same text.
    config.excludeSSIDs = {"Office"};
    start(config);
    show("GeneralView {}");
    click(rulesSceneNamed(content(), QStringLiteral("onDemandRow")));
    QQuickItem *add = waitFor([&] { return rulesSceneGlyphButton(content(), QStringLiteral("listAdd")); });
    ASSERT_TRUE(add);
    EXPECT_TRUE(rulesSceneText(content(), QStringLiteral("Exclude SSIDs")));
    click(add);
    ASSERT_TRUE(waitFor([&] { return rulesSceneNamed(content(), QStringLiteral("submitAction")); }));
    click(dialogField());
    type(QStringLiteral("Office"));
    settle();
    click(rulesSceneNamed(content(), QStringLiteral("submitAction")));
    EXPECT_TRUE(rulesSceneText(content(), QStringLiteral("SSID already exists"))) << "a name already listed is refused";
    click(dialogField());
    // The refused text is still in the field, and the click may have put the cursor in the middle
    // of it. End moves the cursor behind "Office", so typing " 5G" gives "Office 5G".
    QTest::keyClick(&_scene->window(), Qt::Key_End);
    type(QStringLiteral(" 5G"));
    settle();
    click(rulesSceneNamed(content(), QStringLiteral("submitAction")));
    EXPECT_TRUE(waitFor([&] { return rulesSceneNamed(content(), QStringLiteral("ssidRow1")); }));
    // Besides reading the file, savedAfterDelay() checks that nothing is written in the first 599
    // ms, so no other save may be under way when it is called.
    EXPECT_EQ(savedAfterDelay().excludeSSIDs, (std::vector<std::string>{"Office", "Office 5G"}));
    shot(QStringLiteral("on_demand_added"));

    // Both selected through their check boxes, then deleted at once: the empty state.
    click(rulesSceneNamed(rulesSceneNamed(content(), QStringLiteral("ssidRow0")), QStringLiteral("selectBox")));
    // Ticking one row brings up the selection buttons in the header; this one extends the
    // selection to both names.
    click(rulesSceneGlyphButton(content(), QStringLiteral("listSelectAll")));
    click(rulesSceneGlyphButton(content(), QStringLiteral("listDelete")));
    EXPECT_TRUE(waitFor([&] { return rulesSceneNamed(content(), QStringLiteral("ssidsEmpty")); }));
    EXPECT_TRUE(savedAfterDelay().excludeSSIDs.empty());
}

TEST_F(RulesScene, ACutExcludedNameShowsItselfWholeOnHoverAndAPressHeldStillStillMovesIt)
{
    // 32 characters, the most a name takes, too wide for two lines here.
    const QString cut = QStringLiteral("\u5BB6\u91CC\u7684\u65E0\u7EBF\u7F51\u7EDC").repeated(4) + QStringLiteral("5G-A");
    // Seven characters four times are 28, and the four of "5G-A" make 32.
    ASSERT_EQ(cut.size(), 32);
    Config config;
    config.excludeSSIDs = {cut.toStdString(), "Office"};
    start(config);
    show("OnDemandView {}", QSize(300, 640));
    QQuickItem *row = waitFor([&] { return rulesSceneNamed(content(), QStringLiteral("ssidRow0")); });
    ASSERT_TRUE(row);
    auto *title = qobject_cast<TooltipText *>(rulesSceneNamed(row, QStringLiteral("title")));
    ASSERT_TRUE(title);
    auto *shortTitle = qobject_cast<TooltipText *>(
        rulesSceneNamed(rulesSceneNamed(content(), QStringLiteral("ssidRow1")), QStringLiteral("title")));
    ASSERT_TRUE(shortTitle);
    EXPECT_TRUE(title->overflowing());
    EXPECT_FALSE(shortTitle->overflowing());
    // Searches anew on every call, since bubbles come and go with the hover and a kept list would
    // hold stale pointers.
    const auto bubbles = [&] { return content()->findChildren<TooltipBubble *>(); };
    const QPoint at = title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();

    QTest::mouseMove(&_scene->window(), at);
    settle();
    ASSERT_TRUE(title->tooltipShown());
    ASSERT_EQ(bubbles().size(), 1);
    EXPECT_EQ(bubbles()[0]->text(), cut);
    shot(QStringLiteral("on_demand_cut_name"));
    // A point in the window's corner, away from the title, so that the hover ends.
    QTest::mouseMove(&_scene->window(), QPoint(4, 4));
    settle();
    EXPECT_TRUE(bubbles().isEmpty());

    // Held still on the cut title, with its tooltip up and long enough for
    // the tooltip's own long press (which then keeps the release from the
    // row), the row is still lifted by the list and dropped below "Office".
    auto *list = qobject_cast<ReorderableList *>(rulesSceneNamed(content(), QStringLiteral("ssidsList")));
    ASSERT_TRUE(list);
    QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, at);
    // This waits in real time for the tooltip's press, while the list's hold is counted in scene
    // time and passed by the step below. One does not stand in for the other.
    QTest::qWait(600);
    EXPECT_TRUE(title->tooltipShown());
    _scene->step(ReorderableList::holdDelayMs() / 1000.0 + 0.05);
    _scene->grab();
    ASSERT_TRUE(list->dragging());
    const int to = at.y() + int(row->height() * 1.3);
    // The pointer moves 6 pixels a frame, so the list sees a gradual drag instead of one jump. The
    // last move can stop up to 5 pixels short: over a distance of 65 it ends at 60, and the
    // release then happens at 65.
    for (int y = at.y(); y <= to; y += 6) {
        QTest::mouseMove(&_scene->window(), QPoint(at.x(), y));
        _scene->step(1.0 / 60);
        _scene->grab();
    }
    EXPECT_EQ(list->targetIndex(), 1);
    QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, QPoint(at.x(), to));
    settle();
    EXPECT_FALSE(rulesSceneNamed(content(), QStringLiteral("submitAction"))) << "the drop opened no dialog";
    EXPECT_EQ(savedAfterDelay().excludeSSIDs, (std::vector<std::string>{"Office", cut.toStdString()}));
    QTest::mouseMove(&_scene->window(), QPoint(4, 4));
    settle();
    EXPECT_TRUE(bubbles().isEmpty()) << "no tooltip is left behind";
}

TEST_F(RulesScene, OverManyRulesOnlyTheRowsAroundTheViewAreMadeAndARowHeldStillMovesInTheWholeList)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i)
        lines.push_back("DOMAIN,host" + std::to_string(i) + ".example,DIRECT");
    seedRules(lines);
    start(Config());
    show("AddedRulesView {}");
    ASSERT_TRUE(waitFor([&] { return rulesSceneNamed(content(), QStringLiteral("ruleRow0")); }));
    EXPECT_FALSE(rulesSceneBarButton(content(), currentAppLocalizations().sort())) << "no sort mode";
    QQuickItem *scroller = rulesSceneNamed(content(), QStringLiteral("rulesScroller"));
    auto *list = qobject_cast<ReorderableList *>(rulesSceneNamed(content(), QStringLiteral("rulesList")));
    ASSERT_TRUE(scroller && list);
    EXPECT_TRUE(list->holdToDrag());
    EXPECT_LT(list->rowCount(), 100) << "rows are made around the view, not for every rule";
    EXPECT_EQ(list->listCount(), 400);
    const double hold = ReorderableList::holdDelayMs() / 1000.0;
    // Presses and lets just over the hold delay pass in scene time without moving. The button
    // stays down, so each use needs its own release.
    const auto holdAt = [&](QPoint at) {
        QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, at);
        _scene->step(hold + 0.05);
        _scene->grab();
    };
    // Moves downwards only: with `to` above the start the loop does not run. The button must
    // already be held, and releasing it is left to the caller.
    const auto dragTo = [&](QPoint from, int to) {
        for (int y = from.y(); y <= to; y += 6) {
            QTest::mouseMove(&_scene->window(), QPoint(from.x(), y));
            _scene->step(1.0 / 60);
            _scene->grab();
        }
    };

    // Far down the list, the rows in view show their own rules.
    // The page's row height: the list lays its rows out by it.
    QQuickItem *rulesView = scroller;
    while (rulesView && rulesView->metaObject()->indexOfProperty("rowHeight") < 0)
        rulesView = rulesView->parentItem();
    ASSERT_TRUE(rulesView);
    const double rowHeight = rulesView->property("rowHeight").toDouble();
    ASSERT_GT(rowHeight, 0);
    scroller->setProperty("contentY", 200 * rowHeight);
    _scene->step(1);
    settle();
    // The view is scrolled 200 rows down and the made rows begin six earlier, at 194. The indices
    // into rows() below rest on this: 6 is rule 200, 9 is rule 203 and 12 is rule 206.
    ASSERT_EQ(list->firstIndex(), 194);
    EXPECT_TRUE(rulesSceneText(list->rows()[6], QStringLiteral("host200.example")));
    EXPECT_LT(list->rowCount(), 100);

    // The row of rule 203 (clear of the bar), held and dragged one row down, lands after rule 204.
    QQuickItem *row = list->rows()[9];
    const QPoint from = row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint();
    holdAt(from);
    ASSERT_TRUE(list->dragging());
    dragTo(from, from.y() + int(rowHeight * 1.2));
    // Both indices count in the whole list, not among the rows made. A drag of 1.2 row heights
    // passes one neighbour, so 203 goes to 204.
    EXPECT_EQ(list->dragIndex(), 203);
    EXPECT_EQ(list->targetIndex(), 204);
    QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, QPoint(from.x(), from.y() + int(rowHeight * 1.2)));
    settle();
    EXPECT_FALSE(rulesSceneNamed(content(), QStringLiteral("contentField"))) << "the drop opened no form";
    ASSERT_TRUE(writesSettled());
    const std::vector<std::string> stored = storedLines();
    ASSERT_EQ(stored.size(), 400u);
    EXPECT_EQ(stored[203], "DOMAIN,host204.example,DIRECT");
    EXPECT_EQ(stored[204], "DOMAIN,host203.example,DIRECT");
    EXPECT_EQ(stored[205], "DOMAIN,host205.example,DIRECT");

    // Held at the bottom edge, the drag scrolls past the rows made when it
    // started: rows are made as it goes and the rule lands in the whole list.
    const int windowEnd = list->firstIndex() + list->rowCount();
    QQuickItem *held = list->rows()[12];
    // The swap above changed places 203 and 204 only, so rule 206 is still at its own index.
    ASSERT_TRUE(rulesSceneText(held, QStringLiteral("host206.example")));
    const QPoint start = held->mapToScene(QPointF(held->width() / 3, held->height() / 2)).toPoint();
    // Twelve pixels above the scroller's bottom, where a held drag makes the list scroll.
    const int edge = int(scroller->mapToScene(QPointF(0, scroller->height() - 12)).y());
    holdAt(start);
    dragTo(start, edge);
    // The pointer now rests for 90 frames, 1.5 s of scene time, so any further movement comes from
    // the scrolling alone.
    for (int i = 0; i < 90; ++i) {
        _scene->step(1.0 / 60);
        _scene->grab();
    }
    EXPECT_EQ(list->draggedRow(), held) << "the dragged row stays while rows are made";
    EXPECT_GT(list->targetIndex(), windowEnd);
    // Read before the release, because the release ends the drag.
    const int target = list->targetIndex();
    QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, QPoint(start.x(), edge));
    settle();
    ASSERT_TRUE(writesSettled());
    std::vector<std::string> moved = storedLines();
    ASSERT_EQ(moved.size(), 400u);
    EXPECT_EQ(moved[std::size_t(target)], "DOMAIN,host206.example,DIRECT");
    // Taking the moved rule out of both lists, at its new place here and at its old place 206
    // below, must leave equal lists. That checks the other 399 rules at once.
    moved.erase(moved.begin() + target);
    std::vector<std::string> before = stored;
    before.erase(before.begin() + 206);
    EXPECT_EQ(moved, before) << "every other rule keeps its order";

    // With a query the rows stay put: a held row is not picked up.
    QQuickItem *page = rulesSceneFind(
        content(), [](QQuickItem *item) { return item->property("model").value<AddedRulesModel *>() != nullptr; });
    ASSERT_TRUE(page);
    page->property("model").value<AddedRulesModel *>()->search(QStringLiteral("host1"));
    // The text "host1" occurs in 111 of the 400 rules: 1, 10 to 19 and 100 to 199. An offset of
    // 200 rows would lie past the end of such a list, so the view goes back to the top.
    scroller->setProperty("contentY", 0);
    _scene->step(1);
    settle();
    EXPECT_FALSE(list->holdToDrag());
    QQuickItem *found = waitFor([&] { return rulesSceneNamed(content(), QStringLiteral("ruleRow0")); });
    ASSERT_TRUE(found);
    const QPoint foundAt = found->mapToScene(QPointF(found->width() / 3, found->height() / 2)).toPoint();
    // The same gesture that lifted a row twice above, so the missing drag is due to the query and
    // not to a shorter press.
    holdAt(foundAt);
    EXPECT_FALSE(list->dragging());
    QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, foundAt);
    EXPECT_TRUE(waitFor([&] { return rulesSceneNamed(content(), QStringLiteral("contentField")); }))
        << "the long press stays the row's tap: its form opens";
}

TEST_F(RulesScene, UserAgentsDraggedInSortModeAreSavedInTheirNewOrderWithAnUnsavedChoice)
{
    Config config;
    config.appSettingProps.userAgents = {"first/1", "second/2"};
    // Not among the two listed agents, so the page shows it as a third row, agentRow2.
    config.patchClashConfig.globalUa = "chosen/3";
    start(config);
    show("UserAgentsView {}");
    EXPECT_TRUE(rulesSceneNamed(content(), QStringLiteral("agentRow2"))->property("selected").toBool())
        << "the unsaved choice is shown last and marked";
    click(rulesSceneBarButton(content(), currentAppLocalizations().sort()));
    _scene->step(1);
    settle();
    QQuickItem *first = rulesSceneNamed(content(), QStringLiteral("agentRow0"));
    QQuickItem *last = rulesSceneNamed(content(), QStringLiteral("agentRow2"));
    ASSERT_TRUE(first && last);
    QQuickItem *handle = rulesSceneNamed(first, QStringLiteral("sortHandle"));
    ASSERT_TRUE(handle);
    shot(QStringLiteral("user_agents_sorting"));

    // The first entry's handle dragged below the last entry.
    const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    // A point 90% down the last row, low enough for the dragged entry to land behind it.
    const int to = int(last->mapToScene(QPointF(0, last->height() * 0.9)).y());
    QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, from);
    for (int y = from.y(); y <= to; y += 6) {
        QTest::mouseMove(&_scene->window(), QPoint(from.x(), y));
        _scene->step(1.0 / 60);
        _scene->grab();
    }
    QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, QPoint(from.x(), to));
    settle();
    // Saving the new order also writes the chosen agent into the list: two stored entries become
    // three.
    EXPECT_EQ(savedAfterDelay().appSettingProps.userAgents,
              (std::vector<std::string>{"second/2", "chosen/3", "first/1"}));
    // The reorder changes the list but must leave the choice itself as it was.
    EXPECT_EQ(patch().globalUa, std::optional<std::string>("chosen/3"));
}

} // namespace
