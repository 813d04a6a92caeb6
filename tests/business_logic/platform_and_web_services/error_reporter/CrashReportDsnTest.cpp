#include "business_logic/platform_and_web_services/error_reporter/CrashReportDsn.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(CrashReportDsnTest, ReadsTheProjectKeyAndEndpoint) {
    struct Case {
        const char* dsn;
        const char* key;
        const char* project;
        const char* endpoint;
    };
    const Case cases[] = {
        {"https://abc123@o1.ingest.example.io/42", "abc123", "42", "https://o1.ingest.example.io/api/42/envelope/"},
        {"  https://abc:secret@reports.example.com/7  ", "abc", "7", "https://reports.example.com/api/7/envelope/"},
        {"https://abc@reports.example.com:8443/sub/path/9", "abc", "9",
         "https://reports.example.com:8443/sub/path/api/9/envelope/"},
        {"http://key@127.0.0.1:5000/3", "key", "3", "http://127.0.0.1:5000/api/3/envelope/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn);
        const std::optional<CrashReportDsn> dsn = CrashReportDsn::parse(QString::fromUtf8(c.dsn));
        ASSERT_TRUE(dsn.has_value());
        EXPECT_EQ(dsn->text, QString::fromUtf8(c.dsn).trimmed());
        EXPECT_EQ(dsn->publicKey, QString::fromUtf8(c.key));
        EXPECT_EQ(dsn->projectId, QString::fromUtf8(c.project));
        EXPECT_EQ(dsn->envelopeUrl.toString(), QString::fromUtf8(c.endpoint));
    }
}

TEST(CrashReportDsnTest, RefusesWhatIsNotAProjectAddress) {
    for (const char* text : {
             "",
             "not an address",
             "https://reports.example.com/42",        // no key
             "https://abc@reports.example.com/",      // no project
             "https://abc@reports.example.com/proj",  // project is not a number
             "ftp://abc@reports.example.com/42",
             "http://abc@reports.example.com/42",  // plain http outside this machine
             "https://abc@/42",
             "https://abc@reports.example.com/42?x=1",
         }) {
        EXPECT_FALSE(CrashReportDsn::parse(QString::fromUtf8(text)).has_value()) << text;
    }
}
