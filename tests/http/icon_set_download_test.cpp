// An icon-set document downloaded and read.

#include "models/icon_set_download.h"

#include "common/print.h"
#include "l10n/app_localizations.h"

#include "support/support.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST(IconSetDownload, ReadsTheDocumentAndTurnsEveryNonIconSetIntoOneMessage)
{
    TestHttpServer server;
    server.route("/set.json", TestHttpResponse::text(200, R"({"name":" Flags ","icons":[
        {"name":"jp","url":"https://icons.example/jp.png"},
        {"url":"https://icons.example/a/us.png"},
        {"name":"dup","url":"https://icons.example/jp.png"}]})"));
    const AppLocalizations l10n = AppLocalizations::load(LocaleValue(QStringLiteral("en")));
    Request client;

    const ParsedIconSet set = runTask(IconSetExt::download(server.urlText("/set.json"), l10n, client));
    EXPECT_EQ(set.name, "Flags");
    ASSERT_EQ(set.icons.size(), 2u);
    EXPECT_EQ(set.icons[0].name, "jp");
    EXPECT_EQ(set.icons[1].name, "us.png");

    for (const char *body : {"", "not json", "[1,2]", R"({"icons":{}})", R"({"icons":[{"url":"ftp://icons.example/x.png"}]})"}) {
        server.route("/bad.json", TestHttpResponse::text(200, body));
        try {
            runTask(IconSetExt::download(server.urlText("/bad.json"), l10n, client));
            ADD_FAILURE() << "accepted " << body;
        } catch (const MessageException &error) {
            EXPECT_STREQ(error.what(), "Not a valid icon set") << body;
        }
    }

    // A failed download is no parse failure: its own error reaches the caller.
    server.route("/gone.json", TestHttpResponse::text(404, "{}"));
    EXPECT_THROW(runTask(IconSetExt::download(server.urlText("/gone.json"), l10n, client)), HttpRequestError);
}
