// The network and DNS pages in a real window with real clicks: the "Custom"
// outbound interface brings its row and footer line, TUN entries are removed
// and added through the add row's sheet, the DNS page goes from its empty
// state through the add sheet to three sections, and the tools page leads
// through the advanced page to both.
#include "views/override/override_editor_model.h"

#include "settings_scene.h"
#include "ui/popups/popup_menu.h"

#include <gmock/gmock.h>

using namespace settings_testing;
using ::testing::ElementsAre;

namespace {

// Adds to the settings scene the steps these tests share: finding an item by part of its text,
// picking from a row's options menu and leaving the top page or sheet.
class OverrideScene : public SettingsSceneTest {
protected:
    // Searches start at the window's content item, because sheets and menus open outside the
    // page's own rows and would not be found below them.
    QQuickItem *content() { return _scene->window().contentItem(); }
    // The first visible item below `root` whose text holds `part`.
    QQuickItem *textHolding(QQuickItem *root, const QString &part)
    {
        // Goes by the "text" property instead of a type, so labels and buttons of any class match;
        // items without the property are skipped. Returns null when nothing matches, which tests
        // use to show that a text is gone.
        return visibleBelow<QQuickItem>(root, [&](QQuickItem *item) {
            return item->metaObject()->indexOfProperty("text") >= 0 && item->property("text").toString().contains(part);
        });
    }
    // Opens the options menu of the row named `row` and picks `index`.
    void choose(const QString &row, int index)
    {
        // The button is looked up inside the named row, since other rows have an "optionsButton"
        // too.
        QQuickItem *button = namedBelow(namedBelow(content(), row), QStringLiteral("optionsButton"));
        reveal(button);
        click(button);
        // The menu is searched for from the window, not from the row. The index is compared with
        // each visible menu row's own index, so the pick does not depend on the label.
        click(visibleBelow<PopupMenuRow>(content(), [&](PopupMenuRow *each) { return each->index() == index; }));
        // The scene is advanced and settled before returning, so callers can look at once for rows
        // that the choice brings or removes.
        _scene->step(0.6);
        settle();
    }
    void closeTopSheet()
    {
        // Pops whatever is on top of the root navigator, a page as well as a sheet; the tools page
        // test leaves the network page this way.
        auto *navigator = _scene->find<QQuickItem>(QStringLiteral("root"));
        // A failed ASSERT only leaves this helper; the test that called it carries on and fails at
        // its own checks.
        ASSERT_TRUE(navigator);
        QMetaObject::invokeMethod(navigator, "pop", Q_ARG(QVariant, QVariant()));
        _scene->step(0.8);
        settle();
    }
};

TEST_F(OverrideScene, NetworkCustomInterfaceTunEntriesAndTheAddRow)
{
    // The state is set before the page opens, so its first layout already has two entries. The
    // name contains angle brackets, which a label that read it as markup would not show as
    // written.
    container->notifier(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        patch.tunOverrideKeys = OrderedSet<TunOverrideKey>{TunOverrideKey::mtu, TunOverrideKey::dnsHijack};
        patch.interfaceName = "eth<1>";
        return patch;
    });
    openPage(QStringLiteral("NetworkView"), QSize(800, 900));

    EXPECT_TRUE(showsText(content(), QStringLiteral("System")));
    // A name is already stored, yet its row stays away until the mode is "Custom": the mode
    // decides, not whether the name is empty.
    EXPECT_EQ(namedBelow(content(), QStringLiteral("interfaceNameRow")), nullptr);
    choose(QStringLiteral("interfaceModeRow"), 2);
    EXPECT_EQ(patch().interfaceNameMode, InterfaceNameMode::custom);
    QQuickItem *nameRow = namedBelow(content(), QStringLiteral("interfaceNameRow"));
    ASSERT_TRUE(nameRow);
    EXPECT_TRUE(showsText(nameRow, QStringLiteral("eth<1>"))) << "the stored name, as plain text";
    EXPECT_TRUE(textHolding(content(), QStringLiteral("Interface name is the network interface")));
    shot(QStringLiteral("network_custom"));

    QQuickItem *mtu = namedBelow(content(), QStringLiteral("entry_mtu"));
    ASSERT_TRUE(mtu);
    reveal(mtu);
    // The set-up only listed the key and gave it no value, so 9000 is the default the entry starts
    // with.
    EXPECT_TRUE(showsText(mtu, QStringLiteral("9000")));
    QQuickItem *hijack = namedBelow(content(), QStringLiteral("entry_dns-hijack"));
    ASSERT_TRUE(hijack);
    EXPECT_TRUE(showsText(hijack, QStringLiteral("1 item")));
    click(namedBelow(hijack, QStringLiteral("removeButton")));
    // The key is gone from the settings right after the click; the scene is advanced only
    // afterwards, to let the row itself leave. `hijack` must not be used past that point.
    EXPECT_THAT(patch().tunOverrideKeys.members(), ElementsAre(TunOverrideKey::mtu));
    _scene->step(0.6);
    settle();
    EXPECT_EQ(namedBelow(content(), QStringLiteral("entry_dns-hijack")), nullptr);

    // A tap on the row's text, not only on its button, opens the sheet.
    QQuickItem *addRow = namedBelow(content(), QStringLiteral("tunAddRow"));
    reveal(addRow);
    click(textHolding(addRow, QStringLiteral("Add override entry")));
    _scene->step(0.8);
    settle();
    QQuickItem *udp = namedBelow(content(), QStringLiteral("selectionItem_udp-timeout"));
    ASSERT_TRUE(udp) << "the sheet lists the keys left";
    // mtu is already overridden, so it is not offered again, while udp-timeout still is.
    EXPECT_EQ(namedBelow(content(), QStringLiteral("selectionItem_mtu")), nullptr);
    EXPECT_TRUE(showsText(content(), QStringLiteral("TCP congestion control works only with the mips stack.")));
    shot(QStringLiteral("network_add_sheet"));
    reveal(udp);
    click(udp);
    // A picked key goes after those already there, and the settings change while the sheet is
    // still open.
    EXPECT_THAT(patch().tunOverrideKeys.members(), ElementsAre(TunOverrideKey::mtu, TunOverrideKey::udpTimeout));
    // Nothing was typed: adding the key alone leaves the timeout at 300 seconds' worth of default,
    // ready to be edited in its row.
    EXPECT_EQ(patch().tunOverride.udpTimeout, 300);
    closeTopSheet();
    EXPECT_TRUE(namedBelow(content(), QStringLiteral("entry_udp-timeout")));
}

TEST_F(OverrideScene, DnsFromTheEmptyStateThroughTheAddSheetToThreeSections)
{
    openPage(QStringLiteral("DnsView"), QSize(800, 900));
    QQuickItem *empty = namedBelow(content(), QStringLiteral("dnsEmptyStatus"));
    ASSERT_TRUE(empty);
    // A model built only for this check supplies the expected title, so the test need not repeat
    // the wording.
    EXPECT_TRUE(showsText(empty, OverrideEditorModel(*container, QStringLiteral("dns")).emptyTitle()));
    EXPECT_TRUE(textHolding(empty, QStringLiteral("Entries added here replace the DNS")));
    shot(QStringLiteral("dns_empty"));

    // A label inside the button may carry the same text, so the item must also have a clicked()
    // signal; only the button itself fits both.
    click(visibleBelow<QQuickItem>(empty, [](QQuickItem *item) {
        return item->metaObject()->indexOfProperty("text") >= 0 && item->metaObject()->indexOfSignal("clicked()") >= 0 &&
               item->property("text").toString() == QStringLiteral("Add override entry");
    }));
    _scene->step(0.8);
    settle();
    // One key from each of the three sections. The sheet stays open between picks, and each
    // candidate is looked up afresh because the list changes after every pick.
    for (const QString &key : {QStringLiteral("enhanced-mode"), QStringLiteral("fake-ip-filter-mode"),
                               QStringLiteral("nameserver")}) {
        QQuickItem *candidate = namedBelow(content(), QStringLiteral("selectionItem_") + key);
        ASSERT_TRUE(candidate) << key.toStdString();
        reveal(candidate);
        click(candidate);
        _scene->step(0.6);
        settle();
    }
    // The keys are kept in the order they were picked.
    EXPECT_THAT(patch().dnsOverrideKeys.members(),
                ElementsAre(DnsOverrideKey::enhancedMode, DnsOverrideKey::fakeIpFilterMode, DnsOverrideKey::nameserver));
    closeTopSheet();

    EXPECT_EQ(namedBelow(content(), QStringLiteral("dnsEmptyStatus")), nullptr);
    for (const QString &title : {QStringLiteral("Options"), QStringLiteral("Fake-IP"), QStringLiteral("Nameserver")})
        EXPECT_TRUE(showsText(content(), title)) << title.toStdString();
    EXPECT_TRUE(textHolding(content(), QStringLiteral("In Fake-IP filter mode, blacklist excludes matches")));
    // No value was chosen for this entry, so the row shows the one it starts with; the menu pick
    // below then changes it to fake-ip.
    EXPECT_TRUE(showsText(namedBelow(content(), QStringLiteral("entry_enhanced-mode")), QStringLiteral("redir-host")));
    shot(QStringLiteral("dns_sections"));

    choose(QStringLiteral("entry_enhanced-mode"), 1);
    EXPECT_EQ(patch().dns.enhancedMode, DnsMode::fakeIp);
    // This is the only entry in the Fake-IP section, so removing it must take the section's title
    // and footer away as well.
    click(namedBelow(namedBelow(content(), QStringLiteral("entry_fake-ip-filter-mode")), QStringLiteral("removeButton")));
    _scene->step(0.6);
    settle();
    EXPECT_FALSE(textHolding(content(), QStringLiteral("In Fake-IP filter mode"))) << "the section left with its footer";

    // The changed mode and the removed key are both checked in the saved config, not only in the
    // live settings.
    const Config saved = savedAfterDelay();
    EXPECT_THAT(saved.patchClashConfig.dnsOverrideKeys.members(),
                ElementsAre(DnsOverrideKey::enhancedMode, DnsOverrideKey::nameserver));
    EXPECT_EQ(saved.patchClashConfig.dns.enhancedMode, DnsMode::fakeIp);
}

TEST_F(OverrideScene, AListRowOpensTheListEditorAndAnUnchangedListIsNotWritten)
{
    // The temporary model is destroyed at the end of this line; the key it added stays in the
    // container's settings, so the page opens with the row in place.
    OverrideEditorModel(*container, QStringLiteral("dns")).add(QStringLiteral("nameserver"));
    // A copy, so the later comparisons are with the list as it was before the editor opened.
    const std::vector<std::string> defaults = patch().dns.nameserver;
    // Both entries are read by index below, which needs at least two; exactly two also fits the "2
    // items" the row must show.
    ASSERT_EQ(defaults.size(), 2u);
    openPage(QStringLiteral("DnsView"), QSize(800, 700));
    EXPECT_TRUE(showsText(content(), QStringLiteral("2 items")));
    click(namedBelow(content(), QStringLiteral("entry_nameserver")));
    _scene->step(0.8);
    settle();
    QQuickItem *first = namedBelow(content(), QStringLiteral("entryRow0"));
    ASSERT_TRUE(first) << "the list editor shows the entries";
    EXPECT_TRUE(showsText(content(), QString::fromStdString(defaults[0])));
    EXPECT_TRUE(showsText(content(), QString::fromStdString(defaults[1])));

    // The editor writes nothing while it is open.
    EXPECT_EQ(patch().dns.nameserver, defaults);

    // Closing the editor writes the list once; the key stays overridden.
    auto *navigator = _scene->find<QQuickItem>(QStringLiteral("root"));
    ASSERT_TRUE(navigator);
    // Asks the navigator to go back without touching any entry, so the list that comes out of the
    // editor equals the one that went in.
    QMetaObject::invokeMethod(navigator, "maybePop", Q_ARG(QVariant, QVariant()));
    _scene->step(0.8);
    settle();
    EXPECT_EQ(patch().dns.nameserver, defaults) << "an unchanged list is not written";
    // Leaving the list at its defaults does not count as removing the override.
    EXPECT_TRUE(patch().dnsOverrideKeys.contains(DnsOverrideKey::nameserver));
    EXPECT_TRUE(showsText(content(), QStringLiteral("2 items")));
}

TEST_F(OverrideScene, TheToolsPageLeadsThroughTheAdvancedPageToNetworkAndDns)
{
    openPage(QStringLiteral("ToolsView"), QSize(800, 700));
    click(namedBelow(content(), QStringLiteral("advancedItem")));
    _scene->step(0.8);
    settle();
    QQuickItem *network = namedBelow(content(), QStringLiteral("networkItem"));
    ASSERT_TRUE(network) << "the advanced page is open";
    EXPECT_TRUE(showsText(content(), QStringLiteral("DNS")));
    EXPECT_TRUE(showsText(content(), QStringLiteral("Added rules")));
    click(network);
    _scene->step(0.8);
    settle();
    EXPECT_TRUE(namedBelow(content(), QStringLiteral("systemProxyRow"))) << "the network page is open";
    // Goes back to the advanced page, where the DNS item is then looked up again from the window.
    closeTopSheet();
    click(namedBelow(content(), QStringLiteral("dnsItem")));
    _scene->step(0.8);
    settle();
    // No DNS key has been added in this test, so the page opens in its empty state and that item
    // serves as its mark.
    EXPECT_TRUE(namedBelow(content(), QStringLiteral("dnsEmptyStatus"))) << "the DNS page is open";
}

} // namespace
