/*
 * Pins down the ownership and content rules of a move-only byte buffer for secrets. Bytes enter
 * through copyOf or fromUtf8 and are read back through views, slices or Base64, while a move hands
 * over the storage itself. The tests also cover comparison, UTF-8 conversion measured against Qt's
 * own encoder, and the wiping of a plain QByteArray.
 */
#include "business_logic/services/foundation/SecretBuffer.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

// Checked at compile time: a secret is never duplicated by an implicit copy, only by an explicit
// call such as copyOf.
static_assert(!std::is_copy_constructible_v<SecretBuffer> && !std::is_copy_assignable_v<SecretBuffer>);
// Standard containers such as std::vector can then move buffers when they grow without risking a
// throw halfway.
static_assert(std::is_nothrow_move_constructible_v<SecretBuffer> && std::is_nothrow_move_assignable_v<SecretBuffer>);

TEST(SecretBuffer, StartsZeroedAndCopiesExactly) {
    SecretBuffer zeroed(33);
    ASSERT_EQ(zeroed.size(), 33u);
    for (std::size_t i = 0; i < zeroed.size(); ++i) EXPECT_EQ(zeroed.data()[i], 0) << i;

    // The length is given because the data holds a zero byte, at which a C string would end: four
    // bytes, a space and "key" make 8.
    const QByteArray source("\x01\x02\x00\xff key", 8);
    const SecretBuffer copy = SecretBuffer::copyOf(source);
    EXPECT_EQ(copy.view(), QByteArrayView(source));
    EXPECT_EQ(copy.slice(2, 3).view(), QByteArrayView(source).sliced(2, 3));
    // An empty slice may start right at the end. 6 + 3 = 9 exceeds the size of 8, and 9 is past
    // the end even for zero bytes.
    EXPECT_TRUE(copy.slice(8, 0).isEmpty());
    EXPECT_THROW((void)copy.slice(6, 3), std::out_of_range);
    EXPECT_THROW((void)copy.slice(9, 0), std::out_of_range);

    const SecretBuffer empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_TRUE(SecretBuffer(0).isEmpty());
}

TEST(SecretBuffer, MoveLeavesTheSourceEmptyAndClearReleases) {
    SecretBuffer a = SecretBuffer::copyOf(QByteArrayView("secret"));
    // Kept to prove that moves pass on the same storage instead of copying the bytes.
    const unsigned char* storage = a.data();
    SecretBuffer b(std::move(a));
    EXPECT_TRUE(a.isEmpty());  // NOLINT(bugprone-use-after-move): the moved-from state is specified
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b.data(), storage);

    SecretBuffer c = SecretBuffer::copyOf(QByteArrayView("other"));
    c = std::move(b);  // c's old buffer is released, b's taken over
    EXPECT_EQ(c.data(), storage);
    EXPECT_EQ(c.view(), QByteArrayView("secret"));
    c = std::move(c);  // self-move keeps the content
    EXPECT_EQ(c.view(), QByteArrayView("secret"));

    c.clear();
    EXPECT_TRUE(c.isEmpty());
    c.clear();  // twice is harmless
}

TEST(SecretBuffer, ConstantTimeEqualsComparesSizeAndEveryByte) {
    // Sixteen bytes; the variants below differ from it at either end or by one in length, where a
    // comparison that stops short or ignores the size would go wrong.
    const SecretBuffer key = SecretBuffer::copyOf(QByteArrayView("0123456789abcdef"));
    EXPECT_TRUE(key.constantTimeEquals(QByteArrayView("0123456789abcdef")));
    EXPECT_TRUE(key.constantTimeEquals(SecretBuffer::copyOf(QByteArrayView("0123456789abcdef"))));
    EXPECT_FALSE(key.constantTimeEquals(QByteArrayView("0123456789abcdeF")));  // last byte
    EXPECT_FALSE(key.constantTimeEquals(QByteArrayView("x123456789abcdef")));  // first byte
    EXPECT_FALSE(key.constantTimeEquals(QByteArrayView("0123456789abcde")));   // shorter
    EXPECT_FALSE(key.constantTimeEquals(QByteArrayView("0123456789abcdef0")));  // longer
    EXPECT_TRUE(SecretBuffer().constantTimeEquals(QByteArrayView()));
}

TEST(SecretBuffer, FromUtf8MatchesQtEncoder) {
    // Unpaired surrogates, a high one at the end included, become U+FFFD (a
    // stateless QStringEncoder), not "?" (QString::toUtf8).
    const QString texts[] = {
        QString(),
        QStringLiteral("plain ascii"),
        QStringLiteral("mot de passe é à ü ß €"),
        QStringLiteral("emoji \U0001F510 and CJK \u6f22\u5b57"),
        QString(QChar(0xD800)) + QStringLiteral("lone high, lone low") + QChar(0xDC00),
        QString(QChar(0xDBFF)),  // a high surrogate at the very end
        QString(400, QChar(0x20AC)),  // three bytes per unit, the worst case
    };
    // Checked against literal bytes, so the replacement character is fixed here independently of
    // the encoder used below.
    EXPECT_EQ(SecretBuffer::fromUtf8(QString(QChar(0xDC00))).view(), QByteArrayView("\xef\xbf\xbd"));
    for (const QString& text : texts) {
        const SecretBuffer bytes = SecretBuffer::fromUtf8(text);
        const QByteArray expected =
            QStringEncoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless).encode(text);
        // Reports only the length of the text. The 400 euro signs must give 1200 bytes, which a
        // buffer sized for fewer than three bytes per unit could not hold.
        EXPECT_EQ(bytes.view(), QByteArrayView(expected)) << text.size();
    }
}

TEST(SecretBuffer, Base64AndWipe) {
    // The bits of FB FF split into 62, 63 and 60, written "+", "/" and "8" with one "=" of
    // padding, so this fixes the standard alphabet rather than the URL one.
    EXPECT_EQ(SecretBuffer::copyOf(QByteArrayView("\xfb\xff", 2)).toBase64(), QStringLiteral("+/8="));
    EXPECT_EQ(SecretBuffer::copyOf(QByteArrayView("abc")).toBase64(), QStringLiteral("YWJj"));
    EXPECT_EQ(SecretBuffer().toBase64(), QString());

    QByteArray original("password");
    QByteArray shared = original;  // implicitly shared with original
    // Has to detach from the shared data before writing, or the original would be zeroed too.
    wipeBytes(shared);
    // The length stays at 8; only the content is zeroed.
    EXPECT_EQ(shared, QByteArray(8, '\0'));
    EXPECT_EQ(original, QByteArray("password"));  // only the wiped array's own copy changes
    QByteArray empty;
    wipeBytes(empty);
    EXPECT_TRUE(empty.isEmpty());
}
