/*
 * Keeps the search keys of a list of entries in one text, one section per field, and finds the
 * entries containing a term by scanning that text. Inside a section the entries' blocks follow
 * each other, and m_starts holds where each block begins plus a final end offset. The builder
 * fills a separate buffer per field: addEntry opens an entry, addKey and copyKeys append to the
 * latest one, and build joins the buffers and uses the builder up.
 */
#include "business_logic/services/search/SearchKeyIndex.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr char kKeyEnd = '\n';  // never part of a folded key

std::size_t fieldIndex(SearchKeyIndex::Field field) { return static_cast<std::size_t>(field); }

}  // namespace

SearchKeyIndex::Builder::Builder(std::size_t expectedEntries, const SearchKeyIndex* like) {
    for (auto& starts : m_starts) starts.reserve(expectedEntries + 1);
    if (like == nullptr) return;
    // The first section receives the others at the end: room for all of them.
    const std::size_t total = like->m_text.size();
    m_sections[0].reserve(total + total / 8 + 64);
    for (std::size_t f = 1; f < fieldCount; ++f) {
        const std::size_t size = like->m_starts[f].back() - like->m_starts[f].front();
        m_sections[f].reserve(size + size / 8 + 64);
    }
}

// Records a start in every field, so an entry that gets no key in a field has an empty block
// there.
void SearchKeyIndex::Builder::addEntry() {
    for (std::size_t f = 0; f < fieldCount; ++f) m_starts[f].push_back(static_cast<std::uint32_t>(m_sections[f].size()));
}

void SearchKeyIndex::Builder::addKey(Field field, QStringView key) {
    if (m_starts[0].empty()) addEntry();
    std::string& section = m_sections[fieldIndex(field)];
    const std::size_t before = section.size();
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'@') section.push_back(static_cast<char>(u));
    }
    // The terminator stops matches across keys: "ab" and "cd" become "ab\ncd\n", where "bc" is not
    // found. A key with nothing kept adds nothing.
    if (section.size() != before) section.push_back(kKeyEnd);
}

void SearchKeyIndex::Builder::copyKeys(const SearchKeyIndex& other, std::size_t entry) {
    if (m_starts[0].empty()) addEntry();
    for (std::size_t f = 0; f < fieldCount; ++f) m_sections[f].append(other.keys(entry, static_cast<Field>(f)));
}

SearchKeyIndex SearchKeyIndex::Builder::build() && {
    if (m_starts[0].empty() && m_sections[0].empty()) return {};
    std::size_t total = 0;
    for (const std::string& section : m_sections) total += section.size();
    // Offsets are 32-bit, so the total is checked before any start is shifted.
    if (total >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("search keys too large");
    // The sections one after the other, in the first one's buffer.
    SearchKeyIndex index;
    index.m_text = std::move(m_sections[0]);
    index.m_text.reserve(total);
    for (std::size_t f = 0; f < fieldCount; ++f) {
        const auto base = static_cast<std::uint32_t>(index.m_text.size());
        std::vector<std::uint32_t>& starts = m_starts[f];
        if (f > 0) {
            // Starts were relative to their own section: with 10 bytes already joined, start 4
            // becomes 14.
            for (std::uint32_t& start : starts) start += base;
            index.m_text += m_sections[f];
            std::string().swap(m_sections[f]);
        }
        // The closing offset gives the last entry an end, since a block runs from starts[entry] to
        // starts[entry + 1].
        starts.push_back(static_cast<std::uint32_t>(index.m_text.size()));
        index.m_starts[f] = std::move(starts);
    }
    return index;
}

SearchKeyIndex::SearchKeyIndex() {
    for (auto& starts : m_starts) starts.assign(1, 0);
}

std::string_view SearchKeyIndex::keys(std::size_t entry, Field field) const {
    const std::vector<std::uint32_t>& starts = m_starts[fieldIndex(field)];
    return std::string_view(m_text).substr(starts[entry], starts[entry + 1] - starts[entry]);
}

// Only sets flags, so calls for several fields can accumulate in matched, which needs a slot for
// each entry.
void SearchKeyIndex::markContaining(Field field, std::string_view term, std::vector<char>& matched) const {
    if (term.empty() || term.find(kKeyEnd) != std::string_view::npos) return;
    const std::vector<std::uint32_t>& starts = m_starts[fieldIndex(field)];
    const char* text = m_text.data();
    std::size_t position = starts.front();
    const std::size_t end = starts.back();
    std::size_t entry = 0;
    while (position < end) {
        const void* hit = memmem(text + position, end - position, term.data(), term.size());
        if (hit == nullptr) break;
        // With starts 0, 6, 6, 9, a hit at 7 moves entry to 2, passing the empty block of entry 1.
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
        while (starts[entry + 1] <= at) ++entry;
        matched[entry] = 1;
        position = starts[entry + 1];  // the entry matches: go on with the next one
    }
}

bool SearchKeyIndex::contains(std::size_t entry, Field field, std::string_view term) const {
    if (term.empty() || term.find(kKeyEnd) != std::string_view::npos) return false;
    const std::string_view block = keys(entry, field);
    return memmem(block.data(), block.size(), term.data(), term.size()) != nullptr;
}

std::size_t SearchKeyIndex::memoryUsage() const {
    std::size_t bytes = m_text.capacity();
    for (const auto& starts : m_starts) bytes += starts.capacity() * sizeof(std::uint32_t);
    return bytes;
}
