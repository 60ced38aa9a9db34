// What the app ships for the core: the starter geo databases in the formats
// the core reads, and the certificate bundle beside the program.
#include "common/http/http_overrides.h"
#include "core/core_controller.h"
#include <QFile>
#include <QSslCertificate>
#include <gtest/gtest.h>

namespace {

TEST(CoreAssetsTest, GeoDatabasesShipInTheCoresFormats)
{
    const QByteArray maxMindMarker("\xab\xcd\xefMaxMind.com", 14);
    for (const char *name : {"GEOIP.metadb", "ASN.mmdb"}) {
        const QByteArray bytes = CoreController::packagedGeoAsset(QString::fromLatin1(name));
        // A MaxMind DB: the metadata map follows the last marker.
        const qsizetype marker = bytes.lastIndexOf(maxMindMarker);
        ASSERT_GT(marker, 0) << name;
        EXPECT_TRUE(bytes.mid(marker).contains("node_count")) << name;
        EXPECT_TRUE(bytes.mid(marker).contains("record_size")) << name;
    }
    for (const char *name : {"GEOIP.dat", "GEOSITE.dat"}) {
        const QByteArray bytes = CoreController::packagedGeoAsset(QString::fromLatin1(name));
        // A list message: field 1 (the entries), length-delimited, first
        // entry's code "PRIVATE".
        ASSERT_GT(bytes.size(), 2) << name;
        EXPECT_EQ(bytes.at(0), '\x0a') << name;
        EXPECT_TRUE(bytes.contains("PRIVATE")) << name;
    }
    EXPECT_THROW(CoreController::packagedGeoAsset(QStringLiteral("missing.dat")), std::runtime_error);
}

TEST(CoreAssetsTest, CertificateBundleLiesWhereTheAppReadsIt)
{
    QFile bundle(QuillexHttpOverrides::defaultCoreRootsPath());
    ASSERT_TRUE(bundle.open(QIODevice::ReadOnly)) << bundle.fileName().toStdString();
    EXPECT_GT(QSslCertificate::fromData(bundle.readAll(), QSsl::Pem).size(), 10);
}

} // namespace
