// The status manager on screen and Dialogs on the real kit: the notice
// column and its cards under real pointer drags, the message and age-key
// dialogs, where a dialog opens, and the state's notices and questions
// reaching the screen through the installed dialogs service.
#include "scene_harness.h"

#include "common/print.h"
#include "common/scheduling/clock.h"
#include "l10n/app_localizations.h"
#include "manager/dialogs/dialogs.h"
#include "manager/manager_types.h"
#include "manager/status/status_manager_host.h"
#include "providers/global_state.h"
#include "support/manual_frames.h"
#include "support/support.h"
#include "ui/navigation/dialog.h"
#include "ui/navigation/navigator.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using testing_support::runTask;
using testing_support::spinUntil;

// Items below `root` (delegates have no QObject parent) named `name`.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    // Goes depth first and puts an item before its own descendants. A match is searched further,
    // so nested matches are found too; the root itself is not tested.
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found << child;
        found << itemsNamed(child, name);
    }
    return found;
}

// A notice column over a root navigator, with a nested navigator on its page.
struct NoticeScene {
    // Declared first because the next member's initializer already installs its address.
    testing_support::ManualFrames frames;
    // Installs the manual frames and keeps the scheduler that was there, so that the destructor
    // can put it back.
    FrameScheduler *previous = setFrameScheduler(&frames);
    // The manager uses this clock by reference, so it is declared before the scene and outlives
    // it.
    ManualClock clock;
    // Held by pointer so that the destructor can tear the scene down while the manual frames are
    // still installed.
    std::unique_ptr<SceneHarness> owned;
    // These three pointers belong to the scene and stay null if it fails to load, so tests assert
    // the ones they need first.
    StatusManagerHost *manager = nullptr;
    Navigator *root = nullptr;
    Navigator *inner = nullptr;

    NoticeScene()
    {
        // The types must be registered before the harness loads QML that imports Velnor.Manager.
        ManagerTypes::registerTypes();
        AppLocalizations::load(LocaleValue("en"));
        owned = std::make_unique<SceneHarness>(QSize(640, 480));
        EXPECT_TRUE(owned->load(R"(
import Velnor.Manager
ThemeScope { width: 640; height: 480; reduceMotion: true
    ViewScope { anchors.fill: parent
        StatusManager { objectName: "manager"; anchors.fill: parent
            Navigator { objectName: "root"; root: true; anchors.fill: parent
                Rectangle { color: "white"
                    Navigator { objectName: "inner"; anchors.fill: parent
                        Rectangle { objectName: "innerPage"; color: "white" } } } } } } })"))
            << qPrintable(owned->errors());
        manager = owned->find<StatusManagerHost>(QStringLiteral("manager"));
        root = owned->find<Navigator>(QStringLiteral("root"));
        inner = owned->find<Navigator>(QStringLiteral("inner"));
        // The clock is replaced before a test posts a notice, so the timers follow clock.advance
        // and not real time.
        if (manager)
            manager->useClock(clock);
    }
    ~NoticeScene()
    {
        // The order matters. The scene goes first, then one more frame lets callbacks that are
        // still queued run, and last the former scheduler returns. Otherwise the global scheduler
        // would point at a destroyed object.
        owned.reset();
        frames.drawFrame();
        setFrameScheduler(previous);
    }
    SceneHarness &scene() { return *owned; }
    QList<QQuickItem *> cards() const
    {
        return itemsNamed(manager, QStringLiteral("card"));
    }
    // The top route of `navigator` once its entrance has played.
    QQuickItem *settle(Navigator *navigator)
    {
        // Renders, draws a manual frame and steps the animations by 0.6 before reading the top
        // route. The result is the route; dialogContent gets the dialog out of it.
        scene().grab();
        frames.drawFrame();
        scene().step(0.6);
        return navigator->top();
    }
};

// Compares the whole text and returns null when no label matches, so it also serves to tell two
// cards apart.
QQuickItem *cardText(QQuickItem *card, const QString &text)
{
    for (QQuickItem *label : itemsNamed(card, QStringLiteral("text"))) {
        if (label->property("text").toString() == text)
            return label;
    }
    return nullptr;
}

TEST(NoticeColumn, ShowsNewestFirstAtTheTopRightAndLeavesWithItsTimer)
{
    NoticeScene s;
    ASSERT_TRUE(s.manager && s.root);
    // The markup must appear as typed; the second text adds characters outside ASCII and a higher
    // level.
    s.manager->state().message("first <b>plain</b>");
    s.manager->state().message("second 配置 ✅", std::nullopt, MessageLevel::error);
    s.scene().grab();
    const QList<QQuickItem *> cards = s.cards();
    ASSERT_EQ(cards.size(), 2);
    auto topOf = [](QQuickItem *card) { return card->mapToScene({0, 0}).y(); };
    // The order of the item list is not taken as the order on screen. The cards are told apart by
    // their texts, and their positions are compared afterwards.
    QQuickItem *second = cardText(cards[0], QStringLiteral("second 配置 ✅")) ? cards[0] : cards[1];
    QQuickItem *first = second == cards[0] ? cards[1] : cards[0];
    EXPECT_LT(topOf(second), topOf(first)); // newest on top
    const QPointF end = first->mapToScene({first->width(), 0});
    // The scene is 640 wide with a margin of 12, so the right edge of the card lies at 628, give
    // or take 1.
    EXPECT_NEAR(end.x(), 640 - 12, 1.0); // at the right edge
    EXPECT_GE(first->height(), 52);
    auto *label = cardText(first, QStringLiteral("first <b>plain</b>"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("textFormat").toInt(), 0 /* PlainText */);
    EXPECT_EQ(label->property("maximumLineCount").toInt(), 3);

    s.clock.advance(std::chrono::seconds(3)); // the info leaves, the error stays 6 s
    // Advancing the clock makes the timer due, but the entry may leave later, so the test runs the
    // event loop until it has gone.
    EXPECT_TRUE(spinUntil([&] { return s.manager->state().entries().size() == 1; }));
    // This makes 6 seconds in total, the lifetime of the error.
    s.clock.advance(std::chrono::seconds(3));
    EXPECT_TRUE(spinUntil([&] { return s.manager->state().entries().empty(); }));
}

TEST(NoticeColumn, ARealDragPausesEveryTimerAndAShortOneSpringsBack)
{
    NoticeScene s;
    ASSERT_TRUE(s.manager);
    s.manager->state().message("This notice is held for a moment and let go again");
    s.manager->state().message("Another notice waits beside it");
    s.scene().grab();
    // value(1) gives null when there are fewer than two cards, and the assertion below catches
    // that.
    QQuickItem *card = s.cards().value(1);
    ASSERT_TRUE(card);
    // The drag of 40 pixels must stay under a third of the width. At 200 pixels a third is about
    // 66, so a wider card leaves enough room.
    ASSERT_GT(card->width(), 200);
    const QPoint start = card->mapToScene({card->width() / 2, card->height() / 2}).toPoint();
    QWindow *window = &s.scene().window();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // Eight moves of 5 pixels with pauses act like a hand and let the scene handle events between
    // them.
    for (int dx = 5; dx <= 40; dx += 5)
        QTest::mouseMove(window, start + QPoint(dx, 0), 20);
    EXPECT_FALSE(s.manager->state().draggedId().empty());
    for (const StatusMessageEntry &entry : s.manager->state().entries())
        EXPECT_FALSE(s.manager->state().hasTimer(entry.message.id)); // every notice paused
    // The pointer rests for 200 ms before the release, so the card is let go without speed.
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(40, 0), 200);
    EXPECT_TRUE(s.manager->state().draggedId().empty());
    EXPECT_EQ(s.manager->state().entries().size(), 2u); // sprang back
    for (const StatusMessageEntry &entry : s.manager->state().entries())
        EXPECT_TRUE(s.manager->state().hasTimer(entry.message.id));
    // On its way back the card still fades with its offset, and is whole again at rest.
    auto offset = [&] { return card->parentItem()->property("offset").toDouble(); };
    // Must be read right after the release, while the card is still on its way back from about 40
    // pixels.
    EXPECT_GT(offset(), 20);
    // For example, an offset of 30 on a card 300 wide gives an opacity of 0.9.
    EXPECT_NEAR(card->opacity(), 1 - offset() / card->width(), 1e-6);
    EXPECT_TRUE(spinUntil([&] { return offset() == 0; }));
    EXPECT_EQ(card->opacity(), 1);
}

TEST(NoticeColumn, ADragPastAThirdOfTheWidthSwipesTheNoticeAway)
{
    NoticeScene s;
    ASSERT_TRUE(s.manager);
    s.manager->state().message("swipe me away");
    s.scene().grab();
    QQuickItem *card = s.cards().value(0);
    ASSERT_TRUE(card);
    const QPoint start = card->mapToScene({card->width() / 2, card->height() / 2}).toPoint();
    // Half the width is well past the third that dismisses a notice. This drag goes left, while
    // the one above goes right.
    const int far = int(card->width() * 0.5);
    QWindow *window = &s.scene().window();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // Multiplies before dividing, so the integer steps end exactly at the full distance: for 150
    // they are 15, 30 and so on up to 150.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(window, start - QPoint(far * step / 10, 0), 30);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(far, 0), 300);
    EXPECT_TRUE(spinUntil([&] { return s.manager->state().entries().empty(); }));
}

TEST(NoticeColumn, TheActionButtonClosesTheNoticeThenRunsTheAction)
{
    NoticeScene s;
    ASSERT_TRUE(s.manager);
    int runs = 0;
    s.manager->state().message("Profile deleted", MessageActionState{"Undo", [&] {
                                   // When the action runs, the notice has either left the list or
                                   // is marked invisible while it moves out. The list is tested
                                   // for emptiness first, so the index is valid.
                                   EXPECT_TRUE(s.manager->state().entries().empty() ||
                                               !s.manager->state().entries()[0].visible);
                                   ++runs;
                               }});
    s.scene().grab();
    QQuickItem *action = itemsNamed(s.manager, QStringLiteral("action")).value(0);
    // The item can exist without being shown, so its visibility is checked as well.
    ASSERT_TRUE(action && action->isVisible());
    // Emits the signal directly. The handlers run within this call, so the count can be checked on
    // the next line.
    QMetaObject::invokeMethod(action, "clicked");
    EXPECT_EQ(runs, 1);
}

// Runs `task` to its end while the test acts on the screen.
template <class T>
struct Started {
    // Empty until the task has ended. When T is itself optional, an empty inner value means the
    // dialog closed without an answer, which differs from not being finished.
    std::optional<T> value;
    // Set after the value, so once it is true the value can be read.
    bool done = false;
    QCoro::Task<> task;
};

// Starts the task at once and returns while it waits for the screen. The coroutine writes through
// a raw pointer to the heap object, so the caller must keep the result until done is true.
template <class T>
std::unique_ptr<Started<T>> start(std::function<QCoro::Task<T>()> make)
{
    auto started = std::make_unique<Started<T>>();
    auto *raw = started.get();
    // The coroutine keeps its arguments; a lambda's captures would die with it.
    auto body = [](Started<T> *into, std::function<QCoro::Task<T>()> run) -> QCoro::Task<> {
        into->value = co_await run();
        into->done = true;
    };
    raw->task = body(raw, std::move(make));
    return started;
}

QQuickItem *dialogContent(Navigator *navigator)
{
    // The cast gives null for an ordinary page or a missing route, so callers see null when no
    // alert is on top.
    auto *route = qobject_cast<AlertRoute *>(navigator->top());
    return route ? route->content() : nullptr;
}

QStringList actionTexts(QQuickItem *dialog)
{
    // Keeps the order of the buttons; the list stays empty when the dialog has no AlertActions.
    QStringList texts;
    if (auto *actions = dialog->findChild<AlertActions *>()) {
        for (QQuickItem *button : actions->childItems())
            texts << button->property("text").toString();
    }
    return texts;
}

TEST(DialogsScene, MessageDialogsAnswerByTheirButtonsAndShowOnlyConfirmWhenNotCancelable)
{
    NoticeScene s;
    ASSERT_TRUE(s.root);
    auto asked = start<std::optional<bool>>([] {
        return dialogs().showMessage("Delete <i>it</i>?", std::optional<std::string>("Delete"), true);
    });
    // The comma operator settles the navigator first. Reading the content before that could miss
    // the new dialog.
    QQuickItem *dialog = (s.settle(s.root), dialogContent(s.root));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(actionTexts(dialog), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Confirm")}));
    auto *body = dialog->findChild<QQuickItem *>(QStringLiteral("message"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->property("text").toString(), QStringLiteral("Delete <i>it</i>?"));
    EXPECT_EQ(body->property("textFormat").toInt(), 0 /* PlainText */);
    QMetaObject::invokeMethod(dialog->findChild<QQuickItem *>(QStringLiteral("cancelAction")), "clicked");
    ASSERT_TRUE(spinUntil([&] { return asked->done; }));
    // Cancel is an answer, false, unlike the closing by the scrim further down.
    EXPECT_EQ(*asked->value, std::optional<bool>(false));

    auto told = start<std::optional<bool>>([] { return dialogs().showMessage("Done", std::nullopt, false); });
    dialog = (s.settle(s.root), dialogContent(s.root));
    ASSERT_TRUE(dialog);
    // No title was passed, so the default one appears.
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Tip"));
    EXPECT_EQ(actionTexts(dialog), QStringList{QStringLiteral("Confirm")});
    QMetaObject::invokeMethod(dialog->findChild<QQuickItem *>(QStringLiteral("confirmAction")), "clicked");
    ASSERT_TRUE(spinUntil([&] { return told->done; }));
    EXPECT_EQ(*told->value, std::optional<bool>(true));

    // Closed by the scrim: no answer.
    auto dismissed = start<std::optional<bool>>([] { return dialogs().showMessage("Gone", std::nullopt, true); });
    s.settle(s.root);
    // The point lies near the lower left corner of the 640 by 480 scene, outside the dialog in the
    // middle.
    QTest::mouseClick(&s.scene().window(), Qt::LeftButton, {}, QPoint(5, 470));
    ASSERT_TRUE(spinUntil([&] { return dismissed->done; }));
    EXPECT_EQ(*dismissed->value, std::nullopt);
}

TEST(DialogsScene, ADialogOpensAboveTheAlertThatHoldsTheFocusInANestedNavigator)
{
    NoticeScene s;
    ASSERT_TRUE(s.root && s.inner);
    // The place where a dialog opens depends on the focused item, so the window has to be active
    // before focus is given.
    s.scene().window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.scene().window()));
    // Without focus in an alert: the root navigator.
    EXPECT_EQ(Navigator::of(dialogs().context()), s.root);
    // An alert on the nested navigator with the focus inside it.
    auto *innerPage = s.scene().find<QQuickItem>(QStringLiteral("innerPage"));
    // The explicit context puts this alert on the nested navigator; the second dialog passes none
    // and must find its place through the focus.
    auto first = start<std::optional<bool>>([innerPage] {
        MessageDialogOptions options;
        options.context = innerPage;
        return dialogs().showMessage("first", std::move(options));
    });
    s.settle(s.inner);
    QQuickItem *firstDialog = dialogContent(s.inner);
    ASSERT_TRUE(firstDialog);
    firstDialog->findChild<QQuickItem *>(QStringLiteral("message"))->forceActiveFocus();
    ASSERT_TRUE(s.scene().window().activeFocusItem());
    EXPECT_EQ(Navigator::of(dialogs().context()), s.inner);
    auto second = start<std::optional<bool>>([] { return dialogs().showMessage("second", std::nullopt, true); });
    s.settle(s.inner);
    // The page, the first alert and the second make 3. The root navigator still holds its single
    // page.
    EXPECT_EQ(s.inner->depth(), 3); // above the first alert, on its navigator
    EXPECT_EQ(s.root->depth(), 1);
    // The routes close from the top, so true answers the second dialog and false the first.
    s.inner->pop(true);
    s.inner->pop(false);
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(*second->value, std::optional<bool>(true));
    EXPECT_EQ(*first->value, std::optional<bool>(false));
}

TEST(DialogsScene, TheAgeKeyInputRefusesBlanksAndGivesTheKeyUntrimmed)
{
    NoticeScene s;
    // Sets the global shellServices().dialogs, which outlives the test and is therefore cleared at
    // the end.
    Dialogs::install();
    ASSERT_EQ(shellServices().dialogs, &dialogs());
    auto asked = start<std::optional<std::string>>([] { return shellServices().dialogs->showAgeSecretKeyInput(); });
    s.settle(s.root);
    QQuickItem *dialog = dialogContent(s.root);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Encrypted profile"));
    auto *field = dialog->findChild<QQuickItem *>(QStringLiteral("field"));
    ASSERT_TRUE(field);
    // The echo mode and the input hints sit on the inner input, which the field exposes as a
    // property.
    auto *input = field->property("input").value<QQuickItem *>();
    ASSERT_TRUE(input);
    EXPECT_EQ(input->property("echoMode").toInt(), 2 /* Password */);
    // Tests one bit, because other hints may be set as well.
    EXPECT_TRUE(input->property("inputMethodHints").toInt() & Qt::ImhSensitiveData);
    field->setProperty("text", QStringLiteral("   "));
    QMetaObject::invokeMethod(dialog, "submit");
    s.scene().grab();
    // A refused submit leaves the dialog open and the task waiting; the same dialog takes the next
    // key.
    EXPECT_FALSE(asked->done);
    EXPECT_EQ(field->property("errorText").toString(), QStringLiteral("Age secret key cannot be empty"));
    field->setProperty("text", QStringLiteral(" AGE-SECRET-KEY-1QQ "));
    QMetaObject::invokeMethod(dialog, "submit");
    ASSERT_TRUE(spinUntil([&] { return asked->done; }));
    // The blanks at both ends come back too: the check for an empty key does not alter what is
    // returned.
    EXPECT_EQ(*asked->value, std::optional<std::string>(" AGE-SECRET-KEY-1QQ "));

    auto cancelled = start<std::optional<std::string>>([] { return dialogs().showAgeSecretKeyInput(); });
    s.settle(s.root);
    // A pop without a value counts as cancelling and gives no key.
    s.root->pop();
    ASSERT_TRUE(spinUntil([&] { return cancelled->done; }));
    EXPECT_EQ(*cancelled->value, std::nullopt);
    shellServices().dialogs = nullptr;
}

TEST(DialogsScene, OpenUrlOpensOnlyConfirmedWebAddresses)
{
    NoticeScene s;
    QList<QUrl> opened;
    // Records the addresses instead of opening them. The lambda refers to the local list, so the
    // opener is reset before the test ends.
    dialogs().setUrlOpener([&](const QUrl &url) { opened << url; });
    struct Case {
        std::string url;
        bool confirm;
        QList<QUrl> expected;
    };
    // The first two rows differ just in the answer: the same address opens after Go and not after
    // Cancel. The last two are confirmed but have schemes that are not for the web, so nothing
    // opens.
    const std::vector<Case> cases = {
        {"https://example.com/terms?a=1", false, {}},
        {"https://example.com/terms?a=1", true, {QUrl(QStringLiteral("https://example.com/terms?a=1"))}},
        {"file:///etc/passwd", true, {}},
        {"javascript:alert(1)", true, {}},
    };
    for (const Case &c : cases) {
        opened.clear();
        // openUrl is awaited without using a result, so the wrapper returns true to give start a
        // value. The captured address lives as long as the function kept by the coroutine.
        auto asked = start<bool>([url = c.url]() -> QCoro::Task<bool> {
            co_await dialogs().openUrl(url);
            co_return true;
        });
        s.settle(s.root);
        QQuickItem *dialog = dialogContent(s.root);
        // The question appears for refused schemes as well, so their rejection shows in the
        // recorded list and not in a missing dialog.
        ASSERT_TRUE(dialog) << c.url;
        EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("External link"));
        EXPECT_EQ(actionTexts(dialog), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Go")}));
        // Closes the route with the value directly: true for going on, false for cancelling.
        s.root->pop(c.confirm);
        ASSERT_TRUE(spinUntil([&] { return asked->done; })) << c.url;
        EXPECT_EQ(opened, c.expected) << c.url;
    }
    dialogs().setUrlOpener({});
}

TEST(DialogsScene, NoticesReachTheManagerAboveTheRootNavigatorOrAreDropped)
{
    Dialogs::install();
    showNotifier("dropped, no screen yet"); // no root navigator: nothing happens
    {
        // The inner block ends the scene early, so the lines after it run with the service
        // installed but no navigator.
        NoticeScene s;
        ASSERT_TRUE(s.manager);
        showNotifier("Failed to connect", MessageLevel::error); // the state's own notice path
        // Stops before the index below if the notice did not arrive.
        ASSERT_EQ(s.manager->state().entries().size(), 1u);
        EXPECT_EQ(s.manager->state().entries()[0].message.text, "Failed to connect");
        EXPECT_EQ(s.manager->state().entries()[0].message.level, MessageLevel::error);
        s.scene().grab();
        EXPECT_EQ(s.cards().size(), 1);
    }
    EXPECT_EQ(Navigator::root(), nullptr);
    // Must not reach the destroyed manager; the notice is dropped just as before the scene
    // existed.
    showNotifier("after the screen went");
    shellServices().dialogs = nullptr;
}

TEST(DialogsScene, AFailedActionReachesTheScreenAsANoticeOrADialog)
{
    NoticeScene s;
    ASSERT_TRUE(s.manager && s.root);
    Dialogs::install();
    // One failure is reported twice, so the different outcomes come from the options alone.
    const auto failure = std::make_exception_ptr(MessageException("Profile <b>x</b> is broken"));
    SafeRunOptions options;
    // With silence the failure becomes an error notice; without it, below, a dialog with the given
    // title opens.
    options.silence = true;
    runTask(globalState().reportFailure(failure, options));
    ASSERT_EQ(s.manager->state().entries().size(), 1u);
    EXPECT_EQ(s.manager->state().entries()[0].message.level, MessageLevel::error);
    EXPECT_EQ(s.manager->state().entries()[0].message.text, "Profile <b>x</b> is broken");

    options.title = "Update profile";
    options.silence = false;
    runTask(globalState().reportFailure(failure, options));
    // The dialog is still open after runTask returns, so it can be examined here.
    s.settle(s.root);
    QQuickItem *dialog = dialogContent(s.root);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Update profile"));
    EXPECT_EQ(dialog->findChild<QQuickItem *>(QStringLiteral("message"))->property("text").toString(),
              QStringLiteral("Profile <b>x</b> is broken"));
    // Closes the dialog before the scene is torn down, so no question is left waiting.
    s.root->pop(true);
    s.scene().grab();
    shellServices().dialogs = nullptr;
}

} // namespace
