#include "business_logic/services/foundation/ShortTextTable.h"

#include "business_logic/services/foundation/JsonInput.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// A power of two of slots, each holding the last short text whose bytes hashed to it.
constexpr std::size_t kShortTextSlots = 1024;

// The slot hash of short bytes read eight at a time; false when they hold a
// backslash (an escape in a raw text: such texts are not shared).
bool shortTextHash(std::string_view raw, std::size_t& hash) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    constexpr uint64_t kBackslashes = kOnes * static_cast<unsigned char>('\\');
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ raw.size();
    uint64_t backslash = 0;
    const auto mix = [&](uint64_t word, uint64_t valid) {
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);  // first byte lowest
        const uint64_t x = (word ^ kBackslashes) | ~valid;  // a zero byte: a backslash among the valid bytes
        backslash |= (x - kOnes) & ~x & kHighs;
        h = (h ^ (word & valid)) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
    };
    std::size_t i = 0;
    for (; i + 8 <= raw.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, raw.data() + i, 8);
        mix(word, ~uint64_t{0});
    }
    if (i < raw.size()) {
        // The last bytes and the few after them (readable, see text()); those after are masked out.
        uint64_t word;
        std::memcpy(&word, raw.data() + i, 8);
        mix(word, (uint64_t{1} << (8 * (raw.size() - i))) - 1);
    }
    h ^= h >> 29;
    hash = static_cast<std::size_t>(h * 0xC4CEB9FE1A85EC53ULL >> 40);
    return backslash == 0;
}

}  // namespace

ShortTextTable::ShortTextTable() = default;

ShortTextTable::~ShortTextTable() = default;

QString ShortTextTable::decode(std::string_view utf8) {
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    const std::size_t size = utf8.size();
    const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    uint64_t flags = 0;  // high bits: a byte beyond ASCII
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        flags |= word;
    }
    for (; i < size; ++i) flags |= bytes[i];
    if (size == 0 || (flags & kHighs) != 0) return jsoninput::decodeUtf8(utf8);
    QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
    char16_t* const out = reinterpret_cast<char16_t*>(text.data());
    for (std::size_t k = 0; k < size; ++k) out[k] = bytes[k];
    return text;
}

bool ShortTextTable::text(std::string_view bytes, QString& out) {
    std::size_t hash = 0;
    if (bytes.size() > kMaxBytes || !shortTextHash(bytes, hash)) return false;
    if (!m_slots) m_slots = std::make_unique<Slot[]>(kShortTextSlots);
    Slot& slot = m_slots[hash & (kShortTextSlots - 1)];
    constexpr unsigned char kMaxCredit = 3;
    if (slot.used && slot.size == bytes.size() && std::memcmp(slot.raw, bytes.data(), bytes.size()) == 0) {
        if (slot.text.isNull()) {
            // Met a second time: from now on shared.
            slot.text = decode(bytes);
            slot.credit = 1;
        } else if (slot.credit < kMaxCredit) {
            ++slot.credit;
        }
        out = slot.text;
        return true;
    }
    // Other bytes. A text met once (an identifier, mostly) is not kept: only
    // its bytes are, so that it costs no count of references and releases no
    // other text, unless it comes again.
    if (!slot.text.isNull() && slot.credit > 0) {
        --slot.credit;
        out = decode(bytes);
        return true;
    }
    slot.text = QString();
    slot.size = static_cast<unsigned char>(bytes.size());
    slot.used = true;
    std::memcpy(slot.raw, bytes.data(), bytes.size());
    out = decode(bytes);
    return true;
}
