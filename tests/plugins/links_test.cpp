/*
 * Tests how launch and pushed links reach a listener, how share links are recognised, how the
 * single instance lock reports a refusal, and when the autostart entry is written. In the link
 * tests an AppLinks source passes raw links to a LinkManager, which gives its callback only the
 * URL inside an install link. The source keeps links while nobody listens, so the order of
 * setInitialLink, push and listen decides what each listener sees. The lock and autostart tests
 * work on real files: one swaps a static path resolver and must put it back, the other reads its
 * folder from the environment.
 */
#include "plugins/links/app_links.h"
#include "plugins/links/protocol.h"
#include "plugins/system/auto_launch.h"
#include "plugins/system/single_instance_lock.h"

#include "common/text/string_ext.h"
#include "platform/error.h"

#include "support/log_capture.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

using testing_support::LogCapture;
using testing_support::runTask;

namespace {

// Joins the log into one text, so that a single find can prove a word is absent from all of it and
// not just from one line.
std::string logged(const LogCapture &log)
{
    std::string text;
    for (const auto &line : log.lines())
        text += line + "\n";
    return text;
}

// The file's identity: an atomic replacement makes a new one.
ino_t inode(const QString &path)
{
    // A file that cannot be read gives 0. Callers must rule out 0 before comparing two results,
    // because two missing files would look like the same file.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

TEST(Links, InstallConfigUrl)
{
    // The value is percent-decoded and then trimmed: "%20https%3A%2F%2F...%20" loses its outer
    // spaces, while the decoded "&x=1" stays part of the URL. Any scheme will do here, but the
    // host must match in full, so "install-config.evil" gives nothing. A blank value counts as no
    // URL.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"clash://install-config?url=%20https%3A%2F%2Fsub.example%2Fapi%3Ftoken%3Dabc%26x%3D1%20",
         QString("https://sub.example/api?token=abc&x=1")},
        {"quillex://install-config?url=https://a.example/s", QString("https://a.example/s")},
        {"anything://install-config?name=x&url=https%3A%2F%2Fb.example", QString("https://b.example")},
        {"clash://install-config?url=", std::nullopt},
        {"clash://install-config?url=%20%20", std::nullopt},
        {"clash://install-config", std::nullopt},
        {"clash://other?url=https%3A%2F%2Fsub.example", std::nullopt},
        {"clash://install-config.evil?url=https%3A%2F%2Fsub.example", std::nullopt},
        {"not a link", std::nullopt},
    };
    for (const auto &[uri, expected] : cases)
        EXPECT_EQ(_installConfigUrl(uri), expected) << uri.toStdString();
}

TEST(Links, ManagerHandsInstallLinksAndLogsNoQuery)
{
    AppLinks source;
    LinkManager manager(source);
    std::vector<QString> handed;
    manager.initAppLinksListen([&](const QString &url) { handed.push_back(url); });
    manager.initAppLinksListen([&](const QString &url) { handed.push_back("second:" + url); }); // replaces
    LogCapture log;
    source.push("clash://install-config?url=https%3A%2F%2Fsub.example%2Fs%3Ftoken%3Dsecret#frag");
    source.push("clash://other?url=x");
    // Just one entry, with the prefix of the second callback: the first callback was replaced, not
    // added to, and the link with another host was not handed on.
    EXPECT_EQ(handed, (std::vector<QString>{"second:https://sub.example/s?token=secret"}));
    const std::string text = logged(log);
    // Both links are logged, even the one that is not handed on, but only as scheme and host. The
    // query may carry a subscription token, so neither its value nor the parameter name may show
    // up.
    EXPECT_NE(text.find("onAppLink: clash://install-config"), std::string::npos);
    EXPECT_NE(text.find("onAppLink: clash://other"), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("url="), std::string::npos) << text;

    manager.destroy();
    source.push("clash://install-config?url=https%3A%2F%2Fc.example");
    EXPECT_EQ(handed.size(), 1u);
}

TEST(Links, TheLaunchLinkGoesToTheFirstListenerOnce)
{
    AppLinks source;
    source.setInitialLink("quillex://install-config?url=https%3A%2F%2Flaunch.example");
    LinkManager first(source);
    std::vector<QString> handed;
    first.initAppLinksListen([&](const QString &url) { handed.push_back(url); });
    // Checked without spinning the event loop: the launch link is delivered inside
    // initAppLinksListen itself.
    EXPECT_EQ(handed, (std::vector<QString>{"https://launch.example"}));

    // Listeners that come later see only the links that come later.
    std::vector<QString> seen;
    const int token = source.listen([&](const QString &link) { seen.push_back(link); });
    EXPECT_TRUE(seen.empty());
    source.push("quillex://install-config?url=https%3A%2F%2Flater.example");
    EXPECT_EQ(handed, (std::vector<QString>{"https://launch.example", "https://later.example"}));
    EXPECT_EQ(seen.size(), 1u);
    source.unlisten(token);
    // Delivery does not clear the launch link. It can still be read afterwards, although a new
    // listener no longer receives it.
    EXPECT_EQ(source.getInitialLink(), "quillex://install-config?url=https%3A%2F%2Flaunch.example");
}

TEST(Links, LinksHandedOverBeforeAnyListenerWaitForTheFirstOne)
{
    AppLinks source;
    source.setInitialLink("quillex://install-config?url=https%3A%2F%2Flaunch.example");
    source.push("quillex://install-config?url=https%3A%2F%2Fa.example");
    source.push("quillex://install-config?url=https%3A%2F%2Fb.example");
    LinkManager manager(source);
    std::vector<QString> handed;
    manager.initAppLinksListen([&](const QString &url) { handed.push_back(url); });
    // The launch link comes first and the pushed ones follow in the order they arrived.
    EXPECT_EQ(handed, (std::vector<QString>{"https://launch.example", "https://a.example", "https://b.example"}));
    std::vector<QString> seen;
    const int token = source.listen([&](const QString &link) { seen.push_back(link); });
    EXPECT_TRUE(seen.empty()); // kept links go to one listener only
    source.unlisten(token);

    // With nobody listening, only the first few are kept.
    manager.destroy();
    // Three more than the limit are pushed. The result has keptLimit entries and starts with x/0,
    // so the overflow drops the newest links and keeps the oldest. The manager had to be destroyed
    // first, or it would still be the listener.
    for (size_t i = 0; i < AppLinks::keptLimit + 3; ++i)
        source.push(QStringLiteral("quillex://x/%1").arg(i));
    source.listen([&](const QString &link) { seen.push_back(link); });
    ASSERT_EQ(seen.size(), AppLinks::keptLimit);
    EXPECT_EQ(seen.front(), "quillex://x/0");
}

TEST(Links, ShareLinks)
{
    // The scheme is matched without regard to case and something must follow "://". A lone
    // carriage return inside is accepted, whereas a line feed means several links and is refused
    // below.
    for (const char *yes : {"VMESS://abc", "ss://x", "hy2+realm://a", "Socks5h://h:1", "mierus://q", "vmess://a\rb"})
        EXPECT_TRUE(StringExtension::isShareLink(yes)) << yes;
    for (const char *no : {"vmess://", "://x", "https://sub.example/s", "vmess://a\nvmess://b", "http2://x",
                           "vmess:/x", ""})
        EXPECT_FALSE(StringExtension::isShareLink(no)) << no;
}

TEST(SingleInstanceLock, TellsAnotherHolderFromAFailure)
{
    QTemporaryDir dir;
    // resolvePath is shared by all locks, and the replacement refers to the local dir. It has to
    // be restored before the test ends, or later callers would use a folder that is gone.
    const auto restore = SingleInstanceLock::resolvePath;
    SingleInstanceLock::resolvePath = [&]() -> QCoro::Task<QString> { co_return dir.filePath("VelnorVPN.lock"); };

    SingleInstanceLock first;
    EXPECT_TRUE(runTask(first.acquire()));
    EXPECT_TRUE(runTask(first.acquire())) << "already held";
    SingleInstanceLock second; // another holder: the lock is per open file
    EXPECT_FALSE(runTask(second.acquire()));
    EXPECT_FALSE(second.held());

    // The parent folder does not exist, so the lock file cannot be opened. That must throw instead
    // of returning false, since false already means that another holder has the lock.
    SingleInstanceLock::resolvePath = [&]() -> QCoro::Task<QString> {
        co_return dir.filePath("missing-folder/VelnorVPN.lock");
    };
    SingleInstanceLock broken;
    LogCapture log;
    EXPECT_THROW(runTask(broken.acquire()), platform::Error);
    EXPECT_NE(logged(log).find("single instance lock acquire failed"), std::string::npos);
    SingleInstanceLock::resolvePath = restore;
}

TEST(AutoLaunch, UpdatesOnlyWhenTheEntryDiffers)
{
    AutoLaunch launch;
    launch.executablePath = [] { return QStringLiteral("/opt/Velnor VPN/VelnorVPN"); };
    const QString entry = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("autostart/Velnor VPN.desktop");
    // Starts from a known state: an entry left behind earlier would make the first
    // updateStatus(true) skip its write.
    runTask(launch.disable());
    runTask(launch.updateStatus(true));
    EXPECT_TRUE(runTask(launch.isEnable()));
    const ino_t written = inode(entry);
    ASSERT_NE(written, 0u);
    runTask(launch.updateStatus(true));
    EXPECT_EQ(inode(entry), written) << "no write when already enabled";
    runTask(launch.updateStatus(false));
    EXPECT_FALSE(QFile::exists(entry));
}
