/*
 * Checks FormatK001 against a second implementation built from raw OpenSSL calls, so a mistake
 * shared by encrypt and decrypt would still show. A text is the prefix formatK001- (11
 * characters), then base64 of the 32-byte tag (44), of the 16-byte vector (24) and of the cipher
 * text, so the fields start at 11, 55 and 79. The raw writer pads, encrypts with key bytes 0 to
 * 31, then tags vector plus cipher text with bytes 32 to 63; the raw reader checks the tag before
 * it decrypts. Later tests cover damaged texts, refused input and the byte comparison.
 */
#include "tessaryn_core_linux/FormatK001.h"

#include "business_logic/services/cryptography/CryptoErrors.h"

#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// ---- an independent formatK001, written from the format's description with
// raw OpenSSL calls (one-shot HMAC, AES without OpenSSL's padding) ----

QByteArray k001Bytes(int from, int to) {
    // The end is exclusive: 0xa0 to 0xb0 gives the 16 bytes a0 to af, one AES block.
    QByteArray bytes;
    for (int b = from; b < to; ++b) bytes.append(static_cast<char>(b));
    return bytes;
}

const QByteArray kK001Key = k001Bytes(0, 64);        // AES key 00..1f, HMAC key 20..3f
const QByteArray kK001Vector = k001Bytes(0xa0, 0xb0);  // a0..af

// The key must hold at least 64 bytes, since HMAC reads bytes 32 to 63 straight from its buffer.
QByteArray k001Hmac(const QByteArray& key, const QByteArray& data) {
    unsigned char out[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData() + 32, 32, reinterpret_cast<const unsigned char*>(data.constData()),
         static_cast<std::size_t>(data.size()), out, &length);
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

// AES-256-CBC over whole blocks, no padding added or removed.
QByteArray k001RawAesCbc(const QByteArray& key, const QByteArray& vector, const QByteArray& input, bool encrypt) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // EVP_CipherUpdate may need up to one block more than its input, so the buffer has 16 spare
    // bytes; the truncate below cuts it to what was written.
    QByteArray out(input.size() + 16, '\0');
    int written = 0;
    int finalWritten = 0;
    EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                      reinterpret_cast<const unsigned char*>(vector.constData()), encrypt ? 1 : 0);
    // With padding left on, OpenSSL would add its own when encrypting and strip or reject it when
    // decrypting, so the tests could neither write wrong padding nor inspect it.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                     reinterpret_cast<const unsigned char*>(input.constData()), static_cast<int>(input.size()));
    EVP_CipherFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &finalWritten);
    EVP_CIPHER_CTX_free(context);
    out.truncate(written + finalWritten);
    return out;
}

// Padding is 1 to 16 bytes, each holding the count, so whole blocks get a further block: the 6
// bytes of "héllo" get ten bytes of value 10, a 16-byte text gets sixteen of value 16.
QByteArray k001Pad(QByteArray clear) {
    const int padding = 16 - static_cast<int>(clear.size() % 16);
    clear.append(QByteArray(padding, static_cast<char>(padding)));
    return clear;
}

// Builds a text from already padded clear bytes (so tests can pad wrongly).
QString k001TextFromPadded(const QByteArray& key, const QByteArray& vector, const QByteArray& padded) {
    // Only the first 32 key bytes go to AES. The tag is taken after encryption and covers the
    // vector too, so a change to either is caught.
    const QByteArray cipherText = k001RawAesCbc(key.left(32), vector, padded, true);
    const QByteArray tag = k001Hmac(key, vector + cipherText);
    return QStringLiteral("formatK001-") + QString::fromLatin1(tag.toBase64() + vector.toBase64() + cipherText.toBase64());
}

QString k001RawEncrypt(const QByteArray& key, const QByteArray& vector, const QByteArray& clear) {
    return k001TextFromPadded(key, vector, k001Pad(clear));
}

// The clear bytes, or none when the tag does not match or the padding is wrong.
std::optional<QByteArray> k001RawDecrypt(const QByteArray& key, const QString& text) {
    // The prefix is skipped unread. QByteArray::fromBase64 passes over invalid characters by
    // default, so this reader does not prove that a text is strict base64; rebuilding the text
    // byte for byte does.
    const QByteArray ascii = text.toLatin1();
    const QByteArray tag = QByteArray::fromBase64(ascii.mid(11, 44));
    const QByteArray vector = QByteArray::fromBase64(ascii.mid(55, 24));
    const QByteArray cipherText = QByteArray::fromBase64(ascii.mid(79));
    if (k001Hmac(key, vector + cipherText) != tag) return std::nullopt;
    QByteArray clear = k001RawAesCbc(key.left(32), vector, cipherText, false);
    // An empty result has no last byte to read; the count 0 makes the next line refuse it.
    const int padding = clear.isEmpty() ? 0 : static_cast<unsigned char>(clear.back());
    if (padding < 1 || padding > 16 || padding > clear.size()) return std::nullopt;
    // Every padding byte must repeat the count; a plausible last byte alone is not enough.
    for (qsizetype i = clear.size() - padding; i < clear.size(); ++i) {
        if (static_cast<unsigned char>(clear[i]) != padding) return std::nullopt;
    }
    clear.chop(padding);
    return clear;
}

// Returns a std::string so that EXPECT_EQ compares characters, not pointers.
std::string k001MessageOf(const std::exception& error) { return error.what(); }

// Written by the openssl command line (enc -aes-256-cbc, dgst -mac HMAC) for
// "héllo" under kK001Key with kK001Vector.
const QString kK001CommandLineText = QStringLiteral(
    "formatK001-KPDocVxum5ncUzqLYusOQDTy/1aKFNNpcQ/KkNatQPg=oKGio6SlpqeoqaqrrK2urw==D9rH7/evtE+vwmb7F5J42Q==");

// This is 64 bytes of UTF-8, with sequences of one to four bytes, so padding adds a whole block
// and the cipher text is 80 bytes, or 108 base64 characters.
const QString kK001Message = QStringLiteral("héllo wörld ✓ 🔑 with a longer tail of text to span blocks");

}  // namespace

TEST(FormatK001Test, ReadsTheTextsOfTheCommandLineAndOfTheIndependentWriter) {
    EXPECT_EQ(FormatK001::decrypt(kK001CommandLineText, kK001Key), DecryptionResult::success(QStringLiteral("héllo")));
    // Ties the raw writer to the command line's text; the tests below use it as their reference.
    EXPECT_EQ(k001RawEncrypt(kK001Key, kK001Vector, QStringLiteral("héllo").toUtf8()), kK001CommandLineText);

    const QString text = k001RawEncrypt(kK001Key, kK001Vector, kK001Message.toUtf8());
    EXPECT_EQ(FormatK001::decrypt(text, kK001Key), DecryptionResult::success(kK001Message));
}

TEST(FormatK001Test, ItsTextsAreReadByTheIndependentReaderAndRebuiltByteForByte) {
    // The messages are 1, 16 and 64 bytes long and get 15, 16 and 16 bytes of padding.
    for (const QString& message : {QStringLiteral("x"), QStringLiteral("exactly sixteen!"), kK001Message}) {
        const QString text = FormatK001::encrypt(message, kK001Key);
        EXPECT_EQ(k001RawDecrypt(kK001Key, text), std::optional<QByteArray>(message.toUtf8()));
        // Same vector, same text: the layout and every field are the format's.
        const QByteArray vector = QByteArray::fromBase64(text.mid(55, 24).toLatin1());
        // The raw writer hands the vector to OpenSSL as a bare pointer from which 16 bytes are
        // read, so a shorter one must stop the test here.
        ASSERT_EQ(vector.size(), 16);
        EXPECT_EQ(k001RawEncrypt(kK001Key, vector, message.toUtf8()), text);
    }
}

TEST(FormatK001Test, EachTextHasAFreshVectorAndDecryptsBack) {
    const QString first = FormatK001::encrypt(QStringLiteral("secret"), kK001Key);
    const QString second = FormatK001::encrypt(QStringLiteral("secret"), kK001Key);
    EXPECT_NE(first, second);
    // Compares the vector field by itself, since a difference elsewhere in the texts would not
    // prove a fresh vector.
    EXPECT_NE(first.mid(55, 24), second.mid(55, 24));
    for (const QString& text : {first, second}) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("formatK001-")));
        // The 6 bytes of "secret" pad to one block, 16 bytes or 24 base64 characters, which makes
        // 103 characters in all.
        EXPECT_GE(text.size(), 11 + 44 + 24 + 24);
        EXPECT_EQ(FormatK001::decrypt(text, kK001Key), DecryptionResult::success(QStringLiteral("secret")));
    }
}

TEST(FormatK001Test, AnAlteredTagVectorOrCipherTextOrAnotherKeyGivesTheErrorResult) {
    const QString text = FormatK001::encrypt(kK001Message, kK001Key);
    // Flip one bit of one decoded byte of a field and write the field back.
    auto altered = [&](qsizetype start, qsizetype length, qsizetype byteIndex) {
        QByteArray field = QByteArray::fromBase64(text.mid(start, length).toLatin1());
        field[byteIndex] = static_cast<char>(field[byteIndex] ^ 0x01);
        QString copy = text;
        // A flipped bit leaves the decoded length alone, so the new base64 fills the same
        // characters and the other fields stay in place.
        return copy.replace(start, length, QString::fromLatin1(field.toBase64()));
    };
    const qsizetype cipherLength = text.size() - 79;
    // Tag bytes 0 and 31 are its two ends, so a comparison that stopped early would be noticed;
    // cipher text bytes 0 and 20 lie in the first and second block.
    for (const QString& bad : {altered(11, 44, 0), altered(11, 44, 31), altered(55, 24, 7), altered(79, cipherLength, 0),
                               altered(79, cipherLength, 20)}) {
        ASSERT_NE(bad, text);
        EXPECT_EQ(FormatK001::decrypt(bad, kK001Key), DecryptionResult::error());
    }
    QByteArray otherKey = kK001Key;
    // Byte 40 is in the HMAC half. The AES key is unchanged and would decrypt the text correctly,
    // so the refusal has to come from the tag.
    otherKey[40] = static_cast<char>(otherKey[40] ^ 0x80);
    EXPECT_EQ(FormatK001::decrypt(text, otherKey), DecryptionResult::error());
}

TEST(FormatK001Test, MalformedTextsGiveTheErrorResultAndNoException) {
    // "clear" fills one padded block, so this text has 103 characters and ends in the two = signs
    // that one case below cuts off.
    const QString good = k001RawEncrypt(kK001Key, kK001Vector, QByteArrayLiteral("clear"));
    const QString tag = good.mid(11, 44);
    const QString vector = good.mid(55, 24);
    const QString prefix = QStringLiteral("formatK001-");
    QString nonLatinTag = tag;
    // This character survives toLatin1 as the byte e9, which is outside the base64 alphabet.
    nonLatinTag[3] = QChar(0x00E9);
    // The field passes a check of its character count; its decoded size is what is wrong.
    const QString longVector = QString::fromLatin1(QByteArray(18, 'v').toBase64());  // 24 characters, 18 bytes

    struct Case {
        const char* name;
        QString text;
    };
    // In the bad padding case the last byte, 2, claims two padding bytes, but the byte before it
    // is an exclamation mark. The cut UTF-8 case ends in a lead byte whose continuation byte is
    // absent.
    const Case cases[] = {
        {"prefix only", prefix},
        {"one character short of the fields", good.left(78)},
        {"fields but no cipher text", good.left(79)},
        {"tag not base64", prefix + QString(44, u'*') + good.mid(55)},
        {"tag with a non-ASCII character", prefix + nonLatinTag + good.mid(55)},
        {"vector not base64", prefix + tag + QStringLiteral("!!!!!!!!!!!!!!!!!!!!!!!!") + good.mid(79)},
        {"vector of 18 bytes", prefix + tag + longVector + good.mid(79)},
        {"cipher text not base64", good.left(79) + QStringLiteral("@@@@")},
        {"cipher text base64 without padding", good.left(good.size() - 2)},
        {"cipher text with a line feed", good.left(85) + u'\n' + good.mid(85)},
        {"base64 fields shifted by one character", prefix + u'A' + good.mid(11)},
        // Tags that match, over clear bytes that are not acceptable.
        {"bad padding under a valid tag",
         k001TextFromPadded(kK001Key, kK001Vector, QByteArrayLiteral("fifteen bytes!!") + char(0x02))},
        {"zero padding under a valid tag", k001TextFromPadded(kK001Key, kK001Vector, QByteArray(16, '\0'))},
        {"not UTF-8 under a valid tag", k001RawEncrypt(kK001Key, kK001Vector, QByteArray("ab\xff\xfe", 4))},
        {"cut UTF-8 sequence under a valid tag", k001RawEncrypt(kK001Key, kK001Vector, QByteArray("h\xc3", 2))},
        {"cipher text not whole blocks under a valid tag", [] {
             // These are 19 bytes: one AES block and three left over, under a tag computed to
             // match.
             const QByteArray cipherText = QByteArrayLiteral("0123456789abcdefXYZ");
             return QStringLiteral("formatK001-") +
                    QString::fromLatin1(k001Hmac(kK001Key, kK001Vector + cipherText).toBase64() + kK001Vector.toBase64() +
                                        cipherText.toBase64());
         }()},
        {"empty cipher text under a valid tag", QStringLiteral("formatK001-") +
                                                    QString::fromLatin1(k001Hmac(kK001Key, kK001Vector).toBase64() +
                                                                        kK001Vector.toBase64())},
    };
    // Malformed texts must fail without a log line or a report, unlike the empty text in the next
    // test.
    ScopedRecordingReporter reporter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecryptionResult result;
        EXPECT_NO_THROW(result = FormatK001::decrypt(c.text, kK001Key));
        EXPECT_EQ(result, DecryptionResult::error());
    }
    EXPECT_TRUE(reporter->logs.isEmpty());
    EXPECT_TRUE(reporter->reports.empty());
}

TEST(FormatK001Test, AnEmptyTextToDecryptIsLoggedAndGivesTheErrorResult) {
    ScopedRecordingReporter reporter;
    EXPECT_EQ(FormatK001::decrypt(QString(), kK001Key), DecryptionResult::error());
    EXPECT_EQ(reporter->logs, QStringList{QStringLiteral("formatK001DecryptWithKey was given an empty encrypted message.")});
}

TEST(FormatK001Test, TheFirstElevenCharactersAreNotExamined) {
    QString text = FormatK001::encrypt(QStringLiteral("clear"), kK001Key);
    // Eleven characters replace eleven, so the fields keep their offsets and decrypt still finds
    // them by position.
    text.replace(0, 11, QStringLiteral("xxxxxxxxxxx"));
    EXPECT_EQ(FormatK001::decrypt(text, kK001Key), DecryptionResult::success(QStringLiteral("clear")));
}

TEST(FormatK001Test, WrongKeyLengthsAndAnEmptyMessageAreRefusedWithTheirMessages) {
    struct Case {
        qsizetype keyBytes;
        const char* bits;
    };
    // The messages give the length in bits, bytes times eight: 63 gives 504, 65 gives 520, and the
    // required 64 gives 512.
    for (const Case c : {Case{32, "256"}, Case{0, "0"}, Case{63, "504"}, Case{65, "520"}}) {
        const QByteArray key(c.keyBytes, 'k');
        try {
            FormatK001::encrypt(QStringLiteral("message"), key);
            // Reached only when nothing was thrown. ADD_FAILURE does not end the test, so the
            // decrypt half and the other lengths still run.
            ADD_FAILURE() << "encrypt accepted a key of " << c.keyBytes << " bytes";
        } catch (const CryptoInputError& error) {
            EXPECT_EQ(k001MessageOf(error),
                      std::string("formatK001EncryptWithKey was given a key of length ") + c.bits + " instead of 512.");
        }
        try {
            FormatK001::decrypt(kK001CommandLineText, key);
            ADD_FAILURE() << "decrypt accepted a key of " << c.keyBytes << " bytes";
        } catch (const CryptoInputError& error) {
            EXPECT_EQ(k001MessageOf(error),
                      std::string("formatK001DecryptWithKey was given a key of length ") + c.bits + " instead of 512.");
        }
    }
    // The key is checked before the text.
    EXPECT_THROW(FormatK001::decrypt(QString(), QByteArray(32, 'k')), CryptoInputError);
    try {
        FormatK001::encrypt(QString(), kK001Key);
        ADD_FAILURE() << "encrypt accepted an empty message";
    } catch (const CryptoInputError& error) {
        EXPECT_EQ(k001MessageOf(error), "formatK001EncryptWithKey was given an empty message to encrypt.");
    }
}

TEST(FormatK001Test, SecureCompareNeedsEqualLengthsAndEqualBytes) {
    struct Case {
        QByteArray a;
        QByteArray b;
        bool equal;
    };
    // The unequal pairs differ in length by one in either direction, in the last byte, in the
    // first byte, and in the top bit alone (00 against 80).
    const Case cases[] = {
        {QByteArray(), QByteArray(), true},
        {QByteArray(32, 'a'), QByteArray(32, 'a'), true},
        {QByteArray(32, 'a'), QByteArray(31, 'a'), false},
        {QByteArray(32, 'a'), QByteArray(32, 'a') + 'a', false},
        {QByteArrayLiteral("abcdef"), QByteArrayLiteral("abcdeF"), false},
        {QByteArrayLiteral("abcdef"), QByteArrayLiteral("Abcdef"), false},
        {QByteArray(1, '\0'), QByteArray(1, '\x80'), false},
    };
    for (const Case& c : cases) {
        // Printed as hex because the last pair is not readable text.
        EXPECT_EQ(FormatK001::_secureCompare(c.a, c.b), c.equal) << c.a.toHex().toStdString() << " / "
                                                                 << c.b.toHex().toStdString();
    }
}
