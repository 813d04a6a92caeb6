#pragma once

// The search keys of a list of elements (folded with prepareForSearchMatch),
// kept together in one buffer so that a search reads them in one sweep instead
// of visiting every element. Each element is an entry, numbered in the order it
// was added; each key belongs to a field (the element's name, addresses, login
// or note), and a search chooses the fields it looks at. Immutable once built;
// safe to read from several threads.

#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SearchKeyIndex {
public:
    enum class Field : std::uint8_t { name, address, login, note };
    static constexpr std::size_t fieldCount = 4;

    class Builder {
    public:
        // Room for expectedEntries entries, and for as many keys as `like` holds
        // when given (the index being replaced), so that the buffer is not
        // moved as it grows.
        explicit Builder(std::size_t expectedEntries = 0, const SearchKeyIndex* like = nullptr);
        // Starts the next entry: the keys added next are its keys (call it first).
        void addEntry();
        // A key of the current entry: a folded text (a to z, 0 to 9 and "@";
        // any other character is left out). An empty key is not kept: it
        // contains no search term.
        void addKey(Field field, QStringView key);
        // Every key that entry `entry` of `other` holds, as keys of the current entry.
        void copyKeys(const SearchKeyIndex& other, std::size_t entry);
        SearchKeyIndex build() &&;

    private:
        std::array<std::string, fieldCount> m_sections;
        std::array<std::vector<std::uint32_t>, fieldCount> m_starts;
    };

    SearchKeyIndex();

    // Number of entries.
    std::size_t size() const { return m_starts[0].size() - 1; }

    // The keys of an entry in a field, each followed by "\n" (empty without keys).
    std::string_view keys(std::size_t entry, Field field) const;

    // Sets matched[e] to 1 for every entry e with a key of the field that
    // contains `term` (a folded search term). `matched` must have size() places.
    // An empty term is contained in no key: the caller decides what an empty
    // search shows.
    void markContaining(Field field, std::string_view term, std::vector<char>& matched) const;

    // Some key of the entry in the field contains the term.
    bool contains(std::size_t entry, Field field, std::string_view term) const;

    // Bytes held (the keys and their positions).
    std::size_t memoryUsage() const;

private:
    std::string m_text;  // every key followed by "\n": the names of all entries, then the addresses, logins, notes
    // For each field, the position in m_text of each entry's first key; one more
    // position closes the last entry.
    std::array<std::vector<std::uint32_t>, fieldCount> m_starts;
};
