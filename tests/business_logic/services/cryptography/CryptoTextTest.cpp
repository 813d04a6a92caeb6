/*
 * Checks the text conversions used around encryption: strict base64 in both directions, base64
 * appended to text already in a buffer, and strict UTF-8 decoding. Tables of inputs run through
 * the decoders, and an empty optional in a table means that the input must be refused. Short
 * appends are compared with encodeBase64, which the first test checks, and megabyte ones with Qt's
 * own toBase64. The tests share no state and can run in any order.
 */
#include "business_logic/services/cryptography/CryptoText.h"

#include "business_logic/services/cryptography/CryptoErrors.h"

#include <gtest/gtest.h>

TEST(CryptoText, Base64IsStrictStandardWithPadding) {
    struct Case {
        const char* text;
        std::optional<QByteArray> expected;
    };
    // The +/8= row has both characters that the URL-safe alphabet replaces. In the last row R is
    // 17, binary 010001, and only its top two bits belong to the single byte, so the 1 at the end
    // has no place; Q, 010000, is the digit that encodes the same byte.
    const Case cases[] = {
        {"", QByteArray()},
        {"YWJj", QByteArray("abc")},
        {"YWI=", QByteArray("ab")},
        {"YQ==", QByteArray("a")},
        {"+/8=", QByteArray("\xfb\xff", 2)},
        {"YWI", std::nullopt},      // padding missing
        {"YQ=", std::nullopt},      // padding short
        {"YWJj=", std::nullopt},    // padding after a full group
        {"-_8=", std::nullopt},     // URL-safe alphabet
        {"YW Jj", std::nullopt},    // inner space
        {"YWJj\n", std::nullopt},   // line break
        {"YWJ!", std::nullopt},     // foreign character
        {"YR==", std::nullopt},     // non-zero unused bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cryptotext::tryDecodeBase64(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
    EXPECT_EQ(cryptotext::tryDecodeBase64(QStringLiteral("YW\u00e9j")), std::nullopt);
    EXPECT_EQ(cryptotext::encodeBase64(QByteArrayView("\xfb\xff", 2)), QStringLiteral("+/8="));

    // The message is compared whole, so it may hold the label passed in and nothing of the refused
    // text, which could be secret.
    try {
        (void)cryptotext::decodeBase64(QStringLiteral("s3cr3t-mark!"), "nonce");
        FAIL();
    } catch (const CryptoInputError& e) {
        EXPECT_STREQ(e.what(), "nonce is not valid base64");
    }
    EXPECT_EQ(cryptotext::decodeBase64Secret(QStringLiteral("YWJj"), "key").view(), QByteArrayView("abc"));
    EXPECT_THROW((void)cryptotext::decodeBase64Secret(QStringLiteral("YWJ"), "key"), CryptoInputError);
}

// Appended in place, the encoding is the plain one after the text already there,
// for every padding and every byte value.
TEST(CryptoText, Base64AppendedInPlaceIsThePlainEncoding) {
    QByteArray bytes;
    // 167 is odd, so 256 consecutive values of i give 256 different bytes: 13, 180, 91 and so on.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 167 + 13) & 0xFF);
    for (qsizetype size : {0, 1, 2, 3, 4, 5, 6, 7, 64, 65, 66, 999, 1000}) {
        const QByteArrayView part(bytes.constData(), size);
        QString text = QStringLiteral("head-");
        cryptotext::appendBase64(text, part);
        EXPECT_EQ(text, QStringLiteral("head-") + cryptotext::encodeBase64(part)) << size;
        // As bytes, also in a buffer that kept the room of a longer earlier text.
        QByteArray ascii("head-");
        cryptotext::appendBase64(ascii, part);
        EXPECT_EQ(ascii, "head-" + cryptotext::encodeBase64(part).toLatin1()) << size;
        QByteArray reused(4096, 'z');
        reused.resize(5);
        reused.replace(0, 5, "head-");
        cryptotext::appendBase64(reused, part);
        EXPECT_EQ(reused, ascii) << size;
    }
    // Megabytes are written by several threads, each over its own groups.
    QByteArray large(3 * 1024 * 1024 + 2, '\0');
    // i / 4099 shifts the pattern, which would otherwise repeat every 256 bytes and could hide a
    // range written at the wrong place.
    for (qsizetype i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919 + i / 4099) & 0xFF);
    // 2^20 leaves 1 when divided by 3, so the first three sizes end in two, one and no padding
    // characters.
    for (qsizetype size : {qsizetype{1} << 20, (qsizetype{1} << 20) + 1, (qsizetype{1} << 20) + 2, large.size()}) {
        const QByteArrayView part(large.constData(), size);
        const QByteArray expected = "head-" + part.toByteArray().toBase64();
        QString text = QStringLiteral("head-");
        cryptotext::appendBase64(text, part);
        EXPECT_TRUE(text == QString::fromLatin1(expected)) << size;
        QByteArray ascii("head-");
        cryptotext::appendBase64(ascii, part);
        EXPECT_TRUE(ascii == expected) << size;
    }
}

TEST(CryptoText, Utf8IsStrict) {
    struct Case {
        QByteArray bytes;
        std::optional<QString> expected;
    };
    // The BOM literal is split because b is a hex digit and would be read as part of the escape.
    const Case cases[] = {
        {QByteArray(), QString()},
        {QByteArray("h\xc3\xa9llo"), QStringLiteral("h\u00e9llo")},
        {QByteArray("\xf0\x9f\x94\x90"), QStringLiteral("\U0001F510")},
        {QByteArray("\xef\xbb\xbf" "bom"), QStringLiteral("\uFEFFbom")},  // a leading BOM is kept
        {QByteArray("\xff"), std::nullopt},
        {QByteArray("\x80"), std::nullopt},                // lone continuation byte
        {QByteArray("\xc0\xaf"), std::nullopt},            // overlong
        {QByteArray("\xed\xa0\x80"), std::nullopt},        // encoded surrogate
        {QByteArray("ok\xe2\x82"), std::nullopt},          // truncated at the end
        {QByteArray("\xf4\x90\x80\x80"), std::nullopt},    // beyond U+10FFFF
    };
    for (const Case& c : cases) {
        if (c.expected) {
            EXPECT_EQ(cryptotext::decodeUtf8(c.bytes, "clear bytes"), *c.expected) << c.bytes.toHex().constData();
        } else {
            EXPECT_THROW((void)cryptotext::decodeUtf8(c.bytes, "clear bytes"), CryptoInputError)
                << c.bytes.toHex().constData();
        }
    }
}
