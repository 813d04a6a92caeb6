/*
 * Pins the byte layout of the standard codec and its handling of bad input. Values, calls and
 * responses are encoded and compared with literal hexadecimal text, and many are decoded again, so
 * that a mistake made alike in the encoder and the decoder still shows. Malformed messages must
 * give a specific error code and no value.
 */
#include "tessaryn_embedding/EmbeddingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using embeddingtest::bytesOf;
using embeddingtest::hexOf;
using embeddingtest::newBytes;

namespace {

class StandardMethodCodecTest : public ::testing::Test {
protected:
    QByteArray encode(FlValue* value) {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GBytes) bytes = fl_standard_method_codec_encode_value(codec, value, &error);
        // The check does not stop the test; a null result becomes an empty array, so the caller's
        // own comparison then fails instead of crashing.
        EXPECT_NE(bytes, nullptr) << (error ? error->message : "");
        return bytesOf(bytes);
    }

    void TearDown() override { g_object_unref(codec); }

    FlStandardMethodCodec* codec = fl_standard_method_codec_new();
};

TEST_F(StandardMethodCodecTest, ResponsesHaveTheStandardEnvelopes) {
    g_autoptr(FlValue) linux = fl_value_new_string("Linux");
    g_autoptr(FlMethodResponse) success = fl_method_success_response_new(linux);
    g_autoptr(GBytes) successBytes = fl_standard_method_codec_encode_response(codec, success, nullptr);
    // 00 for success, 07 for a string, 05 for its length, then the five bytes of "Linux".
    EXPECT_EQ(hexOf(bytesOf(successBytes)), "00 07 05 4c 69 6e 75 78");

    g_autoptr(FlMethodResponse) notImplemented = fl_method_not_implemented_response_new();
    g_autoptr(GBytes) notImplementedBytes = fl_standard_method_codec_encode_response(codec, notImplemented, nullptr);
    EXPECT_EQ(g_bytes_get_size(notImplementedBytes), 0u);

    g_autoptr(FlMethodResponse) noResult = fl_method_success_response_new(nullptr);
    g_autoptr(GBytes) noResultBytes = fl_standard_method_codec_encode_response(codec, noResult, nullptr);
    EXPECT_EQ(hexOf(bytesOf(noResultBytes)), "00 00");

    g_autoptr(FlMethodResponse) failure = fl_method_error_response_new("E", nullptr, nullptr);
    g_autoptr(GBytes) failureBytes = fl_standard_method_codec_encode_response(codec, failure, nullptr);
    // 01 marks an error; then come the code "E" as a string (07 01 45), a null message and null
    // details.
    EXPECT_EQ(hexOf(bytesOf(failureBytes)), "01 07 01 45 00 00");
    g_autoptr(FlMethodResponse) decoded = fl_standard_method_codec_decode_response(codec, failureBytes, nullptr);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(fl_method_response_get_kind(decoded), FL_METHOD_RESPONSE_ERROR);
    EXPECT_STREQ(fl_method_response_get_error_code(decoded), "E");
    // An absent message comes back as a null pointer, not as an empty string.
    EXPECT_EQ(fl_method_response_get_error_message(decoded), nullptr);

    // Zero bytes are the whole not implemented envelope, so decoding them is no out-of-data error
    // here, unlike decoding an empty value.
    g_autoptr(FlMethodResponse) empty = fl_standard_method_codec_decode_response(codec, notImplementedBytes, nullptr);
    EXPECT_EQ(fl_method_response_get_kind(empty), FL_METHOD_RESPONSE_NOT_IMPLEMENTED);
}

TEST_F(StandardMethodCodecTest, AMethodCallIsItsNameThenItsArguments) {
    g_autoptr(GBytes) call = fl_standard_method_codec_encode_method_call(codec, "getPlatformName", nullptr, nullptr);
    // The name is a string of 0f, that is 15, bytes; missing arguments are written as an explicit
    // null, the last 00.
    EXPECT_EQ(hexOf(bytesOf(call)), "07 0f 67 65 74 50 6c 61 74 66 6f 72 6d 4e 61 6d 65 00");
    g_autofree gchar* name = nullptr;
    FlValue* args = nullptr;
    ASSERT_TRUE(fl_standard_method_codec_decode_method_call(codec, call, &name, &args, nullptr));
    EXPECT_STREQ(name, "getPlatformName");
    EXPECT_EQ(fl_value_get_type(args), FL_VALUE_TYPE_NULL);
    // Null arguments still decode to a value that the caller owns.
    fl_value_unref(args);
}

struct ValueCase {
    const char* label;
    // Builds a fresh value when the case runs; the loop owns it and releases it.
    std::function<FlValue*()> make;
    const char* hex;
};

TEST_F(StandardMethodCodecTest, ValuesAreWrittenInTheStandardFormatAndReadBack) {
    // Numbers are little-endian, and padding counts from the start of the message. The float has
    // its type at offset 0, seven zero bytes, then its eight bytes from offset 8; the int32 list
    // has type, count and two zero bytes, so its element starts at offset 4.
    const std::vector<ValueCase> cases = {
        {"null", [] { return fl_value_new_null(); }, "00"},
        {"true", [] { return fl_value_new_bool(TRUE); }, "01"},
        {"false", [] { return fl_value_new_bool(FALSE); }, "02"},
        {"int32 min", [] { return fl_value_new_int(G_MININT32); }, "03 00 00 00 80"},
        {"int64 beyond int32", [] { return fl_value_new_int(int64_t{G_MAXINT32} + 1); }, "04 00 00 00 80 00 00 00 00"},
        {"float aligned to 8", [] { return fl_value_new_float(1.0); }, "06 00 00 00 00 00 00 00 00 00 00 00 00 00 f0 3f"},
        {"utf-8 string", [] { return fl_value_new_string("é"); }, "07 02 c3 a9"},
        {"uint8 list", [] { const uint8_t d[] = {1, 255}; return fl_value_new_uint8_list(d, 2); }, "08 02 01 ff"},
        {"int32 list aligned to 4", [] { const int32_t d[] = {-1}; return fl_value_new_int32_list(d, 1); },
         "09 01 00 00 ff ff ff ff"},
        {"list", [] {
             // Type 0c and count 2, then the int 1 as 03 01 00 00 00 and the null as 00. The
             // append takes over the new element's reference, so nothing is unreffed here.
             FlValue* list = fl_value_new_list();
             fl_value_append_take(list, fl_value_new_int(1));
             fl_value_append_take(list, fl_value_new_null());
             return list;
         }, "0c 02 03 01 00 00 00 00"},
        {"map", [] {
             // Type 0d and count 1, then the key 07 01 61 followed directly by its value 01.
             FlValue* map = fl_value_new_map();
             fl_value_set_take(map, fl_value_new_string("a"), fl_value_new_bool(TRUE));
             return map;
         }, "0d 01 07 01 61 01"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.label);
        g_autoptr(FlValue) value = c.make();
        const QByteArray bytes = encode(value);
        EXPECT_EQ(hexOf(bytes), c.hex);
        g_autoptr(GBytes) message = newBytes(bytes);
        g_autoptr(FlValue) back = fl_standard_method_codec_decode_value(codec, message, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(fl_value_equal(value, back));
    }
}

TEST_F(StandardMethodCodecTest, SizesTakeOneThreeOrFiveBytes) {
    // The lengths sit on both sides of the two limits: 253 is the last to fit one byte, 65535 the
    // last to fit the 16-bit form.
    for (const size_t length : {size_t{253}, size_t{254}, size_t{65535}, size_t{65536}}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'x');
        g_autoptr(FlValue) value = fl_value_new_string(text.c_str());
        const QByteArray bytes = encode(value);
        // The type byte plus a size of one, three or five bytes.
        const size_t header = length < 254 ? 2 : length <= 0xffff ? 4 : 6;
        ASSERT_EQ(static_cast<size_t>(bytes.size()), header + length);
        if (length == 254) {
            // The first fe announces a 16-bit size, and fe 00 is 254. A one-byte size cannot be
            // 254, because that byte is the marker.
            EXPECT_EQ(hexOf(bytes.left(4)), "07 fe fe 00");
        }
        if (length == 65536) {
            // ff announces a 32-bit size, and 00 00 01 00 is 65536.
            EXPECT_EQ(hexOf(bytes.left(6)), "07 ff 00 00 01 00");
        }
        g_autoptr(GBytes) message = newBytes(bytes);
        g_autoptr(FlValue) back = fl_standard_method_codec_decode_value(codec, message, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(fl_value_get_length(back), length);
    }
}

TEST_F(StandardMethodCodecTest, MalformedMessagesGiveATypedErrorAndNoValue) {
    QByteArray deep;
    // Each pair is a list with one element, so this makes 1000 nested lists around a final null.
    // The message is complete, and its depth is the sole reason to refuse it.
    for (int i = 0; i < 1000; ++i) deep.append("\x0c\x01", 2);
    deep.append('\0');
    // Out of data means that the message ends too early: the cut int32 has two of its four bytes,
    // and the string claims five but has three. The list claims 0x7fff0000 elements with one byte
    // left, so the count must not be trusted. Malformed covers bytes that are present but not
    // acceptable.
    const struct {
        const char* label;
        QByteArray bytes;
        int code;
    } cases[] = {
        {"empty", QByteArray(), FL_CODEC_ERROR_OUT_OF_DATA},
        {"cut int32", QByteArray::fromHex("030102"), FL_CODEC_ERROR_OUT_OF_DATA},
        {"string longer than the message", QByteArray::fromHex("0705616263"), FL_CODEC_ERROR_OUT_OF_DATA},
        {"list count beyond the message", QByteArray::fromHex("0cff0000ff7f00"), FL_CODEC_ERROR_OUT_OF_DATA},
        {"unknown type", QByteArray::fromHex("05"), FL_CODEC_ERROR_MALFORMED},
        {"bytes after the value", QByteArray::fromHex("0000"), FL_CODEC_ERROR_MALFORMED},
        {"string not utf-8", QByteArray::fromHex("0701ff"), FL_CODEC_ERROR_MALFORMED},
        {"nested too deep", deep, FL_CODEC_ERROR_MALFORMED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        g_autoptr(GBytes) message = newBytes(c.bytes);
        g_autoptr(GError) error = nullptr;
        g_autoptr(FlValue) value = fl_standard_method_codec_decode_value(codec, message, &error);
        EXPECT_EQ(value, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(g_error_matches(error, FL_CODEC_ERROR, c.code)) << error->message;
    }

    g_autofree gchar* name = nullptr;
    FlValue* args = nullptr;
    // An int 0 followed by a null: both values are well formed, so the call is refused because its
    // name is not a string.
    g_autoptr(GBytes) notAName = newBytes(QByteArray::fromHex("0300000000" "00"));
    g_autoptr(GError) error = nullptr;
    EXPECT_FALSE(fl_standard_method_codec_decode_method_call(codec, notAName, &name, &args, &error));
    EXPECT_TRUE(g_error_matches(error, FL_CODEC_ERROR, FL_CODEC_ERROR_MALFORMED));
}

}  // namespace
