// The TUN section of the network page through the product: a returning user
// with a plan goes from the home by clicks to the network page, opens the
// section's "Add override entry" sheet and picks MTU and the route
// addresses, closes the sheet with Escape, gives the MTU a value through its
// dialog (a value below the range is refused with its message) and a route
// through the list editor (an entry that is no CIDR is refused), and closes
// the editor with Escape. After each step the stored settings (the settings
// record in memory and the preferences file the product writes) hold what
// the page shows, and the root navigator holds the routes it should.
#include "road_harness.h"
#include "road_script.h"

#include "common/files/app_path.h"
#include "common/files/atomic_file_preferences_store.h"
#include "l10n/app_localizations.h"
#include "manager/status/status_manager_host.h"
#include "manager/status/status_manager_state.h"
#include "providers/config.h"
#include "providers/global_state.h"
#include "ui/navigation/navigator.h"

#include <QAccessible>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tunroad {

using road::rootDepth;

// The routes of the root navigator, by class, for messages.
std::string routeNames()
{
    std::string names;
    if (Navigator *root = Navigator::root()) {
        for (QQuickItem *route : root->routes())
            names += std::string(route->metaObject()->className()) + " ";
    }
    return names;
}

// The root navigator's top route: the sheet or page shown in front.
QQuickItem *topRoute() { return Navigator::root() ? Navigator::root()->top() : nullptr; }

// The visible item under `root` whose text is `text`.
QQuickItem *textIn(QQuickItem *root, const QString &text)
{
    return root ? road::findItem(root, [&](QQuickItem *item) { return item->property("text").toString() == text; })
                : nullptr;
}

// The row of the top route that shows `title` (the candidate of the add
// sheet): the nearest item above the title's text that takes clicks.
QQuickItem *rowTitled(const QString &title)
{
    QQuickItem *text = textIn(topRoute(), title);
    for (QQuickItem *up = text; up && up != topRoute(); up = up->parentItem()) {
        if (up->metaObject()->indexOfSignal("clicked()") >= 0)
            return up;
    }
    return text;
}

// Clears the open input dialog's field, types `text` and presses Submit.
void submitValue(road::Product &p, const QString &text)
{
    QQuickItem *submit = p.dialogAction("submitAction");
    ASSERT_TRUE(submit) << "no input dialog";
    p.retype(p.dialog()->findChild<QQuickItem *>(QStringLiteral("field")), text);
    if (testing::Test::HasFatalFailure())
        return;
    p.click(submit);
}

// The error the open dialog's field named `name` shows ("" without one).
QString fieldError(road::Product &p, const char *name)
{
    QQuickItem *field = p.dialog() ? p.dialog()->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
    return field ? field->property("errorText").toString() : QString();
}

// The settings record's TUN override as the product holds it now.
PatchClashConfig heldPatch() { return globalState().container().read(patchClashConfigProvider); }

// The settings record's patch as the preferences file holds it now.
Json savedPatch()
{
    const QString path = testing_support::runTask(appPath().sharedPreferencesPath());
    const Json all = AtomicFilePreferencesStore::decodeFile(path);
    for (auto it = all.begin(); it != all.end(); ++it) {
        const std::string &key = it.key();
        if ((key == "config" || key.ends_with(".config")) && it.value().is_string()) {
            const Json config = parseJson(it.value().get<std::string>());
            if (const Json *patch = findMember(config, "patchClashConfig"))
                return *patch;
        }
    }
    return Json::object();
}

// Waits until the preferences file's patch satisfies `holds` (the product
// saves a little after the last change).
bool savedSoon(road::Product &p, const std::function<bool(const Json &)> &holds)
{
    return p.waitFor([&] { return holds(savedPatch()); }, std::chrono::seconds(5));
}

Json savedTun(const Json &patch)
{
    const Json *tun = findMember(patch, "tun-override");
    return tun ? *tun : Json::object();
}

bool savedKey(const Json &patch, const std::string &key)
{
    const Json *keys = findMember(patch, "tun-override-keys");
    return keys && keys->is_array() && std::find(keys->begin(), keys->end(), Json(key)) != keys->end();
}

} // namespace tunroad

TEST(ProductRoad, TunRoad)
{
    using namespace tunroad;
    road::Product p(road::backendScript(), road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;
    const AppLocalizations l10n = currentAppLocalizations();
    EXPECT_EQ(p.window().size(), QSize(440, 600));

    // From the home: the account page, the tools page, the advanced
    // configuration, the network page.
    ASSERT_TRUE(p.waitNamed("mapHomeAccount"));
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.waitNamed("advancedSettingsRow"));
    p.settle(QStringLiteral("the account page"));
    p.openByClick(p.named("advancedSettingsRow"), road::tr("高级设置", "Advanced settings"));
    if (testing::Test::HasFatalFailure())
        return;
    p.openByClick(p.named("advancedItem"), l10n.advancedConfig());
    if (testing::Test::HasFatalFailure())
        return;
    p.openByClick(p.named("networkItem"), l10n.network());
    if (testing::Test::HasFatalFailure())
        return;
    const int networkDepth = rootDepth();
    EXPECT_TRUE(heldPatch().tunOverrideKeys.empty()) << "no TUN override yet";
    ASSERT_FALSE(p.named("entry_mtu"));

    // The add row is one button read as its text ("Add override entry");
    // taken by the keyboard, it opens the add sheet like its add button.
    QQuickItem *addRow = p.named("tunAddRow");
    ASSERT_TRUE(addRow);
    QQuickItem *addCard = road::findItem(addRow, [](QQuickItem *item) { return item->objectName() == QLatin1String("rowCard"); });
    ASSERT_TRUE(addCard);
    auto *addButton = addCard->property("button").value<QQuickItem *>();
    ASSERT_TRUE(addButton);
    QAccessibleInterface *addNode = QAccessible::queryAccessibleInterface(addButton);
    ASSERT_TRUE(addNode);
    EXPECT_EQ(addNode->role(), QAccessible::Button);
    EXPECT_EQ(addNode->text(QAccessible::Name), l10n.addOverrideEntry());
    addButton->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(p.waitFor([&] { return addButton->hasActiveFocus(); }));
    QTest::keyClick(&p.window(), Qt::Key_Space);
    ASSERT_TRUE(p.waitFor([&] { return rootDepth() == networkDepth + 1 && rowTitled(QStringLiteral("MTU")); }))
        << "the keyboard did not open the add sheet: " << routeNames();
    p.settle(QStringLiteral("the add sheet's rise"));
    EXPECT_TRUE(p.escape()) << "Escape closed nothing";
    ASSERT_EQ(rootDepth(), networkDepth) << routeNames();

    // The add sheet: MTU and the route addresses, each added at its pick.
    p.click(p.named("tunAddButton"));
    ASSERT_TRUE(p.waitFor([&] { return rootDepth() == networkDepth + 1 && rowTitled(QStringLiteral("MTU")); }))
        << "the add sheet did not open: " << routeNames();
    p.shot("tun_10_add_sheet");
    p.click(rowTitled(QStringLiteral("MTU")));
    ASSERT_TRUE(p.waitFor([&] { return !rowTitled(QStringLiteral("MTU")); })) << "a pick leaves the sheet's list";
    EXPECT_TRUE(heldPatch().tunOverrideKeys.contains(TunOverrideKey::mtu));
    EXPECT_TRUE(savedSoon(p, [](const Json &patch) { return savedKey(patch, "mtu"); })) << savedPatch().dump();
    ASSERT_TRUE(rowTitled(l10n.routeAddress()));
    p.click(rowTitled(l10n.routeAddress()));
    ASSERT_TRUE(p.waitFor([&] { return !rowTitled(l10n.routeAddress()); }));
    EXPECT_TRUE(heldPatch().tunOverrideKeys.contains(TunOverrideKey::routeAddress));
    EXPECT_TRUE(savedSoon(p, [](const Json &patch) { return savedKey(patch, "route-address"); }))
        << savedPatch().dump();
    EXPECT_EQ(rootDepth(), networkDepth + 1) << "the sheet stays open while keys are left: " << routeNames();
    p.shot("tun_11_add_sheet_picked");

    // One Escape closes the sheet, and only the sheet.
    EXPECT_TRUE(p.escape()) << "Escape closed nothing";
    EXPECT_EQ(rootDepth(), networkDepth) << routeNames();
    ASSERT_TRUE(p.waitNamed("entry_mtu"));
    EXPECT_TRUE(p.named("entry_route-address"));
    EXPECT_TRUE(p.named("tunAddButton")) << "keys are left to add";
    p.shot("tun_12_entries");

    // The MTU's dialog refuses 576 with its message and keeps 1400.
    p.click(p.named("entry_mtu"));
    ASSERT_TRUE(p.dialogAction("submitAction"));
    submitValue(p, QStringLiteral("576"));
    const QString refused = l10n.numberRangeTip(QStringLiteral("MTU"), QStringLiteral("1280"), QStringLiteral("65535"));
    EXPECT_TRUE(p.waitFor([&] { return fieldError(p, "field") == refused; }, std::chrono::seconds(5)))
        << fieldError(p, "field").toStdString();
    ASSERT_TRUE(p.dialog()) << "the refused value keeps the dialog";
    EXPECT_TRUE(textIn(p.dialog(), refused)) << "the message is shown";
    p.shot("tun_13_mtu_refused");
    EXPECT_NE(heldPatch().tunOverride.mtu, 576);
    submitValue(p, QStringLiteral("1400"));
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    EXPECT_TRUE(p.waitFor([&] { return heldPatch().tunOverride.mtu == 1400; })) << heldPatch().tunOverride.mtu;
    EXPECT_TRUE(savedSoon(p, [](const Json &patch) { return savedTun(patch).value("mtu", Json()) == Json(1400); }))
        << savedPatch().dump();
    p.settle(QStringLiteral("the dialog's exit"));
    ASSERT_TRUE(p.named("entry_mtu"));
    EXPECT_EQ(p.named("entry_mtu")->property("subtitle").toString(), QStringLiteral("1400"));
    EXPECT_EQ(rootDepth(), networkDepth);
    p.shot("tun_14_mtu_kept");

    // A route through the list editor: no CIDR, no entry; written when the editor closes.
    QQuickItem *routes = p.named("entry_route-address");
    ASSERT_TRUE(routes);
    p.openByClick(routes, routes->property("title").toString());
    if (testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(rootDepth(), networkDepth + 1);
    p.click(p.barAction(l10n.add()));
    ASSERT_TRUE(p.dialogAction("confirmAction"));
    QQuickItem *value = p.named("valueField");
    ASSERT_TRUE(value);
    p.type(value, QStringLiteral("10.0.0.0/40"));
    EXPECT_TRUE(p.waitFor([&] { return !value->property("errorText").toString().isEmpty(); }, std::chrono::seconds(5)))
        << "no CIDR, no entry";
    p.shot("tun_15_route_refused");
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(&p.window(), Qt::Key_Backspace);
    QTest::keyClick(&p.window(), Qt::Key_8);
    ASSERT_TRUE(p.waitFor([&] { return value->property("errorText").toString().isEmpty(); }, std::chrono::seconds(5)))
        << value->property("errorText").toString().toStdString();
    p.click(p.dialogAction("confirmAction"));
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    ASSERT_TRUE(p.waitNamed("entryRow0"));
    EXPECT_EQ(p.named("entryRow0")->property("title").toString(), QStringLiteral("10.0.0.0/8"));
    EXPECT_TRUE(heldPatch().tunOverride.routeAddress.empty()) << "nothing is written while the editor is open";
    p.shot("tun_16_route_added");

    EXPECT_TRUE(p.escape()) << "Escape closed nothing";
    EXPECT_EQ(rootDepth(), networkDepth) << routeNames();
    EXPECT_EQ(heldPatch().tunOverride.routeAddress, std::vector<std::string>{"10.0.0.0/8"});
    EXPECT_TRUE(savedSoon(p, [](const Json &patch) {
        return savedTun(patch).value("route-address", Json()) == Json::array({"10.0.0.0/8"});
    })) << savedPatch().dump();
    ASSERT_TRUE(p.named("entry_route-address"));
    EXPECT_EQ(p.named("entry_route-address")->property("subtitle").toString(), l10n.itemsCount(1));
    EXPECT_EQ(heldPatch().tunOverride.mtu, 1400) << "the MTU stays";
    p.shot("tun_17_network_after");

    // TUN switched on where its helper cannot be used (this build carries no
    // core manifest): the switch goes back off; the helper's own reason is
    // shown first, then that TUN was turned off, each once.
    QQuickItem *tunRow = p.named("tunRow");
    ASSERT_TRUE(tunRow);
    StatusManagerHost *status = StatusManagerHost::of(tunRow);
    ASSERT_TRUE(status);
    std::vector<std::string> shown;
    QObject watch;
    QObject::connect(&status->state(), &StatusManagerState::entriesChanged, &watch, [&] {
        for (const StatusMessageEntry &entry : status->state().entries()) {
            const std::string seen = entry.message.id + " " + entry.message.text;
            if (entry.visible && std::find(shown.begin(), shown.end(), seen) == shown.end())
                shown.push_back(seen);
        }
    });
    const qsizetype updatesBefore = p.coreRequests("updateConfig").size();
    p.click(tunRow);
    ASSERT_TRUE(p.waitFor([&] { return !shown.empty(); }, std::chrono::seconds(20))) << "no notice";
    EXPECT_TRUE(p.waitFor([&] { return !heldPatch().tun.enable; })) << "the switch goes back off";
    // The live settings follow the switch (a debounced update to the core)
    // once it is off again: by then every path of the toggle has run.
    EXPECT_TRUE(p.waitFor([&] { return p.coreRequests("updateConfig").size() > updatesBefore; }, std::chrono::seconds(20)));
    p.settle(QStringLiteral("the notices' entrance"));
    p.shot("tun_18_tun_refused");
    std::string all;
    for (const std::string &each : shown)
        all += each + "\n";
    ASSERT_EQ(shown.size(), 2u) << all;
    EXPECT_NE(shown[0].find(l10n.helperCorruptTip().toStdString()), std::string::npos) << all;
    EXPECT_NE(shown[1].find(l10n.tunAuthorizationFailed().toStdString()), std::string::npos) << all;
}
