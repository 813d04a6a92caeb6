/*
 * Drives serviceOpenUrl without a desktop: the fixture swaps the process-wide opener for one that
 * records the fully encoded address and answers with openerAnswer. A test calls the service, then
 * compares the recorded addresses, the log lines or the exception with exact values. The opener is
 * put back after each fixture test, because it would otherwise go on pointing at a destroyed
 * fixture. The encoding test at the end needs no opener and calls encodeUriComponent directly.
 */
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"

#include "business_logic/business_state/exceptions/PlatformExceptions.h"

#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace {

class OpenUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // setUrlOpener hands back the opener it replaces, which TearDown needs. The lambda reads
        // openerAnswer at call time, so a test can change the answer after SetUp.
        m_previous = setUrlOpener([this](const QUrl& url) {
            opened.append(url.toString(QUrl::FullyEncoded));
            return openerAnswer;
        });
    }
    void TearDown() override { setUrlOpener(m_previous); }

    QStringList opened;
    bool openerAnswer = true;
    ScopedRecordingReporter reporter;

private:
    UrlOpener m_previous;
};

}  // namespace

TEST_F(OpenUrlTest, WebAddressesAreOpenedAfterTheLenientParse) {
    serviceOpenUrl(QStringLiteral("https://example.com/a/b?x=1#top"));
    serviceOpenUrl(QStringLiteral("example.com/path"));
    serviceOpenUrl(QStringLiteral("HTTP://Example.com"));
    // The second address had no scheme and gets https; the third keeps http, with its scheme and
    // host in lower case.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://example.com/a/b?x=1#top"),
                                   QStringLiteral("https://example.com/path"), QStringLiteral("http://example.com")}));
    EXPECT_TRUE(reporter->logs.isEmpty());
}

TEST_F(OpenUrlTest, QueryParametersReplaceTheWholeQueryEncodedAsComponentsInTheirOrder) {
    serviceOpenUrl(QStringLiteral("https://partner.example/connect?old=1&other=2#frag"),
                   QueryParameters{{QStringLiteral("userId"), QStringLiteral("alice+bob@example.com")},
                                   {QStringLiteral("connectionToken"), QStringLiteral("a b&c=d/é?#%")},
                                   {QStringLiteral("a"), QStringLiteral("-_.!~*'()")}});
    EXPECT_EQ(opened, QStringList{QStringLiteral(
                          "https://partner.example/connect?userId=alice%2Bbob%40example.com"
                          "&connectionToken=a%20b%26c%3Dd%2F%C3%A9%3F%23%25&a=-_.!~*'()#frag")});

    // Parameters that are given but empty still replace the query: old=1 goes and a bare "?"
    // stays.
    opened.clear();
    serviceOpenUrl(QStringLiteral("https://partner.example/connect?old=1"), QueryParameters{});
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://partner.example/connect?")});
}

TEST_F(OpenUrlTest, AnyOtherSchemeIsRefusedAndOnlyTheSchemeIsLogged) {
    struct Case {
        QString url;
        QString scheme;
    };
    const Case cases[] = {
        {QStringLiteral("file:///home/user/.ssh/id_ed25519"), QStringLiteral("file")},
        {QStringLiteral("smb://fileserver/share?token=s3cr3t"), QStringLiteral("smb")},
        {QStringLiteral("javascript:alert(document.cookie)"), QStringLiteral("javascript")},
        {QStringLiteral("ftp://example.com/file"), QStringLiteral("ftp")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        reporter->logs.clear();
        try {
            serviceOpenUrl(c.url, QueryParameters{{QStringLiteral("token"), QStringLiteral("t0ken")}});
            // Reached when nothing was thrown; without it, an accepted address would pass this
            // block unnoticed.
            ADD_FAILURE() << "opened";
        } catch (const UrlSchemeNotAllowedException& error) {
            EXPECT_EQ(error.scheme(), c.scheme);
        }
        // Comparing the whole list shows that neither the path, the query nor the token parameter
        // got into the log.
        EXPECT_EQ(reporter->logs, QStringList{QStringLiteral("serviceOpenUrl refused an address of scheme ") + c.scheme});
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(OpenUrlTest, ADesktopThatCannotOpenTheAddressIsAnError) {
    openerAnswer = false;
    EXPECT_THROW(serviceOpenUrl(QStringLiteral("https://example.com")), CannotOpenUrlException);
}

TEST(OpenUrlEncodingTest, UriComponentsKeepOnlyTheUnreservedCharacters) {
    EXPECT_EQ(encodeUriComponent(QStringLiteral("AZaz09-_.!~*'()")), "AZaz09-_.!~*'()");
    EXPECT_EQ(encodeUriComponent(QStringLiteral(" \"#$%&+,/:;<=>?@[\\]^`{|}")),
              "%20%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D");
    // Two, three and four UTF-8 bytes. The last character is a surrogate pair in the QString and
    // has to become one four-byte sequence.
    EXPECT_EQ(encodeUriComponent(QStringLiteral("é€🔑")), "%C3%A9%E2%82%AC%F0%9F%94%91");
}
