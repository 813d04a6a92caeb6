// The search key buffer: which entries a term finds, field by field, and keys
// taken over from another index.
#include "business_logic/services/search/SearchKeyIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Field = SearchKeyIndex::Field;

// The texts are given as already folded keys; nothing here folds them. One entry may have several
// keys in a field, or none.
struct SearchKeyEntry {
    std::vector<const char16_t*> names, addresses, logins, notes;
};

// A key belongs to the entry most recently added, so addEntry must come before its keys. Entry
// numbers in the index then follow the order of the list.
SearchKeyIndex searchKeyIndexOf(const std::vector<SearchKeyEntry>& entries) {
    SearchKeyIndex::Builder builder(entries.size());
    for (const SearchKeyEntry& e : entries) {
        builder.addEntry();
        for (const auto* k : e.names) builder.addKey(Field::name, QStringView(k));
        for (const auto* k : e.addresses) builder.addKey(Field::address, QStringView(k));
        for (const auto* k : e.logins) builder.addKey(Field::login, QStringView(k));
        for (const auto* k : e.notes) builder.addKey(Field::note, QStringView(k));
    }
    // build is called on an rvalue, so the builder is given up and must not be used afterwards.
    return std::move(builder).build();
}

// Returns the matching entry numbers in ascending order. On the way it checks each entry's mark
// against contains, so the bulk search and the single lookup are held to the same answer.
std::vector<std::size_t> searchKeyMatches(const SearchKeyIndex& index, Field field, std::string_view term) {
    // One zeroed mark per entry, so any nonzero mark left afterwards was set by this search.
    std::vector<char> marked(index.size(), 0);
    index.markContaining(field, term, marked);
    std::vector<std::size_t> found;
    for (std::size_t e = 0; e < marked.size(); ++e) {
        if (marked[e]) found.push_back(e);
        EXPECT_EQ(static_cast<bool>(marked[e]), index.contains(e, field, term)) << "entry " << e << " term " << term;
    }
    return found;
}

// Neighbouring names are chosen to form false matches if keys ran together: "bank" followed by
// "ab" would contain "kab", and "ab" followed by "mail" would contain "abmail". The entry between
// those last two has no keys, so gaps are covered as well.
const std::vector<SearchKeyEntry> kSearchKeyEntries{
    {{u"gmail"}, {u"httpsmailgooglecom", u"httpsgmailcom"}, {u"alice@gmailcom"}, {}},
    {{u""}, {}, {}, {u"mynote"}},  // an empty name key is not kept
    {{u"bank"}, {u"httpsbankexample"}, {}, {u"pin1234"}},
    {{u"ab"}, {u"cd"}, {u"ef"}, {u"gh"}},
    {{}, {}, {}, {}},
    {{u"mail"}, {}, {u"bob@mailexample"}, {}},
};

TEST(SearchKeyIndex, FindsTheEntriesWhoseKeysContainTheTermInTheAskedField) {
    const SearchKeyIndex index = searchKeyIndexOf(kSearchKeyEntries);
    ASSERT_EQ(index.size(), 6u);
    struct Case {
        Field field;
        std::string term;
        std::vector<std::size_t> expected;
    };
    // An empty term is expected to find nothing, although every text contains the empty string.
    const Case cases[] = {
        {Field::name, "mail", {0, 5}},
        {Field::name, "a", {0, 2, 3, 5}},
        {Field::address, "mail", {0}},
        {Field::address, "bank", {2}},
        {Field::login, "@", {0, 5}},
        {Field::login, "e@mail", {}},  // "bob@mail": no "e" before the "@"
        {Field::note, "note", {1}},
        {Field::note, "1234", {2}},
        // A term never runs from one key into the next, nor from one entry into the next.
        {Field::address, "comhttps", {}},
        {Field::name, "kab", {}},
        {Field::name, "abmail", {}},
        {Field::name, "mailhttps", {}},
        {Field::name, "", {}},
        {Field::name, "zz", {}},
        // A term as long as a whole key, and longer.
        {Field::address, "httpsgmailcom", {0}},
        {Field::address, "httpsgmailcomx", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        EXPECT_EQ(searchKeyMatches(index, c.field, c.term), c.expected);
    }
}

TEST(SearchKeyIndex, KeysTakenOverFromAnotherIndexAreTheSame) {
    const SearchKeyIndex first = searchKeyIndexOf(kSearchKeyEntries);
    // Entries 0, 2 and 5 of the first index, in another order, around a new one.
    SearchKeyIndex::Builder builder;
    // The new order is old entry 5, a new one, old 0, old 2. Moving the entries shows that
    // positions are worked out afresh for the second index.
    builder.addEntry();
    builder.copyKeys(first, 5);
    builder.addEntry();
    builder.addKey(Field::name, u"new");
    builder.addEntry();
    builder.copyKeys(first, 0);
    builder.addEntry();
    builder.copyKeys(first, 2);
    const SearchKeyIndex second = std::move(builder).build();
    ASSERT_EQ(second.size(), 4u);
    // All four fields are compared, including ones that are empty in the source, such as the
    // addresses of old entry 5.
    for (const Field field : {Field::name, Field::address, Field::login, Field::note}) {
        EXPECT_EQ(second.keys(0, field), first.keys(5, field));
        EXPECT_EQ(second.keys(2, field), first.keys(0, field));
        EXPECT_EQ(second.keys(3, field), first.keys(2, field));
    }
    // Every key ends in a line break. Folded terms hold only letters, digits and the at sign, so
    // they cannot match across that break.
    EXPECT_EQ(second.keys(0, Field::login), "bob@mailexample\n");
    EXPECT_EQ(second.keys(2, Field::address), "httpsmailgooglecom\nhttpsgmailcom\n");
    // The names are now "mail", "new", "gmail" and "bank", and only the second and the last
    // contain an "n".
    EXPECT_EQ(searchKeyMatches(second, Field::name, "n"), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(searchKeyMatches(second, Field::address, "gmail"), (std::vector<std::size_t>{2}));
}

TEST(SearchKeyIndex, AnEmptyIndexFindsNothing) {
    const SearchKeyIndex empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_TRUE(searchKeyMatches(empty, Field::name, "a").empty());
    // Two entries without a single key still count towards the size, but no term can find them.
    const SearchKeyIndex keyless = searchKeyIndexOf({{}, {}});
    EXPECT_EQ(keyless.size(), 2u);
    EXPECT_TRUE(searchKeyMatches(keyless, Field::note, "a").empty());
}

}  // namespace
