// The general page, the inbound rows with their generated credentials, the
// port form, the tools page and the network page's own rows, over the real
// notifiers and settings file.
#include "views/general/general_page_model.h"
#include "views/network/network_page_model.h"
#include "views/port/port_form_model.h"
#include "views/tools/tools_page_model.h"

#include "providers/actions/system_action.h"
#include "support/log_capture.h"

#include "settings_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>

#include <functional>
#include <memory>

#include <gmock/gmock.h>

using namespace settings_testing;
using testing_support::LogCapture;

namespace {

using GeneralPageTest = SettingsPageTest;

// Exercises the models behind the settings pages over one provider container. Their setters change
// the notifiers at once, which app(), patch() and network() read back, while savedAfterDelay()
// shows what the delayed save put in the settings file. The tests therefore check the live state
// first and the file near the end, and they seed a configuration before building a page.
// answerMapForm() plays the user in the map editor's entry form. lettersAndDigits() also accepts
// an empty text, so its callers check the length as well.
bool lettersAndDigits(const std::string &text)
{
    return QRegularExpression(QStringLiteral("^[A-Za-z0-9]*$")).match(QString::fromStdString(text)).hasMatch();
}

TEST_F(GeneralPageTest, SectionsFootersAndRowsFollowTheWatchedSwitches)
{
    GeneralPageModel page(*container);
    const QVariantList sections = page.sections();
    ASSERT_EQ(sections.size(), 6);
    QStringList titles;
    for (const QVariant &section : sections)
        titles << section.toMap()[QStringLiteral("title")].toString();
    EXPECT_EQ(titles, (QStringList{"Startup and background", "Requests and updates", "Inbound", "Connection", "Core",
                                   "Logs and diagnostics"}));
    EXPECT_EQ(sections[0].toMap()[QStringLiteral("footer")].toString(),
              QStringLiteral("Silent launch starts without showing the window.\nAuto run starts the proxy when the app "
                             "opens.\nOn demand pauses the proxy on excluded Wi-Fi."));
    // Index 2 is the Inbound section. With both switches off, the rows that depend on them are
    // missing.
    EXPECT_EQ(page.rowsOf(2), (QStringList{"port", "allowLan", "externalController", "authentication"}));

    // The list tells of a change only when it differs: a setting that adds
    // no row (here the hosts, written as the Hosts page closes) leaves the
    // page's rows as they are.
    int changes = 0;
    QObject::connect(&page, &SettingsViewModel::changed, [&] { ++changes; });
    QSignalSpy sectionsChanged(&page, &GeneralPageModel::sectionsChanged);
    // Set to the opposite of the present value, so that it is a real change whatever the default
    // is.
    page.setToggle(QStringLiteral("ipv6"), !page.toggle(QStringLiteral("ipv6")));
    page.setHosts({MapInputEntry{QStringLiteral("example.test"), QStringLiteral("127.0.0.1")}});
    // A lower bound, because one setting may cause more than one change signal; the count of
    // section changes below is exact.
    EXPECT_GE(changes, 2);
    EXPECT_EQ(sectionsChanged.count(), 0);
    EXPECT_EQ(page.sections(), sections);
    page.setToggle(QStringLiteral("externalController"), true);
    page.setToggle(QStringLiteral("authentication"), true);
    EXPECT_GE(changes, 4);
    // One signal for each switch: the first adds the secret row, the second the account and
    // password rows.
    EXPECT_EQ(sectionsChanged.count(), 2);
    // The added rows stand directly below the switch that brings them.
    EXPECT_EQ(page.rowsOf(2), (QStringList{"port", "allowLan", "externalController", "secret", "authentication",
                                           "account", "password"}));
    EXPECT_EQ(page.rowTitle(QStringLiteral("secret")), QStringLiteral("External controller secret"));
    EXPECT_EQ(page.rowTitle(QStringLiteral("ipv6")), QStringLiteral("IPv6"));
}

TEST_F(GeneralPageTest, TogglesMapOntoTheirFieldsAndAreSaved)
{
    Config seeded;
    // Both fields are set to the value that reads as off, so the test does not depend on the
    // defaults. Seeding has to come before the page is built.
    seeded.patchClashConfig.findProcessMode = FindProcessMode::off;
    seeded.patchClashConfig.geodataLoader = GeodataLoader::standard;
    seed(seeded);
    GeneralPageModel page(*container);
    EXPECT_FALSE(page.toggle(QStringLiteral("findProcess")));
    EXPECT_FALSE(page.toggle(QStringLiteral("geoLowMemory")));

    page.setToggle(QStringLiteral("findProcess"), true);
    page.setToggle(QStringLiteral("geoLowMemory"), true);
    // Flipped from the current value. The result is kept in closeConnections below and compared
    // with the file.
    page.setToggle(QStringLiteral("autoCloseConnections"), !app().closeConnections);
    page.setToggle(QStringLiteral("appendSystemDns"), true);
    page.setToggle(QStringLiteral("onlyStatisticsProxy"), true);
    page.setLogLevel(QStringLiteral("silent"));
    // An unknown level must leave "silent" in place, which the saved value below proves.
    page.setLogLevel(QStringLiteral("loud")); // not a level: nothing
    const bool closeConnections = app().closeConnections;

    const Config saved = savedAfterDelay();
    EXPECT_EQ(saved.patchClashConfig.findProcessMode, FindProcessMode::always);
    EXPECT_EQ(saved.patchClashConfig.geodataLoader, GeodataLoader::memconservative);
    EXPECT_EQ(saved.appSettingProps.closeConnections, closeConnections);
    EXPECT_TRUE(saved.networkProps.appendSystemDns);
    EXPECT_TRUE(saved.appSettingProps.onlyStatisticsProxy);
    EXPECT_EQ(saved.patchClashConfig.logLevel, LogLevel::silent);
    EXPECT_EQ(page.logLevels(), (QStringList{"debug", "info", "warning", "error", "silent"}));

    // The way back: off is written as its own mode, so the switch maps in both directions.
    page.setToggle(QStringLiteral("findProcess"), false);
    EXPECT_EQ(patch().findProcessMode, FindProcessMode::off);

    // The map the page binds holds every switch as toggle() reads it.
    const QVariantMap toggles = page.toggles();
    // Adding a switch to the page changes this number. The loop below then holds its entry in the
    // map to what toggle() gives.
    EXPECT_EQ(toggles.size(), 16);
    for (auto it = toggles.begin(); it != toggles.end(); ++it)
        EXPECT_EQ(it.value().toBool(), page.toggle(it.key())) << qPrintable(it.key());
    EXPECT_FALSE(toggles.contains(QStringLiteral("logLevel")));
}

TEST_F(GeneralPageTest, SwitchAndLogLevelRowsFollowOnlyTheirOwnField)
{
    GeneralPageModel page(*container);
    ConfigItem *autoLaunch = page.toggleRow(QStringLiteral("autoLaunch"));
    ConfigItem *findProcess = page.toggleRow(QStringLiteral("findProcess"));
    ConfigItem *appendDns = page.toggleRow(QStringLiteral("appendSystemDns"));
    ConfigItem *logLevel = page.logLevelRow();
    ASSERT_TRUE(autoLaunch && findProcess && appendDns && logLevel);
    // The page hands out the same object again, so a binding or a spy on a row stays valid when
    // the row is asked for twice.
    EXPECT_EQ(page.toggleRow(QStringLiteral("autoLaunch")), autoLaunch) << "one row object per switch";
    // "hosts" is a row of the page but not a switch, and gives null instead of an empty row.
    EXPECT_EQ(page.toggleRow(QStringLiteral("hosts")), nullptr);
    EXPECT_EQ(autoLaunch->title(), QStringLiteral("Auto launch"));
    EXPECT_EQ(logLevel->optionLabels(), (QStringList{"debug", "info", "warning", "error", "silent"}));

    // The spies are made after the first reads, so they count only the changes that follow.
    QSignalSpy autoLaunchRedraws(autoLaunch, &ConfigItem::valueChanged);
    QSignalSpy findProcessRedraws(findProcess, &ConfigItem::valueChanged);
    QSignalSpy logLevelRedraws(logLevel, &ConfigItem::valueChanged);
    // Another field of the same record leaves each row alone.
    page.setToggle(QStringLiteral("silentLaunch"), !app().silentLaunch);
    // silentLaunch lies in the same record as autoLaunch, and ipv6 in the same one as findProcess
    // and the log level, so a row that watched the whole record would redraw here.
    page.setToggle(QStringLiteral("ipv6"), !patch().ipv6);
    EXPECT_EQ(autoLaunchRedraws.count(), 0);
    EXPECT_EQ(findProcessRedraws.count(), 0);
    EXPECT_EQ(logLevelRedraws.count(), 0);

    // The rows write their own field through the page.
    const bool wasOn = autoLaunch->value().toBool();
    autoLaunch->change(!wasOn);
    EXPECT_EQ(app().autoLaunch, !wasOn);
    // Exactly one redraw: the row is told through the page's state and does not announce the
    // change a second time.
    EXPECT_EQ(autoLaunchRedraws.count(), 1);
    findProcess->change(!findProcess->value().toBool());
    appendDns->change(true);
    // A choice row takes the position in its option list: 4 is the fifth label, "silent".
    logLevel->change(4);
    EXPECT_EQ(logLevelRedraws.count(), 1);
    // The three later changes touched other fields, so the count for this row stays at one.
    EXPECT_EQ(autoLaunchRedraws.count(), 1);
    const Config saved = savedAfterDelay();
    EXPECT_EQ(saved.appSettingProps.autoLaunch, !wasOn);
    EXPECT_TRUE(saved.networkProps.appendSystemDns);
    EXPECT_EQ(saved.patchClashConfig.logLevel, LogLevel::silent);
}

TEST_F(GeneralPageTest, SubtitlesAndTheTestUrlCheck)
{
    GeneralPageModel page(*container);
    EXPECT_EQ(page.userAgentSubtitle(), QStringLiteral("Default"));
    EXPECT_EQ(page.hostsSubtitle(), QStringLiteral("None"));
    // One entry and then twelve, to see the singular and the plural text.
    page.setHosts({{"a.lan", "10.0.0.1"}});
    EXPECT_EQ(page.hostsSubtitle(), QStringLiteral("1 item"));
    QList<MapInputEntry> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append({QStringLiteral("h%1").arg(i), QStringLiteral("10.0.0.%1").arg(i)});
    // Replaces the list and does not add to it: the count becomes 12, not 13.
    page.setHosts(twelve);
    EXPECT_EQ(page.hostsSubtitle(), QStringLiteral("12 items"));
    EXPECT_EQ(page.portSubtitle(), QStringLiteral("7890"));

    struct Case {
        const char *text;
        const char *error;
    };
    // An address needs a scheme, and it must be a web one: a bare host and a file URL are refused,
    // while an IP address with a port passes.
    const Case cases[] = {
        {"", "Test URL cannot be empty"},
        {"www.example.com/generate_204", "Test URL must be a URL"},
        {"file:///etc/hosts", "Test URL must be a URL"},
        {"https://example.com/generate_204", ""},
        {"http://10.0.0.1:8080/ping", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(page.validateTestUrl(QString::fromLatin1(c.text)), QString::fromLatin1(c.error)) << c.text;
    // A refused text comes back as its message and is not stored; an empty result means that it
    // was accepted. The file below holds only the second address.
    EXPECT_EQ(page.submitTestUrl(QStringLiteral("file:///x")), QStringLiteral("Test URL must be a URL"));
    EXPECT_EQ(page.submitTestUrl(QStringLiteral("https://example.com/generate_204")), QString());
    EXPECT_TRUE(page.defaultTestUrl().endsWith(QStringLiteral("/generate_204")));
    EXPECT_TRUE(page.defaultTestUrl().startsWith(QStringLiteral("https://")));
    const Config saved = savedAfterDelay();
    EXPECT_EQ(saved.appSettingProps.testUrl, "https://example.com/generate_204");
    EXPECT_EQ(saved.patchClashConfig.hosts.size(), 12u);
}

// Answers the map editor's next entry form with `key` and `value`; the
// banner when the form refuses them.
QString answerMapForm(MapEditModel &editor, const std::function<void()> &ask, const QString &key, const QString &value)
{
    // Stays null when ask() opens no form, for instance because the row does not exist, and the
    // caller then gets "no form" as the answer.
    MapEntryFormModel *form = nullptr;
    // Connected only around ask(), so that just this one request is caught. The lambda writes to a
    // local variable and must not outlive the call.
    const auto connection = QObject::connect(&editor, &EditViewModel::editorRequested,
                                             [&](QObject *asked) { form = qobject_cast<MapEntryFormModel *>(asked); });
    // The form has to be requested during this call, since no event loop runs before the check
    // below.
    ask();
    QObject::disconnect(connection);
    if (!form)
        return QStringLiteral("no form");
    form->setKey(key);
    form->setValue(value);
    const bool accepted = form->submit();
    // Read before finishEditor() tells the editor that the form is done, so the form is not
    // touched after that.
    const QString error = form->errorText();
    editor.finishEditor(accepted);
    return accepted ? QString() : error;
}

TEST_F(GeneralPageTest, HostsEditThroughTheMapEditorAndAreWrittenWhenItCloses)
{
    GeneralPageModel page(*container);
    page.setHosts({{"a.lan", "10.0.0.1"}, {"b.lan", "10.0.0.2"}});
    // The page gives the editor away: the caller owns it and deletes it.
    std::unique_ptr<MapEditModel> editor(page.hostsEditor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), QStringLiteral("Hosts"));

    // Add (trimmed), a refused key that exists, an edit of a key in place, a removal.
    EXPECT_EQ(answerMapForm(*editor, [&] { editor->add(); }, QStringLiteral(" c.lan "), QStringLiteral(" 10.0.0.3 ")), QString());
    // The add is refused because a.lan is still among the entries. The editor is told that the
    // form was not accepted, so its list stays as it was.
    EXPECT_EQ(answerMapForm(*editor, [&] { editor->add(); }, QStringLiteral("a.lan"), QStringLiteral("1.1.1.1")),
              QStringLiteral("Key already exists"));
    // Tapping the first row edits a.lan. The new key takes the old one's place instead of moving
    // to the end.
    EXPECT_EQ(answerMapForm(*editor, [&] { editor->tap(0); }, QStringLiteral("a2.lan"), QStringLiteral("10.0.0.9")), QString());
    // Row 1 is b.lan. Deleting only asks a question; the entry goes when finishConfirm(true)
    // answers it.
    editor->toggle(1);
    editor->deleteSelected();
    editor->finishConfirm(true);
    QStringList rows;
    for (const QVariant &row : editor->rows())
        rows << row.toMap().value(QStringLiteral("title")).toString() + "=" + row.toMap().value(QStringLiteral("subtitle")).toString();
    EXPECT_EQ(rows, (QStringList{"a2.lan=10.0.0.9", "c.lan=10.0.0.3"}));
    // Nothing is written while the editor is open.
    EXPECT_EQ(page.hosts().size(), 2);
    EXPECT_EQ(page.hosts().first().first, QStringLiteral("a.lan"));

    // True means that the editor may close. Only then is its result handed to the page, which
    // writes it.
    ASSERT_TRUE(editor->back());
    page.submitHosts(editor->result());
    EXPECT_EQ(page.hostsSubtitle(), QStringLiteral("2 items"));
    const Config saved = savedAfterDelay();
    // Copied into a list of pairs, so that the comparison covers the order of the entries as well
    // as their content.
    std::vector<std::pair<std::string, std::string>> stored;
    for (const auto &[key, value] : saved.patchClashConfig.hosts)
        stored.emplace_back(key, value);
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::string>>{{"a2.lan", "10.0.0.9"}, {"c.lan", "10.0.0.3"}}));

    // A close without a result writes nothing.
    page.submitHosts(QVariant());
    EXPECT_EQ(page.hosts().size(), 2);
}

TEST_F(GeneralPageTest, CredentialsAreGeneratedFromTheSecureAlphabetAndSecretsStayOutOfLogsAndTexts)
{
    // Opened before the page exists, so that the scan at the end covers each line logged while the
    // credentials are made and changed.
    LogCapture log;
    GeneralPageModel page(*container);

    page.setToggle(QStringLiteral("externalController"), true);
    // A copy, to compare with the secret that the next switching on generates.
    const std::string first = patch().secret;
    EXPECT_EQ(first.size(), 32u);
    EXPECT_TRUE(lettersAndDigits(first));
    page.setToggle(QStringLiteral("externalController"), false);
    EXPECT_EQ(patch().secret, "") << "switching off clears the secret";
    page.setToggle(QStringLiteral("externalController"), true);
    EXPECT_EQ(patch().secret.size(), 32u);
    EXPECT_NE(patch().secret, first) << "a new secret, not the earlier one";
    // On with a secret set keeps it.
    EXPECT_EQ(page.submitSecret(QStringLiteral("  mine  ")), QString());
    // A secret is generated only when none is set. This second switching on finds "mine", stored
    // without the blanks around it, and leaves it alone.
    page.setToggle(QStringLiteral("externalController"), true);
    EXPECT_EQ(patch().secret, "mine");

    page.setToggle(QStringLiteral("authentication"), true);
    const AuthenticationProps made = network().authentication;
    EXPECT_EQ(made.username.size(), 8u);
    EXPECT_EQ(made.password.size(), 16u);
    EXPECT_TRUE(lettersAndDigits(made.username) && lettersAndDigits(made.password));
    // Unlike the controller's secret, the account survives being switched off, so switching on
    // again finds it and generates nothing.
    page.setToggle(QStringLiteral("authentication"), false);
    page.setToggle(QStringLiteral("authentication"), true);
    EXPECT_EQ(network().authentication, made) << "an account set is kept";

    // Shown masked; the dialogs read the texts.
    EXPECT_EQ(page.passwordSubtitle(), QString(8, QChar(0x2022)));
    // Always eight dots: the secret here has four characters and the password sixteen, so the row
    // does not give the length away.
    EXPECT_EQ(page.secretSubtitle(), QString(8, QChar(0x2022)));
    EXPECT_EQ(page.passwordText().toStdString(), made.password);
    EXPECT_EQ(page.account().toStdString(), made.username);

    // Normalising the text rows.
    EXPECT_EQ(page.submitAccount(QStringLiteral("  jo:hn ")), QString());
    // Blanks at the ends and the colon inside are removed before the name is stored.
    EXPECT_EQ(network().authentication.username, "john");
    // The check for an empty name comes after that removal, so a lone colon counts as empty.
    EXPECT_EQ(page.submitAccount(QStringLiteral(":")), QStringLiteral("Account cannot be empty"));
    // The dialogs check as submitting would, without writing.
    EXPECT_EQ(page.checkText(QStringLiteral("account"), QStringLiteral(" : ")), QStringLiteral("Account cannot be empty"));
    EXPECT_EQ(page.checkText(QStringLiteral("password"), QStringLiteral(" x ")), QString());
    EXPECT_EQ(page.checkText(QStringLiteral("secret"), QStringLiteral("  ")),
              QStringLiteral("External controller secret cannot be empty"));
    // Still the name from before: neither checkText() nor the refused account has written
    // anything.
    EXPECT_EQ(network().authentication.username, "john");
    EXPECT_EQ(page.submitPassword(QStringLiteral("   ")), QStringLiteral("Password cannot be empty"));
    EXPECT_EQ(page.submitSecret(QString()), QStringLiteral("External controller secret cannot be empty"));
    {
        // Cut at the limit as the user counts characters: an emoji is never split.
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
        // The emoji takes two UTF-16 units, so 513 of them are 1026 units but 513 characters; the
        // cut leaves 512 whole ones.
        EXPECT_EQ(page.submitPassword(face.repeated(513)), QString());
        EXPECT_EQ(network().authentication.password, face.repeated(512).toStdString());
        // The leading "a" makes the units uneven: 129 characters become 128, the letter and 127
        // emoji. A cut at an even number of units would fall in the middle of a pair.
        EXPECT_EQ(page.submitAccount(QStringLiteral("a") + face.repeated(128)), QString());
        EXPECT_EQ(network().authentication.username, (QStringLiteral("a") + face.repeated(127)).toStdString());
        // Puts the generated password back, since the checks of the file and the logs below look
        // for it.
        EXPECT_EQ(page.submitPassword(made.password.c_str()), QString());
        EXPECT_EQ(page.submitAccount(QStringLiteral("john")), QString());
    }

    const Config saved = savedAfterDelay();
    EXPECT_EQ(saved.patchClashConfig.secret, "mine");
    EXPECT_EQ(saved.networkProps.authentication.password, made.password);

    // Nothing logged and no text form carries the secret or the password.
    for (const std::string &line : log.lines()) {
        EXPECT_EQ(line.find(made.password), std::string::npos) << line;
        EXPECT_EQ(line.find("mine"), std::string::npos) << line;
    }
    // The text forms are checked as well, because a record written to a log through toString()
    // would carry its secret along.
    EXPECT_EQ(patch().toString().find("mine"), std::string::npos);
    EXPECT_EQ(network().toString().find(made.password), std::string::npos);
    EXPECT_EQ(saved.toString().find(made.password), std::string::npos);
}

TEST_F(GeneralPageTest, PortFormChecksEveryFieldAndSavesAllTogether)
{
    struct Case {
        // In the order of the form's fields: the mixed port comes first and the transparent proxy
        // port last. Texts and marks share their index.
        std::array<const char *, 5> texts;
        const char *banner; // "" when it saves
        std::array<bool, 5> marked;
    };
    // The mixed port must lie in the range, so 0 is refused for it. The other four may be 0, and
    // several zeros are no duplicates. 1023 and 49152 lie just outside, 1024 and 49151 just
    // inside. A repeated port marks both of its fields.
    const Case cases[] = {
        {{"0", "0", "0", "0", "0"}, "Mixed port must be between 1024 and 49151", {true, false, false, false, false}},
        {{"1023", "0", "0", "0", "0"}, "Mixed port must be between 1024 and 49151", {true, false, false, false, false}},
        {{"49152", "0", "0", "0", "0"}, "Mixed port must be between 1024 and 49151", {true, false, false, false, false}},
        {{"65535", "0", "0", "0", "0"}, "Mixed port must be between 1024 and 49151", {true, false, false, false, false}},
        {{"7890", "", "0", "0", "0"}, "Port cannot be empty", {false, true, false, false, false}},
        {{"7890", "0", "7890", "0", "0"}, "Please enter a different port", {true, false, true, false, false}},
        {{"1024", "49151", "0", "0", "0"}, "", {false, false, false, false, false}},
        {{"01080", "0", "0", "0", "7891"}, "", {false, false, false, false, false}},
    };
    for (const Case &c : cases) {
        // Each form starts from the stored ports, and all five texts are then replaced, so what an
        // earlier row saved does not affect this one.
        PortFormModel form(*container);
        for (int i = 0; i < 5; ++i)
            form.setText(i, QString::fromLatin1(c.texts[std::size_t(i)]));
        EXPECT_EQ(form.banner(), QString::fromLatin1(c.banner)) << c.texts[0] << "," << c.texts[1] << "," << c.texts[2];
        const QStringList errors = form.errors();
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(!errors[i].isEmpty(), c.marked[std::size_t(i)]) << i << " " << c.texts[0];
        // A copy of the whole record, so a partial write to any of its fields would show.
        const PatchClashConfig before = patch();
        EXPECT_EQ(form.save(), QString::fromLatin1(c.banner).isEmpty());
        if (!QString::fromLatin1(c.banner).isEmpty()) {
            EXPECT_EQ(patch(), before) << "nothing written while a problem remains";
        }
    }
    // Left by the last row of the table, the last one to be saved.
    EXPECT_EQ(patch().mixedPort, 1080) << "a leading zero reads as 1080";
    EXPECT_EQ(patch().tproxyPort, 7891);

    // Typing: digits only, at most five.
    PortFormModel form(*container);
    form.setText(PortFormModel::socksPort, QStringLiteral("12a3456"));
    // The letter goes first, which leaves 123456, and then the sixth digit.
    EXPECT_EQ(form.texts()[PortFormModel::socksPort], QStringLiteral("12345"));
    // A stored port that breaks the rules shows at once.
    container->notifier(patchClashConfigProvider)->update([](PatchClashConfig p) { p.mixedPort = 80; return p; });
    // 80 was written past the form, so it never met the range check; a new form checks what it
    // loads.
    EXPECT_EQ(PortFormModel(*container).banner(), QStringLiteral("Mixed port must be between 1024 and 49151"));
    // Writes the defaults at once, without a call to save(), and replaces both the bad port and
    // the 7891 from the table.
    PortFormModel(*container).reset();
    const Config saved = savedAfterDelay();
    EXPECT_EQ(saved.patchClashConfig.mixedPort, 7890);
    EXPECT_EQ(saved.patchClashConfig.tproxyPort, 0);
    EXPECT_EQ(saved.patchClashConfig.port, 0);
}

TEST_F(GeneralPageTest, NetworkRowsKeepAliveAndTheInterfaceName)
{
    NetworkPageModel page(*container, {});
    EXPECT_EQ(page.keepAliveIdleSubtitle(), QStringLiteral("15 seconds"));
    EXPECT_EQ(page.keepAliveIntervalSubtitle(), QStringLiteral("30 seconds"));
    EXPECT_EQ(page.keepAliveResetText(QStringLiteral("idle")), QStringLiteral("15"));
    // 4294967296 is 2 to the power of 32, one above the highest value allowed. The next lines take
    // the highest value itself, with blanks around it, and zero.
    EXPECT_EQ(page.submitKeepAlive(QStringLiteral("idle"), QStringLiteral("4294967296")),
              QStringLiteral("TCP keep-alive idle must be between 0 and 4294967295"));
    EXPECT_EQ(page.submitKeepAlive(QStringLiteral("idle"), QStringLiteral("x")),
              QStringLiteral("TCP keep-alive idle must be a number"));
    EXPECT_EQ(page.submitKeepAlive(QStringLiteral("interval"), QStringLiteral(" 4294967295 ")), QString());
    EXPECT_EQ(page.submitKeepAlive(QStringLiteral("idle"), QStringLiteral("0")), QString());
    EXPECT_EQ(page.keepAliveIdleSubtitle(), QStringLiteral("0 seconds"));

    EXPECT_FALSE(page.showsInterfaceName());
    page.setInterfaceNameMode(QStringLiteral("custom"));
    EXPECT_TRUE(page.showsInterfaceName());
    // The custom mode brings a second line to the footer, which goes again when the mode changes.
    EXPECT_EQ(page.optionsFooter().split('\n').size(), 2);
    EXPECT_EQ(page.submitInterfaceName(QString()), QStringLiteral("Interface name cannot be empty"));
    EXPECT_EQ(page.submitInterfaceName(QStringLiteral("  eth0 ")), QString());
    // The mode alone decides whether the name is shown. The name itself stays stored, so returning
    // to custom finds it.
    page.setInterfaceNameMode(QStringLiteral("clear"));
    EXPECT_FALSE(page.showsInterfaceName());
    EXPECT_EQ(page.optionsFooter().split('\n').size(), 1);
    page.setInterfaceNameMode(QStringLiteral("custom"));
    EXPECT_EQ(page.interfaceName(), QStringLiteral("eth0")) << "kept through the switches";

    page.setTun(true);
    page.setStack(QStringLiteral("gvisor"));
    const Config saved = savedAfterDelay();
    EXPECT_TRUE(saved.patchClashConfig.tun.enable);
    EXPECT_EQ(saved.patchClashConfig.tun.stack, TunStack::gvisor);
    // The LL suffix makes a 64-bit literal: the value does not fit in a signed 32-bit integer.
    EXPECT_EQ(saved.patchClashConfig.keepAliveInterval, 4294967295LL);
    EXPECT_EQ(saved.patchClashConfig.interfaceName, "eth0");
}

TEST_F(GeneralPageTest, TheSystemProxySwitchAndTheTrayItemChangeTheSameSetting)
{
    NetworkPageModel page(*container, {});
    int changes = 0;
    QObject::connect(&page, &SettingsViewModel::changed, [&] { ++changes; });
    EXPECT_TRUE(page.systemProxy());
    page.setSystemProxy(false);
    EXPECT_FALSE(network().systemProxy);
    // Flips the setting, which the page had just switched off, so it is on again.
    container->notifier(systemActionProvider)->updateSystemProxy(); // the tray item
    EXPECT_TRUE(page.systemProxy());
    // One signal for each switch, whether it came from the page or from outside.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(savedAfterDelay().networkProps.systemProxy);
}

TEST_F(GeneralPageTest, TheLoopbackRowStartsOnlyTheToolBesideTheProgram)
{
    // Settings that look like paths or commands never reach the command.
    container->notifier(patchClashConfigProvider)->update([](PatchClashConfig p) {
        // Quotes and ampersands would end a quoted path and begin another command if this text
        // ever became part of one.
        p.interfaceName = "\" & calc.exe & \"";
        return p;
    });
    std::vector<std::pair<QString, QString>> started;
    // This launcher stands in for the real one: it records what it is given and reports success,
    // so nothing runs.
    NetworkPageModel page(*container, [&](const QString &executable, const QString &arguments) {
        started.emplace_back(executable, arguments);
        return true;
    });
    EXPECT_TRUE(page.startLoopbackExemption());
    EXPECT_TRUE(page.startLoopbackExemption());
    ASSERT_EQ(started.size(), 2u) << "each tap starts it";
    // The path is put in quotes because the program's folder may contain blanks. It is built from
    // that folder alone.
    const QString expected = QLatin1Char('"') +
                             QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/EnableLoopback.exe") +
                             QLatin1Char('"');
    EXPECT_EQ(started[0].first, expected);
    EXPECT_EQ(started[0].second, QString());

    // The app's own launcher: here nothing starts; the attempt is logged.
    LogCapture log;
    // Without a second argument the page uses its own launcher. Here that one returns false and
    // logs the same quoted path.
    NetworkPageModel real(*container);
    EXPECT_FALSE(real.startLoopbackExemption());
    EXPECT_TRUE(log.contains("windows runas: " + expected.toStdString()));
}

TEST_F(GeneralPageTest, ToolsPageLanguageChoice)
{
    Config seeded;
    // A locale that the page does not offer: the label falls back to the bare code instead of
    // claiming another language.
    seeded.appSettingProps.locale = "fr";
    seed(seeded);
    ToolsPageModel tools(*container);
    EXPECT_EQ(tools.localeLabel(), QStringLiteral("fr"));
    EXPECT_EQ(tools.localeOptionLabels(), (QStringList{"Default", "English", "Simplified Chinese"}));
    EXPECT_EQ(tools.title(), QStringLiteral("Advanced settings"));
    tools.setLocale(QStringLiteral("zh_CN"));
    EXPECT_EQ(savedAfterDelay().appSettingProps.locale, std::optional<std::string>("zh_CN"));
    // An empty choice means to follow the system: the stored locale is removed, not saved as an
    // empty text.
    tools.setLocale(QString());
    EXPECT_EQ(savedAfterDelay().appSettingProps.locale, std::nullopt);
    EXPECT_EQ(tools.localeLabel(), QStringLiteral("Default"));
    AdvancedConfigModel advanced(*container);
    EXPECT_EQ(advanced.rows(), (QStringList{"Network", "DNS", "Added rules"}));
}

} // namespace
