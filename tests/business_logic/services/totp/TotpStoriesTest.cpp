/*
 * Checks one-time password codes from the key descriptor to the displayed digits, and the reading
 * of otpauth links. Codes are compared with published vectors, first through base32 secrets and
 * then through secrets used as raw bytes, followed by defaults, odd descriptors and the limit on
 * logging. The countdown tests tie the seconds left to the moment the code changes. The link tests
 * cover validation, which must come first, then extraction of issuer, account and key, and the
 * errors for links that do not qualify.
 */
#include "business_logic/services/totp/TotpStories.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The vectors are in seconds and DateTimeValue takes milliseconds. 64 bits are needed, as the
// largest vector, 20000000000, is already beyond 32 bits before the multiplication.
DateTimeValue totpTestAtSeconds(int64_t seconds) { return DateTimeValue::fromMilliseconds(seconds * 1000, true); }

// The period may be left out, and an absent algorithm, digit count or period leaves the default to
// generateTotp.
TotpUrlDescriptor totpTestKey(const char* secret, std::optional<QString> algorithm, std::optional<int64_t> digits,
                              std::optional<int64_t> period = std::nullopt) {
    return TotpUrlDescriptor{QString::fromLatin1(secret), std::move(algorithm), digits, period};
}

// RFC 6238 Appendix B: 8 digits, 30 seconds.
struct TotpVector {
    // Two of the times, 1111111109 and 1111111111, are only two seconds apart but lie on either
    // side of a 30-second boundary, so their codes differ.
    int64_t seconds;
    const char* sha1;
    const char* sha256;
    const char* sha512;
};

constexpr TotpVector kTotpRfcVectors[] = {
    {59, "94287082", "46119246", "90693936"},
    {1111111109, "07081804", "68084774", "25091201"},
    {1111111111, "14050471", "67062674", "99943326"},
    {1234567890, "89005924", "91819424", "93441116"},
    {2000000000, "69279037", "90698825", "38618901"},
    {20000000000, "65353130", "77737706", "47863826"},
};

// The RFC's 20, 32 and 64-byte ASCII keys in base32.
constexpr const char* kTotpSha1Base32 = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
// 32 bytes are 256 bits, which need 52 base32 characters; four padding signs fill the last group
// of eight.
constexpr const char* kTotpSha256Base32 = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====";
constexpr const char* kTotpSha512Base32 =
    "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA=";

TEST(TotpStoriesCode, RfcVectorsThroughBase32Keys) {
    for (const TotpVector& v : kTotpRfcVectors) {
        SCOPED_TRACE(v.seconds);
        const auto at = totpTestAtSeconds(v.seconds);
        EXPECT_EQ(TotpStories::generateTotp(totpTestKey(kTotpSha1Base32, QStringLiteral("SHA1"), 8), at), v.sha1);
        EXPECT_EQ(TotpStories::generateTotp(totpTestKey(kTotpSha256Base32, QStringLiteral("SHA256"), 8), at),
                  v.sha256);
        EXPECT_EQ(TotpStories::generateTotp(totpTestKey(kTotpSha512Base32, QStringLiteral("SHA512"), 8), at),
                  v.sha512);
        // No algorithm, or one the code does not know: SHA-1.
        EXPECT_EQ(TotpStories::generateTotp(totpTestKey(kTotpSha1Base32, std::nullopt, 8), at), v.sha1);
        // Algorithm names are compared with case, so "sha256" is unknown and falls back to SHA-1
        // for a base32 secret.
        EXPECT_EQ(TotpStories::generateTotp(totpTestKey(kTotpSha1Base32, QStringLiteral("sha256"), 8), at), v.sha1);
    }
}

// "12345678901234567890" is not base32: its UTF-8 bytes repeated to the digest
// size are exactly the RFC's keys, and an absent algorithm means SHA-256 there.
TEST(TotpStoriesCode, RfcVectorsThroughTheRawKeyFallback) {
    for (const TotpVector& v : kTotpRfcVectors) {
        SCOPED_TRACE(v.seconds);
        const auto at = totpTestAtSeconds(v.seconds);
        // The digits 0, 1, 8 and 9 are not in the base32 alphabet, which sends this secret to the
        // raw path. For SHA-256 the 20 bytes are followed by their first 12 again, making 32.
        const char* raw = "12345678901234567890";
        EXPECT_EQ(TotpStories::generateTotp(totpTestKey(raw, QStringLiteral("SHA1"), 8), at), v.sha1);
        EXPECT_EQ(TotpStories::generateTotp(totpTestKey(raw, QStringLiteral("SHA256"), 8), at), v.sha256);
        EXPECT_EQ(TotpStories::generateTotp(totpTestKey(raw, QStringLiteral("SHA512"), 8), at), v.sha512);
        EXPECT_EQ(TotpStories::generateTotp(totpTestKey(raw, std::nullopt, 8), at), v.sha256);
        // An unknown name is treated like an absent one, which means SHA-256 on this path and not
        // SHA-1.
        EXPECT_EQ(TotpStories::generateTotp(totpTestKey(raw, QStringLiteral("MD5"), 8), at), v.sha256);
    }
}

TEST(TotpStoriesCode, Base32IsReadLeniently) {
    const auto at = totpTestAtSeconds(59);
    // Lower case, blanks, no padding, and a length whose last bits are dropped.
    for (const char* secret : {"gezd gnbv gy3t qojq gezd gnbv gy3t qojq", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ======",
                               "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQA"}) {
        SCOPED_TRACE(secret);
        // All three spellings must decode to the same 20 bytes. The last has 33 characters, or 165
        // bits, so its final 5 bits do not fill a byte and are dropped.
        EXPECT_EQ(TotpStories::generateTotp(totpTestKey(secret, QStringLiteral("SHA1"), 8), at), "94287082");
    }
    // A "1" is outside the alphabet: the whole secret becomes a raw key.
    EXPECT_NE(TotpStories::generateTotp(totpTestKey("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJ1", QStringLiteral("SHA1"), 8), at),
              "94287082");
}

TEST(TotpStoriesCode, DefaultsDigitsAndPadding) {
    // Defaults: 6 digits, 30 seconds, SHA-1.
    EXPECT_EQ(TotpStories::generateTotp(totpTestKey("JBFHX9CSUMMI2IFV", std::nullopt, std::nullopt),
                                        totpTestAtSeconds(1700000000)),
              "324550");
    // A 60-second period.
    EXPECT_EQ(TotpStories::generateTotp(totpTestKey("JBFHX9CSUMMI2IFV", std::nullopt, std::nullopt, 60),
                                        totpTestAtSeconds(1700000000)),
              "508648");
    // Seven digits with leading zeros.
    EXPECT_EQ(TotpStories::generateTotp(totpTestKey(kTotpSha1Base32, QStringLiteral("SHA1"), 7), totpTestAtSeconds(4500)),
              "0072172");
    // Digits not positive: modulo 10^6, no padding.
    EXPECT_EQ(TotpStories::generateTotp(totpTestKey(kTotpSha1Base32, QStringLiteral("SHA1"), 0), totpTestAtSeconds(900)),
              "26920");
    // Same key and time as above, so the number is the same; asking for six digits restores the
    // leading zero.
    EXPECT_EQ(TotpStories::generateTotp(totpTestKey(kTotpSha1Base32, QStringLiteral("SHA1"), 6), totpTestAtSeconds(900)),
              "026920");
}

// Descriptors may carry any number, so each extreme must still lead to a code of limited length.
// Ten characters are enough for the largest truncated value, 2147483647.
TEST(TotpStoriesCode, HostileDescriptorsStillGiveABoundedCode) {
    const auto at = totpTestAtSeconds(59);
    // A period of 0 or below never divides by zero: it counts as 30 seconds.
    EXPECT_EQ(TotpStories::generateTotp(totpTestKey(kTotpSha1Base32, QStringLiteral("SHA1"), 8, 0), at), "94287082");
    // At 59 seconds a 30-second period gives counter 1, so the expected code is the first
    // published vector.
    EXPECT_EQ(TotpStories::generateTotp(totpTestKey(kTotpSha1Base32, QStringLiteral("SHA1"), 8, -5), at), "94287082");
    // Huge digit counts are capped at 10 characters.
    EXPECT_EQ(TotpStories::generateTotp(totpTestKey(kTotpSha1Base32, QStringLiteral("SHA1"), 2147483647), at).size(), 10);
    // Empty and non-Latin secrets still give a code.
    EXPECT_EQ(TotpStories::generateTotp(totpTestKey("", std::nullopt, std::nullopt), at).size(), 6);
    // This secret has accented letters, so it cannot be read as base32.
    EXPECT_EQ(TotpStories::generateTotp(TotpUrlDescriptor::fromSecret(QStringLiteral("clé secrète")), at).size(), 6);
}

TEST(TotpStoriesCode, LogsAtMostOnceAMinute) {
    // Must stand before the first call, or the log line would not be recorded.
    ScopedRecordingReporter reporter;
    const auto key = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    const int64_t base = 3000000000;  // far from the times other tests use
    // The first call logs, and those 1 and 59 seconds later stay silent. The minute is measured by
    // the time passed in, so the test need not wait.
    TotpStories::generateTotp(key, totpTestAtSeconds(base));
    TotpStories::generateTotp(key, totpTestAtSeconds(base + 1));
    TotpStories::generateTotp(key, totpTestAtSeconds(base + 59));
    EXPECT_EQ(reporter->logs, QStringList{QStringLiteral("generateTotp")});
    // Exactly 60 seconds after the logged call is enough to log again.
    TotpStories::generateTotp(key, totpTestAtSeconds(base + 60));
    EXPECT_EQ(reporter->logs.size(), 2);
}

TEST(TotpStoriesRemainingSeconds, CountsAgainstAThirtySecondWindow) {
    // The result runs from 30 down to 1 and is never 0: second 45 is 15 into its window, which
    // leaves 15, and second 30 starts a full new window.
    const std::pair<int, int> cases[] = {{0, 30}, {1, 29}, {29, 1}, {30, 30}, {45, 15}, {59, 1}};
    for (const auto& [second, remaining] : cases) {
        SCOPED_TRACE(second);
        const auto now = DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, second);
        // Building a time from local fields can fail, so the optional is checked before it is
        // read.
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(TotpStories::remainingTotpSeconds(*now), remaining);
        // The same instant in UTC must give the same count.
        EXPECT_EQ(TotpStories::remainingTotpSeconds(now->toUtc()), remaining);
    }
}

TEST(TotpStoriesRemainingSeconds, FollowsTheKeysPeriod) {
    // Times before 1970 use a floored remainder: -1 with period 30 is 29 seconds into its window,
    // leaving 1, where the plain C++ remainder of -1 would give 31. A period of 0 or below counts
    // as 30, as it does for the code itself.
    struct Case {
        int64_t seconds;
        int64_t period;
        int remaining;
    };
    // 1700000000 is 20 seconds into a 60-second window and 20 into a 30-second one.
    const Case cases[] = {{1700000000, 60, 40}, {1700000039, 60, 1}, {1700000040, 60, 60}, {1700000000, 30, 10},
                          {1700000000, 0, 10},  {1700000000, -5, 10}, {1700000000, 1, 1},  {-1, 30, 1},
                          {-30, 60, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " / " << c.period);
        EXPECT_EQ(TotpStories::remainingTotpSeconds(totpTestAtSeconds(c.seconds), c.period), c.remaining);
    }
    // The code stays the same until the window's last second and changes at its boundary.
    const auto key = totpTestKey(kTotpSha1Base32, std::nullopt, std::nullopt, 60);
    const int64_t start = 1700000000;
    // 40 seconds remain at the start, so end is 1700000040, the first second of the next window.
    const int64_t end = start + TotpStories::remainingTotpSeconds(totpTestAtSeconds(start), 60);
    EXPECT_EQ(TotpStories::generateTotp(key, totpTestAtSeconds(start)), TotpStories::generateTotp(key, totpTestAtSeconds(end - 1)));
    // If the countdown and the code used different periods, one of these two comparisons would
    // fail.
    EXPECT_NE(TotpStories::generateTotp(key, totpTestAtSeconds(end - 1)), TotpStories::generateTotp(key, totpTestAtSeconds(end)));
}

// ---- links -----------------------------------------------------------------

struct TotpLinkCase {
    const char* link;
    bool valid;
};

// The link is parsed by QUrl before it is judged, so the rows test the parsed parts and not the
// raw text.
class TotpStoriesValidation : public testing::TestWithParam<TotpLinkCase> {};

TEST_P(TotpStoriesValidation, AcceptsOnlyTotpLinksWithASecret) {
    EXPECT_EQ(TotpStories::validateTotpUri(QUrl(QString::fromUtf8(GetParam().link))), GetParam().valid);
}

// The secret parameter has to be there, but its value may be empty. The case of scheme and type
// does not matter, and a secret after "#" does not count because it is not in the query.
INSTANTIATE_TEST_SUITE_P(Table, TotpStoriesValidation,
                         testing::Values(TotpLinkCase{"otpauth://totp/Bank:alice?secret=JBFHX9CSUMMI2IFV", true},
                                         TotpLinkCase{"otpauth://totp/?secret=", true},
                                         TotpLinkCase{"OTPAUTH://TOTP/x?secret=A", true},
                                         TotpLinkCase{"otpauth://hotp/Bank:alice?secret=JBFHX9CSUMMI2IFV", false},
                                         TotpLinkCase{"otpauth://totp/Bank:alice?issuer=Bank", false},
                                         TotpLinkCase{"https://totp/Bank:alice?secret=JBFHX9CSUMMI2IFV", false},
                                         TotpLinkCase{"otpauth://totp/Bank:alice#secret=JBFHX9CSUMMI2IFV", false}));

// An accountName of nullopt means the link names no account, which differs from an empty name.
struct TotpExtractCase {
    const char* link;
    const char* issuer;
    std::optional<const char*> accountName;
};

class TotpStoriesExtraction : public testing::TestWithParam<TotpExtractCase> {};

TEST_P(TotpStoriesExtraction, ReadsIssuerAndAccountName) {
    const TotpInitialData data = TotpStories::extractDataFromUri(QUrl(QString::fromUtf8(GetParam().link)));
    EXPECT_EQ(data.issuer, QString::fromUtf8(GetParam().issuer));
    // The account name is decoded only when present, so that absent stays absent in the
    // comparison.
    const std::optional<QString> expected =
        GetParam().accountName ? std::optional<QString>(QString::fromUtf8(*GetParam().accountName)) : std::nullopt;
    EXPECT_EQ(data.accountName, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TotpStoriesExtraction,
    testing::Values(TotpExtractCase{"otpauth://totp/Bank:alice@example.com?secret=JBFHX9CSUMMI2IFV", "Bank",
                                    "alice@example.com"},
                    // Split on ":" without trimming; further pieces ignored.
                    TotpExtractCase{"otpauth://totp/Bank: alice :x?secret=A", "Bank", " alice "},
                    // A label without ":" is the issuer; the parameter is not read then.
                    TotpExtractCase{"otpauth://totp/Bank?secret=A&issuer=Other", "Bank", std::nullopt},
                    // No label: the "issuer" parameter, else "".
                    TotpExtractCase{"otpauth://totp/?secret=A&issuer=Other", "Other", std::nullopt},
                    TotpExtractCase{"otpauth://totp?secret=A", "", std::nullopt},
                    // Labels and parameters are form-decoded.
                    TotpExtractCase{"otpauth://totp/My+Bank%3Abob%40mail.fr?secret=A", "My Bank", "bob@mail.fr"},
                    TotpExtractCase{"otpauth://totp/?secret=A&issuer=Caf%C3%A9+du+coin", "Café du coin",
                                    std::nullopt}));

TEST(TotpStoriesExtraction, KeyComesFromTheQuery) {
    const TotpInitialData data =
        TotpStories::extractDataFromUri(QUrl(QStringLiteral("otpauth://totp/Bank:alice?secret=JBFHX9CSUMMI2IFV")));
    // With only a secret in the query, the other descriptor fields must stay unset, as fromSecret
    // leaves them, and not be filled with defaults.
    EXPECT_EQ(data, (TotpInitialData{QStringLiteral("Bank"), QStringLiteral("alice"),
                                     TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"))}));
    // The text form must leave out the secret, so that printing the data does not reveal it.
    EXPECT_FALSE(data.toString().contains(QStringLiteral("JBFHX9CSUMMI2IFV")));

    const TotpInitialData full = TotpStories::extractDataFromUri(
        QUrl(QStringLiteral("otpauth://totp/B:a?secret=S&algorithm=SHA512&digits=8&period=60")));
    // Digits and period arrive as text in the link and must come out as numbers.
    EXPECT_EQ(full.totp, (TotpUrlDescriptor{QStringLiteral("S"), QStringLiteral("SHA512"), 8, 60}));
}

TEST(TotpStoriesExtraction, UncheckedLinkFailsWithoutShowingItsValues) {
    const QUrl link(QStringLiteral("otpauth://hotp/Bank:alice?secret=JBFHX9CSUMMI2IFV&counter=3"));
    // Caught by hand because the wording matters: each query value is replaced by "***", while the
    // parameter names and the label stay readable.
    try {
        TotpStories::extractDataFromUri(link);
        // Reached only if nothing was thrown.
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Uri otpauth://hotp/Bank:alice?secret=***&counter=*** should be validated before "
                               "calling [extractDataFromUri]");
    }
}

// Links are held to stricter limits than stored descriptors: generateTotp reads a period of 0 as
// 30 and caps a huge digit count, while extraction throws for period=0 and digits=99.
TEST(TotpStoriesExtraction, OutOfBoundsParametersAreFormatErrors) {
    EXPECT_THROW(TotpStories::extractDataFromUri(QUrl(QStringLiteral("otpauth://totp/B:a?secret=S&period=0"))),
                 JsonFormatError);
    EXPECT_THROW(TotpStories::extractDataFromUri(QUrl(QStringLiteral("otpauth://totp/B:a?secret=S&digits=99"))),
                 JsonFormatError);
}

}  // namespace
