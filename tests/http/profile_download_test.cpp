// A subscription profile from download to its file.

#include "models/profile_download.h"

#include "common/app_path.h"
#include "common/file_ext.h"

#include "support/log_capture.h"
#include "support/support.h"
#include "support/test_http_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class ProfileDownloadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && temp.isValid());
        setAppPathFoldersForTesting(home.path(), temp.path());
    }
    void TearDown() override { setAppPathFoldersForTesting({}, {}); }

    QByteArray profileContent(int64_t id) const
    {
        QFile file(home.filePath(QStringLiteral("profiles/%1.yaml").arg(id)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList tempFiles() const { return QDir(temp.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir home;
    QTemporaryDir temp;
};

ProfileValidator accepting(QByteArray *seen = nullptr)
{
    return [seen](QString path, QString) -> QCoro::Task<QString> {
        if (seen) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                *seen = file.readAll();
        }
        co_return QString();
    };
}

} // namespace

TEST_F(ProfileDownloadTest, DownloadTakesLabelFiguresAndInflatesTheBody)
{
    const QByteArray yaml = "proxies:\n  - {name: a, type: ss}\n";
    TestHttpServer server;
    server.route("/sub", TestHttpResponse::text(200, gzip(yaml))
                             .withHeader("Content-Disposition", "attachment; filename*=UTF-8''My%20Sub")
                             .withHeader("Subscription-Userinfo", "upload=1; download=2; total=3; expire=4"));
    server.route("/plain", TestHttpResponse::text(200, zlib(yaml)));
    Request client;

    const ProfileDownload named = runTask(downloadProfile(client, server.urlText("/sub?token=t"), "  ", "127.0.0.1"));
    EXPECT_EQ(named.label, "My Sub");
    EXPECT_EQ(named.subscriptionUserInfo, QString("upload=1; download=2; total=3; expire=4"));
    EXPECT_EQ(named.bytes, yaml);

    const ProfileDownload own = runTask(downloadProfile(client, server.urlText("/sub"), " Mine ", "127.0.0.1"));
    EXPECT_EQ(own.label, "Mine");

    const ProfileDownload plain = runTask(downloadProfile(client, server.urlText("/plain"), "", " 127.0.0.1 "));
    EXPECT_EQ(plain.label, "127.0.0.1");
    EXPECT_EQ(plain.subscriptionUserInfo, std::nullopt);
    EXPECT_EQ(plain.bytes, yaml);
}

TEST_F(ProfileDownloadTest, SaveReplacesTheFileWithWhatTheCheckLeft)
{
    QByteArray seen;
    QFile::Permissions tempPermissions;
    ProfileValidator rewriting = [&](QString path, QString key) -> QCoro::Task<QString> {
        EXPECT_EQ(key, "AGE-SECRET-KEY-1");
        QFile file(path);
        tempPermissions = file.permissions();
        if (file.open(QIODevice::ReadOnly))
            seen = file.readAll();
        file.close();
        FileExt::safeWriteAsBytes(path, "rewritten: " + seen);
        co_return QString();
    };
    runTask(ProfileFile::save(42, "raw", rewriting, "AGE-SECRET-KEY-1"));
    EXPECT_EQ(seen, "raw");
    EXPECT_EQ(profileContent(42), "rewritten: raw");
    EXPECT_EQ(tempPermissions, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_TRUE(tempFiles().isEmpty());
    EXPECT_EQ(QDir(home.filePath("profiles")).entryList(QDir::Files), QStringList{"42.yaml"});

    runTask(ProfileFile::save(42, "", accepting(&seen), ""));
    EXPECT_EQ(seen, "");
    EXPECT_EQ(profileContent(42), "");
}

TEST_F(ProfileDownloadTest, RefusedOrFailedCheckKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    runTask(ProfileFile::save(7, "old: 1", accepting(), ""));
    ProfileValidator refusing = [](QString, QString) -> QCoro::Task<QString> { co_return QStringLiteral("not a config"); };
    try {
        runTask(ProfileFile::save(7, "new: 2", refusing, ""));
        ADD_FAILURE() << "a refused configuration was saved";
    } catch (const MessageException &error) {
        EXPECT_EQ(error.message(), "not a config");
    }
    ProfileValidator failing = [](QString, QString) -> QCoro::Task<QString> {
        throw std::runtime_error("age secret key required");
        co_return QString();
    };
    EXPECT_THROW(runTask(ProfileFile::save(7, "new: 3", failing, "")), std::runtime_error);
    EXPECT_EQ(profileContent(7), "old: 1");
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(ProfileDownloadTest, FileIsCreatedEmptyOnlyWhenAsked)
{
    const QString missing = runTask(ProfileFile::path(9, false));
    EXPECT_FALSE(QFile::exists(missing));
    const QString created = runTask(ProfileFile::path(9));
    EXPECT_EQ(created, missing);
    EXPECT_TRUE(QFile::exists(created));
    EXPECT_EQ(profileContent(9), "");
}
