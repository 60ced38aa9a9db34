// The override editor over the real patch-config notifier and settings file:
// the DNS and TUN specs, adding and removing entries, sections, footers and
// the number check.
#include "views/network/network_page_model.h"
#include "views/override/override_editor_model.h"

#include "settings_fixture.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

using namespace settings_testing;
using ::testing::ElementsAre;

namespace {

using OverrideEditorTest = SettingsPageTest;

// Starts without a seeded configuration, so the editor is empty and all ten keys are still
// candidates. The test first reads what is on offer, then adds keys one by one and watches how
// sections() groups them.
TEST_F(OverrideEditorTest, DnsOffersTenKeysInThreeSectionsWithTheFilterModeFooter)
{
    OverrideEditorModel dns(*container, QStringLiteral("dns"));
    EXPECT_TRUE(dns.isEmpty());
    EXPECT_TRUE(dns.canAdd());
    // The expected text comes from the English localizations, so a change of wording there does
    // not break this check.
    EXPECT_EQ(dns.description(), AppLocalizations::load(LocaleValue(QStringLiteral("en"))).dnsOverrideDesc());

    const QVariantList candidates = dns.candidateSections();
    ASSERT_EQ(candidates.size(), 3);
    // The keys of all three sections go into one flat list. The comparison therefore fixes the
    // overall order of the ten keys, while the titles are checked on their own.
    QStringList titles, keys;
    for (const QVariant &section : candidates) {
        titles << section.toMap()[QStringLiteral("title")].toString();
        for (const QVariant &item : section.toMap()[QStringLiteral("items")].toList())
            keys << item.toMap()[QStringLiteral("key")].toString();
    }
    EXPECT_EQ(titles, (QStringList{"Options", "Fake-IP", "Nameserver"}));
    EXPECT_EQ(keys, (QStringList{"listen", "ipv6", "enhanced-mode", "fake-ip-filter", "fake-ip-filter-mode",
                                 "default-nameserver", "nameserver", "fallback", "proxy-server-nameserver",
                                 "direct-nameserver"}));

    // The footer of "Fake-IP" comes and goes with the filter mode.
    dns.add(QStringLiteral("fake-ip-filter"));
    dns.add(QStringLiteral("nameserver"));
    // Options has no added key yet and is left out, so Fake-IP sits at index 0. Once "listen" is
    // added, Options appears before it and Fake-IP moves to index 1.
    QVariantList sections = dns.sections();
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].toMap()[QStringLiteral("title")], QStringLiteral("Fake-IP"));
    EXPECT_EQ(sections[0].toMap()[QStringLiteral("footer")], QString());
    dns.add(QStringLiteral("fake-ip-filter-mode"));
    dns.add(QStringLiteral("listen"));
    // The list fetched earlier is a copy that does not follow later adds, so it has to be read
    // again.
    sections = dns.sections();
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].toMap()[QStringLiteral("title")], QStringLiteral("Options")) << "in offered order";
    EXPECT_EQ(sections[1].toMap()[QStringLiteral("footer")].toString(),
              QStringLiteral("In Fake-IP filter mode, blacklist excludes matches, whitelist fakes only matches, and rule matches as rules."));
    // "fake-ip-filter" is still present and keeps the Fake-IP section alive at index 1; only its
    // footer goes.
    dns.remove(QStringLiteral("fake-ip-filter-mode"));
    EXPECT_EQ(dns.sections()[1].toMap()[QStringLiteral("footer")], QString());
}

TEST_F(OverrideEditorTest, AddAndRemoveResetFromTheDefaultsKeepKeysNotOfferedAndAreSaved)
{
    // An older file: a changed mode, a key the page does not offer.
    Config seeded;
    // The mode and the server list are changed, but their keys are not in dnsOverrideKeys. Such
    // leftover values must not show up when the key is added later.
    seeded.patchClashConfig.dns.enhancedMode = DnsMode::fakeIp;
    seeded.patchClashConfig.dns.nameserver = {"1.1.1.1"};
    // "enable" is a real key that the page does not offer. It has to survive every add and remove
    // below.
    seeded.patchClashConfig.dnsOverrideKeys = OrderedSet<DnsOverrideKey>{DnsOverrideKey::enable};
    seed(seeded);
    OverrideEditorModel dns(*container, QStringLiteral("dns"));
    EXPECT_TRUE(dns.isEmpty()) << "a key that is not offered is not shown";

    dns.add(QStringLiteral("enhanced-mode"));
    EXPECT_EQ(dns.subtitle(QStringLiteral("enhanced-mode")), QStringLiteral("redir-host")) << "the default, not the old value";
    // The stored value and the shown text are spelled differently: setValue takes "fakeIp", while
    // the subtitle reads "fake-ip".
    dns.setValue(QStringLiteral("enhanced-mode"), QStringLiteral("fakeIp"));
    EXPECT_EQ(dns.subtitle(QStringLiteral("enhanced-mode")), QStringLiteral("fake-ip"));
    dns.add(QStringLiteral("nameserver"));
    EXPECT_EQ(patch().dns.nameserver, Dns().nameserver);

    Config saved = savedAfterDelay();
    // The seeded key stays first and the new ones follow in the order they were added.
    EXPECT_THAT(saved.patchClashConfig.dnsOverrideKeys.members(),
                ElementsAre(DnsOverrideKey::enable, DnsOverrideKey::enhancedMode, DnsOverrideKey::nameserver));
    EXPECT_EQ(saved.patchClashConfig.dns.enhancedMode, DnsMode::fakeIp);

    // Adding already set the default list, so the value is changed first; otherwise the check
    // after the removal could not tell a reset from a list left alone.
    dns.setValue(QStringLiteral("nameserver"), QStringList{QStringLiteral("9.9.9.9")});
    dns.remove(QStringLiteral("nameserver"));
    dns.remove(QStringLiteral("enhanced-mode"));
    saved = savedAfterDelay();
    EXPECT_THAT(saved.patchClashConfig.dnsOverrideKeys.members(), ElementsAre(DnsOverrideKey::enable));
    EXPECT_EQ(saved.patchClashConfig.dns.nameserver, Dns().nameserver) << "removed: back to the two default servers";
    EXPECT_EQ(saved.patchClashConfig.dns.enhancedMode, DnsMode::redirHost);

    // Removing a key that is not offered does nothing.
    dns.remove(QStringLiteral("enable"));
    EXPECT_TRUE(patch().dnsOverrideKeys.contains(DnsOverrideKey::enable));
}

// Works on the editor that the network page hands out, not on one built separately, so that the
// page's add row and footer can be seen to follow changes made through the editor.
TEST_F(OverrideEditorTest, TheTunSectionOffersEightKeysAndKeepsTheOthers)
{
    Config seeded;
    // Neither key is among the eight offered ones. The editor must count as empty although the set
    // is not, and both keys must still be in the saved set.
    seeded.patchClashConfig.tunOverrideKeys = OrderedSet<TunOverrideKey>{TunOverrideKey::gso, TunOverrideKey::excludeSrcPort};
    seeded.patchClashConfig.tunOverride.dnsHijack = {"tcp://1.1.1.1:53"};
    seed(seeded);
    NetworkPageModel page(*container, {});
    OverrideEditorModel &tun = *page.tunOverrides();
    EXPECT_TRUE(tun.isEmpty());
    EXPECT_TRUE(page.showsTunAddRow());

    const QVariantList candidates = tun.candidateSections();
    ASSERT_EQ(candidates.size(), 1);
    const QVariantMap options = candidates[0].toMap();
    EXPECT_EQ(options[QStringLiteral("title")], QStringLiteral("Options"));
    QStringList labels, subtitles;
    for (const QVariant &item : options[QStringLiteral("items")].toList()) {
        // A candidate carries a subtitle only where there is something to explain: MTU has none,
        // congestion control has its note about the mips stack.
        labels << item.toMap()[QStringLiteral("title")].toString();
        subtitles << item.toMap()[QStringLiteral("subtitle")].toString();
    }
    EXPECT_EQ(labels, (QStringList{"MTU", "TCP congestion control", "Strict route", "Route addresses",
                                   "Route exclude addresses", "DNS hijacking", "UDP timeout", "Disable ICMP forwarding"}));
    EXPECT_EQ(subtitles[0], QString());
    EXPECT_EQ(subtitles[1], QStringLiteral("TCP congestion control works only with the mips stack."));

    tun.add(QStringLiteral("mtu"));
    EXPECT_EQ(tun.value(QStringLiteral("mtu")).toLongLong(), 9000);
    tun.add(QStringLiteral("dns-hijack"));
    EXPECT_EQ(tun.value(QStringLiteral("dns-hijack")).toStringList(), QStringList{QStringLiteral("any:53")});
    // Changing, removing and adding again must end at "any:53", not at the edited address. The key
    // then also appears once in the saved set, at the end.
    tun.setValue(QStringLiteral("dns-hijack"), QStringList{QStringLiteral("udp://8.8.8.8:53")});
    tun.remove(QStringLiteral("dns-hijack"));
    tun.add(QStringLiteral("dns-hijack"));
    EXPECT_EQ(tun.value(QStringLiteral("dns-hijack")).toStringList(), QStringList{QStringLiteral("any:53")});

    const Config saved = savedAfterDelay();
    EXPECT_THAT(saved.patchClashConfig.tunOverrideKeys.members(),
                ElementsAre(TunOverrideKey::gso, TunOverrideKey::excludeSrcPort, TunOverrideKey::mtu,
                            TunOverrideKey::dnsHijack));

    // The footer: two fixed lines, then the explanations of the shown keys.
    EXPECT_EQ(page.tunFooter().split('\n').size(), 3) << page.tunFooter().toStdString();
    // With mtu and dns-hijack shown there were three lines, so just one of the two brings an
    // explanation. These six keys complete the eight and use up the candidates.
    for (const QString &key : QStringList{"congestion-controller", "strict-route", "route-address",
                                          "route-exclude-address", "udp-timeout", "disable-icmp-forwarding"})
        tun.add(key);
    EXPECT_FALSE(tun.canAdd());
    EXPECT_FALSE(page.showsTunAddRow());
    const QStringList lines = page.tunFooter().split('\n');
    // Seven lines are two fixed ones and five explanations, so three of the eight keys add none.
    // The congestion control text comes first although its key was added after mtu and dns-hijack:
    // the lines do not follow the order of adding.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[2].startsWith("TCP congestion control"));
    EXPECT_TRUE(lines[6].startsWith("With ICMP forwarding disabled"));
    tun.remove(QStringLiteral("mtu"));
    EXPECT_TRUE(page.showsTunAddRow());
}

// Adds all ten DNS keys and all eight TUN keys over values that differ from the defaults, so a key
// whose reset is forgotten shows its old value in the table check.
TEST_F(OverrideEditorTest, EveryOfferedKeyStartsFromItsDefaultWhateverTheModelHeld)
{
    // A model far from the defaults, as an older file may hold it.
    Config seeded;
    // A reference into seeded, so the assignments below change the configuration itself and must
    // come before seed(). The key sets stay empty; only the values are set.
    Dns &dns = seeded.patchClashConfig.dns;
    dns.listen = "0.0.0.0:53";
    dns.ipv6 = true;
    dns.enhancedMode = DnsMode::fakeIp;
    dns.fakeIpFilter = {"x"};
    dns.fakeIpFilterMode = FakeIpFilterMode::rule;
    dns.defaultNameserver = dns.nameserver = dns.fallback = dns.proxyServerNameserver = dns.directNameserver = {"x"};
    ProfileTun &tun = seeded.patchClashConfig.tunOverride;
    // Seeding bypasses the input check: 1 is below the 1280 that submitText demands for this key.
    tun.mtu = 1;
    tun.congestionController = "bbr";
    tun.strictRoute = tun.disableIcmpForwarding = true;
    tun.routeAddress = tun.routeExcludeAddress = tun.dnsHijack = {"x"};
    tun.udpTimeout = 1;
    seed(seeded);

    struct Expected {
        const char *area;
        const char *key;
        const char *subtitle; // the row's second line ("" for a switch)
        // An invalid QVariant skips the value check, as for "nameserver", whose list is compared
        // with Dns() after the loop. A QVariant holding an empty QString is still valid, so the
        // "listen" row is checked.
        QVariant value;
    };
    const Expected table[] = {
        {"dns", "listen", "", QString()},
        {"dns", "ipv6", "", false},
        {"dns", "enhanced-mode", "redir-host", QStringLiteral("redirHost")},
        {"dns", "fake-ip-filter", "3 items", QStringList{"www.msftconnecttest.com", "www.msftncsi.com", "dns.msftncsi.com"}},
        {"dns", "fake-ip-filter-mode", "blacklist", QStringLiteral("blacklist")},
        {"dns", "default-nameserver", "4 items", QStringList{"114.114.114.114", "223.5.5.5", "8.8.8.8", "1.0.0.1"}},
        {"dns", "nameserver", "2 items", QVariant()},
        {"dns", "fallback", "None", QStringList()},
        {"dns", "proxy-server-nameserver", "None", QStringList()},
        {"dns", "direct-nameserver", "None", QStringList()},
        {"tun", "mtu", "9000", qint64(9000)},
        {"tun", "congestion-controller", "cubic", QStringLiteral("cubic")},
        {"tun", "strict-route", "", false},
        {"tun", "route-address", "None", QStringList()},
        {"tun", "route-exclude-address", "None", QStringList()},
        {"tun", "dns-hijack", "1 item", QStringList{"any:53"}},
        {"tun", "udp-timeout", "300", qint64(300)},
        {"tun", "disable-icmp-forwarding", "", false},
    };
    OverrideEditorModel dnsPage(*container, QStringLiteral("dns"));
    OverrideEditorModel tunPage(*container, QStringLiteral("tun"));
    for (const Expected &row : table) {
        OverrideEditorModel &page = QLatin1String(row.area) == QLatin1String("dns") ? dnsPage : tunPage;
        const QString key = QString::fromLatin1(row.key);
        page.add(key);
        EXPECT_EQ(page.subtitle(key), QString::fromLatin1(row.subtitle)) << row.key;
        if (row.value.isValid()) {
            EXPECT_EQ(page.value(key), row.value) << row.key;
        }
    }
    EXPECT_FALSE(dnsPage.canAdd());
    EXPECT_FALSE(tunPage.canAdd());
    EXPECT_EQ(patch().dns.nameserver, Dns().nameserver);
    // All TUN keys share one section, and with every key added index 1 is congestion-controller,
    // right after mtu.
    const QVariantList options = tunPage.sections()[0].toMap()[QStringLiteral("entries")].toList()[1].toMap()[QStringLiteral("options")].toList();
    QStringList controllers;
    for (const QVariant &option : options)
        controllers << option.toMap()[QStringLiteral("label")].toString();
    EXPECT_EQ(controllers, (QStringList{"cubic", "reno", "bbr", "bbr3"}));
    const Config saved = savedAfterDelay();
    // Comparing the whole struct also covers the fields that have no row in the table.
    EXPECT_EQ(saved.patchClashConfig.tunOverride, ProfileTun());
}

TEST_F(OverrideEditorTest, TheAddSheetStoresEachPickInOrderAndClosesAfterTheLast)
{
    Config seeded;
    // Seeds six of the eight offered keys, which leaves exactly two picks: the first must keep the
    // sheet open and the second must close it.
    for (TunOverrideKey key : editableTunOverrideKeys())
        if (key != TunOverrideKey::mtu && key != TunOverrideKey::udpTimeout)
            seeded.patchClashConfig.tunOverrideKeys.add(key);
    seed(seeded);
    OverrideEditorModel tun(*container, QStringLiteral("tun"));
    SelectionSheetModel sheet;
    QSignalSpy closes(&sheet, &SelectionSheetModel::closeRequested);
    tun.offerCandidates(&sheet);
    // Picked before mtu on purpose: mtu comes first in the offered order, so the stored order
    // shows that the order of picking counts.
    sheet.select(QStringLiteral("udp-timeout"));
    EXPECT_EQ(closes.count(), 0);
    sheet.select(QStringLiteral("mtu"));
    EXPECT_EQ(closes.count(), 1);
    const std::vector<TunOverrideKey> members = patch().tunOverrideKeys.members();
    // Stops the test here if keys are missing, since size() - 2 is unsigned and would wrap around
    // to a huge index.
    ASSERT_GE(members.size(), 2u);
    EXPECT_EQ(members[members.size() - 2], TunOverrideKey::udpTimeout);
    EXPECT_EQ(members.back(), TunOverrideKey::mtu);
}

TEST_F(OverrideEditorTest, NumberAndTextEntriesAreCheckedBeforeAnythingIsWritten)
{
    OverrideEditorModel tun(*container, QStringLiteral("tun"));
    // Adding the keys sets 9000 and 300, the values that the refused rows below expect to find
    // unchanged.
    tun.add(QStringLiteral("mtu"));
    tun.add(QStringLiteral("udp-timeout"));
    struct Case {
        const char *key;
        const char *text;
        const char *error; // "" when accepted
        qint64 stored;
    };
    // The rows share one editor, so their order matters: refused texts come before the first
    // accepted one for the same key. The lowest 64-bit number still parses and gets the range
    // message, while 2^63 does not parse. "0x600" is 6 * 256 = 1536.
    const Case cases[] = {
        {"mtu", "1279", "MTU must be between 1280 and 65535", 9000},
        {"mtu", "abc", "MTU must be a number", 9000},
        {"mtu", "", "MTU cannot be empty", 9000},
        {"mtu", "   ", "MTU cannot be empty", 9000},
        {"mtu", "99999999999999999999", "MTU must be a number", 9000},   // beyond 64 bits
        {"mtu", "9223372036854775808", "MTU must be a number", 9000},    // 2^63
        {"mtu", "-9223372036854775808", "MTU must be between 1280 and 65535", 9000},
        {"mtu", "65535", "", 65535},
        {"mtu", " 1500 ", "", 1500},
        {"mtu", "0x600", "", 1536},
        {"mtu", "+1400", "", 1400},
        {"udp-timeout", "0", "UDP timeout must be between 1 and 2147483647", 300},
        {"udp-timeout", "2147483648", "UDP timeout must be between 1 and 2147483647", 300},
        {"udp-timeout", "2147483647", "", 2147483647},
    };
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(tun.submitText(key, QString::fromLatin1(c.text)), QString::fromLatin1(c.error)) << c.key << " " << c.text;
        EXPECT_EQ(tun.value(key).toLongLong(), c.stored) << c.key << " " << c.text;
    }
    // Ten characters are enough for 2147483647. submitText does not rely on this limit: the table
    // hands it 20 digits and gets an ordinary error back.
    EXPECT_EQ(tun.maxLength(QStringLiteral("mtu")), 10);

    // Routes: each entry at most 64 characters and a CIDR block.
    EXPECT_EQ(tun.maxLength(QStringLiteral("route-address")), 64);
    // An empty result means accepted. The plain address is refused because it lacks the prefix
    // length that "/8" supplies.
    EXPECT_FALSE(tun.validateListEntry(QStringLiteral("route-address"), QStringLiteral("10.0.0.0")).isEmpty());
    EXPECT_TRUE(tun.validateListEntry(QStringLiteral("route-address"), QStringLiteral("10.0.0.0/8")).isEmpty());

    // DNS listen: empty is stored, an address with a port passes, a bare port not.
    OverrideEditorModel dns(*container, QStringLiteral("dns"));
    dns.add(QStringLiteral("listen"));
    EXPECT_EQ(dns.submitText(QStringLiteral("listen"), QStringLiteral("1053")),
              QStringLiteral("Enter an address and port such as 0.0.0.0:1053"));
    EXPECT_EQ(dns.submitText(QStringLiteral("listen"), QStringLiteral(" 0.0.0.0:1053 ")), QString());
    EXPECT_EQ(patch().dns.listen, "0.0.0.0:1053");
    // Unlike the number fields, this one accepts an empty text, which replaces the address stored
    // just before.
    EXPECT_EQ(dns.submitText(QStringLiteral("listen"), QString()), QString());
    EXPECT_EQ(patch().dns.listen, "");
}

// Needs no container or settings file, as parseInteger works on the text alone.
TEST(OverrideFields, ParseIntegerTable)
{
    struct Case {
        const char *text;
        std::optional<std::int64_t> value;
    };
    // The negative limit reaches one further than the positive one: -2^63 is accepted, but 2^63 is
    // refused in decimal and in hex. 18446744073709551616 is 2^64, which would wrap to 0 in
    // unsigned 64-bit arithmetic. A sign may precede the hex prefix, but a sign or prefix without
    // digits is no number.
    const Case cases[] = {
        {"42", 42}, {"-1", -1}, {"+7", 7}, {"0x10", 16}, {"0XfF", 255}, {"-0x10", -16},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"18446744073709551616", std::nullopt},
        {"0x8000000000000000", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}, {"0x", std::nullopt},
        {"1.5", std::nullopt}, {"12a", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OverrideFields::parseInteger(QString::fromLatin1(c.text)), c.value) << c.text;
}

} // namespace
