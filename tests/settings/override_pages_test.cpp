// The network and DNS pages' editing beyond single values, over the real
// notifiers and settings file: list rows check each entry and write at once,
// the TUN section's rows keep their order, and the add sheet reads its
// candidates once and ignores picks once its page has gone.
#include "views/network/network_page_model.h"
#include "views/override/override_editor_model.h"
#include "widgets/config_item/validators.h"

#include "settings_fixture.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

using namespace settings_testing;
using ::testing::ElementsAre;

namespace {

using OverridePagesTest = SettingsPageTest;

TEST_F(OverridePagesTest, ListRowsCheckEachEntryAndWriteAtOnce)
{
    NetworkPageModel page(*container, {});
    OverrideEditorModel &tun = *page.tunOverrides();
    const QString routes = QStringLiteral("route-address");
    tun.add(routes);
    ASSERT_TRUE(tun.addListEntry(routes, QStringLiteral(" 10.0.0.0/8 ")));

    const AppLocalizations l10n = currentAppLocalizations();
    struct Case {
        QString text;
        QString message;
    };
    const QString tooLong = QStringLiteral("10.0.0.0/8") + QString(55, QLatin1Char('0'));
    ASSERT_EQ(tooLong.size(), 65);
    const Case cases[] = {
        {QStringLiteral("192.168.0.0/16"), QString()},
        {QStringLiteral("fd00::/8"), QString()},
        {QStringLiteral("not a block"), *validateCidr(QStringLiteral("not a block"), l10n)},
        // The length is refused before the address is looked at.
        {tooLong, QStringLiteral("Value must be at most 64 characters")},
        {QStringLiteral("  "), QStringLiteral("Value cannot be empty")},
        {QStringLiteral("10.0.0.0/8"), QStringLiteral("Value already exists")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tun.checkListEntry(routes, c.text), c.message) << c.text.toStdString();
        EXPECT_EQ(tun.addListEntry(routes, c.text), c.message.isEmpty()) << c.text.toStdString();
    }
    EXPECT_EQ(tun.listEntries(routes), (QStringList{"10.0.0.0/8", "192.168.0.0/16", "fd00::/8"}));
    tun.removeListEntry(routes, 1);
    tun.removeListEntry(routes, 7); // out of range: nothing happens
    EXPECT_EQ(tun.value(routes).toStringList(), (QStringList{"10.0.0.0/8", "fd00::/8"}));
    // DNS hijacking takes any text up to 255 characters.
    tun.add(QStringLiteral("dns-hijack"));
    EXPECT_EQ(tun.checkListEntry(QStringLiteral("dns-hijack"), QStringLiteral("tcp://any:53")), QString());
    EXPECT_FALSE(tun.checkListEntry(QStringLiteral("dns-hijack"), QString(256, QLatin1Char('a'))).isEmpty());

    const QStringList before = page.bypassDomain();
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(page.checkBypassDomainEntry(before.first()), QStringLiteral("Value already exists"));
    EXPECT_FALSE(page.addBypassDomainEntry(QString(513, QLatin1Char('a'))));
    EXPECT_TRUE(page.addBypassDomainEntry(QStringLiteral(" *.corp.example ")));
    page.removeBypassDomainEntry(0);

    const Config saved = savedAfterDelay();
    EXPECT_THAT(saved.patchClashConfig.tunOverride.routeAddress, ElementsAre("10.0.0.0/8", "fd00::/8"));
    std::vector<std::string> expected;
    for (const QString &entry : before.mid(1))
        expected.push_back(entry.toStdString());
    expected.push_back("*.corp.example");
    EXPECT_EQ(saved.networkProps.bypassDomain, expected);
}

TEST_F(OverridePagesTest, TunRowsKeepTheBypassRowFirstAndTheAddRowLast)
{
    NetworkPageModel page(*container, {});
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
    for (const QVariant &item : tun.candidateSections()[0].toMap()[QStringLiteral("items")].toList())
        tun.add(item.toMap()[QStringLiteral("key")].toString());
    EXPECT_EQ(keysOf().size(), 9) << "the bypass row and eight entries, no add row";
    EXPECT_EQ(keysOf().last(), QStringLiteral("disable-icmp-forwarding"));

    // A name of blanks would be stored empty: refused like an empty one.
    page.setInterfaceNameMode(QStringLiteral("custom"));
    EXPECT_EQ(page.submitInterfaceName(QStringLiteral("   ")), QStringLiteral("Interface name cannot be empty"));
    EXPECT_EQ(patch().interfaceName, "");
}

TEST_F(OverridePagesTest, TheAddSheetReadsItsCandidatesOnceAndIgnoresPicksAfterItsPageHasGone)
{
    auto dns = std::make_unique<OverrideEditorModel>(*container, QStringLiteral("dns"));
    OverrideAddSheetModel sheet;
    QSignalSpy closes(&sheet, &OverrideAddSheetModel::closeRequested);
    sheet.setEditor(dns.get());
    const auto titles = [&] {
        QStringList out;
        for (const QVariant &section : sheet.sections())
            out << section.toMap()[QStringLiteral("title")].toString();
        return out;
    };
    EXPECT_EQ(titles(), (QStringList{"Options", "Fake-IP", "Nameserver"}));
    EXPECT_TRUE(sheet.showsSearch()) << "ten candidates";
    sheet.search(QStringLiteral("blacklist excludes"));
    ASSERT_EQ(titles(), QStringList{"Fake-IP"}) << "the explanation is searched too";
    sheet.search(QString());

    dns->add(QStringLiteral("ipv6")); // elsewhere: the sheet still lists it
    sheet.select(QStringLiteral("fake-ip-filter"));
    sheet.select(QStringLiteral("fake-ip-filter-mode"));
    EXPECT_EQ(titles(), (QStringList{"Options", "Nameserver"}));
    EXPECT_THAT(patch().dnsOverrideKeys.members(),
                ElementsAre(DnsOverrideKey::ipv6, DnsOverrideKey::fakeIpFilter, DnsOverrideKey::fakeIpFilterMode));

    dns.reset();
    sheet.select(QStringLiteral("nameserver"));
    EXPECT_EQ(patch().dnsOverrideKeys.size(), 3u);
    EXPECT_EQ(closes.count(), 0);
}

} // namespace
