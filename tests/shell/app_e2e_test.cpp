// VelnorVPN end to end, as it ships: the program folder staged with the
// stand-in core in the core's place and the assets under data/, a scratch
// home and runtime folder. The first start, with an install link of its
// own, stores the data versions and starts the core; a second launch with an
// install link hands it over and ends with 0, and the first instance takes
// both links. Under a real tray host
// Exit is chosen from the tray icon's menu with real input: the settings are
// saved, the icon is gone, the desktop proxy is cleared, no core is left and
// the program ends with 0.
#include "common/files/atomic_file_preferences_store.h"
#include "common/json/json.h"
#include "common/files/shared_preferences.h"
#include "platform/data_protection.h"
#include "support/staged_program.h"
#include "support/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace {

using testing_support::processesRunning;
using testing_support::runDesktopTool;
using testing_support::spinUntil;

// Where the window of `program` embedded in the tray host sits on the screen.
std::optional<QRect> trayIconRect()
{
    const QString tree = QString::fromLocal8Bit(runDesktopTool(QStringLiteral("xwininfo"), {"-root", "-tree"}));
    bool inPanel = false;
    static const QRegularExpression geometry(QStringLiteral(R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))"));
    for (const QString &line : tree.split('\n')) {
        if (line.contains(QStringLiteral("(\"panel\" \"trayer\")")))
            inPanel = true;
        else if (inPanel && line.contains(QStringLiteral("(\"VelnorVPN\"")))
            if (const auto match = geometry.match(line); match.hasMatch())
                return QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                             match.captured(2).toInt());
    }
    return std::nullopt;
}

// The top-level popup of the program that shows at `origin` (the tray menu).
std::optional<QRect> popupAt(QPoint origin)
{
    const QString tree = QString::fromLocal8Bit(runDesktopTool(QStringLiteral("xwininfo"), {"-root", "-children"}));
    static const QRegularExpression geometry(QStringLiteral(R"(\("VelnorVPN".*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s)"));
    for (const QString &line : tree.split('\n')) {
        const auto match = geometry.match(line);
        if (match.hasMatch() && QPoint(match.captured(3).toInt(), match.captured(4).toInt()) == origin)
            return QRect(origin.x(), origin.y(), match.captured(1).toInt(), match.captured(2).toInt());
    }
    return std::nullopt;
}

// The whole screen as X draws it (xwd, converted by netpbm).
QImage screenshot(const QString &file)
{
    const QString command = QStringLiteral("xwd -root | xwdtopnm 2>/dev/null | pnmtopng > '%1'").arg(file);
    if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command}) != 0)
        return {};
    return QImage(file);
}

} // namespace

TEST(AppEndToEnd, FirstStartSecondLaunchLinkAndEnd)
{
    testing_support::StagedProgram staged;
    ASSERT_TRUE(staged.stage(QStringLiteral(VELNOR_RUNNER_PATH)));
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString runtime = scratch.path() + "/runtime";
    ASSERT_TRUE(QDir().mkpath(runtime));
    ::chmod(runtime.toLocal8Bit().constData(), 0700);
    const QString record = scratch.path() + "/core-record.txt";
    {
        QFile script(scratch.path() + "/core.json");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArray::fromStdString(Json{{"record", record.toStdString()}}.dump()));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.path() + "/roaming");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // GNOME's proxy settings in a key file of the scratch folder.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    environment.insert(QStringLiteral("VELNOR_STAND_IN_SCRIPT"), scratch.path() + "/core.json");
    // The exit code checked below is the program's own: a sanitized build's
    // leak report at the end would replace it.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    else
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    const QString home = scratch.path() + "/roaming/Velnor/Velnor VPN";

    // A tray host at the top of the screen, and the tools for real input.
    for (const char *tool : {"trayer", "xdotool", "xwininfo", "xwd", "xwdtopnm", "pnmtopng"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " missing (scripts/deps/desktop.txt)";
    QProcess trayHost;
    trayHost.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"),
                                              QStringLiteral("--widthtype"), QStringLiteral("request")});
    ASSERT_TRUE(trayHost.waitForStarted());
    struct HostEnd {
        QProcess &host;
        ~HostEnd()
        {
            host.terminate();
            host.waitForFinished(3000);
        }
    } hostEnd{trayHost};

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QObject::connect(&first, &QProcess::readyRead, [&] { output += first.readAll(); });
    // Started with a link of its own, which the app takes once it listens.
    first.start(staged.program(), {QStringLiteral("quillex://install-config?url=https%3A%2F%2Flaunch.example%2Fs")});
    ASSERT_TRUE(first.waitForStarted());

    // The first start stores version 1 and upgrade 2, and the core answers.
    // The preferences file is protected with the scratch home's key.
    platform::setDataProtectionKeyPath((scratch.path() + "/roaming/Velnor/data_protection.key").toStdString());
    struct KeyReset {
        ~KeyReset() { platform::setDataProtectionKeyPath({}); }
    } keyReset;
    auto stored = [&](const char *key) {
        if (!QFileInfo::exists(home + "/shared_preferences.json"))
            return Json();
        const Json content = AtomicFilePreferencesStore::decodeFile(home + "/shared_preferences.json");
        const std::string name = std::string(SharedPreferences::keyPrefix) + key;
        return content.is_object() && content.contains(name) ? content[name] : Json();
    };
    ASSERT_TRUE(spinUntil([&] { return stored("version") == Json(1) && stored("upgradeVersion") == Json(2); },
                          std::chrono::seconds(60)))
        << output.toStdString();
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(record).size() > 0; }, std::chrono::seconds(60)))
        << output.toStdString();
    EXPECT_EQ(processesRunning(staged.core()), 1);

    // A second launch hands its link over and ends at once with 0.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(staged.program(),
                 {QStringLiteral("quillex://install-config?url=https%3A%2F%2Fsub.example%2Fa%3Fb%3D1")});
    ASSERT_TRUE(second.waitForFinished(60000));
    const QByteArray secondOutput = second.readAll();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondOutput.toStdString();
    // The first instance takes both (logged without the query, which may hold a token).
    ASSERT_TRUE(spinUntil([&] { return output.count("onAppLink: quillex://install-config") == 2; },
                          std::chrono::seconds(30)))
        << output.toStdString() << "\nsecond launch:\n" << secondOutput.toStdString();
    EXPECT_FALSE(output.contains("sub.example"));
    EXPECT_FALSE(output.contains("launch.example"));

    // The tray icon shows in the host, drawn (not one flat colour).
    std::optional<QRect> icon;
    ASSERT_TRUE(spinUntil([&] { return (icon = trayIconRect()).has_value(); }, std::chrono::seconds(30)))
        << output.toStdString();
    const QString shotFile = scratch.path() + "/tray.png";
    const QImage shot = screenshot(shotFile);
    ASSERT_FALSE(shot.isNull());
    const QImage iconPixels = shot.copy(*icon);
    QSet<QRgb> colours;
    for (int y = 0; y < iconPixels.height(); ++y)
        for (int x = 0; x < iconPixels.width(); ++x)
            colours.insert(iconPixels.pixel(x, y));
    EXPECT_GT(colours.size(), 2);
    if (const char *keep = std::getenv("VELNOR_E2E_SHOT"))
        QFile::copy(shotFile, QString::fromLocal8Bit(keep) + "/app_e2e_tray.png");

    // A proxy of the program's own (as it sets one while running), in the
    // desktop's settings, with the server noted as the program's, as a set
    // notes it before it changes anything.
    ASSERT_TRUE(QDir().mkpath(home + "/SavedSystemProxy"));
    {
        QFile noted(home + "/SavedSystemProxy/own-servers");
        ASSERT_TRUE(noted.open(QIODevice::WriteOnly));
        noted.write("127.0.0.1:7890\n");
    }
    for (const QStringList &arguments : {QStringList{"set", "org.gnome.system.proxy.http", "host", "127.0.0.1"},
                                         QStringList{"set", "org.gnome.system.proxy.http", "port", "7890"},
                                         QStringList{"set", "org.gnome.system.proxy", "mode", "manual"}}) {
        QProcess gsettings;
        gsettings.setProcessEnvironment(environment);
        gsettings.start(QStringLiteral("gsettings"), arguments);
        ASSERT_TRUE(gsettings.waitForFinished(10000));
        ASSERT_EQ(gsettings.exitCode(), 0);
    }
    const QString proxyMode = QString::fromLocal8Bit(
        runDesktopTool(QStringLiteral("gsettings"), {"get", "org.gnome.system.proxy", "mode"}, environment));
    ASSERT_EQ(proxyMode.trimmed(), QStringLiteral("'manual'"));

    // A new window size just before Exit: the saved settings hold it.
    const QString window = QString::fromLocal8Bit(runDesktopTool(
        QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Velnor VPN$"})).split('\n').first();
    ASSERT_FALSE(window.isEmpty());
    runDesktopTool(QStringLiteral("xdotool"), {"windowsize", window, "457", "613"});

    // Exit from the tray menu: a right click on the icon opens it where the
    // pointer is; Exit is its last entry.
    // On a busy machine the host may still be placing the icon when the first
    // click comes, so the click is tried again at the icon's place of the moment.
    std::optional<QRect> menu;
    for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
        if (const std::optional<QRect> now = trayIconRect())
            icon = now;
        const QPoint click = icon->center();
        runDesktopTool(QStringLiteral("xdotool"),
                       {"mousemove", QString::number(click.x()), QString::number(click.y()), "click", "3"});
        spinUntil([&] { return (menu = popupAt(click)).has_value(); }, std::chrono::seconds(8));
    }
    ASSERT_TRUE(menu.has_value()) << output.toStdString();
    runDesktopTool(QStringLiteral("xdotool"), {"mousemove", QString::number(menu->left() + 30),
                                               QString::number(menu->bottom() - 10), "click", "1"});
    // The exit sequence ends the process, by its last step or its watchdog
    // (whose 3 seconds are stepped on a manual clock in tests/state).
    ASSERT_TRUE(first.waitForFinished(30000)) << output.toStdString();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << output.toStdString();

    // The settings were saved with the window's last size.
    const Json config = stored("config");
    ASSERT_TRUE(config.is_string());
    const Json windowSize = parseJson(config.get<std::string>())["velnorCompactWindowGeometry"];
    EXPECT_EQ(windowSize["width"], Json(457));
    EXPECT_EQ(windowSize["height"], Json(613));
    // The icon left the tray host, the proxy is cleared, no core is left.
    EXPECT_FALSE(trayIconRect().has_value());
    EXPECT_EQ(QString::fromLocal8Bit(runDesktopTool(QStringLiteral("gsettings"),
                                                    {"get", "org.gnome.system.proxy", "mode"}, environment))
                  .trimmed(),
              QStringLiteral("'none'"));
    EXPECT_TRUE(spinUntil([&] { return processesRunning(staged.core()) == 0; }, std::chrono::seconds(10)));
}
