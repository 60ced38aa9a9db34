// The network and DNS pages' editing beyond single values, over the real
// notifiers and settings file: list rows edit through the list editor and
// write once, when it closes; every override key's row, whatever its kind,
// follows only its own value;
// the TUN section's rows keep their order, and the add sheet reads its
// candidates once and ignores picks once its page has gone.
#include "views/network/network_page_model.h"
#include "views/override/override_editor_model.h"
#include "widgets/config_item/validators.h"
#include "widgets/edit_view/edit_view_model.h"

#include "settings_fixture.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

#include <memory>

using namespace settings_testing;
using ::testing::ElementsAre;

namespace {

using OverridePagesTest = SettingsPageTest;

// Types `text` into a list editor's entry dialog and confirms it; the
// dialog's field error when it refuses (the editor then stays as it was).
QString addThroughDialog(ListEditModel &editor, const QString &text)
{
    // Stays null unless add() asks for an entry dialog, and the function then returns "no dialog",
    // a text that matches none of the messages its callers expect.
    EntryDialogModel *dialog = nullptr;
    // The lambda has no context object, so it runs directly inside the emit and `dialog` is set by
    // the time add() returns.
    const auto connection = QObject::connect(&editor, &EditViewModel::editorRequested,
                                             [&](QObject *asked) { dialog = qobject_cast<EntryDialogModel *>(asked); });
    editor.add();
    // The lambda holds a reference to the local `dialog`, so the connection must end before this
    // function does; a later request from the same editor would otherwise write to a dead
    // variable.
    QObject::disconnect(connection);
    if (!dialog)
        return QStringLiteral("no dialog");
    dialog->setValueText(text);
    const bool accepted = dialog->submit();
    // The error is read before finishEditor() ends the exchange. finishEditor() is called for a
    // refused text too, so the editor learns the outcome either way and can be asked for another
    // entry.
    const QString error = dialog->fieldError();
    editor.finishEditor(accepted);
    return accepted ? QString() : error;
}

TEST_F(OverridePagesTest, EveryOverrideRowFollowsOnlyItsOwnKey)
{
    NetworkPageModel page(*container, {});
    OverrideEditorModel &tun = *page.tunOverrides();
    struct Case {
        const char *key;
        ConfigItem::Kind kind;
    };
    // Each row kind appears, and Text appears twice: mtu and udp-timeout would expose a row that
    // reacts to its kind rather than to its key.
    const Case cases[] = {{"strict-route", ConfigItem::Toggle},
                          {"congestion-controller", ConfigItem::Options},
                          {"mtu", ConfigItem::Text},
                          {"udp-timeout", ConfigItem::Text},
                          {"route-address", ConfigItem::List}};
    // QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds pointers in
    // order to grow.
    std::vector<std::unique_ptr<QSignalSpy>> told;
    for (const Case &c : cases) {
        tun.add(QString::fromLatin1(c.key));
        ConfigItem *row = tun.row(QString::fromLatin1(c.key));
        ASSERT_TRUE(row) << c.key;
        EXPECT_EQ(row->kind(), c.kind) << c.key;
        told.push_back(std::make_unique<QSignalSpy>(row, &ConfigItem::valueChanged));
    }
    EXPECT_EQ(tun.row(QStringLiteral("no-such-key")), nullptr);

    // Each write through a row reaches that row alone.
    const auto writeThrough = [&](int index) {
        // Every branch must produce a value different from the current one, because the caller
        // checks that the stored value changed.
        ConfigItem *row = tun.row(QString::fromLatin1(cases[index].key));
        switch (cases[index].kind) {
        case ConfigItem::Toggle:
            row->change(!row->value().toBool());
            break;
        case ConfigItem::Options:
            // Steps to the next option and wraps at the end: with three labels, index 2 gives (2 +
            // 1) % 3 = 0.
            row->change((row->value().toInt() + 1) % int(row->optionLabels().size()));
            break;
        case ConfigItem::Text:
            // Counts up by one and passes it as text, so 9000 is submitted as "9001".
            row->submitText(QString::number(row->value().toString().toLongLong() + 1));
            break;
        case ConfigItem::List:
            row->submitList({QStringLiteral("10.0.0.0/8")});
            break;
        }
    };
    // Five writes are each checked against five spies, 25 pairs in all. For i = 1 only the count
    // of congestion-controller may rise, and by exactly one.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // Counts are compared with a snapshot instead of zero, since earlier rounds, and keys
        // added after a spy was attached, may already have raised them.
        std::vector<int> before;
        for (const auto &spy : told)
            before.push_back(int(spy->count()));
        // Taken before the write so that a write that never happened is told apart from a signal
        // that was not sent.
        const QVariant old = tun.value(QString::fromLatin1(cases[i].key));
        writeThrough(i);
        EXPECT_NE(tun.value(QString::fromLatin1(cases[i].key)), old) << cases[i].key << " was written";
        for (int j = 0; j < int(told.size()); ++j)
            EXPECT_EQ(told[std::size_t(j)]->count(), before[std::size_t(j)] + (i == j ? 1 : 0))
                << "writing " << cases[i].key << ", row " << cases[j].key;
    }

    // A number row checks its range and writes the trimmed number.
    ConfigItem *mtu = tun.row(QStringLiteral("mtu"));
    // Blanks are trimmed before the check, so two spaces count as empty rather than as a bad
    // number.
    EXPECT_EQ(mtu->validate(QStringLiteral("  ")), QStringLiteral("MTU cannot be empty"));
    // The row and the model must give the same answer for the same text; the next check makes sure
    // that shared answer is a refusal and not two empty strings.
    EXPECT_EQ(mtu->validate(QStringLiteral("abc")), tun.validateText(QStringLiteral("mtu"), QStringLiteral("abc")));
    EXPECT_FALSE(mtu->validate(QStringLiteral("abc")).isEmpty());
    mtu->submitText(QStringLiteral(" 1400 "));
    EXPECT_EQ(tun.value(QStringLiteral("mtu")).toLongLong(), 1400);
    EXPECT_EQ(mtu->subtitle(), QStringLiteral("1400"));
}

TEST_F(OverridePagesTest, ListRowsEditThroughTheListEditorAndWriteOnceOnClose)
{
    NetworkPageModel page(*container, {});
    OverrideEditorModel &tun = *page.tunOverrides();
    const QString routes = QStringLiteral("route-address");
    tun.add(routes);
    ConfigItem *row = tun.row(routes);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->kind(), ConfigItem::List);
    // Object identity matters here: the spy below is attached to `row`, and would miss changes if
    // a later lookup returned a different object.
    EXPECT_EQ(tun.row(routes), row) << "one row object per key";
    EXPECT_EQ(row->subtitle(), QStringLiteral("None"));

    // The caller owns the editor that listEditor() hands out, hence the unique_ptr.
    std::unique_ptr<ListEditModel> editor(row->listEditor());
    ASSERT_TRUE(editor);
    const AppLocalizations l10n = currentAppLocalizations();
    struct Case {
        QString text;
        QString message;
    };
    // Ten characters and 55 zeros make 65, one more than the limit of 64.
    const QString tooLong = QStringLiteral("10.0.0.0/8") + QString(55, QLatin1Char('0'));
    ASSERT_EQ(tooLong.size(), 65);
    const Case cases[] = {
        {QStringLiteral(" 10.0.0.0/8 "), QString()},
        {QStringLiteral("\"192.168.0.0/16\""), QString()}, // stored, and shown, without its quotes
        {QStringLiteral("fd00::/8"), QString()},
        {QStringLiteral("not a block"), *validateCidr(QStringLiteral("not a block"), l10n)},
        // The length is refused before the address is looked at.
        {tooLong, QStringLiteral("Value must be at most 64 characters")},
        {QStringLiteral("  "), QStringLiteral("Value cannot be empty")},
        {QStringLiteral("10.0.0.0/8"), QStringLiteral("Value already exists")},
    };
    // The cases share one editor and their order counts: the last is a duplicate only because the
    // first was accepted and stored without its blanks.
    for (const Case &c : cases)
        EXPECT_EQ(addThroughDialog(*editor, c.text), c.message) << c.text.toStdString();
    const QStringList shown{"10.0.0.0/8", "192.168.0.0/16", "fd00::/8"};
    EXPECT_EQ(editor->result().toStringList(), shown);
    QStringList titles;
    for (const QVariant &entry : editor->rows())
        titles << entry.toMap().value(QStringLiteral("title")).toString();
    EXPECT_EQ(titles, shown);
    // Nothing is written while the editor is open.
    EXPECT_TRUE(tun.value(routes).toStringList().isEmpty());
    QSignalSpy rowChanges(row, &ConfigItem::valueChanged);
    // The test plays the page's part on closing: back() has to agree first, then the result is
    // handed to the row. The three added entries therefore cause a single valueChanged.
    ASSERT_TRUE(editor->back());
    row->submitList(editor->result().toStringList());
    EXPECT_EQ(tun.value(routes).toStringList(), shown);
    EXPECT_EQ(row->subtitle(), QStringLiteral("3 items"));
    EXPECT_EQ(rowChanges.count(), 1);

    // The row follows only its own value: another key's write leaves it alone.
    tun.add(QStringLiteral("dns-hijack"));
    tun.setValue(QStringLiteral("dns-hijack"), QStringList{"tcp://any:53"});
    EXPECT_EQ(rowChanges.count(), 1);

    // The bypass list: the same row kind over the network settings.
    ConfigItem *bypass = page.bypassDomainRow();
    ASSERT_TRUE(bypass);
    const QStringList before = page.bypassDomain();
    // The first entry is used below both as a duplicate and as the one to delete, so an empty list
    // would leave nothing to test.
    ASSERT_FALSE(before.isEmpty());
    std::unique_ptr<ListEditModel> bypassEditor(bypass->listEditor());
    EXPECT_EQ(addThroughDialog(*bypassEditor, before.first()), QStringLiteral("Value already exists"));
    // 513 letters are one over the limit, which for this list is 512 rather than the 64 of the
    // routes.
    EXPECT_EQ(addThroughDialog(*bypassEditor, QString(513, QLatin1Char('a'))),
              QStringLiteral("Value must be at most 512 characters"));
    EXPECT_EQ(addThroughDialog(*bypassEditor, QStringLiteral(" *.corp.example ")), QString());
    // Selects the first entry. Deleting the selection asks for confirmation first, so the handler
    // has to be connected before deleteSelected() is called.
    bypassEditor->toggle(0);
    QString question;
    QObject::connect(bypassEditor.get(), &EditViewModel::confirmRequested,
                     [&](const QString &text, const QString &) { question = text; });
    bypassEditor->deleteSelected();
    EXPECT_EQ(question, QStringLiteral("Are you sure you want to delete the selected Bypass domains?"));
    bypassEditor->finishConfirm(true);
    EXPECT_EQ(page.bypassDomain(), before) << "written only when the editor closes";
    bypass->submitList(bypassEditor->result().toStringList());

    const Config saved = savedAfterDelay();
    EXPECT_THAT(saved.patchClashConfig.tunOverride.routeAddress, ElementsAre("10.0.0.0/8", "192.168.0.0/16", "fd00::/8"));
    // Builds the expected list from the starting one: the first entry deleted, the rest in their
    // order, the new domain last and without its blanks. From a, b, c it would be b, c,
    // *.corp.example.
    std::vector<std::string> expected;
    for (const QString &entry : before.mid(1))
        expected.push_back(entry.toStdString());
    expected.push_back("*.corp.example");
    EXPECT_EQ(saved.networkProps.bypassDomain, expected);
}

TEST_F(OverridePagesTest, TunRowsKeepTheBypassRowFirstAndTheAddRowLast)
{
    NetworkPageModel page(*container, {});
    // Calls tunRows() afresh each time, so every check sees the rows as they are after the latest
    // add.
    const auto keysOf = [&] {
        QStringList keys;
        for (const QVariant &row : page.tunRows())
            keys << row.toMap().value(QStringLiteral("key")).toString();
        return keys;
    };
    EXPECT_EQ(keysOf(), (QStringList{"bypassPrivateRoute", "addOverrideEntry"}));
    OverrideEditorModel &tun = *page.tunOverrides();
    tun.add(QStringLiteral("udp-timeout"));
    tun.add(QStringLiteral("mtu"));
    EXPECT_EQ(keysOf(), (QStringList{"bypassPrivateRoute", "mtu", "udp-timeout", "addOverrideEntry"}))
        << "entries in offered order, not in the order added";
    // toList() returns a list of its own, so adding keys does not disturb the loop even though
    // each add changes what the model can offer.
    for (const QVariant &item : tun.candidateSections()[0].toMap()[QStringLiteral("items")].toList())
        tun.add(item.toMap()[QStringLiteral("key")].toString());
    // One bypass row and eight entries make nine; the add row goes once no key is left to offer.
    EXPECT_EQ(keysOf().size(), 9) << "the bypass row and eight entries, no add row";
    EXPECT_EQ(keysOf().last(), QStringLiteral("disable-icmp-forwarding"));

    // A name of blanks would be stored empty: refused like an empty one.
    page.setInterfaceNameMode(QStringLiteral("custom"));
    EXPECT_EQ(page.submitInterfaceName(QStringLiteral("   ")), QStringLiteral("Interface name cannot be empty"));
    EXPECT_EQ(patch().interfaceName, "");
    // Cut at 64 characters as the user counts them: an emoji is never split.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The text has 65 characters and is shortened to 64 without an error. The leading letter puts
    // the emoji's UTF-16 pairs at odd offsets: 1 + 31 × 2 = 63 units, so a cut after 64 units
    // would split the 32nd emoji.
    EXPECT_EQ(page.submitInterfaceName(QStringLiteral("a") + face.repeated(64)), QString());
    EXPECT_EQ(patch().interfaceName, (QStringLiteral("a") + face.repeated(63)).toStdString());
}

TEST_F(OverridePagesTest, TheAddSheetReadsItsCandidatesOnceAndIgnoresPicksAfterItsPageHasGone)
{
    // Held by pointer so that it can be destroyed while the sheet lives on.
    auto dns = std::make_unique<OverrideEditorModel>(*container, QStringLiteral("dns"));
    SelectionSheetModel sheet;
    QSignalSpy closes(&sheet, &SelectionSheetModel::closeRequested);
    dns->offerCandidates(&sheet);
    // Hidden sections stay in views() with "shown" false, so they have to be skipped to get what
    // the user sees.
    const auto titles = [&] {
        QStringList out;
        for (const QVariant &section : sheet.views())
            if (section.toMap()[QStringLiteral("shown")].toBool())
                out << section.toMap()[QStringLiteral("title")].toString();
        return out;
    };
    EXPECT_EQ(titles(), (QStringList{"Options", "Fake-IP", "Nameserver"}));
    EXPECT_TRUE(sheet.showsSearch()) << "ten candidates";
    sheet.search(QStringLiteral("blacklist excludes"));
    ASSERT_EQ(titles(), QStringList{"Fake-IP"}) << "the explanation is searched too";
    sheet.search(QString());

    dns->add(QStringLiteral("ipv6")); // elsewhere: the sheet still lists it
    // These two keys are the whole Fake-IP section. After each select() the key is also reported
    // as left, and once both are gone the section's title disappears.
    for (const QString &key : {QStringLiteral("fake-ip-filter"), QStringLiteral("fake-ip-filter-mode")}) {
        sheet.select(key);
        sheet.left(key);
    }
    EXPECT_EQ(titles(), (QStringList{"Options", "Nameserver"}));
    // Members come in the order they were added, so ipv6 is first although it was not picked in
    // the sheet.
    EXPECT_THAT(patch().dnsOverrideKeys.members(),
                ElementsAre(DnsOverrideKey::ipv6, DnsOverrideKey::fakeIpFilter, DnsOverrideKey::fakeIpFilterMode));

    dns.reset();
    // The sheet still lists this key but its model is gone: the pick must neither add a fourth key
    // nor ask the sheet to close.
    sheet.select(QStringLiteral("nameserver"));
    EXPECT_EQ(patch().dnsOverrideKeys.size(), 3u);
    EXPECT_EQ(closes.count(), 0);
}

} // namespace
