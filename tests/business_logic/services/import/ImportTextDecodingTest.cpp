/*
 * Checks the strict UTF-8 functions on malformed and on valid bytes. Each malformed case goes
 * through the position finder, the decoder in both byte-order-mark modes and the checking
 * function, which must all refuse it. The valid text shows how a leading mark is treated.
 */
#include "business_logic/services/import/ImportTextDecoding.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"

#include <gtest/gtest.h>

namespace importdecodingtest {

struct MalformedCase {
    const char* label;
    QByteArray bytes;
    // Zero-based index of the first byte of the bad sequence, not of the byte where decoding gave
    // up.
    int64_t offset;
};

class MalformedUtf8 : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedUtf8, IsRefusedAtItsFirstByteWithoutQuotingIt) {
    const MalformedCase& c = GetParam();
    EXPECT_EQ(firstMalformedUtf8Byte(c.bytes), c.offset);
    for (LeadingByteOrderMark mark : {LeadingByteOrderMark::keep, LeadingByteOrderMark::skip}) {
        try {
            (void)decodeStrictUtf8(c.bytes, mark);
            ADD_FAILURE() << "decoded";
        } catch (const ImportFileNotUtf8Exception& e) {
            EXPECT_EQ(e.byteOffset(), c.offset);
            // Comparing the whole text proves that the message holds the position and nothing from
            // the file, which may contain passwords.
            EXPECT_EQ(e.text(), QStringLiteral("ImportFileNotUtf8Exception at byte ") + QString::number(c.offset));
        }
    }
    EXPECT_THROW((void)checkedUtf8WithoutByteOrderMark(c.bytes), ImportFileNotUtf8Exception);
}

// The offsets count bytes: "name," takes 0 to 4, so the lone 0x80 is at 5. The sequence cut at the
// end is reported at its lead byte 16, not at the end of the input, 18.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedUtf8,
    ::testing::Values(MalformedCase{"LoneContinuationByte", QByteArray("name,\x80pw"), 5},
                      MalformedCase{"OverlongSlash", QByteArray("abc\xC0\xAF"), 3},
                      MalformedCase{"OverlongThreeBytes", QByteArray("\xE0\x80\xAF"), 0},
                      MalformedCase{"EncodedSurrogate", QByteArray("password=\xED\xA0\x80!"), 9},
                      MalformedCase{"AboveTheLastCodePoint", QByteArray("\xF4\x90\x80\x80"), 0},
                      MalformedCase{"SequenceCutAtTheEnd", QByteArray("0123456789abcdef\xE2\x82"), 16},
                      MalformedCase{"LatinOneText", QByteArray("caf\xE9 cr\xE8me"), 3}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.label); });

TEST(StrictUtf8, KeepsOrSkipsOneLeadingByteOrderMark) {
    // Two marks of three bytes each: skipping removes the first, and the second stays as the
    // character U+FEFF.
    const QByteArray withBom("\xEF\xBB\xBF\xEF\xBB\xBFname \xE2\x82\xAC \xF0\x9F\x94\x91");
    EXPECT_EQ(firstMalformedUtf8Byte(withBom), std::nullopt);
    EXPECT_EQ(decodeStrictUtf8(withBom, LeadingByteOrderMark::keep),
              QStringLiteral("\uFEFF\uFEFFname \u20AC ") + QString::fromUcs4(U"\U0001F511"));
    EXPECT_EQ(decodeStrictUtf8(withBom, LeadingByteOrderMark::skip),
              QStringLiteral("\uFEFFname \u20AC ") + QString::fromUcs4(U"\U0001F511"));
    EXPECT_EQ(checkedUtf8WithoutByteOrderMark(withBom), QByteArrayView(withBom).sliced(3));
    // A NUL byte is a character like any other.
    EXPECT_EQ(decodeStrictUtf8(QByteArray("a\0b", 3), LeadingByteOrderMark::keep).size(), 3);
}

}  // namespace importdecodingtest
