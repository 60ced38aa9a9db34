// The list and map editors' state without their page: Reset offered and
// withdrawn, back in selection mode, select all, a cancelled delete, batch
// entries appended in line order, a map key edited in place, and dialog
// answers that arrive after the page has gone.
#include "common/scheduling/completion.h"
#include "support/support.h"
#include "widgets/edit_view/edit_view_state.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using testing_support::runTask;

// Scripted dialogs: each call takes the next answer.
template <typename Entry>
struct ScriptedDialogs {
    std::deque<std::optional<QList<Entry>>> editorAnswers;
    std::deque<bool> confirmAnswers;
    QList<std::optional<Entry>> edited;
    QStringList asked;

    typename EditViewState<Entry>::Dialogs dialogs()
    {
        auto confirm = [this](QString text) -> QCoro::Task<bool> {
            asked << text;
            const bool yes = confirmAnswers.front();
            confirmAnswers.pop_front();
            co_return yes;
        };
        return {[this](std::optional<Entry> entry) -> QCoro::Task<std::optional<QList<Entry>>> {
                    edited << entry;
                    auto answer = editorAnswers.front();
                    editorAnswers.pop_front();
                    co_return answer;
                },
                confirm, confirm};
    }
};

TEST(EditView, ListEditsAddsAndResets)
{
    state::ProviderContainer container;
    ScriptedDialogs<QString> script;
    ListEditState list(container, {"a", "b"}, script.dialogs());
    EXPECT_FALSE(list.showsReset());
    // A batch of three appended after the current entries, in line order.
    script.editorAnswers.push_back(QList<QString>{"c", "d", "e"});
    runTask(list.add());
    EXPECT_EQ(list.result(), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(script.edited.front(), std::nullopt);
    EXPECT_TRUE(list.showsReset());
    // Nothing back, or an empty list, changes nothing.
    script.editorAnswers.push_back(std::nullopt);
    script.editorAnswers.push_back(QList<QString>{});
    runTask(list.add());
    runTask(list.add());
    EXPECT_EQ(list.entries().size(), 5);
    // A refused reset keeps the changes; an agreed one restores the start.
    script.confirmAnswers = {false, true};
    runTask(list.reset(QStringLiteral("reset?")));
    EXPECT_TRUE(list.showsReset());
    runTask(list.reset(QStringLiteral("reset?")));
    EXPECT_EQ(list.result(), (QStringList{"a", "b"}));
    EXPECT_FALSE(list.showsReset());
    // A change that restores the start withdraws Reset too.
    list.reorder(0, 1);
    EXPECT_TRUE(list.showsReset());
    list.reorder(1, 0);
    EXPECT_FALSE(list.showsReset());
    // A tap edits: the edited entry replaced in place.
    script.editorAnswers.push_back(QList<QString>{"x"});
    runTask(list.tap(QStringLiteral("a")));
    EXPECT_EQ(script.edited.back(), "a");
    EXPECT_EQ(list.result(), (QStringList{"x", "b"}));
    // The entry dialog sees the current entries; a failing entry shows why.
    const TextValidator shortOnly = [](const std::optional<QString> &text) -> std::optional<QString> {
        if (text.value_or(QString()).size() <= 1)
            return std::nullopt;
        return QStringLiteral("Too long");
    };
    const ListEntryRules rules = list.entryRules(QStringLiteral("x"), 64, shortOnly, QStringLiteral("Letters"));
    EXPECT_EQ(rules.entries, (QStringList{"x", "b"}));
    EXPECT_EQ(rules.entry, "x");
    EXPECT_EQ(ListEditState::subtitleOf(QStringLiteral("xy"), shortOnly), "Too long");
    EXPECT_EQ(ListEditState::subtitleOf(QStringLiteral("x"), shortOnly), std::nullopt);
    EXPECT_EQ(ListEditState::subtitleOf(QStringLiteral("xy"), {}), std::nullopt);
}

TEST(EditView, SelectionModeBackSelectAllAndDelete)
{
    state::ProviderContainer container;
    ScriptedDialogs<QString> script;
    ListEditState list(container, {"a", "b", "c"}, script.dialogs());
    ListEditState other(container, {"a"}, script.dialogs());
    EXPECT_NE(list.selectionKey(), other.selectionKey());
    EXPECT_TRUE(list.back()); // not selecting: back closes
    list.toggle(QStringLiteral("b"));
    EXPECT_TRUE(list.selectionMode());
    EXPECT_FALSE(other.selectionMode()); // two editors never share one
    // A tap in selection mode toggles instead of editing.
    runTask(list.tap(QStringLiteral("c")));
    EXPECT_TRUE(script.edited.isEmpty());
    EXPECT_TRUE(list.isSelected(QStringLiteral("c")));
    // Back only clears the selection; a second back closes.
    EXPECT_FALSE(list.back());
    EXPECT_FALSE(list.selectionMode());
    EXPECT_TRUE(list.back());
    // Select all on a partial selection selects all; on a full one clears it.
    list.toggle(QStringLiteral("a"));
    list.selectAll();
    EXPECT_EQ(list.selection().size(), 3u);
    list.selectAll();
    EXPECT_FALSE(list.selectionMode());
    // A cancelled delete changes nothing and keeps the selection.
    list.toggle(QStringLiteral("a"));
    list.toggle(QStringLiteral("c"));
    script.confirmAnswers = {false, true};
    runTask(list.deleteSelected(QStringLiteral("delete?")));
    EXPECT_EQ(list.entries().size(), 3);
    EXPECT_EQ(list.selection().size(), 2u);
    runTask(list.deleteSelected(QStringLiteral("delete?")));
    EXPECT_EQ(list.result(), (QStringList{"b"}));
    EXPECT_FALSE(list.selectionMode());
    // Deleting every entry leaves the empty state.
    list.selectAll();
    script.confirmAnswers = {true};
    runTask(list.deleteSelected(QStringLiteral("delete?")));
    EXPECT_TRUE(list.isEmpty());
}

TEST(EditView, MapKeysAreEditedInPlaceAndPairsCountAsNew)
{
    state::ProviderContainer container;
    ScriptedDialogs<MapEditEntry> script;
    MapEditState map(container, {{"a.org", "1"}, {"b.org", "2"}, {"c.org", "3"}}, script.dialogs());
    EXPECT_EQ(map.keys(), (QSet<QString>{"a.org", "b.org", "c.org"}));
    // The middle pair's key changes; it keeps its place.
    script.editorAnswers.push_back(QList<MapEditEntry>{MapEditState::entryOf({"z.org", "9"})});
    runTask(map.edit(map.entries()[1]));
    EXPECT_EQ(map.result(), (QList<MapInputEntry>{{"a.org", "1"}, {"z.org", "9"}, {"c.org", "3"}}));
    // A pair made by an edit counts as a change even with the same key and value.
    MapEditState same(container, {{"a.org", "1"}}, script.dialogs());
    script.editorAnswers.push_back(QList<MapEditEntry>{MapEditState::entryOf({"a.org", "1"})});
    runTask(same.edit(same.entries()[0]));
    EXPECT_TRUE(same.showsReset());
    EXPECT_EQ(same.result(), (QList<MapInputEntry>{{"a.org", "1"}}));
    // Selection by key.
    map.toggle(map.entries()[0]);
    EXPECT_TRUE(map.selection().contains("a.org"));
    // The entry form is told the current keys (the edited one's included).
    const MapEntryFormSpec form = map.entryForm(map.entries()[1], QStringLiteral("Hosts"));
    EXPECT_EQ(form.entry, (MapInputEntry{"z.org", "9"}));
    EXPECT_EQ(form.existingKeys, (QSet<QString>{"a.org", "z.org", "c.org"}));
    EXPECT_EQ(form.keyMaxLength, 512);
    EXPECT_EQ(form.valueMaxLength, 2048);
    EXPECT_FALSE(map.entryForm(std::nullopt, QStringLiteral("Hosts")).entry.has_value());
}

TEST(EditView, AnswersArrivingAfterThePageHasGoneAreDropped)
{
    state::ProviderContainer container;
    auto answer = OneShot<std::optional<QList<QString>>>::create();
    auto confirmed = OneShot<bool>::create();
    EditViewState<QString>::Dialogs dialogs{
        [answer](std::optional<QString>) -> QCoro::Task<std::optional<QList<QString>>> {
            auto value = answer->get();
            co_return co_await std::move(value);
        },
        [confirmed](QString) -> QCoro::Task<bool> {
            auto value = confirmed->get();
            co_return co_await std::move(value);
        },
        [confirmed](QString) -> QCoro::Task<bool> {
            auto value = confirmed->get();
            co_return co_await std::move(value);
        }};
    auto list = std::make_unique<ListEditState>(container, QList<QString>{"a"}, dialogs);
    list->toggle(QStringLiteral("a"));
    // The selection outlives the page here, so that a late write would show.
    const std::string key = list->selectionKey();
    int selectionWrites = 0;
    auto watching = container.listen(itemsProvider(key), [&](const OrderedSet<std::string> *,
                                                             const OrderedSet<std::string> &) { ++selectionWrites; });
    QCoro::Task<void> adding = list->add();
    QCoro::Task<void> deleting = list->deleteSelected(QStringLiteral("delete?"));
    list.reset();
    answer->complete(QList<QString>{"b"});
    confirmed->complete(true);
    runTask(std::move(adding));
    runTask(std::move(deleting));
    EXPECT_EQ(selectionWrites, 0) << "the agreed delete of a page that has gone clears no selection";
    EXPECT_EQ(container.read(itemsProvider(key)), OrderedSet<std::string>{"a"});
}

} // namespace
