// The editors as QML sees them, without a window: a dialog asked for through
// a signal and answered from QML reaches the entries; a question still open
// when the page goes is answered "no" without harm; every close of the
// page's route gives its collection; a list row's editor carries the row's
// title, entries, limit and check.
#include "providers/config.h"
#include "ui/navigation/navigator.h"
#include "widgets/config_item/config_item.h"
#include "widgets/edit_view/edit_view_model.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Collects the titles in row order, so a test can compare the whole list in one check. A row
// without a title gives an empty string instead of being skipped, so the count still matches the
// rows.
QStringList editorTitles(const QVariantList &rows)
{
    QStringList titles;
    for (const QVariant &row : rows)
        titles << row.toMap().value(QStringLiteral("title")).toString();
    return titles;
}

TEST(EditViewModel, ABatchFromTheEntryDialogIsAppendedInLineOrder)
{
    // The dialog's title and helper line are compared in English below, so the language is loaded
    // before the model words anything.
    AppLocalizations::load(LocaleValue(QStringLiteral("en")));
    state::ProviderContainer container;
    ListEditModel list(container, QStringLiteral("Bypass"), {"a.com"}, 64, {});
    EntryDialogModel *asked = nullptr;
    QObject::connect(&list, &EditViewModel::editorRequested,
                     [&](QObject *editor) { asked = qobject_cast<EntryDialogModel *>(editor); });

    // The request has to arrive inside this call: asked is tested right after it, with no turn of
    // the event loop between.
    list.add();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title(), QStringLiteral("Add"));
    asked->toggleBatch();
    // Three items on two lines. a.com is already in the list, so c.com and b.com are the 2 to add
    // and a.com the 1 skipped; the new ones then follow a.com in the order they were typed.
    asked->setBatchText(QStringLiteral("c.com\na.com, b.com"));
    EXPECT_EQ(asked->batchHelper(), QStringLiteral("2 to add, 1 skipped as existing"));
    ASSERT_TRUE(asked->submit());
    list.finishEditor(true);
    EXPECT_EQ(list.result().toStringList(), (QStringList{"a.com", "c.com", "b.com"}));
    EXPECT_TRUE(list.showsReset());

    // A dismissed dialog changes nothing.
    list.add();
    // This dialog was never submitted, so it has no entries to hand over, and the same call as
    // before leaves the list alone.
    list.finishEditor(true);
    EXPECT_EQ(list.result().toStringList(), (QStringList{"a.com", "c.com", "b.com"}));
}

TEST(EditViewModel, AQuestionOpenWhenThePageGoesIsDropped)
{
    state::ProviderContainer container;
    auto map = std::make_unique<MapEditModel>(container, QStringLiteral("Hosts"),
                                              QList<MapInputEntry>{{"a.org", "1"}});
    QString question;
    QObject::connect(map.get(), &EditViewModel::confirmRequested, [&](const QString &text, const QString &) { question = text; });
    map->toggle(0);
    map->deleteSelected();
    EXPECT_EQ(question, QStringLiteral("Are you sure you want to delete the selected Hosts?"));
    // The delete is still waiting for its answer here. The container is declared first and so
    // outlives the model, as work dropped by the destructor may still need it.
    map.reset();
    SUCCEED();
}

TEST(EditViewModel, EveryCloseOfThePagesRouteGivesTheCollection)
{
    state::ProviderContainer container;
    MapEditModel map(container, QStringLiteral("Hosts"), {{"a.org", "1"}, {"b.org", "2"}});
    Route route;
    // Declared after the route, so it is destroyed first and leaves its parent item while that
    // still exists.
    QQuickItem page;
    page.setParentItem(&route);
    // Only the page is passed, so it must already sit below the route for the route to be found
    // from it.
    map.bindResult(&page);
    map.reorder(1, 0);
    // Nothing has closed the route, yet its current result already has the new order: b.org first,
    // then a.org with its value "1".
    const QVariantList result = route.currentResult().toList();
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0].toMap().value(QStringLiteral("key")).toString(), QStringLiteral("b.org"));
    EXPECT_EQ(result[1].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("1"));
}

TEST(EditViewModel, AListRowsEditorCarriesItsTitleEntriesLimitAndCheck)
{
    AppLocalizations::load(LocaleValue(QStringLiteral("en")));
    state::ProviderContainer container;
    // One name passes the check given below and one breaks it with its space, so both kinds of
    // subtitle can be seen.
    container.notifier(excludeSSIDsProvider)->setState(std::vector<std::string>{"home", "bad name"});
    QObject owner;
    ConfigItem *row = ConfigListEditItem{
        selectOf(excludeSSIDsProvider,
                 [](const std::vector<std::string> &names) {
                     QStringList out;
                     for (const auto &name : names)
                         out.push_back(QString::fromStdString(name));
                     return out;
                 }),
        [](const AppLocalizations &) { return QStringLiteral("Wi-Fi names"); },
        [](state::ProviderContainer &, const QStringList &) {},
        32,
        [](const QString &text, const AppLocalizations &) -> std::optional<QString> {
            if (text.contains(QLatin1Char(' ')))
                return QStringLiteral("no spaces");
            return std::nullopt;
        }}
        .make(container, &owner);
    // The editor belongs to the caller. It is destroyed before owner, which is declared earlier.
    std::unique_ptr<ListEditModel> editor(row->listEditor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), QStringLiteral("Wi-Fi names"));
    EXPECT_EQ(editor->maxLength(), 32);
    EXPECT_EQ(editorTitles(editor->rows()), (QStringList{"home", "bad name"}));
    // The message of the check becomes the row's subtitle; a name that passes gives an empty one.
    EXPECT_EQ(editor->rows()[1].toMap().value(QStringLiteral("subtitle")).toString(), QStringLiteral("no spaces"));
    EXPECT_EQ(editor->rows()[0].toMap().value(QStringLiteral("subtitle")).toString(), QString());
}

} // namespace
