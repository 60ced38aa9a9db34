// Proxy decisions of the process-wide HTTP policy and the environment's proxy.

#include "common/http/http_overrides.h"

#include <gtest/gtest.h>

#include <map>

namespace {

EnvironmentLookup environmentOf(std::map<std::string, QString> values)
{
    return [values = std::move(values)](const char *name) -> std::optional<QString> {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    };
}

} // namespace

TEST(HttpPolicy, ProxyDecisionsFollowTheState)
{
    const auto env = environmentOf({{"http_proxy", "http://envproxy:3128"}, {"https_proxy", "envproxy:8443"}});
    struct Case {
        const char *name;
        QString url;
        bool isStart;
        bool suspend;
        ProxyAuthentication authentication;
        QString expected;
    };
    const ProxyAuthentication off{};
    const Case cases[] = {
        {"loopback address, running", "http://127.0.0.1:9/x", true, false, off, "DIRECT"},
        {"localhost follows the rules", "http://localhost/x", true, false, off, "PROXY localhost:7890"},
        {"running, no authentication", "https://sub.example/x", true, false, off, "PROXY localhost:7890"},
        {"authentication with password", "https://sub.example/x", true, false, {true, "alice", "pw"},
         "PROXY alice:***@localhost:7890"},
        {"authentication, empty password", "https://sub.example/x", true, false, {true, "alice", ""},
         "PROXY alice:@localhost:7890"},
        {"authentication, empty user", "https://sub.example/x", true, false, {true, "", "pw"}, "PROXY localhost:7890"},
        {"authentication disabled", "https://sub.example/x", true, false, {false, "alice", "pw"},
         "PROXY localhost:7890"},
        {"suspended: environment", "http://sub.example/x", true, true, off, "PROXY envproxy:3128"},
        {"stopped: environment, https", "https://sub.example/x", false, false, off, "PROXY envproxy:8443"},
        {"stopped: no variable for the scheme", "ftp://sub.example/x", false, false, off, "DIRECT"},
    };
    for (const Case &c : cases) {
        HttpPolicyState state;
        state.isStart = c.isStart;
        state.suspend = c.suspend;
        state.authentication = c.authentication;
        const HttpStateReader reader = [state] { return state; };
        EXPECT_EQ(QuillexHttpOverrides::findProxyForReader(reader, QUrl(c.url), env).text(), c.expected) << c.name;
    }
}

TEST(HttpPolicy, ProxyCredentialsTravelInTheNetworkProxyOnly)
{
    HttpPolicyState state;
    state.isStart = true;
    state.mixedPort = 7891;
    state.authentication = {true, "alice", "s3cret"};
    const ProxyDecision decision =
        QuillexHttpOverrides::findProxyForReader([state] { return state; }, QUrl("https://a.example/"), {});
    const QNetworkProxy proxy = decision.toNetworkProxy();
    EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxy.hostName(), "localhost");
    EXPECT_EQ(proxy.port(), 7891);
    EXPECT_EQ(proxy.user(), "alice");
    EXPECT_EQ(proxy.password(), "s3cret");
    EXPECT_FALSE(decision.text().contains("s3cret"));
}

TEST(HttpPolicy, EnvironmentProxyTable)
{
    struct Case {
        const char *name;
        std::map<std::string, QString> env;
        QString url;
        QString expected;
    };
    const Case cases[] = {
        {"nothing set", {}, "http://a.example/", "DIRECT"},
        {"default port", {{"http_proxy", "proxy.lan"}}, "http://a.example/", "PROXY proxy.lan:1080"},
        {"upper case variable", {{"HTTPS_PROXY", "http://proxy.lan:8080/"}}, "https://a.example/", "PROXY proxy.lan:8080"},
        {"lower case wins", {{"https_proxy", "low:1"}, {"HTTPS_PROXY", "up:2"}}, "https://a.example/", "PROXY low:1"},
        {"all_proxy fallback", {{"all_proxy", "socks5://sock:1081"}}, "https://a.example/", "SOCKS5 sock:1081"},
        {"no_proxy exact", {{"http_proxy", "p:1"}, {"no_proxy", "a.example"}}, "http://a.example/", "DIRECT"},
        {"no_proxy sub-domain", {{"http_proxy", "p:1"}, {"no_proxy", " .example.com"}}, "http://x.example.com/", "DIRECT"},
        {"no_proxy is not a suffix match", {{"http_proxy", "p:1"}, {"no_proxy", "example.com"}},
         "http://badexample.com/", "PROXY p:1"},
        {"no_proxy star", {{"http_proxy", "p:1"}, {"NO_PROXY", "*"}}, "http://a.example/", "DIRECT"},
        {"credentials in the variable", {{"http_proxy", "http://bob:pw@p:1"}}, "http://a.example/", "PROXY bob:***@p:1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(environmentProxyFor(QUrl(c.url), environmentOf(c.env)).text(), c.expected) << c.name;
}
