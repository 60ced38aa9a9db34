// A subscription profile from download to its file.

#include "models/profile_download.h"

#include "common/files/app_path.h"
#include "common/files/file_ext.h"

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

TEST_F(ProfileDownloadTest, RepeatedLabelOrFiguresHeaderFailsTheDownload)
{
    TestHttpServer server;
    server.route("/figures", TestHttpResponse::text(200, "proxies: []\n")
                                 .withHeader("subscription-userinfo", "upload=1; download=2")
                                 .withHeader("Subscription-Userinfo", "total=3"));
    server.route("/names", TestHttpResponse::text(200, "proxies: []\n")
                               .withHeader("content-disposition", "attachment; filename=a.yaml")
                               .withHeader("content-disposition", "attachment; filename=b.yaml"));
    server.route("/quoted", TestHttpResponse::text(200, "proxies: []\n")
                                .withHeader("content-disposition", R"(attachment; filename="a, \"b\", c.yaml")")
                                .withHeader("x-note", "one")
                                .withHeader("x-note", "two"));
    Request client;
    for (const auto &[path, header] : {std::pair{"/figures", "subscription-userinfo"}, {"/names", "content-disposition"}}) {
        SCOPED_TRACE(path);
        try {
            runTask(downloadProfile(client, server.urlText(QString::fromLatin1(path)), "Mine", "host"));
            ADD_FAILURE() << "the repeated header was taken";
        } catch (const HttpHeaderError &error) {
            EXPECT_EQ(error.what(), std::string("The response carries the header \"") + header + "\" more than once");
        }
    }
    // A comma inside a quoted file name is no second header, and other
    // headers may repeat.
    EXPECT_EQ(runTask(downloadProfile(client, server.urlText("/quoted"), "", "host")).label, R"(a, "b", c.yaml)");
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

TEST_F(ProfileDownloadTest, UpdateFillsLabelAndFiguresAndKeepsEveryOtherField)
{
    const QByteArray yaml = "proxies: []\n";
    TestHttpServer server;
    server.route("/named", TestHttpResponse::text(200, gzip(yaml)).withHeader("Content-Disposition",
                                                                            "attachment; filename=\"Work.yaml\""));
    server.route("/bare", TestHttpResponse::text(200, yaml));
    Request client;

    Profile named = Profile::normal(" ", server.urlText("/named").toStdString());
    named.ageSecretKey = "AGE-SECRET-KEY-1K";
    QString keySeen;
    ProfileValidator keyCheck = [&keySeen](QString, QString key) -> QCoro::Task<QString> {
        keySeen = key;
        co_return QString();
    };
    const DateTime before = DateTime::now();
    const Profile updated = runTask(ProfileExtension::update(named, keyCheck, client));
    EXPECT_EQ(updated.label, "Work.yaml");
    EXPECT_EQ(updated.subscriptionInfo, (SubscriptionInfo {0, 0, 0, 0}));
    ASSERT_TRUE(updated.lastUpdateDate);
    EXPECT_GE(updated.lastUpdateDate->microsecondsSinceEpoch, before.microsecondsSinceEpoch);
    EXPECT_EQ(keySeen, "AGE-SECRET-KEY-1K");
    EXPECT_EQ(profileContent(named.id), yaml);
    Profile rest = updated;
    rest.label = named.label;
    rest.subscriptionInfo = named.subscriptionInfo;
    rest.lastUpdateDate = named.lastUpdateDate;
    EXPECT_EQ(rest, named);

    // Without a file name the host names the profile; a label of its own stays.
    const Profile bare = runTask(ProfileExtension::update(Profile::normal("", server.urlText("/bare").toStdString()),
                                                          accepting(), client));
    EXPECT_EQ(bare.label, "127.0.0.1");
    EXPECT_EQ(runTask(ProfileExtension::update(Profile::normal("Mine", server.urlText("/named").toStdString()),
                                               accepting(), client))
                  .label,
              "Mine");
}

TEST_F(ProfileDownloadTest, CheckAndUpdateDownloadsOnlyAMissingFileOfAUrlProfile)
{
    TestHttpServer server;
    server.route("/sub", TestHttpResponse::text(200, "proxies: []\n"));
    Request client;
    const std::string url = server.urlText("/sub").toStdString();

    Profile file = Profile::normal("f");
    EXPECT_EQ(runTask(ProfileExtension::checkAndUpdateAndCopy(file, accepting(), client)), std::nullopt);
    Profile present = Profile::normal("p", url);
    runTask(ProfileExtension::file(present)); // an empty file counts as present
    EXPECT_EQ(runTask(ProfileExtension::checkAndUpdateAndCopy(present, accepting(), client)), std::nullopt);
    EXPECT_TRUE(server.requests().empty());

    Profile missing = Profile::normal("m", url);
    const auto fetched = runTask(ProfileExtension::checkAndUpdateAndCopy(missing, accepting(), client));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(profileContent(missing.id), "proxies: []\n");
}
