#include "business_logic/services/Utf8.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <vector>

namespace {

QString fromUnits(std::initializer_list<char16_t> units) {
    QString s;
    for (char16_t u : units) s.append(QChar(u));
    return s;
}

}  // namespace

TEST(Utf8Test, EncodesTextAsUtf8WithUnpairedSurrogatesReplaced) {
    struct Case {
        const char* name;
        QString text;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", QString(), {}},
        {"ascii", QStringLiteral("aZ0"), {0x61, 0x5A, 0x30}},
        {"two bytes", QStringLiteral("é"), {0xC3, 0xA9}},
        {"three bytes", QStringLiteral("€"), {0xE2, 0x82, 0xAC}},
        {"surrogate pair", fromUnits({0xD83D, 0xDE00}), {0xF0, 0x9F, 0x98, 0x80}},
        {"lone high surrogate", fromUnits({0xD83D, u'a'}), {0xEF, 0xBF, 0xBD, 0x61}},
        {"lone low surrogate at the end", fromUnits({u'a', 0xDE00}), {0x61, 0xEF, 0xBF, 0xBD}},
        {"reversed pair", fromUnits({0xDE00, 0xD83D}), {0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8EncodedUnsignedBytes(c.text), c.bytes);
        const std::vector<int8_t> signedBytes = utf8EncodedSignedBytes(c.text);
        ASSERT_EQ(signedBytes.size(), c.bytes.size());
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            EXPECT_EQ(static_cast<uint8_t>(signedBytes[i]), c.bytes[i]);
            EXPECT_EQ(signedBytes[i] < 0, c.bytes[i] >= 0x80);
        }
    }
}

TEST(Utf8Test, SafeBase64DecodeSkipsStrayCharacters) {
    struct Case {
        const char* name;
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"plain", "SGVsbG8gd29ybGQ=", "Hello world"},
        {"split over lines", "SGVsbG8g\nd29y\r\nbGQ=\n", "Hello world"},
        {"spaces, tabs and stray characters", " SGVs*bG8g\td29y-bGQ=_", "Hello world"},
        {"two padding characters", "QQ==", "A"},
        {"empty", "", ""},
        {"only stray characters", " \n\t", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safeBase64Decode(c.text), c.bytes);
    }
}

TEST(Utf8Test, SafeBase64DecodeRefusesWrongLengthOrPaddingWithoutQuotingTheText) {
    for (const char* text : {"SGVsbG8", "QQ", "QQ=", "Q===", "QQ==QQ==", "=QQQ", "SecretKey1="}) {
        SCOPED_TRACE(text);
        try {
            safeBase64Decode(QString::fromLatin1(text));
            ADD_FAILURE() << "accepted";
        } catch (const Base64FormatError& e) {
            EXPECT_EQ(std::string(e.what()).find(text), std::string::npos);
        }
    }
}
