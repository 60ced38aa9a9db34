// VelnorVPN ended from outside while connected, as a session's end or Ctrl+C
// in a terminal ends it: the program as it ships (the stand-in core in the
// core's place) in a scratch home whose settings connect at start, GNOME's
// proxy settings in a key file there. A signal runs the app's exit sequence:
// the system proxy is cleared, the settings are saved, the core is closed and
// the program ends with 0. A second signal while the sequence runs ends the
// program at once.
#include "common/files/atomic_file_preferences_store.h"
#include "common/files/shared_preferences.h"
#include "common/json/json.h"
#include "models/config.h"
#include "platform/data_protection.h"
#include "support/staged_program.h"
#include "support/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using testing_support::processesRunning;
using testing_support::runDesktopTool;
using testing_support::spinUntil;

namespace {

// The product started over a scratch home that connects at start, with the
// system proxy setting on (its default).
class ConnectedProduct {
public:
    // `pathFirst`: a folder searched for programs before the system's.
    explicit ConnectedProduct(const QString &pathFirst = {})
    {
        if (!_staged.stage(QStringLiteral(VELNOR_RUNNER_PATH)) || !_scratch.isValid()) {
            ADD_FAILURE() << "the program folder could not be staged";
            return;
        }
        const QString runtime = _scratch.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        ::chmod(runtime.toLocal8Bit().constData(), 0700);
        QDir().mkpath(home());
        writeJson(_scratch.filePath(QStringLiteral("core.json")), Json{{"working", true}});

        Config config;
        config.appSettingProps.autoRun = true;
        const std::string prefix(SharedPreferences::keyPrefix);
        writeJson(home() + "/shared_preferences.json",
                  Json{{prefix + "config", config.toJson().dump()}, {prefix + "version", 1}, {prefix + "upgradeVersion", 2}});

        _environment = QProcessEnvironment::systemEnvironment();
        _environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _scratch.filePath(QStringLiteral("roaming")));
        _environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        _environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        _environment.insert(QStringLiteral("VELNOR_STAND_IN_SCRIPT"), _scratch.filePath(QStringLiteral("core.json")));
        if (!pathFirst.isEmpty())
            _environment.insert(QStringLiteral("PATH"), pathFirst + ":" + _environment.value(QStringLiteral("PATH")));
        // The exit code checked is the program's own: a sanitized build's leak
        // report at the end would replace it.
        const QString asan = _environment.value(QStringLiteral("ASAN_OPTIONS"));
        _environment.insert(QStringLiteral("ASAN_OPTIONS"),
                            asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));

        _process.setProcessEnvironment(_environment);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&_process, &QProcess::readyRead, [this] { _output += _process.readAll(); });
        _process.start(_staged.program(), QStringList{});
    }

    ~ConnectedProduct()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
        platform::setDataProtectionKeyPath({});
    }

    QString home() const { return _scratch.filePath(QStringLiteral("roaming/Velnor/Velnor VPN")); }
    QString scratch(const QString &name) const { return _scratch.filePath(name); }
    QProcess &process() { return _process; }
    std::string output() const { return _output.toStdString(); }
    bool logged(const char *line) const { return _output.contains(QByteArray("[APP] ") + line + '\n'); }
    int coresRunning() const { return processesRunning(_staged.core()); }

    // GNOME's proxy mode as the desktop reads it ("'manual'", "'none'").
    std::string proxyMode() const
    {
        return runDesktopTool(QStringLiteral("gsettings"), {"get", "org.gnome.system.proxy", "mode"}, _environment)
            .trimmed()
            .toStdString();
    }

    // Connected: the core runs and the system proxy points at it.
    bool waitConnected()
    {
        return spinUntil([&] { return coresRunning() == 1 && proxyMode() == "'manual'"; },
                         std::chrono::seconds(120));
    }

    // The settings record in the preferences file.
    Json storedConfig() const
    {
        platform::setDataProtectionKeyPath(_scratch.filePath(QStringLiteral("roaming/Velnor/data_protection.key")).toStdString());
        const Json content = AtomicFilePreferencesStore::decodeFile(home() + "/shared_preferences.json");
        const std::string key = std::string(SharedPreferences::keyPrefix) + "config";
        if (!content.is_object() || !content.contains(key) || !content[key].is_string())
            return Json();
        return parseJson(content[key].get<std::string>());
    }

    void signal(int number) { ::kill(static_cast<pid_t>(_process.processId()), number); }

private:
    static void writeJson(const QString &path, const Json &value)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(value.dump())) < 0)
            ADD_FAILURE() << "cannot write " << path.toStdString();
    }

    testing_support::StagedProgram _staged;
    QTemporaryDir _scratch;
    QProcessEnvironment _environment;
    QProcess _process;
    QByteArray _output;
};

} // namespace

// SIGTERM while connected: the same exit as the tray's Exit. The proxy is off,
// the settings hold the window's last size, the core is gone, exit code 0.
TEST(RunnerTermination, SigtermRunsTheExitSequence)
{
    ConnectedProduct product;
    ASSERT_TRUE(product.waitConnected()) << product.output();

    // A new window size: only the exit's save writes it.
    const QString window = QString::fromLocal8Bit(runDesktopTool(
        QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Velnor VPN$"})).split('\n').first();
    ASSERT_FALSE(window.isEmpty()) << product.output();
    runDesktopTool(QStringLiteral("xdotool"), {"windowsize", window, "457", "613"});
    ASSERT_TRUE(spinUntil([&] {
        return runDesktopTool(QStringLiteral("xwininfo"), {"-id", window}).contains("Width: 457");
    }));

    product.signal(SIGTERM);
    ASSERT_TRUE(product.process().waitForFinished(60000)) << product.output();
    EXPECT_EQ(product.process().exitStatus(), QProcess::NormalExit) << product.output();
    EXPECT_EQ(product.process().exitCode(), 0) << product.output();
    EXPECT_TRUE(product.logged("received SIGTERM, exiting")) << product.output();
    EXPECT_TRUE(product.logged("exit")) << "the core was closed\n" << product.output();

    EXPECT_EQ(product.proxyMode(), "'none'");
    EXPECT_TRUE(spinUntil([&] { return product.coresRunning() == 0; }));
    const Json windowSize = product.storedConfig()["velnorCompactWindowGeometry"];
    EXPECT_EQ(windowSize["width"], Json(457)) << windowSize.dump();
    EXPECT_EQ(windowSize["height"], Json(613)) << windowSize.dump();
}

// Ctrl+C, then a closed terminal while the exit sequence is held up clearing
// the proxy (a desktop whose settings do not answer): the second signal ends
// the program at once, by the signal, without waiting for the sequence.
TEST(RunnerTermination, SecondSignalEndsAtOnce)
{
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    ASSERT_FALSE(gsettings.isEmpty());
    QTemporaryDir tools;
    const QString held = tools.filePath(QStringLiteral("held"));
    {
        // Setting the proxy mode to none hangs (the hanging process's id in
        // `held`); everything else is the real gsettings.
        QFile wrapper(tools.filePath(QStringLiteral("gsettings")));
        ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
        wrapper.write(QStringLiteral("#!/bin/sh\n"
                                     "if [ \"$1 $2 $3 $4\" = \"set org.gnome.system.proxy mode 'none'\" ]; then\n"
                                     "  echo $$ > '%1.tmp' && mv '%1.tmp' '%1'\n"
                                     "  exec sleep 600\n"
                                     "fi\n"
                                     "exec '%2' \"$@\"\n")
                          .arg(held, gsettings)
                          .toUtf8());
        wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    struct Release {
        QString held;
        ~Release()
        {
            QFile file(held);
            if (file.open(QIODevice::ReadOnly))
                ::kill(static_cast<pid_t>(file.readAll().trimmed().toInt()), SIGKILL);
        }
    } release{held};

    ConnectedProduct product(tools.path());
    ASSERT_TRUE(product.waitConnected()) << product.output();
    product.signal(SIGINT);
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(held); }, std::chrono::seconds(30))) << product.output();
    product.signal(SIGHUP);
    ASSERT_TRUE(product.process().waitForFinished(60000)) << product.output();
    EXPECT_EQ(product.process().exitStatus(), QProcess::CrashExit) << product.output();
    EXPECT_TRUE(product.logged("received SIGINT, exiting")) << product.output();
    EXPECT_FALSE(product.logged("exit")) << product.output();
}
