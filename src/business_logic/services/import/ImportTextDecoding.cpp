/*
 * Scans a whole byte sequence as UTF-8 before any of it is used, then either converts it to a
 * QString or hands back a view of the same bytes. Both ways rest on the same scan and throw with
 * the offset it found. The view owns nothing, so the caller's bytes must outlive it.
 */
#include "business_logic/services/import/ImportTextDecoding.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/services/foundation/JsonInput.h"

#include <cstring>
#include <string_view>

namespace {

constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool startsWithBom(QByteArrayView bytes) {
    return bytes.size() >= 3 && std::memcmp(bytes.data(), kBom, 3) == 0;
}

}  // namespace

std::optional<int64_t> firstMalformedUtf8Byte(QByteArrayView bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const int64_t size = bytes.size();
    int64_t i = 0;
    while (i < size) {
        // Runs of ASCII eight bytes at a time.
        while (i + 8 <= size) {
            uint64_t word;
            // Copied rather than read through a cast pointer, since data + i need not be aligned
            // for a 64-bit word.
            std::memcpy(&word, data + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= size) break;
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        // Bounds of the second byte, narrowed below for some leads: E0 80 80 fails because 80 is
        // under A0, while E0 A0 80 (U+0800) passes.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return i;  // continuation byte, C0, C1 or F5..FF
        }
        // Must come before the reads of the following bytes, which could otherwise run past the
        // end. Here and below the offset given is that of the lead byte, even when a later byte is
        // at fault.
        if (i + length > size) return i;
        if (data[i + 1] < low || data[i + 1] > high) return i;
        for (int k = 2; k < length; ++k) {
            if (!isContinuation(data[i + k])) return i;
        }
        i += length;
    }
    return std::nullopt;
}

QString decodeStrictUtf8(QByteArrayView bytes, LeadingByteOrderMark mark) {
    if (const std::optional<int64_t> bad = firstMalformedUtf8Byte(bytes)) throw ImportFileNotUtf8Exception(*bad);
    // Dropped only after the scan, so an error's offset counts from the start of the bytes, mark
    // included.
    if (mark == LeadingByteOrderMark::skip && startsWithBom(bytes)) bytes = bytes.sliced(3);
    // Well formed: decoded as every JSON text is, a leading mark kept as U+FEFF.
    return jsoninput::decodeUtf8(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
}

QByteArrayView checkedUtf8WithoutByteOrderMark(QByteArrayView bytes) {
    if (const std::optional<int64_t> bad = firstMalformedUtf8Byte(bytes)) throw ImportFileNotUtf8Exception(*bad);
    return startsWithBom(bytes) ? bytes.sliced(3) : bytes;
}
