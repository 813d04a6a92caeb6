#include "business_logic/services/SafeUri.h"

#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/external_models/item_records/InternetAccountDTO.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <optional>

TEST(SafeUriTest, ParseUnsafeUriReadsWhatUsersType) {
    struct Case {
        const char* name;
        QString text;
        QString uri;  // text form of the result
        QString host;
        QString path;
    };
    const Case cases[] = {
        {"complete address", "https://example.com/a?b=1#c", "https://example.com/a?b=1#c", "example.com", "/a"},
        {"host and path without scheme", "example.com/path/to", "https://example.com/path/to", "example.com",
         "/path/to"},
        {"bare host", "example.com", "https://example.com", "example.com", ""},
        {"leading ://", "://example.com", "https://example.com", "example.com", ""},
        {"leading :", ":example.com", "https://example.com", "example.com", ""},
        {"http kept", "http://example.com:8080/x", "http://example.com:8080/x", "example.com", "/x"},
        {"scheme and host lower-cased", "HTTPS://Example.COM/Path", "https://example.com/Path", "example.com",
         "/Path"},
        {"bare IPv6 host with path", "https://2001:db8::1/some/path", "https://[2001:db8::1]/some/path",
         "2001:db8::1", "/some/path"},
        {"bare IPv6 host without path", "http://::1", "http://[::1]", "::1", ""},
        {"bare IPv6 host without scheme", "2001:db8::1/p", "https://[2001:db8::1]/p", "2001:db8::1", "/p"},
        {"space in the path is encoded", "example.com/my page", "https://example.com/my%20page", "example.com",
         "/my page"},
        {"surrounding spaces around a bare host", "  example.com  ", "https://example.com", "example.com", ""},
        {"surrounding spaces around a full address", "\thttps://example.com/x \n", "https://example.com/x",
         "example.com", "/x"},
        {"leading space before ://", " ://example.com", "https://example.com", "example.com", ""},
        {"empty text", "", "https://", "", ""},
        {"space inside the host", "exa mple.com", "http://localhost", "localhost", ""},
        {"space inside the host before a path", " exa mple.com/login ", "http://localhost", "localhost", ""},
        {"unclosed IPv6 bracket", "[::1", "http://localhost", "localhost", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl uri = parseUnsafeUri(c.text);
        EXPECT_TRUE(uri.isValid());
        EXPECT_EQ(uriToText(uri), c.uri);
        EXPECT_EQ(uri.host(), c.host);
        EXPECT_EQ(uri.path(), c.path);
    }
}

TEST(SafeUriTest, TryParseUnsafeUriGivesNoneWhereTheFallbackWouldApply) {
    for (const char* unreadable : {"exa mple.com", " exa mple.com/login ", "[::1"}) {
        EXPECT_FALSE(tryParseUnsafeUri(QString::fromUtf8(unreadable)).has_value()) << unreadable;
    }
    const std::optional<QUrl> typed = tryParseUnsafeUri(QStringLiteral("  shop.example/connect "));
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(uriToText(*typed), QStringLiteral("https://shop.example/connect"));
    // A typed "http://localhost" is read as such; only the last resort is refused.
    EXPECT_EQ(uriToText(tryParseUnsafeUri(QStringLiteral("http://localhost:8080/x")).value()),
              QStringLiteral("http://localhost:8080/x"));
}

TEST(SafeUriTest, SafeOriginKeepsOnlySchemeHostAndANonDefaultPort) {
    struct Case {
        QString uri;
        QString origin;
    };
    const Case cases[] = {
        {"https://example.com:443/path?q=secret#f", "https://example.com"},
        {"https://example.com:8443/path", "https://example.com:8443"},
        {"https://example.com/path", "https://example.com"},
        {"http://example.com:80/", "http://example.com"},
        {"http://example.com:443/", "http://example.com:443"},
        {"https://user:password@example.com/", "https://example.com"},
        {"ftp://example.com:21/", "ftp://example.com:21"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getSafeOrigin(QUrl(c.uri)), c.origin) << c.uri.toStdString();
    }
}

TEST(SafeUriTest, UrlWithCleanEndTrimsAndDropsOneTrailingSlash) {
    struct Case {
        QString url;
        QString cleaned;
    };
    const Case cases[] = {
        {" https://example.com/ ", "https://example.com"},
        {"https://example.com//", "https://example.com/"},
        {"https://example.com", "https://example.com"},
        {"https://example.com/api/", "https://example.com/api"},
        {"  ", ""},
        {"/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(urlWithCleanEnd(c.url), c.cleaned) << c.url.toStdString();
    }
}

TEST(SafeUriTest, UrlWithoutSensitiveDataKeepsSchemeAndHost) {
    struct Case {
        QString url;
        QString reduced;
    };
    const Case cases[] = {
        {"https://user:password@example.com:8443/path?token=abc#frag", "https://example.com"},
        {"http://example.com/login", "http://example.com"},
        {"example.com/account?id=1", "https://example.com"},
        {" example.com ", "https://example.com"},
        {"", "https://"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(urlWithouSensitiveData(c.url), c.reduced) << c.url.toStdString();
    }
}

TEST(SafeUriTest, NonEmptyNameFallsBackToTheAddressThenTheFallback) {
    struct Case {
        const char* name;
        QString accountName;
        std::optional<QString> url;
        QString expected;
    };
    const Case cases[] = {
        {"name wins", "My bank", "https://bank.example", "My bank"},
        {"http on 8080", "", "http://example.com:8080/login", "example.com:8080"},
        {"https on 8443", "", "https://example.com:8443", "example.com:8443"},
        {"https on its default port", "", "https://example.com:443/x", "example.com"},
        {"http on 443 is not its default", "", "http://example.com:443", "example.com:443"},
        {"no port", "", "example.com/login", "example.com"},
        {"surrounding spaces", "", "  example.com  ", "example.com"},
        {"no host: whole address", "", "mailto:someone@example.com", "mailto:someone@example.com"},
        {"empty url", "", QString(), "Fallback"},
        {"absent url", "", std::nullopt, "Fallback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getNonEmptyName(c.accountName, c.url, "Fallback"), c.expected);
    }
}

TEST(SafeUriTest, ValidUrlsDropsEmptyEntriesAndKeepsOrder) {
    EXPECT_EQ(validUrls({"", "example.com"}), QStringList{"https://example.com"});
    EXPECT_EQ(validUrls({"b.example/x", "  ", "http://a.example", " c.example "}),
              (QStringList{"https://b.example/x", "http://a.example", "https://c.example"}));
    EXPECT_EQ(validUrls({}), QStringList{});
}

// "https://" put before a text that already has a scheme makes the tolerant
// parser read that scheme as the host ("https://https//my%20bank.com"): such a
// text is no address and gives the fallback, everywhere it is used.
TEST(SafeUriTest, SchemeReadAsHostOnTheSecondPassIsNoAddress) {
    const char* const texts[] = {
        "https://my bank.com",     "http://my bank.com/login",  "https://example.com:70000",
        "https://example.com:99999", "https://example.com:8o80", "https://example.com:abc/x",
        "https://exa%mple.com",    "HTTPS://my bank.com",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const QString url = QString::fromUtf8(text);
        const QUrl uri = parseUnsafeUri(url);
        EXPECT_EQ(uriToText(uri), "http://localhost");
        EXPECT_EQ(validUrls({url}), QStringList{"http://localhost"});
        EXPECT_EQ(getNonEmptyName("", url, "fallback"), "localhost");
        const auto account = InternetAccountState::fromDTO(
            InternetAccountDTO{"1", "0_0", "", {url}, "", "", std::nullopt, std::nullopt});
        EXPECT_EQ(account->searchableUrls(), QStringList{"httplocalhost"});
    }
    // A text without a scheme still gets "https://" on the second pass.
    EXPECT_EQ(uriToText(parseUnsafeUri("my_host:8080/x")), uriToText(QUrl("https://my_host:8080/x")));
}
