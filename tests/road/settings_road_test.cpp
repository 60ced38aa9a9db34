// The settings road through the product: a returning user with a plan opens
// "Advanced settings" from the account page and, by clicks alone, every
// settings page behind it: the advanced configuration with the network
// page and its TUN section, the DNS overrides, the added rules with their
// form and presets, and the general page with the port form, the user
// agents, the excluded Wi-Fi names and the hosts editor. An entry of the list
// editor, a rule and an excluded name are moved by a press held still and a
// drag. Each page is checked by the title in its bar,
// first at the window's own size (the narrow layout, where rows open their
// pages through the container transform) and then at a wide size.
#include "road_harness.h"
#include "road_script.h"

#include "l10n/app_localizations.h"
#include "providers/config.h"
#include "providers/database_providers.h"
#include "providers/global_state.h"
#include "ui/text/kit_localizations.h"
#include "ui/theme/theme_scope.h"
#include "ui/controls/button_style.h"
#include "ui/controls/kit_button.h"
#include "ui/motion/elastic_press.h"
#include "ui/lists/list_row_separator.h"
#include "ui/lists/reorderable_list.h"
#include "ui/navigation/navigator.h"
#include "ui/popups/popup_menu.h"
#include "ui/simulated_keyboard.h"

#include <QCoreApplication>
#include <QAccessible>
#include <QColor>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

bool settingsRoadStarted = false;

// The bar title `title` of a page that is shown inside the window.
QQuickItem *shownTitle(road::Product &p, const QString &title)
{
    const QRectF window(0, 0, p.window().width(), p.window().height());
    return road::findItem(p.window().contentItem(), [&](QQuickItem *item) {
        if (item->objectName() != QLatin1String("barTitle") || item->property("text").toString() != title)
            return false;
        const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return !place.isEmpty() && window.contains(place.center());
    });
}

int depth()
{
    Navigator *root = Navigator::root();
    return root ? root->depth() : 0;
}

// Clicks `row` and waits for the page titled `title`; screenshot `shot`.
void openPage(road::Product &p, QQuickItem *row, const QString &title, const QString &shot)
{
    ASSERT_TRUE(row) << "no row opens " << title.toStdString();
    p.click(row);
    ASSERT_TRUE(p.waitFor([&] { return shownTitle(p, title) != nullptr; }))
        << "the page " << title.toStdString() << " did not open";
    p.shot(shot);
}

// Escape (the window's back key) until the page titled `title` is gone and
// the root navigator is back at `target` routes.
bool closePage(road::Product &p, const QString &title, int target)
{
    for (int tries = 0; tries < 10; ++tries) {
        if (!shownTitle(p, title) && depth() <= target && !p.dialog()) {
            p.settle(QStringLiteral("the way back"));
            return depth() == target;
        }
        p.escape();
    }
    return false;
}

// Turns the wheel over the page's margin, clear of rows that take the wheel
// themselves: `turns` notches, up (positive) or down (negative).
void wheelAtMargin(road::Product &p, int turns)
{
    const QPointF at(6, p.window().height() / 2.0);
    // Each turn's scroll played out before the next, as a hand turns the
    // wheel: turns sent all at once left the list short of its end.
    for (int turn = 0; turn < std::abs(turns); ++turn) {
        p.wheel(at, turns > 0 ? 120 : -120);
        p.settle(QStringLiteral("the list's scroll"));
    }
}

std::string joined(const QStringList &texts) { return texts.join(QLatin1Char(' ')).toStdString(); }

// The titles of the editor's rows, in order.
QStringList entryTitles(road::Product &p)
{
    QStringList titles;
    for (int i = 0;; ++i) {
        QQuickItem *row = road::findItem(p.window().contentItem(), [&](QQuickItem *item) {
            return item->objectName() == QStringLiteral("entryRow%1").arg(i);
        });
        if (!row)
            return titles;
        titles << row->property("title").toString();
    }
}

QQuickItem *below(QQuickItem *root, const QString &name)
{
    return root ? road::findItem(root, [&](QQuickItem *item) { return item->objectName() == name; }) : nullptr;
}

// The text input of a kit field (the field itself when it has none).
QQuickItem *inputOf(QQuickItem *field)
{
    auto *input = field ? field->property("input").value<QQuickItem *>() : nullptr;
    return input ? input : field;
}

// What `field` asks of an on-screen keyboard: the hints it was given and its action key.
Qt::InputMethodHints hintsOf(QQuickItem *field)
{
    QQuickItem *input = inputOf(field);
    return input ? Qt::InputMethodHints(input->property("inputMethodHints").toInt()) : Qt::InputMethodHints();
}
int enterKeyOf(QQuickItem *field)
{
    QQuickItem *input = inputOf(field);
    return input ? input->inputMethodQuery(Qt::ImEnterKeyType).toInt() : -1;
}

// The page scaffold that shows `item`.
QQuickItem *scaffoldOf(QQuickItem *item)
{
    while (item && item->metaObject()->indexOfMethod("toggleSorting()") < 0)
        item = item->parentItem();
    return item;
}

// The page around `item` offers no sort mode: no Sort action in its bar.
void expectNoSortMode(road::Product &p, QQuickItem *item)
{
    EXPECT_FALSE(p.barAction(currentAppLocalizations().sort())) << "a Sort action";
    QQuickItem *scaffold = scaffoldOf(item);
    ASSERT_TRUE(scaffold);
    EXPECT_FALSE(scaffold->property("sortable").toBool());
}

// Presses `row` and holds it still until its list picks it up, drags it
// by `rows` of its height (down when positive) and lets go; `shot` shows
// the lifted row on its way.
void holdAndDrag(road::Product &p, QQuickItem *row, double rows, const QString &shot)
{
    ASSERT_TRUE(row);
    ReorderableList *list = nullptr;
    for (QQuickItem *up = row; up && !list; up = up->parentItem())
        list = qobject_cast<ReorderableList *>(up);
    ASSERT_TRUE(list);
    const QPoint from = row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint();
    const int to = from.y() + int(row->height() * rows);
    QTest::mousePress(&p.window(), Qt::LeftButton, {}, from);
    ASSERT_TRUE(p.waitFor([&] { return list->dragging(); }, std::chrono::seconds(5))) << "the held row was not picked up";
    const int step = to > from.y() ? 6 : -6;
    for (int y = from.y(); step > 0 ? y <= to : y >= to; y += step) {
        QTest::mouseMove(&p.window(), QPoint(from.x(), y));
        // The pace of a hand: the list scrolls at its edges by the time the
        // row is held there, so the time itself is the input here.
        p.waitMs(16);
    }
    p.waitUntil(QStringLiteral("the row lifted"), [&] {
        const CommonProxyDecorator *lifting = list->dragDecorator();
        return lifting && lifting->scale() > 1.019;
    });
    // Lifted: the row is drawn through the list's decorator, which has grown.
    const CommonProxyDecorator *lift = list->dragDecorator();
    ASSERT_TRUE(lift) << "the dragged row is drawn through no decorator";
    EXPECT_TRUE(list->draggedRow()->isAncestorOf(lift));
    EXPECT_EQ(ProxyDecoratorProvider::of(row), lift) << "the row is under the decorator";
    EXPECT_GT(lift->progress(), 0);
    EXPECT_GT(lift->scale(), 1.019) << "the row is lifted";
    p.shot(shot);
    // Let go once the list has taken the row's new place.
    const int start = list->dragIndex();
    p.waitUntil(QStringLiteral("the held row's new place"), [&] { return list->targetIndex() != start; });
    QTest::mouseRelease(&p.window(), Qt::LeftButton, {}, QPoint(from.x(), to));
    p.waitUntil(QStringLiteral("the drop"), [&] { return !list->dragging(); });
    p.settle(QStringLiteral("the dropped row settling"));
    EXPECT_FALSE(list->dragging());
    EXPECT_FALSE(p.dialog()) << "the drop is no tap";
}

// Confirms the dialog that is up with its "confirmAction" and waits until it is gone.
void confirmDialog(road::Product &p)
{
    QQuickItem *confirm = p.dialogAction("confirmAction");
    ASSERT_TRUE(confirm) << "no dialog to confirm";
    p.click(confirm);
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    p.settle(QStringLiteral("the question's exit"));
}

// Selects the row at `index` by its check box and deletes the selection
// through the bar, confirming the question.
void deleteSelection(road::Product &p, const AppLocalizations &l10n, const QString &shot)
{
    QQuickItem *remove = p.barAction(l10n.delete_());
    ASSERT_TRUE(remove) << "no Delete in selection mode";
    p.click(remove);
    ASSERT_TRUE(p.dialogAction("confirmAction")) << "deleting asks first";
    p.shot(shot);
    confirmDialog(p);
}

// The network page's bypass list through the list editor: one entry added
// (a duplicate refused with its message first, a quoted entry shown as it
// is stored), many added through the batch dialog and its preview, one
// edited, two reordered by a press held still on the first, one and then all deleted after the
// question ("No data"), Reset back to the list the editor opened with, one
// more added; the list is written once, when the editor closes.
void expectButtonTooltip(road::Product &p, QQuickItem *button, const char *tipName, const QString &text,
                         const QString &shot);

void editBypassList(road::Product &p, int networkDepth)
{
    const AppLocalizations l10n = currentAppLocalizations();
    state::ProviderContainer &container = globalState().container();
    const auto stored = [&] {
        QStringList out;
        for (const std::string &entry : container.read(networkSettingProvider).bypassDomain)
            out << QString::fromStdString(entry);
        return out;
    };
    int writes = 0;
    const auto subscription = container.listen(
        networkSettingProvider, [](const auto &network) { return network.bypassDomain; },
        [&](const auto *, const auto &) { ++writes; });
    const QStringList before = stored();
    ASSERT_GE(before.size(), 2);

    openPage(p, p.named("bypassDomainRow"), l10n.bypassDomain(), "narrow_60_bypass_editor");
    if (testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(joined(entryTitles(p)), joined(before));
    EXPECT_FALSE(p.barAction(l10n.reset())) << "nothing to reset yet";

    // The bar's action names itself on hover.
    expectButtonTooltip(p, p.barAction(l10n.add()), "barActionTooltip", l10n.add(), "narrow_60a_add_tip");

    // One entry: a duplicate is refused with its message, a quoted one kept without its quotes.
    p.click(p.barAction(l10n.add()));
    ASSERT_TRUE(p.dialogAction("confirmAction"));
    p.retype(p.named("valueField"), before.first());
    QQuickItem *single = p.named("valueField");
    ASSERT_TRUE(single);
    EXPECT_FALSE(hintsOf(single) & Qt::ImhUrlCharactersOnly) << "an entry is typed on the ordinary keyboard";
    EXPECT_TRUE(p.waitFor([&] { return !single->property("errorText").toString().isEmpty(); }, std::chrono::seconds(5)))
        << "a duplicate shows its message";
    p.shot("narrow_61_entry_invalid");
    p.retype(p.named("valueField"), QStringLiteral("\"quoted.example\""));
    EXPECT_TRUE(p.waitFor([&] { return single->property("errorText").toString().isEmpty(); }, std::chrono::seconds(5)));
    confirmDialog(p);
    QStringList expected = before;
    expected << QStringLiteral("quoted.example");
    EXPECT_EQ(joined(entryTitles(p)), joined(expected)) << "a quoted entry is shown as it is stored";

    // Many at once through the batch dialog, with its preview.
    p.click(p.barAction(l10n.add()));
    ASSERT_TRUE(p.dialogAction("confirmAction"));
    expectButtonTooltip(p, p.named("batchToggle"), "batchToggleTooltip", l10n.batchAdd(), "narrow_61b_batch_toggle_tip");
    p.click(p.named("batchToggle"));
    ASSERT_TRUE(p.waitNamed("batchEdit"));
    EXPECT_TRUE(hintsOf(p.named("batchEdit")) & Qt::ImhMultiLine) << "the batch asks for the multi-line keyboard";
    p.retype(p.named("batchEdit"), QStringLiteral("a.example, b.example, quoted.example, c.example"));
    QQuickItem *helper = p.named("batchHelper");
    ASSERT_TRUE(helper);
    EXPECT_TRUE(p.waitFor([&] { return helper->property("text").toString() == l10n.batchPreviewTip(3, 1); },
                          std::chrono::seconds(5)))
        << helper->property("text").toString().toStdString();
    p.shot("narrow_62_batch_preview");
    confirmDialog(p);
    expected << QStringLiteral("a.example") << QStringLiteral("b.example") << QStringLiteral("c.example");
    EXPECT_EQ(joined(entryTitles(p)), joined(expected));

    // A tap edits an entry.
    QQuickItem *last = below(p.window().contentItem(), QStringLiteral("entryRow%1").arg(expected.size() - 1));
    ASSERT_TRUE(last);
    p.click(last);
    ASSERT_TRUE(p.dialogAction("confirmAction"));
    EXPECT_EQ(p.named("valueField")->property("text").toString(), QStringLiteral("c.example"));
    p.retype(p.named("valueField"), QStringLiteral("d.example"));
    confirmDialog(p);
    expected.last() = QStringLiteral("d.example");
    EXPECT_EQ(joined(entryTitles(p)), joined(expected));

    // No sort mode: the first row, held still, is lifted and dragged below the second.
    expectNoSortMode(p, p.named("entryRow0"));
    wheelAtMargin(p, 20);
    holdAndDrag(p, below(p.window().contentItem(), QStringLiteral("entryRow0")), 1.3, "narrow_63_entry_lifted");
    if (testing::Test::HasFatalFailure())
        return;
    expected.swapItemsAt(0, 1);
    EXPECT_EQ(joined(entryTitles(p)), joined(expected)) << "the first entry moved below the second";

    // One selected by its check box and deleted after the question.
    ASSERT_TRUE(p.waitFor([&] { return below(below(p.window().contentItem(), QStringLiteral("entryRow1")), QStringLiteral("selectBox")); }));
    p.click(below(below(p.window().contentItem(), QStringLiteral("entryRow1")), QStringLiteral("selectBox")));
    ASSERT_TRUE(p.waitFor([&] { return p.barAction(l10n.delete_()) != nullptr; })) << "the check box starts selection mode";
    p.shot("narrow_64_selected");
    deleteSelection(p, l10n, "narrow_65_delete_question");
    if (testing::Test::HasFatalFailure())
        return;
    expected.removeAt(1);
    EXPECT_EQ(joined(entryTitles(p)), joined(expected));

    // All selected and deleted: "No data".
    wheelAtMargin(p, 20);
    p.click(below(below(p.window().contentItem(), QStringLiteral("entryRow0")), QStringLiteral("selectBox")));
    ASSERT_TRUE(p.waitFor([&] { return p.barAction(l10n.selectAll()) != nullptr; }));
    p.settle(QStringLiteral("the selection bar"));
    p.click(p.barAction(l10n.selectAll()));
    p.settle(QStringLiteral("every row ticked"));
    deleteSelection(p, l10n, "narrow_66_delete_all_question");
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(p.waitNamed("emptyStatus"));
    EXPECT_TRUE(p.withText(l10n.noData()));
    EXPECT_TRUE(entryTitles(p).isEmpty());
    p.shot("narrow_67_no_data");

    // Reset: the list the editor opened with.
    QQuickItem *reset = p.barAction(l10n.reset());
    ASSERT_TRUE(reset);
    p.click(reset);
    ASSERT_TRUE(p.dialogAction("confirmAction")) << "Reset asks first";
    // Asked through the app's message dialog, whose text is its message.
    QQuickItem *question = below(p.dialog(), QStringLiteral("message"));
    ASSERT_TRUE(question) << "not the app's message dialog";
    EXPECT_EQ(question->property("text").toString(), l10n.resetPageChangesTip());
    p.shot("narrow_68_reset_question");
    confirmDialog(p);
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(p.waitFor([&] { return entryTitles(p) == before; })) << joined(entryTitles(p));
    EXPECT_FALSE(p.barAction(l10n.reset()));

    // One more, then the editor closes: written once, then.
    p.click(p.barAction(l10n.add()));
    ASSERT_TRUE(p.dialogAction("confirmAction"));
    p.retype(p.named("valueField"), QStringLiteral("kept.example"));
    confirmDialog(p);
    expected = before;
    expected << QStringLiteral("kept.example");
    EXPECT_EQ(joined(entryTitles(p)), joined(expected));
    p.shot("narrow_69_before_close");
    EXPECT_EQ(writes, 0) << "nothing is written while the editor is open";
    EXPECT_EQ(stored(), before);
    ASSERT_TRUE(closePage(p, l10n.bypassDomain(), networkDepth));
    EXPECT_EQ(writes, 1) << "the list is written once, when the editor closes";
    EXPECT_EQ(stored(), expected);
    QQuickItem *row = p.named("bypassDomainRow");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->property("subtitle").toString(), l10n.itemsCount(expected.size()));
}

// Writes of the hosts seen while the road runs.
int hostWrites = 0;

// The hosts through the map editor and its entry form: one added, edited
// by a tap, a second added, the first selected and removed after the
// question; nothing is written while the editor is open.
void editHosts(road::Product &p)
{
    const AppLocalizations l10n = currentAppLocalizations();
    const int hostsDepth = depth();
    const int writesBefore = hostWrites;
    const auto confirmForm = [&](const QString &title) {
        p.click(p.barAction(l10n.confirm()));
        ASSERT_TRUE(p.waitFor([&] { return !shownTitle(p, title); }));
        EXPECT_EQ(depth(), hostsDepth);
        p.settle(QStringLiteral("the form's exit"));
    };
    openPage(p, p.barAction(l10n.add()), l10n.add(), "narrow_51_host_form");
    if (testing::Test::HasFatalFailure())
        return;
    // The key's action key is "Next" and moves on to the value, whose action
    // key is "Done"; neither field asks for predictions.
    QQuickItem *keyField = p.named("keyField");
    QQuickItem *valueField = p.named("valueField");
    ASSERT_TRUE(keyField && valueField);
    EXPECT_EQ(enterKeyOf(keyField), int(Qt::EnterKeyNext));
    EXPECT_EQ(enterKeyOf(valueField), int(Qt::EnterKeyDone));
    EXPECT_TRUE(hintsOf(keyField) & Qt::ImhNoPredictiveText);
    EXPECT_TRUE(hintsOf(valueField) & Qt::ImhNoPredictiveText);
    p.type(keyField, QStringLiteral("nas.lan"));
    QTest::keyClick(&p.window(), Qt::Key_Return);
    ASSERT_TRUE(p.waitFor([&] { return inputOf(valueField)->hasActiveFocus(); })) << "Return in the key moves to the value";
    for (const QChar c : QStringLiteral("10.0.0.8"))
        QTest::keyClick(&p.window(), c.toLatin1());
    EXPECT_EQ(valueField->property("text").toString(), QStringLiteral("10.0.0.8"));
    p.shot("narrow_52_host_typed");
    confirmForm(l10n.add());
    ASSERT_TRUE(p.waitFor([&] { return p.named("entryRow0"); }));
    p.shot("narrow_53_hosts_added");

    // A tap on the entry opens it in the form; the address changes.
    QQuickItem *row = p.named("entryRow0");
    const QString editTitle = row->property("title").toString();
    p.click(row);
    ASSERT_TRUE(p.waitFor([&] { return p.named("keyField") && p.named("valueField"); }));
    p.settle(QStringLiteral("the form's entrance"));
    EXPECT_EQ(p.named("keyField")->property("text").toString(), QStringLiteral("nas.lan"));
    p.retype(p.named("valueField"), QStringLiteral("10.0.0.18"));
    p.shot("narrow_54_host_edit");
    p.click(p.barAction(l10n.confirm()));
    ASSERT_TRUE(p.waitFor([&] { return !p.named("keyField"); }));
    p.settle(QStringLiteral("the form's exit"));
    EXPECT_EQ(depth(), hostsDepth);
    EXPECT_EQ(joined(entryTitles(p)), joined(QStringList{editTitle}));
    EXPECT_NE(p.named("entryRow0")->property("subtitle").toString().indexOf(QStringLiteral("10.0.0.18")), -1)
        << p.named("entryRow0")->property("subtitle").toString().toStdString();

    // A second host, then the first removed after the question.
    openPage(p, p.barAction(l10n.add()), l10n.add(), "narrow_55_host_form_again");
    if (testing::Test::HasFatalFailure())
        return;
    p.type(p.named("keyField"), QStringLiteral("printer.lan"));
    p.type(p.named("valueField"), QStringLiteral("10.0.0.9"));
    confirmForm(l10n.add());
    ASSERT_TRUE(p.waitFor([&] { return entryTitles(p).size() == 2; }));
    p.click(below(p.named("entryRow0"), QStringLiteral("selectBox")));
    ASSERT_TRUE(p.waitFor([&] { return p.barAction(l10n.delete_()) != nullptr; }));
    p.settle(QStringLiteral("the selection bar"));
    deleteSelection(p, l10n, "narrow_56_host_delete_question");
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_EQ(entryTitles(p).size(), 1);
    EXPECT_NE(entryTitles(p).first().indexOf(QStringLiteral("printer.lan")), -1) << entryTitles(p).first().toStdString();
    p.shot("narrow_57_hosts_after_delete");
    EXPECT_EQ(hostWrites, writesBefore) << "nothing is written while the editor is open";
}

// The pointer resting on the TUN section's add button shows its tooltip
// above it, whole and inside the window; leaving hides it. The window is
// made tall for it, so that the TUN section shows without scrolling.
void hoverEntryButton(road::Product &p, const QString &shot)
{
    QQuickItem *button = p.named("tunAddButton");
    ASSERT_TRUE(button);
    // A window tall enough to show the TUN section below the options.
    p.window().resize(p.window().width(), 980);
    ASSERT_TRUE(p.waitFor([&] {
        return p.window().height() == 980 && button->mapToScene(QPointF(0, button->height())).y() < 960;
    })) << "the add row in view";
    p.settle(QStringLiteral("the taller layout"));
    auto *tip = button->findChild<QQuickItem *>(QStringLiteral("entryButtonTooltip"));
    ASSERT_TRUE(tip);
    EXPECT_FALSE(tip->isVisible());
    const QImage under = p.window().grabWindow();
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseMove(&p.window(), centre + QPoint(0, 40));
    QCoreApplication::processEvents();
    QTest::mouseMove(&p.window(), centre);
    ASSERT_TRUE(p.waitFor([&] { return tip->isVisible() && tip->opacity() > 0.99; }, std::chrono::seconds(5)))
        << "the tooltip shows under a resting pointer";
    EXPECT_EQ(tip->property("text").toString(), currentAppLocalizations().add());
    const QRectF place = tip->mapRectToScene(QRectF(0, 0, tip->width(), tip->height()));
    EXPECT_TRUE(QRectF(0, 0, p.window().width(), p.window().height()).contains(place));
    EXPECT_LE(place.bottom(), button->mapToScene(QPointF(0, 0)).y()) << "above the button";
    // Drawn over everything: its own (slightly see-through) colour over what
    // was there before, where it stands (no row covers or clips it).
    const QImage drawn = p.window().grabWindow();
    const qreal ratio = drawn.devicePixelRatio();
    const QColor fill = tip->property("color").value<QColor>();
    for (const QPointF at : {QPointF(place.left() + 3, place.top() + 3), QPointF(place.right() - 3, place.bottom() - 3)}) {
        const QPoint px = (at * ratio).toPoint();
        EXPECT_TRUE(road::nearColour(QColor(drawn.pixel(px)), road::laidOver(fill, QColor(under.pixel(px)))))
            << "at " << at.x() << "," << at.y();
    }
    p.shot(shot);
    QTest::mouseMove(&p.window(), QPoint(p.window().width() - 10, p.window().height() - 10));
    EXPECT_TRUE(p.waitFor([&] { return !tip->isVisible(); }, std::chrono::seconds(5))) << "gone once the pointer leaves";
    p.window().resize(p.window().width(), 600);
    ASSERT_TRUE(p.waitFor([&] { return p.window().height() == 600; }));
    p.settle(QStringLiteral("the shorter layout"));
}

// Rests the pointer on `button` and waits for its tooltip `tip` to show
// `text` whole inside the window; `shot` shows it. The pointer then leaves.
void expectButtonTooltip(road::Product &p, QQuickItem *button, const char *tipName, const QString &text,
                         const QString &shot)
{
    ASSERT_TRUE(button);
    auto *tip = button->findChild<QQuickItem *>(QString::fromLatin1(tipName));
    ASSERT_TRUE(tip) << tipName;
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseMove(&p.window(), centre + QPoint(0, 60));
    QCoreApplication::processEvents();
    QTest::mouseMove(&p.window(), centre);
    ASSERT_TRUE(p.waitFor([&] { return tip->isVisible() && tip->opacity() > 0.99; }, std::chrono::seconds(5)))
        << tipName << " shows under a resting pointer";
    EXPECT_EQ(tip->property("text").toString(), text);
    const QRectF place = tip->mapRectToScene(QRectF(0, 0, tip->width(), tip->height()));
    EXPECT_TRUE(QRectF(0, 0, p.window().width(), p.window().height()).contains(place)) << tipName;
    EXPECT_FALSE(place.intersects(button->mapRectToScene(QRectF(0, 0, button->width(), button->height()))))
        << tipName << " covers its button";
    p.shot(shot);
    QTest::mouseMove(&p.window(), centre + QPoint(0, 60));
    EXPECT_TRUE(p.waitFor([&] { return !tip->isVisible(); }, std::chrono::seconds(5))) << tipName << " stays";
}

// The payload shown by the rule row `index`.
QString rulePayload(road::Product &p, int index)
{
    QQuickItem *row = p.named(QStringLiteral("ruleRow%1").arg(index));
    return row ? row->property("rule").toMap().value(QStringLiteral("payload")).toString() : QString();
}

// The added rules in view make one card: each row is drawn the page's row
// height high and the next starts where it ends, so that nothing of the
// page shows between two rows (its card colour runs on across the seam,
// beside the line that starts at the texts).
void expectOneRuleCard(road::Product &p, const QString &shot)
{
    QQuickItem *first = p.named("ruleRow0");
    ASSERT_TRUE(first && p.named("ruleRow1")) << "two rules or more";
    const ThemeScope *theme = nullptr;
    for (QQuickItem *at = first; at && !theme; at = at->parentItem())
        theme = qobject_cast<ThemeScope *>(at);
    ASSERT_TRUE(theme);
    const double rowHeight = theme->slotLineHeight(AppTextStyle::body) + theme->slotLineHeight(AppTextStyle::subheadline) + 14;
    const auto placeOf = [](const QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    // Each row in view with the row below it.
    const auto pairsInView = [&] {
        std::vector<std::pair<QQuickItem *, QQuickItem *>> pairs;
        for (int i = 0;; ++i) {
            QQuickItem *row = p.named(QStringLiteral("ruleRow%1").arg(i));
            QQuickItem *next = p.named(QStringLiteral("ruleRow%1").arg(i + 1));
            if (!row || !next || placeOf(next).bottom() > p.window().height())
                return pairs;
            pairs.emplace_back(row, next);
        }
    };
    const auto seams = [&] {
        QStringList wrong;
        int i = 0;
        for (const auto &[row, next] : pairsInView()) {
            const int index = i++;
            if (std::abs(row->height() - rowHeight) > 0.01 || std::abs(placeOf(next).top() - placeOf(row).bottom()) > 0.01)
                wrong << QStringLiteral("row %1: %2 high (wanted %3), next row %4 below it")
                             .arg(index)
                             .arg(row->height())
                             .arg(rowHeight)
                             .arg(placeOf(next).top() - placeOf(row).bottom());
        }
        return wrong.join(", ").toStdString();
    };
    // The drawn seam under each row, a few pixels in from the card's edge,
    // against the card's middle beside it.
    const auto drawnSeams = [&] {
        const QImage drawn = p.window().grabWindow();
        const double scale = drawn.width() / double(p.window().width());
        QStringList wrong;
        int i = 0;
        for (const auto &[row, next] : pairsInView()) {
            const int index = i++;
            const QRectF place = placeOf(row);
            const auto at = [&](double y) { return drawn.pixelColor((QPointF(place.left() + 8, y) * scale).toPoint()); };
            // Either row's card (an invalid rule's row has a colour of its own).
            const QColor card = at(place.center().y()), nextCard = at(placeOf(next).center().y());
            // Below the hairline at the seam, where the next card begins.
            for (const double dy : {2.0, 3.0}) {
                const QColor seam = at(place.bottom() + dy);
                if (!road::nearColour(seam, card) && !road::nearColour(seam, nextCard)) {
                    wrong << QStringLiteral("under row %1: %2 where the cards are %3 and %4")
                                 .arg(index)
                                 .arg(seam.name(), card.name(), nextCard.name());
                    break;
                }
            }
        }
        return wrong.join(", ").toStdString();
    };
    // Each drawn line runs from where the row's texts start to 14 short of
    // the card's right edge.
    const auto lines = [&] {
        QStringList wrong;
        int i = 0;
        for (const auto &[row, next] : pairsInView()) {
            const int index = i++;
            auto *separator = qobject_cast<ListRowSeparator *>(row);
            QQuickItem *texts = road::findItem(row, [](QQuickItem *item) { return item->objectName() == QLatin1String("ruleAction"); });
            if (!separator || !texts) {
                wrong << QStringLiteral("row %1: no line or texts").arg(index);
                continue;
            }
            if (!separator->lineShown())
                continue;
            const QRectF line = separator->lineRect();
            const double textsLeft = texts->mapToItem(row, QPointF(0, 0)).x();
            if (std::abs(line.left() - textsLeft) > 0.5 || std::abs(line.right() - (row->width() - 14)) > 0.5)
                wrong << QStringLiteral("row %1: line %2..%3, texts from %4, card %5 wide")
                             .arg(index)
                             .arg(line.left())
                             .arg(line.right())
                             .arg(textsLeft)
                             .arg(row->width());
        }
        return wrong.join(", ").toStdString();
    };
    p.waitFor([&] { return seams().empty() && drawnSeams().empty() && lines().empty(); }, std::chrono::seconds(5));
    EXPECT_EQ(seams(), "");
    EXPECT_EQ(drawnSeams(), "");
    EXPECT_EQ(lines(), "");
    p.shot(shot);
}

// Two presets ticked on the open quick actions sheet give the added rules
// their first rules; the first, held still, is lifted and dragged below the
// second, and back again in the dark. The page offers no sort mode.
void moveRules(road::Product &p, int rulesDepth)
{
    const AppLocalizations l10n = currentAppLocalizations();
    // A screen reader hears a preset by its label and the rule lines it adds.
    const auto presetRead = [&]() -> QAccessibleInterface * {
        QQuickItem *card = p.named("preset0") ? p.named("preset0")->property("card").value<QQuickItem *>() : nullptr;
        QQuickItem *button = card ? card->property("button").value<QQuickItem *>() : nullptr;
        return button ? QAccessible::queryAccessibleInterface(button) : nullptr;
    };
    QAccessibleInterface *preset = presetRead();
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->text(QAccessible::Name), l10n.rulePresetBlockQuic());
    EXPECT_EQ(preset->text(QAccessible::Description), QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP"));
    p.click(p.named("preset0"));
    // The ticked row is read as selected (the rows are made anew for the change).
    preset = presetRead();
    ASSERT_TRUE(preset);
    EXPECT_TRUE(preset->state().selected);
    p.click(p.named("preset1"));
    p.waitUntil(QStringLiteral("Confirm in the bar"), [&] { return p.barAction(l10n.confirm()) != nullptr; });
    p.settle(QStringLiteral("the bar's change"));
    QQuickItem *confirm = p.barAction(l10n.confirm());
    ASSERT_TRUE(confirm) << "no Confirm once presets are ticked";
    p.click(confirm);
    ASSERT_TRUE(p.waitFor([&] { return depth() == rulesDepth && !shownTitle(p, l10n.quickActions()); }));
    ASSERT_TRUE(p.waitNamed("ruleRow1"));
    p.settle(QStringLiteral("the rules page"));
    expectOneRuleCard(p, "narrow_44a_rules_one_card");
    expectNoSortMode(p, p.named("ruleRow0"));
    const QString first = rulePayload(p, 0), second = rulePayload(p, 1);
    ASSERT_NE(first, second);
    holdAndDrag(p, p.named("ruleRow0"), 1.3, "narrow_44b_rule_lifted");
    if (testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(rulePayload(p, 0), second);
    EXPECT_EQ(rulePayload(p, 1), first);
    EXPECT_FALSE(p.named("contentField")) << "the drop opened no rule form";
    p.setSystemDark(true);
    p.settle(QStringLiteral("the change of brightness"));
    holdAndDrag(p, p.named("ruleRow1"), -1.3, "narrow_44c_rule_lifted_dark");
    p.setSystemDark(false);
    p.settle(QStringLiteral("the change of brightness"));
    EXPECT_EQ(rulePayload(p, 0), first);
    EXPECT_EQ(rulePayload(p, 1), second);
}

// Two names added on the "On demand" page, whose bar has no actions; the
// first, held still, is lifted and dragged below the second, and back again
// in the dark. The order is saved with each drop.
void moveExcludedNames(road::Product &p)
{
    state::ProviderContainer &container = globalState().container();
    const auto stored = [&] { return container.read(excludeSSIDsProvider); };
    QQuickItem *header = p.named("ssidsHeader");
    ASSERT_TRUE(header);
    // A button that assistive technology names "Add".
    const auto namedAdd = [](QQuickItem *item) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
        return a && a->role() == QAccessible::Button && a->text(QAccessible::Name) == currentAppLocalizations().add();
    };
    EXPECT_FALSE(road::findItem(p.window().contentItem(), [&](QQuickItem *item) {
        return namedAdd(item) && !header->isAncestorOf(item);
    })) << "the bar has no actions";
    expectNoSortMode(p, header);
    for (const QString &name : {QStringLiteral("home-wifi"), QStringLiteral("office-5g")}) {
        // The section header's add action, named by its tooltip.
        QQuickItem *add = road::findItem(header, namedAdd);
        ASSERT_TRUE(add) << "no button named Add in the section header";
        p.click(add);
        ASSERT_TRUE(p.dialogAction("submitAction"));
        p.retype(road::findItem(p.dialog(), [](QQuickItem *item) { return item->objectName() == QLatin1String("field"); }),
               name);
        p.click(p.dialogAction("submitAction"));
        ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
        p.settle(QStringLiteral("the dialog's exit"));
    }
    ASSERT_TRUE(p.waitNamed("ssidRow1"));
    ASSERT_EQ(stored(), (std::vector<std::string>{"home-wifi", "office-5g"}));
    holdAndDrag(p, p.named("ssidRow0"), 1.3, "narrow_49b_ssid_lifted");
    if (testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(stored(), (std::vector<std::string>{"office-5g", "home-wifi"}));
    p.setSystemDark(true);
    p.settle(QStringLiteral("the change of brightness"));
    holdAndDrag(p, p.named("ssidRow1"), -1.3, "narrow_49c_ssid_lifted_dark");
    p.setSystemDark(false);
    p.settle(QStringLiteral("the change of brightness"));
    EXPECT_EQ(stored(), (std::vector<std::string>{"home-wifi", "office-5g"}));
}

// An agent added on the "User-Agent" page (a paste keeps it on one line);
// its pencil, hovered, names itself "Edit" in a tooltip above it, and the
// tooltip leaves with the pointer.
void showEditTooltip(road::Product &p)
{
    const AppLocalizations l10n = currentAppLocalizations();
    QQuickItem *add = p.barAction(l10n.add());
    ASSERT_TRUE(add);
    p.click(add);
    ASSERT_TRUE(p.dialogAction("submitAction"));
    QQuickItem *field =
        road::findItem(p.dialog(), [](QQuickItem *item) { return item->objectName() == QLatin1String("field"); });
    p.retype(field, QStringLiteral("Road/1.0"));
    QGuiApplication::clipboard()->setText(QStringLiteral("\n(road)\n"));
    QTest::keyClick(&p.window(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Road/1.0(road)")) << "the agent stays on one line";
    p.click(p.dialogAction("submitAction"));
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    ASSERT_TRUE(p.waitNamed("editButton"));
    p.settle(QStringLiteral("the dialog's exit"));
    QQuickItem *edit = p.named("editButton");
    const QPointF at = edit->mapToScene(QPointF(edit->width() / 2, edit->height() / 2));
    QTest::mouseMove(&p.window(), at.toPoint());
    QQuickItem *tip = nullptr;
    ASSERT_TRUE(p.waitFor([&] { return (tip = p.named("detailTooltip")) && tip->opacity() == 1; }, std::chrono::seconds(3)))
        << "no tooltip on the hovered pencil";
    EXPECT_EQ(tip->property("text").toString(), l10n.edit());
    const QRectF box = tip->mapRectToScene(tip->boundingRect());
    EXPECT_LT(box.bottom(), at.y());
    EXPECT_GE(box.left(), 0);
    EXPECT_LE(box.right(), p.window().width());
    p.shot(QStringLiteral("narrow_48b_user_agent_edit_tooltip"));
    QTest::mouseMove(&p.window(), QPoint(5, p.window().height() - 5));
    EXPECT_TRUE(p.waitFor([&] { return !p.named("detailTooltip"); }));
}

// The agent's context menu (a right click on its row) offers Delete, which
// asks in the app's message dialog (its message selectable text, the
// destructive "Delete" to confirm); confirmed, the agent leaves the page
// and the settings.
void deleteUserAgent(road::Product &p)
{
    const AppLocalizations l10n = currentAppLocalizations();
    const QString agent = QStringLiteral("Road/1.0(road)");
    QQuickItem *row = road::findItem(p.content(), [&](QQuickItem *item) {
        return item->objectName().startsWith(QLatin1String("agentRow")) && item->property("title").toString() == agent;
    });
    ASSERT_TRUE(row);
    p.scrollIntoView(row);
    QTest::mouseClick(&p.window(), Qt::RightButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    PopupMenuRow *remove = nullptr;
    ASSERT_TRUE(p.waitFor([&] {
        remove = qobject_cast<PopupMenuRow *>(road::findItem(p.window().contentItem(), [&](QQuickItem *item) {
            auto *menuRow = qobject_cast<PopupMenuRow *>(item);
            return menuRow && menuRow->label() == l10n.delete_();
        }));
        return remove != nullptr;
    })) << "no Delete in the agent's menu";
    p.settle(QStringLiteral("the agent's menu"));
    p.click(remove);
    QQuickItem *confirm = p.dialogAction("confirmAction");
    ASSERT_TRUE(confirm);
    QQuickItem *message = road::findItem(p.dialog(), [](QQuickItem *item) {
        return item->objectName() == QLatin1String("message");
    });
    ASSERT_TRUE(message) << "not the app's message dialog";
    EXPECT_STREQ(message->metaObject()->className(), "QQuickTextEdit") << "the app's dialog shows selectable text";
    EXPECT_EQ(message->property("text").toString(), l10n.deleteTip(l10n.userAgent()));
    EXPECT_EQ(confirm->property("text").toString(), l10n.delete_());
    EXPECT_EQ(p.dialog()->property("title").toString(), l10n.tip());
    p.shot(QStringLiteral("narrow_48c_user_agent_delete_question"));
    p.click(confirm);
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    EXPECT_TRUE(p.waitFor([&] { return !p.withText(agent); })) << "the agent stayed on the page";
    const auto saved = globalState().container().read(appSettingProvider).userAgents;
    EXPECT_EQ(std::count(saved.begin(), saved.end(), agent.toStdString()), 0);
}

// Escape until `gone` holds; each step waits for the page to leave.
bool escapeUntil(road::Product &p, const std::function<bool()> &gone)
{
    for (int tries = 0; tries < 6 && !gone(); ++tries) {
        QTest::keyClick(&p.window(), Qt::Key_Escape);
        p.waitFor(gone, std::chrono::seconds(2));
    }
    p.settle(QStringLiteral("the way back"));
    return gone();
}

// Ctrl+F on the added rules page opens the bar's search with the focus in
// its field (the repeats of a held key open nothing); Escape leaves the
// search and keeps the page.
void searchRulesByKey(road::Product &p, int rulesDepth)
{
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"), true);
    QGuiApplication::sendEvent(&p.window(), &repeat);
    p.settle(QStringLiteral("what the repeat would start"));
    EXPECT_FALSE(p.named("barSearch")) << "a repeat is not a key-down";
    QTest::keyClick(&p.window(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(p.waitNamed("barSearch")) << "Ctrl+F opens the search";
    QQuickItem *input = p.named("barSearch")->findChild<QQuickItem *>(QStringLiteral("searchInput"));
    ASSERT_TRUE(input);
    EXPECT_TRUE(p.waitFor([&] { return input->hasActiveFocus(); }));
    p.shot("narrow_44b_rules_search");
    {
        // An on-screen keyboard under the search: the page's body ends above
        // it, and takes the whole page again once it has gone.
        QQuickItem *body = nullptr;
        for (QQuickItem *up = input; up && !body; up = up->parentItem())
            body = up->findChild<QQuickItem *>(QStringLiteral("bodySlot"));
        ASSERT_TRUE(body);
        const auto bodyBottom = [&] { return body->mapToScene(QPointF(0, body->height())).y(); };
        const double height = p.window().height();
        EXPECT_EQ(bodyBottom(), height);
        SimulatedKeyboard keyboard;
        keyboard.show(QRectF(0, height - 240, p.window().width(), 240));
        EXPECT_TRUE(p.waitFor([&] { return bodyBottom() == height - 240; })) << bodyBottom();
        EXPECT_TRUE(input->hasActiveFocus());
        keyboard.hide();
        EXPECT_TRUE(p.waitFor([&] { return bodyBottom() == height; })) << bodyBottom();
    }
    QTest::keyClick(&p.window(), Qt::Key_Escape);
    EXPECT_TRUE(p.waitFor([&] { return !p.named("barSearch"); })) << "Escape leaves the search";
    p.settle(QStringLiteral("the search's exit"));
    EXPECT_EQ(depth(), rulesDepth) << "and keeps the page";
}

// Types `text` into the open input dialog's field and presses Submit.
void submitInput(road::Product &p, const QString &text)
{
    QQuickItem *submit = p.dialogAction("submitAction");
    ASSERT_TRUE(submit) << "no input dialog";
    p.retype(p.dialog()->findChild<QQuickItem *>(QStringLiteral("field")), text);
    p.click(submit);
}

// The error the open input dialog's field shows ("" without one).
QString inputError(road::Product &p)
{
    QQuickItem *field = p.dialog() ? p.dialog()->findChild<QQuickItem *>(QStringLiteral("field")) : nullptr;
    return field ? field->property("errorText").toString() : QString();
}

// The DNS add sheet's docked search: the field asks an on-screen keyboard
// for its search key; with text its clear button shows "Clear search" on
// hover and, reached by Tab, clears by Space. A search finds the fake-IP
// filter mode, whose long explanation (the English one), in the narrowest
// window, is cut at two lines and shows whole on hover; every title keeps
// to one line.
void searchDnsAddSheet(road::Product &p)
{
    QQuickItem *input = p.named("searchInput");
    ASSERT_TRUE(input) << "the sheet docks its search";
    EXPECT_EQ(input->inputMethodQuery(Qt::ImEnterKeyType).toInt(), int(Qt::EnterKeySearch));
    QQuickItem *clear = p.named("searchClear");
    EXPECT_FALSE(clear) << "no clear button without text";
    p.type(input, QStringLiteral("fake"));
    ASSERT_TRUE(p.waitNamed("searchClear"));
    QQuickItem *item = nullptr;
    ASSERT_TRUE(p.waitFor([&] {
        item = road::findItem(p.window().contentItem(), [](QQuickItem *each) {
            return each->objectName().startsWith(QLatin1String("selectionItem_")) && each->property("subtitle").toString() != "";
        });
        return item != nullptr && !p.named("selectionItem_listen");
    }));
    p.settle(QStringLiteral("the search's result"));
    expectButtonTooltip(p, p.named("searchClear"), "searchClearTooltip", UiLocalizations::of().clearSearch(),
                        "narrow_70b_dns_search_clear_tip");
    if (testing::Test::HasFatalFailure())
        return;
    // At the window's narrowest the explanation needs more than two lines.
    const int wide = p.window().width();
    p.window().resize(380, p.window().height());
    ASSERT_TRUE(p.waitFor([&] { return p.window().width() == 380; }));
    p.settle(QStringLiteral("the narrowest layout"));
    QQuickItem *subtitle = below(item, "subtitle");
    ASSERT_TRUE(subtitle);
    // The English text is cut; the shorter Chinese one fits and shows no tooltip.
    if (!road::chinese()) {
        EXPECT_TRUE(p.waitFor([&] { return subtitle->property("elided").toBool(); })) << "the explanation is cut";
    }
    const bool cut = subtitle->property("elided").toBool();
    EXPECT_EQ(subtitle->property("overflowing").toBool(), cut);
    const QPoint at = subtitle->mapToScene(QPointF(subtitle->width() / 2, subtitle->height() / 2)).toPoint();
    QTest::mouseMove(&p.window(), at);
    EXPECT_EQ(p.waitFor([&] { return subtitle->property("tooltipShown").toBool(); }, std::chrono::seconds(2)), cut)
        << "a cut explanation shows whole on hover, a whole one shows none";
    p.shot("narrow_70c_dns_subtitle_tip");
    QTest::mouseMove(&p.window(), QPoint(p.window().width() / 2, 10));
    EXPECT_TRUE(p.waitFor([&] { return !subtitle->property("tooltipShown").toBool(); }));
    p.window().resize(wide, p.window().height());
    ASSERT_TRUE(p.waitFor([&] { return p.window().width() == wide; }));
    p.settle(QStringLiteral("the wider layout"));

    // By keys: Tab from the field to the clear button, Space clears.
    input->forceActiveFocus();
    p.key(Qt::Key_Tab);
    EXPECT_EQ(p.window().activeFocusItem(), p.named("searchClear"));
    QTest::keyClick(&p.window(), Qt::Key_Space);
    ASSERT_TRUE(p.waitFor([&] { return p.named("selectionItem_listen") && !p.named("searchClear"); }));
    EXPECT_EQ(input->property("text").toString(), QString());
    p.settle(QStringLiteral("the whole list back"));
    // Every title on one line.
    for (QQuickItem *row : p.window().contentItem()->findChildren<QQuickItem *>()) {
        if (!row->objectName().startsWith(QLatin1String("selectionItem_")) || !row->isVisible())
            continue;
        QQuickItem *title = below(row, "title");
        ASSERT_TRUE(title) << row->objectName().toStdString();
        EXPECT_EQ(title->property("maxLines").toInt(), 1) << row->objectName().toStdString();
    }
}

// The DNS overrides, from the empty page: the add sheet takes "listen", whose
// row's dialog refuses an address without a port and takes one with a port;
// a second edit replaces it.
// An entry's remove control: a compact icon button of the kit's
// small-icon-button theme (its size and the theme's icon colour) that swells
// under a press (held, then let go away from it, so it removes nothing).
void expectCompactEntryButton(road::Product &p, QQuickItem *item)
{
    auto *button = qobject_cast<KitButton *>(item);
    ASSERT_TRUE(button);
    p.scrollIntoView(button);
    EXPECT_DOUBLE_EQ(button->width(), 32);
    EXPECT_DOUBLE_EQ(button->height(), 32);
    EXPECT_EQ(button->iconColor().rgba(), ThemeScope::schemeOf(button).get(ColorRole::onSurfaceVariant));
    ElasticPress *press = nullptr;
    for (QQuickItem *at = button; at && !press; at = at->parentItem())
        press = qobject_cast<ElasticPress *>(at);
    ASSERT_TRUE(press) << "no elastic press";
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mousePress(&p.window(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(p.waitFor([&] { return press->lift() > 0.05; }, std::chrono::seconds(5))) << "the press does not swell it";
    QTest::mouseMove(&p.window(), centre + QPoint(0, 200));
    QTest::mouseRelease(&p.window(), Qt::LeftButton, {}, centre + QPoint(0, 200));
    p.settle(QStringLiteral("the press let go"));
}

void editDnsOverrides(road::Product &p)
{
    const AppLocalizations l10n = currentAppLocalizations();
    state::ProviderContainer &container = globalState().container();
    const auto dns = [&] { return container.read(patchClashConfigProvider).dns; };
    const auto listenKept = [&] {
        return container.read(patchClashConfigProvider).dnsOverrideKeys.contains(DnsOverrideKey::listen);
    };
    ASSERT_TRUE(p.waitNamed("dnsEmptyStatus")) << "no DNS override yet";
    // The empty state's add button is a bar-size tonal button.
    auto *emptyAdd = qobject_cast<KitButton *>(road::findItem(below(p.named("dnsEmptyStatus"), "actionEntrance"),
                                                              [](QQuickItem *item) { return qobject_cast<KitButton *>(item); }));
    ASSERT_TRUE(emptyAdd);
    EXPECT_DOUBLE_EQ(emptyAdd->height(), TonalButtonSizes::side(TonalButtonSize::bar));
    p.click(p.withText(l10n.addOverrideEntry()));
    ASSERT_TRUE(p.waitNamed("selectionItem_listen"));
    p.shot("narrow_70_dns_add_sheet");
    searchDnsAddSheet(p);
    if (testing::Test::HasFatalFailure())
        return;
    p.click(p.named("selectionItem_listen"));
    ASSERT_TRUE(p.waitFor([&] { return !p.named("selectionItem_listen"); })) << "a pick leaves the sheet's list";
    EXPECT_TRUE(listenKept());
    ASSERT_TRUE(escapeUntil(p, [&] { return p.named("entry_listen") && !p.named("selectionItem_ipv6"); }));
    EXPECT_FALSE(p.named("dnsEmptyStatus"));

    expectCompactEntryButton(p, below(p.named("entry_listen"), "entryButton"));
    if (testing::Test::HasFatalFailure())
        return;

    p.click(p.named("entry_listen"));
    submitInput(p, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(p.waitFor([&] { return inputError(p) == l10n.invalidListenContent(); }, std::chrono::seconds(5)))
        << "an address without a port is refused: " << inputError(p).toStdString();
    ASSERT_TRUE(p.dialog()) << "the refused address keeps the dialog";
    p.shot("narrow_71_dns_listen_refused");
    submitInput(p, QStringLiteral("127.0.0.1:1053"));
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    EXPECT_TRUE(p.waitFor([&] { return dns().listen == "127.0.0.1:1053"; })) << dns().listen;
    p.settle(QStringLiteral("the dialog's exit"));
    QQuickItem *row = p.named("entry_listen");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->property("subtitle").toString(), QStringLiteral("127.0.0.1:1053"));

    p.click(row);
    submitInput(p, QStringLiteral("0.0.0.0:53"));
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    EXPECT_TRUE(p.waitFor([&] { return dns().listen == "0.0.0.0:53"; })) << dns().listen;
    EXPECT_TRUE(listenKept());
    p.shot("narrow_72_dns_listen");
}

// The rule form: an empty rule is refused with its banner, a new rule taken,
// then the rule opened by a tap, edited and taken again in its place.
void submitRuleForms(road::Product &p, int rulesDepth)
{
    const AppLocalizations l10n = currentAppLocalizations();
    state::ProviderContainer &container = globalState().container();
    const auto contents = [&] {
        std::vector<std::string> out;
        const auto value = container.read(globalRulesProvider);
        if (const auto *rules = value.valueOrNull())
            for (const auto &rule : *rules)
                out.push_back(rule.content.value_or(""));
        return out;
    };
    const std::size_t before = contents().size();
    const auto payloadShown = [&](const QString &text) {
        return road::findItem(p.window().contentItem(), [&](QQuickItem *item) {
            return item->objectName() == QLatin1String("rulePayload") && item->property("text").toString() == text;
        });
    };

    openPage(p, p.barAction(l10n.add()), l10n.addRule(), "narrow_76_rule_form");
    if (testing::Test::HasFatalFailure())
        return;
    p.click(p.barAction(l10n.save()));
    ASSERT_TRUE(p.waitFor([&] { return p.named("errorBanner") && p.named("errorBanner")->isVisible(); }))
        << "an empty rule shows its problem";
    EXPECT_TRUE(shownTitle(p, l10n.addRule())) << "the form stays";
    p.retype(p.named("contentField"), QStringLiteral("rules.example"));
    p.shot("narrow_77_rule_typed");
    p.click(p.barAction(l10n.save()));
    ASSERT_TRUE(p.waitFor([&] { return !shownTitle(p, l10n.addRule()); }));
    p.settle(QStringLiteral("the form's exit"));
    EXPECT_EQ(depth(), rulesDepth);
    ASSERT_TRUE(p.waitFor([&] { return payloadShown(QStringLiteral("rules.example")); }));
    EXPECT_TRUE(p.waitFor([&] { return contents().size() == before + 1; }));

    p.click(payloadShown(QStringLiteral("rules.example")));
    ASSERT_TRUE(p.waitFor([&] { return shownTitle(p, l10n.editRule()) != nullptr; }));
    p.settle(QStringLiteral("the form's entrance"));
    EXPECT_EQ(p.named("contentField")->property("text").toString(), QStringLiteral("rules.example"));
    p.retype(p.named("contentField"), QStringLiteral("edited.example"));
    p.click(p.barAction(l10n.save()));
    ASSERT_TRUE(p.waitFor([&] { return !shownTitle(p, l10n.editRule()); }));
    p.settle(QStringLiteral("the form's exit"));
    ASSERT_TRUE(p.waitFor([&] { return payloadShown(QStringLiteral("edited.example")); }));
    EXPECT_FALSE(payloadShown(QStringLiteral("rules.example")));
    EXPECT_TRUE(p.waitFor([&] {
        const auto now = contents();
        return now.size() == before + 1 && std::count(now.begin(), now.end(), "edited.example") == 1;
    })) << "the edit replaces the rule";
    p.shot("narrow_78_rule_edited");
}

// A rule whose target is a proxy group's name (left by an older version):
// its row, as high as a title line and a subtitle line and 14, is drawn in
// the error style with an info button whose tooltip is "Tip" and whose
// press explains the target.
void inspectInvalidRule(road::Product &p)
{
    const AppLocalizations l10n = currentAppLocalizations();
    Rule rule;
    rule.id = 990001;
    rule.ruleAction = RuleAction::DOMAIN_SUFFIX;
    rule.content = "group.example";
    rule.ruleTarget = "Proxy Group";
    globalState().container().notifier(globalRulesProvider)->put(rule);
    ASSERT_TRUE(p.waitFor([&] { return rulePayload(p, 0) == QStringLiteral("group.example"); }));
    p.settle(QStringLiteral("the new row's entrance"));
    QQuickItem *row = p.named("ruleRow0");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->property("error").toBool());
    const ThemeScope *theme = nullptr;
    for (QQuickItem *at = row; at && !theme; at = at->parentItem())
        theme = qobject_cast<ThemeScope *>(at);
    ASSERT_TRUE(theme);
    EXPECT_DOUBLE_EQ(row->height(), theme->slotLineHeight(AppTextStyle::body) + theme->slotLineHeight(AppTextStyle::subheadline) + 14);
    // The row's button is read by what the row shows: action and target, then the payload.
    EXPECT_TRUE(road::findItem(row, [&](QQuickItem *item) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
        return a && a->role() == QAccessible::Button && a->text(QAccessible::Name) == QStringLiteral("DOMAIN_SUFFIX, Proxy Group") &&
               a->text(QAccessible::Description) == QStringLiteral("group.example");
    })) << "the rule row's button is not named by its texts";
    QQuickItem *info = below(row, "infoButton");
    expectButtonTooltip(p, info, "infoTooltip", l10n.tip(), "narrow_78b_invalid_rule_tip");
    if (testing::Test::HasFatalFailure())
        return;
    p.click(info);
    ASSERT_TRUE(p.waitFor([&] { return p.withText(l10n.invalidPolicy(QStringLiteral("Proxy Group"))) != nullptr; }));
    p.shot("narrow_78c_invalid_rule_message");
    // A message dialog with its usual buttons: Cancel and Confirm.
    QQuickItem *cancel = p.dialogAction("cancelAction");
    EXPECT_TRUE(cancel && cancel->window() && cancel->isVisible()) << "the message has no Cancel";
    p.click(p.dialogAction("confirmAction"));
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    p.settle(QStringLiteral("the message's exit"));
}

// The port form: a SOCKS port below 1024 shows its problem and Save keeps
// the form and the stored port; a valid one is saved and closes the form.
void submitPortForm(road::Product &p, int generalDepth)
{
    const AppLocalizations l10n = currentAppLocalizations();
    state::ProviderContainer &container = globalState().container();
    const std::int64_t before = container.read(patchClashConfigProvider).socksPort;
    // The keyboard's action key goes on from port to port and is done on the last.
    for (int field = 0; field < 5; ++field)
        EXPECT_EQ(enterKeyOf(p.named("portField" + QString::number(field))),
                  int(field == 4 ? Qt::EnterKeyDone : Qt::EnterKeyNext))
            << field;
    // Each port field is read by its row's title (the row above it holds it).
    for (int field = 0; field < 5; ++field) {
        QQuickItem *item = p.named("portField" + QString::number(field));
        QString title;
        for (QQuickItem *up = item; up && title.isEmpty(); up = up->parentItem())
            if (up->property("child").value<QQuickItem *>() == item)
                title = up->property("title").toString();
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(inputOf(item));
        ASSERT_TRUE(node) << field;
        EXPECT_EQ(node->role(), QAccessible::EditableText) << field;
        EXPECT_FALSE(title.isEmpty()) << field;
        EXPECT_EQ(node->text(QAccessible::Name), title) << field;
    }
    p.retype(p.named("portField2"), QStringLiteral("80"));
    QQuickItem *banner = p.named("errorBanner");
    ASSERT_TRUE(p.waitFor([&] { return (banner = p.named("errorBanner")) && banner->isVisible(); }));
    p.shot("narrow_79_port_refused");
    // Enter in a port moves on to the next one; with a problem left the form stays.
    p.key(Qt::Key_Return);
    EXPECT_TRUE(p.waitFor([&] { return inputOf(p.named("portField3"))->hasActiveFocus(); }))
        << "Enter does not move on to the next port";
    EXPECT_TRUE(shownTitle(p, l10n.port()));
    p.click(p.barAction(l10n.save()));
    p.settle(QStringLiteral("what Save starts"));
    EXPECT_TRUE(shownTitle(p, l10n.port())) << "a wrong port keeps the form";
    EXPECT_EQ(container.read(patchClashConfigProvider).socksPort, before);
    p.retype(p.named("portField2"), QStringLiteral("7891"));
    EXPECT_TRUE(p.waitFor([&] { return !p.named("errorBanner"); }, std::chrono::seconds(5)));
    p.click(p.barAction(l10n.save()));
    ASSERT_TRUE(p.waitFor([&] { return !shownTitle(p, l10n.port()) && depth() == generalDepth; }));
    EXPECT_EQ(container.read(patchClashConfigProvider).socksPort, 7891);
    p.settle(QStringLiteral("the form's exit"));
}

// Where the general page stands: its list's distance scrolled and the
// scene position of the row that opens a page.
struct PagePlace {
    double scrolled = 0;
    double rowTop = 0;
};

QQuickItem *scrollerOf(QQuickItem *row)
{
    QQuickItem *list = row;
    while (list && !list->inherits("QQuickFlickable"))
        list = list->parentItem();
    return list;
}

PagePlace pagePlaceOf(QQuickItem *row)
{
    QQuickItem *list = scrollerOf(row);
    return {list ? list->property("contentY").toDouble() + list->property("topMargin").toDouble() : -1,
            row->mapToScene(QPointF(0, 0)).y()};
}

// Scrolls the general page until the row `name` stands in the upper middle
// of the window, below the page's start; where it stands then.
PagePlace scrollDownTo(road::Product &p, const QString &name)
{
    wheelAtMargin(p, 20);
    QQuickItem *row = p.named(name);
    if (!row)
        return {};
    for (int turn = 0; turn < 20 && row->mapToScene(QPointF(0, row->height() / 2)).y() > p.window().height() * 0.4;
         ++turn) {
        const double before = pagePlaceOf(row).scrolled;
        wheelAtMargin(p, -1);
        if (pagePlaceOf(row).scrolled == before)
            break;
    }
    return pagePlaceOf(row);
}

// The general page after a page of its own closed: where it stood before.
void expectBackInPlace(road::Product &p, const QString &name, const PagePlace &before)
{
    QQuickItem *row = p.named(name);
    ASSERT_TRUE(row) << name.toStdString();
    const PagePlace after = pagePlaceOf(row);
    EXPECT_GT(before.scrolled, 0) << name.toStdString() << " was opened from the page's start";
    // Within a part of a pixel: the sections' header paddings are fractional
    // (half of what a section button is taller than a caption line).
    EXPECT_NEAR(after.scrolled, before.scrolled, 0.5) << "back from " << name.toStdString();
    EXPECT_NEAR(after.rowTop, before.rowTop, 0.5) << "back from " << name.toStdString();
}

// The settings pages behind the tools page, each opened and left again.
void walkSettings(road::Product &p, const QString &size)
{
    const AppLocalizations l10n = currentAppLocalizations();
    const int toolsDepth = depth();

    openPage(p, p.named("advancedItem"), l10n.advancedConfig(), size + "_41_advanced");
    if (testing::Test::HasFatalFailure())
        return;
    const int advancedDepth = depth();
    openPage(p, p.named("networkItem"), l10n.network(), size + "_42_network");
    if (testing::Test::HasFatalFailure())
        return;
    // The network page starts with its "System" section.
    EXPECT_TRUE(p.named("systemProxyRow"));
    if (size == QLatin1String("narrow")) {
        hoverEntryButton(p, size + "_59_entry_button_tooltip");
        if (testing::Test::HasFatalFailure())
            return;
        editBypassList(p, depth());
        if (testing::Test::HasFatalFailure())
            return;
    }
    ASSERT_TRUE(closePage(p, l10n.network(), advancedDepth));
    openPage(p, p.named("dnsItem"), QStringLiteral("DNS"), size + "_43_dns");
    if (testing::Test::HasFatalFailure())
        return;
    if (size == QLatin1String("narrow")) {
        editDnsOverrides(p);
        if (testing::Test::HasFatalFailure())
            return;
    }
    ASSERT_TRUE(closePage(p, QStringLiteral("DNS"), advancedDepth));
    openPage(p, p.named("addedRulesItem"), l10n.addedRules(), size + "_44_added_rules");
    if (testing::Test::HasFatalFailure())
        return;
    const int rulesDepth = depth();
    // Opened again with the rules of the narrow walk: one card.
    if (size == QLatin1String("wide")) {
        expectOneRuleCard(p, "wide_44a_rules_one_card");
        if (testing::Test::HasFatalFailure())
            return;
    }
    if (size == QLatin1String("narrow")) {
        searchRulesByKey(p, rulesDepth);
        if (testing::Test::HasFatalFailure())
            return;
        submitRuleForms(p, rulesDepth);
        if (testing::Test::HasFatalFailure())
            return;
        inspectInvalidRule(p);
        if (testing::Test::HasFatalFailure())
            return;
    }
    openPage(p, p.barAction(l10n.quickActions()), l10n.quickActions(), size + "_45_rule_presets");
    if (testing::Test::HasFatalFailure())
        return;
    if (size == QLatin1String("narrow")) {
        moveRules(p, rulesDepth);
        if (testing::Test::HasFatalFailure())
            return;
    }
    ASSERT_TRUE(closePage(p, l10n.quickActions(), rulesDepth));
    ASSERT_TRUE(closePage(p, l10n.addedRules(), advancedDepth));
    ASSERT_TRUE(closePage(p, l10n.advancedConfig(), toolsDepth));

    openPage(p, p.named("generalItem"), l10n.general(), size + "_46_general");
    if (testing::Test::HasFatalFailure())
        return;
    const int generalDepth = depth();
    // Its rows are buttons that assistive technology reads by their titles.
    QQuickItem *portRow = p.named("portRow");
    ASSERT_TRUE(portRow);
    const QString portTitle = portRow->property("title").toString();
    ASSERT_FALSE(portTitle.isEmpty());
    EXPECT_TRUE(road::findItem(portRow, [&](QQuickItem *item) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
        return a && a->role() == QAccessible::Button && a->text(QAccessible::Name) == portTitle;
    })) << "the port row is no button named by its title";
    // Each page that the general page opens is opened from further down the
    // page, which is back where it stood when that page closes.
    PagePlace place = scrollDownTo(p, "portRow");
    openPage(p, p.named("portRow"), l10n.port(), size + "_47_port_form");
    if (testing::Test::HasFatalFailure())
        return;
    if (size == QLatin1String("narrow"))
        submitPortForm(p, generalDepth);
    else
        ASSERT_TRUE(closePage(p, l10n.port(), generalDepth));
    if (testing::Test::HasFatalFailure())
        return;
    expectBackInPlace(p, "portRow", place);
    place = scrollDownTo(p, "userAgentRow");
    openPage(p, p.named("userAgentRow"), l10n.userAgent(), size + "_48_user_agents");
    if (testing::Test::HasFatalFailure())
        return;
    if (size == QLatin1String("narrow")) {
        showEditTooltip(p);
        if (testing::Test::HasFatalFailure())
            return;
        deleteUserAgent(p);
        if (testing::Test::HasFatalFailure())
            return;
    }
    ASSERT_TRUE(closePage(p, l10n.userAgent(), generalDepth));
    expectBackInPlace(p, "userAgentRow", place);
    p.shot(size + "_48b_general_after_user_agents");
    place = scrollDownTo(p, "onDemandRow");
    openPage(p, p.named("onDemandRow"), l10n.onDemand(), size + "_49_on_demand");
    if (testing::Test::HasFatalFailure())
        return;
    if (size == QLatin1String("narrow")) {
        moveExcludedNames(p);
        if (testing::Test::HasFatalFailure())
            return;
    }
    ASSERT_TRUE(closePage(p, l10n.onDemand(), generalDepth));
    expectBackInPlace(p, "onDemandRow", place);
    place = scrollDownTo(p, "hostsRow");
    openPage(p, p.named("hostsRow"), QStringLiteral("Hosts"), size + "_50_hosts");
    if (testing::Test::HasFatalFailure())
        return;
    if (size == QLatin1String("narrow")) {
        editHosts(p);
        if (testing::Test::HasFatalFailure())
            return;
    }
    if (size == QLatin1String("narrow")) {
        const int writesBefore = hostWrites;
        ASSERT_TRUE(closePage(p, QStringLiteral("Hosts"), generalDepth));
        EXPECT_EQ(hostWrites, writesBefore + 1) << "the hosts are written once, when the editor closes";
        const OrderedMap<std::string, std::string> hosts = globalState().container().read(patchClashConfigProvider).hosts;
        ASSERT_EQ(hosts.size(), 1u);
        EXPECT_EQ(hosts.begin()->first, "printer.lan");
        EXPECT_EQ(hosts.begin()->second, "10.0.0.9");
        QQuickItem *hostsRow = p.named("hostsRow");
        ASSERT_TRUE(hostsRow);
        EXPECT_TRUE(p.waitFor([&] { return hostsRow->property("subtitle").toString() == l10n.itemsCount(1); }))
            << hostsRow->property("subtitle").toString().toStdString();
    } else {
        ASSERT_TRUE(closePage(p, QStringLiteral("Hosts"), generalDepth));
    }
    expectBackInPlace(p, "hostsRow", place);
    p.shot(size + "_50b_general_after_hosts");
    ASSERT_TRUE(closePage(p, l10n.general(), toolsDepth));
}

} // namespace

TEST(ProductRoad, SettingsRoad)
{
    if (settingsRoadStarted)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    settingsRoadStarted = true;
    road::Product p(road::backendScript(), road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;
    const auto hostsWatch = globalState().container().listen(
        patchClashConfigProvider, [](const auto &patch) { return patch.hosts; },
        [](const auto *, const auto &) { ++hostWrites; });

    // The account page's "Advanced settings" opens the tools page.
    ASSERT_TRUE(p.waitNamed("mapHomeAccount"));
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.waitNamed("advancedSettingsRow"));
    p.settle(QStringLiteral("the account page"));
    const QString toolsTitle = road::tr("高级设置", "Advanced settings");
    openPage(p, p.named("advancedSettingsRow"), toolsTitle, "narrow_40_tools");
    if (testing::Test::HasFatalFailure())
        return;

    // At the window's own size.
    EXPECT_EQ(p.window().size(), QSize(440, 600));
    walkSettings(p, "narrow");
    if (testing::Test::HasFatalFailure())
        return;

    // At a wide size, the same pages from the same tools page.
    p.window().resize(1100, 760);
    ASSERT_TRUE(p.waitFor([&] { return p.window().width() == 1100 && shownTitle(p, toolsTitle); }));
    p.shot("wide_40_tools");
    walkSettings(p, "wide");
}
