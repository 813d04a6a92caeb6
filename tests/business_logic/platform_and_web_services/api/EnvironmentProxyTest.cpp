/*
 * Checks the text side of proxy selection in three steps: environment variables and a URL give a
 * proxy entry, a list of entries is joined without repeats, and an entry is parsed into a
 * QNetworkProxy. The environment is passed in as a reader function, so the process's own variables
 * play no part in the results. The first step is driven by a table whose rows each hold one
 * environment, one address and the expected text. The steps are tested separately, with literal
 * texts as their input.
 */
#include "business_logic/platform_and_web_services/api/EnvironmentProxy.h"

#include "business_logic/platform_and_web_services/api/ProxyTextFactory.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

// One row of the table. A variable absent from the hash counts as unset, and the name is printed
// when the row fails.
struct EnvironmentProxyCase {
    const char* name;
    QHash<QString, QString> environment;
    const char* address;
    const char* expected;
};

TEST(EnvironmentProxyTest, theEnvironmentRule) {
    const QString http = QStringLiteral("http_proxy");
    const QString https = QStringLiteral("https_proxy");
    const std::vector<EnvironmentProxyCase> cases = {
        {"nothing set", {}, "https://api.example.com", "DIRECT"},
        {"plain host and port", {{https, "proxy.corp:3128"}}, "https://api.example.com", "PROXY proxy.corp:3128"},
        {"scheme and path dropped", {{https, "http://proxy.corp:3128/"}}, "https://a.example", "PROXY proxy.corp:3128"},
        {"credentials kept", {{https, "http://al:pa:ss@w@proxy.corp:8080/x"}}, "https://a.example",
         "PROXY al:pa:ss@w@proxy.corp:8080"},
        {"port 1080 when none", {{https, "proxy.corp"}}, "https://a.example", "PROXY proxy.corp:1080"},
        {"IPv6 in brackets", {{https, "[::1]:3128"}}, "https://a.example", "PROXY [::1]:3128"},
        {"bare IPv6", {{https, "::1"}}, "https://a.example", "PROXY [::1]:1080"},
        {"upper case when lower is unset", {{"HTTPS_PROXY", "up:1"}}, "https://a.example", "PROXY up:1"},
        {"lower case first", {{https, "low:1"}, {"HTTPS_PROXY", "up:1"}}, "https://a.example", "PROXY low:1"},
        {"http address reads http_proxy", {{https, "s:1"}, {http, "p:2"}}, "http://a.example", "PROXY p:2"},
        {"https address ignores http_proxy", {{http, "p:2"}}, "https://a.example", "DIRECT"},
        {"other schemes go direct", {{https, "s:1"}, {http, "p:2"}}, "ftp://a.example", "DIRECT"},
        {"unusable port", {{https, "proxy:99999"}}, "https://a.example", "DIRECT"},
        {"no_proxy suffix", {{https, "s:1"}, {"no_proxy", " other.org , .Example.COM "}}, "https://api.example.com",
         "DIRECT"},
        {"no_proxy plain suffix also matches a longer name", {{https, "s:1"}, {"no_proxy", "example.com"}},
         "https://badexample.com", "DIRECT"},
        {"no_proxy upper case", {{https, "s:1"}, {"NO_PROXY", "example.com"}}, "https://example.com", "DIRECT"},
        {"no_proxy star ignored", {{https, "s:1"}, {"no_proxy", "*"}}, "https://example.com", "PROXY s:1"},
        {"no_proxy not matching", {{https, "s:1"}, {"no_proxy", "example.org,"}}, "https://example.com", "PROXY s:1"},
    };
    for (const EnvironmentProxyCase& c : cases) {
        const auto environment = c.environment;
        // QHash::value returns a null string for a name it lacks, which is how an unset variable
        // reaches the code under test.
        const EnvironmentReader reader = [environment](const char* name) {
            return environment.value(QString::fromLatin1(name));
        };
        EXPECT_EQ(environmentProxyText(QUrl(QString::fromLatin1(c.address)), reader), QString::fromLatin1(c.expected))
            << c.name;
    }
}

TEST(EnvironmentProxyTest, joinedEntriesDropRepeatsAndEmptyOnes) {
    EXPECT_EQ(joinProxyEntries(QStringLiteral("PROXY a:1")), QStringLiteral("PROXY a:1"));
    // Split at the semicolons and trimmed, this gives "PROXY a:1" twice, "DIRECT" and two blanks.
    // The repeat and the blanks go, the order stays, and "; " joins the rest.
    EXPECT_EQ(joinProxyEntries(QStringLiteral(" PROXY a:1 ;PROXY a:1; ;DIRECT;")), QStringLiteral("PROXY a:1; DIRECT"));
    // Containment, not equality: "PROXY a:1" is inside "PROXY a:10".
    EXPECT_EQ(joinProxyEntries(QStringLiteral("PROXY a:10;PROXY a:1")), QStringLiteral("PROXY a:10"));
}

TEST(EnvironmentProxyTest, proxyTextsBecomeNetworkProxies) {
    EXPECT_EQ(proxyFromText(QStringLiteral("DIRECT"))->type(), QNetworkProxy::NoProxy);
    EXPECT_EQ(proxyFromText(QString())->type(), QNetworkProxy::NoProxy);
    // The first entry decides, whatever the case of its keyword and the spaces around it; the
    // proxy after it is not used.
    EXPECT_EQ(proxyFromText(QStringLiteral(" direct ; PROXY a:1"))->type(), QNetworkProxy::NoProxy);

    const std::optional<QNetworkProxy> withCredentials = proxyFromText(QStringLiteral("PROXY al:pa:ss@w@proxy.corp:3128; DIRECT"));
    ASSERT_TRUE(withCredentials);
    EXPECT_EQ(withCredentials->type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(withCredentials->hostName(), QStringLiteral("proxy.corp"));
    EXPECT_EQ(withCredentials->port(), 3128);
    EXPECT_EQ(withCredentials->user(), QStringLiteral("al"));
    EXPECT_EQ(withCredentials->password(), QStringLiteral("pa:ss@w"));

    const std::optional<QNetworkProxy> ipv6 = proxyFromText(QStringLiteral("proxy [::1]:8080"));
    ASSERT_TRUE(ipv6);
    EXPECT_EQ(ipv6->hostName(), QStringLiteral("::1"));
    EXPECT_EQ(ipv6->port(), 8080);

    // Malformed text gives an empty optional, which a caller can tell apart from a direct
    // connection. A port is required here and must lie between 1 and 65535; the default 1080 is
    // added earlier, when the environment is read. An IPv6 host needs its brackets, because
    // otherwise its colons cannot be told from the one before the port.
    for (const char* bad : {"PROXY", "PROXY host", "PROXY host:0", "PROXY host:70000", "PROXY :80", "PROXYhost:80",
                            "SOCKS host:1080", "PROXY a b:80", "PROXY ::1:80"}) {
        EXPECT_FALSE(proxyFromText(QString::fromLatin1(bad))) << bad;
    }
}

}  // namespace
