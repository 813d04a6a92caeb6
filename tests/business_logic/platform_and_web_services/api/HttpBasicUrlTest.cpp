#include "business_logic/platform_and_web_services/api/HttpBasicUrl.h"

#include <gtest/gtest.h>

namespace {

struct HttpBasicUrlCase {
    const char* url;
    const char* login;
    const char* password;
    const char* expected;
};

TEST(HttpBasicUrlTest, buildsTheAddressWithEncodedCredentials) {
    const std::vector<HttpBasicUrlCase> cases = {
        {"https://intranet.example:8443/app/login?next=1#top", "a@b", "p:w", "https://a%40b:p%3Aw@intranet.example:8443/app/login"},
        {"https://intranet.example:443/", "user", "pass", "https://user:pass@intranet.example"},
        {"https://intranet.example/", "user", "pass", "https://user:pass@intranet.example"},
        {"http://intranet.example:80/x/", "u", "p", "http://u:p@intranet.example/x/"},
        {"https://intranet.example", "-_.!~*'()", "a b/c?d#e&f=g+h%", "https://-_.!~*'():a%20b%2Fc%3Fd%23e%26f%3Dg%2Bh%25@intranet.example"},
        {"https://intranet.example", "Zoé", "日本", "https://Zo%C3%A9:%E6%97%A5%E6%9C%AC@intranet.example"},
        {"https://old:creds@intranet.example/p", "new", "pw", "https://new:pw@intranet.example/p"},
        {"https://[::1]:8443/p", "u", "p", "https://u:p@[::1]:8443/p"},
        {"intranet.example/path", "u", "p", "https://u:p@intranet.example/path"},  // read tolerantly
    };
    for (const HttpBasicUrlCase& c : cases) {
        EXPECT_EQ(buildHttpBasicUrlString(QString::fromUtf8(c.url), QString::fromUtf8(c.login), QString::fromUtf8(c.password)),
                  QString::fromUtf8(c.expected))
            << c.url;
    }
    const QUrl built = buildHttpBasicUrl(QUrl(QStringLiteral("https://h.example:8443/a?q#f")), QStringLiteral("a@b"),
                                         QStringLiteral("p:w"));
    EXPECT_TRUE(built.isValid());
    EXPECT_EQ(built.userName(QUrl::FullyDecoded), QStringLiteral("a@b"));
    EXPECT_EQ(built.password(QUrl::FullyDecoded), QStringLiteral("p:w"));
    EXPECT_EQ(built.port(), 8443);
    EXPECT_EQ(built.path(), QStringLiteral("/a"));
    EXPECT_FALSE(built.hasQuery());
    EXPECT_FALSE(built.hasFragment());
}

}  // namespace
