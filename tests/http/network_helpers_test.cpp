// Failure kinds of network errors, the outbound address probe and the local address.

#include "common/http/http_error.h"
#include "common/http/ip_sources.h"
#include "common/local_address.h"
#include "core/network_failure.h"
#include "core/core_method_exception.h"
#include "l10n/app_localizations.h"

#include "support/support.h"

#include <gtest/gtest.h>

using Kind = NetworkRequestFailure::Kind;
using HttpKind = HttpRequestError::Kind;
using Family = HttpErrorCause::Family;

namespace {

std::optional<NetworkRequestFailure> failureOf(const HttpRequestError &error)
{
    return networkFailureOf(std::make_exception_ptr(error));
}

HttpResponse responseWithStatus(int status)
{
    return HttpResponse{status, {}, {}};
}

} // namespace

TEST(NetworkFailure, HttpRequestErrorTable)
{
    const QUrl url("https://sub.example/x?token=1");
    struct Case {
        const char *name;
        HttpRequestError error;
        NetworkRequestFailure expected;
    };
    const Case cases[] = {
        {"receive time-out", HttpRequestError(HttpKind::receiveTimeout, url), {Kind::timeout}},
        {"connection time-out", HttpRequestError(HttpKind::connectionTimeout, url), {Kind::timeout}},
        {"bad certificate", HttpRequestError(HttpKind::badCertificate, url), {Kind::tls}},
        {"cancelled", HttpRequestError(HttpKind::cancelled, url), {Kind::cancelled}},
        {"403", HttpRequestError(HttpKind::badResponse, url, responseWithStatus(403)), {Kind::httpStatus, 403}},
        {"bad response without status", HttpRequestError(HttpKind::badResponse, url), {Kind::unknown}},
        {"host lookup cause",
         HttpRequestError(HttpKind::connectionError, url, std::nullopt,
                          HttpErrorCause{Family::socket, "Failed host lookup: 'sub.example'"}),
         {Kind::hostLookup}},
        {"refused socket", HttpRequestError(HttpKind::connectionError, url, std::nullopt, HttpErrorCause{Family::socket, "refused"}),
         {Kind::connection}},
        {"tls cause of an unknown error",
         HttpRequestError(HttpKind::unknown, url, std::nullopt, HttpErrorCause{Family::tls, "handshake"}), {Kind::tls}},
        {"protocol cause", HttpRequestError(HttpKind::connectionError, url, std::nullopt, HttpErrorCause{Family::httpProtocol, "x"}),
         {Kind::connection}},
        {"unknown with message",
         HttpRequestError(HttpKind::unknown, url, std::nullopt, std::nullopt, "  body too large  "),
         {Kind::unknown, 0, "body too large"}},
        {"unknown with other cause",
         HttpRequestError(HttpKind::unknown, url, std::nullopt, HttpErrorCause{Family::other, "odd"}),
         {Kind::unknown, 0, "odd"}},
        {"connection error, nothing known", HttpRequestError(HttpKind::connectionError, url), {Kind::connection}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failureOf(c.error), std::optional(c.expected)) << c.name;
    EXPECT_EQ(networkFailureOf(std::make_exception_ptr(std::runtime_error("x"))), std::nullopt);
}

TEST(NetworkFailure, CoreErrorTable)
{
    using Json = nlohmann::ordered_json;
    struct Case {
        const char *name;
        CoreMethodException error;
        std::optional<NetworkRequestFailure> expected;
    };
    const Case cases[] = {
        {"reason tls", {"request_error", "handshake failed", Json{{"reason", "tls"}}}, NetworkRequestFailure{Kind::tls, 0, "handshake failed"}},
        {"reason dns", {"request_error", "no such host", Json{{"reason", "dns"}}}, NetworkRequestFailure{Kind::hostLookup, 0, "no such host"}},
        {"status in details", {"request_bad_response", "bad", Json{{"statusCode", 502}}}, NetworkRequestFailure{Kind::httpStatus, 502}},
        {"status from the message", {"request_bad_response", "404 Not Found"}, NetworkRequestFailure{Kind::httpStatus, 404}},
        {"bad response without status", {"request_bad_response", "garbled", Json{{"reason", "timeout"}}},
         NetworkRequestFailure{Kind::timeout, 0, "garbled"}},
        {"unknown reason", {"request_error", "odd", Json::array()}, NetworkRequestFailure{Kind::unknown, 0, "odd"}},
        {"other code", {"rule_set_empty", "404 empty"}, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(networkFailureOfCoreError(c.error), c.expected) << c.name;
        EXPECT_EQ(networkFailureOf(std::make_exception_ptr(c.error)), c.expected) << c.name;
    }
}

TEST(NetworkFailure, TextsForTheUser)
{
    const AppLocalizations l10n = AppLocalizations::load(LocaleValue(QStringLiteral("en")));
    const QUrl url("https://sub.example/x?token=1");
    struct Case {
        const char *name;
        std::exception_ptr error;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"receive time-out", std::make_exception_ptr(HttpRequestError(HttpKind::receiveTimeout, url)),
         "The request timed out. Check your network or proxy, then try again"},
        {"403", std::make_exception_ptr(HttpRequestError(HttpKind::badResponse, url, responseWithStatus(403))),
         "The server denied access (HTTP 403). The link may have expired, or the credentials are wrong"},
        {"502", std::make_exception_ptr(HttpRequestError(HttpKind::badResponse, url, responseWithStatus(502))),
         "The server ran into a problem (HTTP 502). Try again later"},
        {"418", std::make_exception_ptr(HttpRequestError(HttpKind::badResponse, url, responseWithStatus(418))),
         "The server rejected the request (HTTP 418)"},
        {"host lookup",
         std::make_exception_ptr(HttpRequestError(HttpKind::connectionError, url, std::nullopt,
                                                  HttpErrorCause{Family::socket, "Failed host lookup: 'sub.example'"})),
         "Couldn't resolve the server address. Check that the URL is correct and DNS is working"},
        {"unknown with detail",
         std::make_exception_ptr(HttpRequestError(HttpKind::unknown, url, std::nullopt, std::nullopt, "body too large")),
         "Network request failed: body too large"},
        {"core tls", std::make_exception_ptr(CoreMethodException("request_error", "x", nlohmann::ordered_json{{"reason", "tls"}})),
         "Secure connection failed. The server's certificate may be invalid, or the connection is being intercepted"},
        {"core 404", std::make_exception_ptr(CoreMethodException("request_bad_response", "404")),
         "Nothing was found at this address (HTTP 404). Check that the URL is correct"},
        {"core other code", std::make_exception_ptr(CoreMethodException("rule_set_empty", "empty")), std::nullopt},
        {"not a network error", std::make_exception_ptr(std::runtime_error("x")), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(networkErrorMessage(c.error, l10n), c.expected) << c.name;
}

TEST(OutboundIp, ProbeAsksTheCoreWithTheNineSources)
{
    std::optional<OutboundIpQuery> asked;
    OutboundIpCall call = [&](OutboundIpQuery query) -> QCoro::Task<std::optional<OutboundIpAnswer>> {
        asked = query;
        co_return OutboundIpAnswer{query.urls[4], R"({"query":"198.51.100.7","countryCode":"NL"})", {}};
    };
    const auto answer = testing_support::runTask(lookupOutboundIp(call, QStringLiteral("Proxy A")));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->proxyName, "Proxy A");
    EXPECT_EQ(asked->timeout, std::chrono::milliseconds(6000));
    ASSERT_EQ(asked->urls.size(), 9u);
    EXPECT_TRUE(asked->urls[0].endsWith("/cdn-cgi/trace"));
    EXPECT_TRUE(asked->urls[4].startsWith("http://"));
    EXPECT_TRUE(asked->urls[7].endsWith("/?format=json"));
    EXPECT_EQ(parseOutboundIp(answer), std::optional(OutboundAddress{"198.51.100.7", "NL"}));
}

TEST(OutboundIp, ParseTable)
{
    const auto sources = ipInfoSources();
    struct Case {
        const char *name;
        std::optional<OutboundIpAnswer> answer;
        std::optional<OutboundAddress> expected;
    };
    const Case cases[] = {
        {"trace", OutboundIpAnswer{sources[0].url, "fl=1\r\nip=203.0.113.5\nts=1\rloc=DE\n", {}}, OutboundAddress{"203.0.113.5", "DE"}},
        {"trace without loc", OutboundIpAnswer{sources[0].url, "ip=203.0.113.5\n", {}}, std::nullopt},
        {"json", OutboundIpAnswer{sources[1].url, R"({"ip":"192.0.2.1","country_code":"JP"})", {}}, OutboundAddress{"192.0.2.1", "JP"}},
        {"ip-api reads query", OutboundIpAnswer{sources[4].url, R"({"ip":"1.1.1.1","countryCode":"US"})", {}}, std::nullopt},
        {"nested country", OutboundIpAnswer{sources[7].url, R"({"ip":"192.0.2.2","location":{"country_code":"FR"}})", {}},
         OutboundAddress{"192.0.2.2", "FR"}},
        {"ip is a number", OutboundIpAnswer{sources[2].url, R"({"ip":5,"country":"DE"})", {}}, std::nullopt},
        {"array body", OutboundIpAnswer{sources[8].url, R"([1,2])", {}}, std::nullopt},
        {"not json", OutboundIpAnswer{sources[8].url, "<html>", {}}, std::nullopt},
        {"unknown source", OutboundIpAnswer{"https://elsewhere.example/json", R"({"ip":"1.2.3.4","cc":"X"})", {}}, std::nullopt},
        {"error text", OutboundIpAnswer{sources[1].url, R"({"ip":"192.0.2.1","country_code":"JP"})", "timeout"}, std::nullopt},
        {"empty error text", OutboundIpAnswer{sources[1].url, R"({"ip":"192.0.2.1","country_code":"JP"})", QString()}, std::nullopt},
        {"empty body", OutboundIpAnswer{sources[8].url, "", {}}, std::nullopt},
        {"no answer", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseOutboundIp(c.answer), c.expected) << c.name;
}

TEST(LocalAddress, PrefersWifiAndIPv4)
{
    const NetworkInterfaceLister original = listNetworkInterfaces();
    struct Case {
        const char *name;
        QList<LocalNetworkInterface> interfaces;
        QString expected;
    };
    const Case cases[] = {
        {"wifi IPv4 over ethernet IPv6",
         {{"Ethernet", {QHostAddress("2001:db8::1")}}, {"Wi-Fi", {QHostAddress("192.168.1.20")}}}, "192.168.1.20"},
        {"IPv4 interface first among non-wifi",
         {{"ens1", {QHostAddress("2001:db8::2")}}, {"ens2", {QHostAddress("10.0.0.2")}}}, "10.0.0.2"},
        {"IPv4 address before IPv6 of one interface",
         {{"wlan0", {QHostAddress("2001:db8::3"), QHostAddress("10.0.0.3")}}}, "10.0.0.3"},
        {"interface without addresses skipped", {{"wlan0", {}}, {"ens1", {QHostAddress("2001:db8::4")}}}, "2001:db8::4"},
        {"nothing", {}, ""},
    };
    for (const Case &c : cases) {
        listNetworkInterfaces() = [&] { return c.interfaces; };
        EXPECT_EQ(getLocalIpAddress(), c.expected) << c.name;
    }
    listNetworkInterfaces() = original;
    EXPECT_TRUE(NetworkInterfaceExt::isWifi({"eth0", {}}));
    EXPECT_FALSE(NetworkInterfaceExt::isWifi({"eth1", {}}));
}
