// A profile script's file downloaded from its url.

#include "models/script_download.h"

#include "common/files/app_path.h"

#include "support/support.h"
#include "support/test_http_server.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The app's home and temp folders point at two fresh directories for the length of one test.
// Downloads therefore land under `home`, and both directories are deleted when the fixture's
// members are destroyed.
class ScriptDownloadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && temp.isValid());
        setAppPathFoldersForTesting(home.path(), temp.path());
    }
    // Runs before the members are destroyed, so the app's folders stop pointing at the directories
    // while these still exist.
    void TearDown() override { setAppPathFoldersForTesting({}, {}); }

    // A file that can't be opened gives "<missing>", which keeps an absent file apart from one
    // that was saved empty.
    QByteArray scriptContent(std::int64_t id) const
    {
        QFile file(home.filePath(QStringLiteral("scripts/%1.js").arg(id)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir home;
    QTemporaryDir temp;
};

} // namespace

TEST_F(ScriptDownloadTest, UpdateSavesTheDownloadAndAFailedOneWritesNothing)
{
    TestHttpServer server;
    server.route("/main.js", TestHttpResponse::text(200, "function main(c) { return c; }"));
    server.route("/empty.js", TestHttpResponse::text(200, ""));
    server.route("/gone.js", TestHttpResponse::text(404, "no"));
    Request client;

    Script script {1, "s", DateTime {0, false}, server.urlText("/main.js").toStdString(), std::nullopt};
    runTask(ScriptExt::update(script, client));
    EXPECT_EQ(scriptContent(1), "function main(c) { return c; }");

    // The id stays 1, so the empty body has to replace the function saved above: a 200 answer
    // without content counts as a successful download.
    script.url = server.urlText("/empty.js").toStdString();
    runTask(ScriptExt::update(script, client));
    EXPECT_EQ(scriptContent(1), "");

    // A new id is needed here, as the file of script 1 already exists and would hide whether the
    // 404 wrote anything.
    Script gone {2, "g", DateTime {0, false}, server.urlText("/gone.js").toStdString(), std::nullopt};
    EXPECT_THROW(runTask(ScriptExt::update(gone, client)), HttpRequestError);
    EXPECT_EQ(scriptContent(2), "<missing>");
    // Without a url there is nothing to request, and the error is of another type than the one for
    // a failed request.
    Script local {3, "l", DateTime {0, false}, std::nullopt, std::nullopt};
    EXPECT_THROW(runTask(ScriptExt::update(local, client)), std::invalid_argument);
}
