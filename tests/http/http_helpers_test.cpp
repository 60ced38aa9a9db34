// The download helpers: URL credentials, unlabelled compression, file names
// from content-disposition, version ordering and the user agent.

#include "common/http/content_disposition.h"
#include "common/http/request.h"
#include "common/http/unlabeled_compression.h"
#include "common/text/version_compare.h"

#include "support/test_http_server.h"

#include <gtest/gtest.h>

using testing_support::gzip;
using testing_support::zlib;

TEST(DownloadTarget, CredentialsBecomeABasicHeader)
{
    const DownloadTarget target = downloadTarget(QStringLiteral("https://us%40er:p%25ss@sub.example:8443/a?token=1"));
    ASSERT_EQ(target.headers.size(), 1);
    EXPECT_EQ(target.headers[0].first, "authorization");
    EXPECT_EQ(target.headers[0].second, "Basic " + QByteArray("us@er:p%ss").toBase64());
    EXPECT_EQ(target.url.toString(), "https://sub.example:8443/a?token=1");

    const DownloadTarget plain = downloadTarget(QStringLiteral("https://sub.example/a"));
    EXPECT_TRUE(plain.headers.isEmpty());
    EXPECT_EQ(plain.url.toString(), "https://sub.example/a");

    EXPECT_THROW(downloadTarget(QStringLiteral("not a url")), UrlFormatError);
}

TEST(DecompressUnlabeled, InflatesSniffedStreamsAndPassesTheRest)
{
    const QByteArray yaml = "proxies:\n  - name: a\n";
    EXPECT_EQ(decompressUnlabeled(gzip(yaml)), yaml);
    EXPECT_EQ(decompressUnlabeled(zlib(yaml)), yaml);
    EXPECT_EQ(decompressUnlabeled(yaml), yaml);
    EXPECT_EQ(decompressUnlabeled("\x1f"), QByteArray("\x1f"));
    const QByteArray fakeGzip = QByteArray("\x1f\x8b") + "not really gzip";
    EXPECT_EQ(decompressUnlabeled(fakeGzip), fakeGzip);
    const QByteArray truncated = gzip(QByteArray(10'000, 'a')).left(20);
    EXPECT_EQ(decompressUnlabeled(truncated), truncated);
    EXPECT_EQ(decompressUnlabeled(QByteArray()), QByteArray());
}

TEST(DecompressUnlabeled, ABombFailsWithAClearError)
{
    const QByteArray bomb = gzip(QByteArray(4 * 1024 * 1024, '\0'));
    ASSERT_LT(bomb.size(), 20'000);
    EXPECT_EQ(decompressUnlabeled(bomb).size(), 4 * 1024 * 1024);
    try {
        decompressUnlabeled(bomb, mebibyte);
        ADD_FAILURE() << "the bomb was inflated";
    } catch (const InflatedSizeLimitError &error) {
        EXPECT_STREQ(error.what(), "The downloaded data is larger than 1 MiB once unpacked");
    }
}

TEST(ContentDisposition, FileNameTable)
{
    struct Case {
        std::optional<QString> header;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"attachment", std::nullopt},
        {"attachment; filename=\"plain.yaml\"", "plain.yaml"},
        {"attachment; filename=bare name", "bare name"},
        {"attachment; filename=\"x.yaml\"; filename*=UTF-8''%E6%B5%8B%E8%AF%95", QString::fromUtf8("测试")},
        {"attachment; FILENAME*=utf-8''My%20Sub", "My Sub"},
        {"attachment; filename*=noquotes", std::nullopt},
        {"inline; name=x", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(getFileNameForDisposition(c.header), c.expected) << (c.header ? c.header->toStdString() : "none");
}

TEST(CompareVersions, OrderTable)
{
    struct Case {
        const char *a;
        const char *b;
        int sign;
    };
    const Case cases[] = {
        {"1.2", "1.2.0", 0},       {"1.10.0", "1.9.9", 1}, {"4.2.4+12", "4.2.4+11", 1},
        {"4.2.4", "4.2.4+1", -1},  {"2", "10", -1},        {"1.2.3.9", "1.2.3.1", 0},
    };
    for (const Case &c : cases) {
        const int result = compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_THROW(compareVersions("v1.2.3", "1.2.3"), VersionFormatError);
    EXPECT_THROW(compareVersions("1..3", "1.2.3"), VersionFormatError);
    EXPECT_THROW(compareVersions("4.2.4", "4.2.4+"), VersionFormatError) << "a \"+\" without its build number";
}

TEST(UserAgent, AppOwnAndGlobal)
{
    EXPECT_EQ(PackageInfoExtension::ua(), QStringLiteral("VelnorVPN/v%1 zozed-oravu Platform/windows").arg(VELNOR_VERSION));
    EXPECT_EQ(effectiveUserAgent(std::nullopt), PackageInfoExtension::ua());
    EXPECT_EQ(effectiveUserAgent(QStringLiteral("   ")), PackageInfoExtension::ua());
    EXPECT_EQ(effectiveUserAgent(QStringLiteral(" zozed-oravu/v2.4.2 ")), "zozed-oravu/v2.4.2");
}
