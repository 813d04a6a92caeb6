/*
 * Checks the repair of lists in which several items share an identifier. The first item with an id
 * keeps it; a later one is dropped when its compared data is the same, and otherwise gets a new id
 * from the function passed in. The tests pass a counter so that new ids can be predicted, and
 * compare the accounts against a small table and a plain reference walk. Secure codes go through
 * the same checks in short form.
 */
#include "business_logic/services/remove_duplicates_in_list/RemoveDuplicatesInList.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// Increments before returning, so counterFrom(10) hands out "11" first. The lambda is mutable
// because it keeps the count in its own copy of n.
NewIdFunction counterFrom(int start) {
    return [n = start]() mutable { return QString::number(++n); };
}

// The parent, name and login are fixed, so items built here differ only in what the caller passes.
InternetAccountDTO account(const QString& id, QStringList urls, const QString& password = "pw",
                           std::optional<QString> note = std::nullopt) {
    return {id, "0_0", "Mail", std::move(urls), "me", password, std::move(note), std::nullopt};
}

// Takes any list whose elements have an id, and keeps the order, which the tables compare too.
std::vector<QString> idsOf(const auto& list) {
    std::vector<QString> ids;
    for (const auto& r : list) ids.push_back(r.id);
    return ids;
}

TEST(RemoveDuplicatesInList, InternetAccounts) {
    // The URLs are swapped relative to the first table row, so the item counts as the same data
    // and is dropped there.
    InternetAccountDTO sameOtherOrder = account("5", {"https://b", "https://a"});
    sameOtherOrder.parentID = "9";  // parent and key are not compared
    sameOtherOrder.totpV2 = TotpUrlDescriptor::fromSecret("X");

    struct Case {
        const char* name;
        std::vector<InternetAccountDTO> input;
        std::vector<QString> expectedIds;
    };
    // In the row with passwords a, b, b, the third item equals the second, but the second has
    // become "11" by then. The third is compared with the first "5", differs, and becomes "12"
    // instead of being dropped.
    const std::vector<Case> cases = {
        {"A, B same with other URL order, C other password",
         {account("5", {"https://a", "https://b"}), sameOtherOrder, account("5", {"https://a", "https://b"}, "other")},
         {"5", "11"}},
        {"URL multiset differs", {account("5", {"https://a", "https://a"}), account("5", {"https://a", "https://b"})},
         {"5", "11"}},
        {"absent note differs from empty note", {account("5", {}, "pw", std::nullopt), account("5", {}, "pw", "")},
         {"5", "11"}},
        {"compared with the first of the id, not the renamed ones",
         {account("5", {}, "a"), account("5", {}, "b"), account("5", {}, "b")},
         {"5", "11", "12"}},
        {"distinct ids untouched", {account("1", {}), account("2", {}), account("1", {}, "x"), account("2", {})},
         {"1", "2", "11"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new counter for each row, so every row's first new id is "11".
        const auto result = fixSameIdInInternetAccountList(c.input, counterFrom(10));
        EXPECT_EQ(idsOf(result), c.expectedIds);
    }

    // The renamed item keeps every other field.
    InternetAccountDTO changed = sameOtherOrder;
    changed.password = "changed";
    const auto result = fixSameIdInInternetAccountList({account("5", {"https://a"}), changed}, counterFrom(10));
    // A fatal check, since result[1] is read below.
    ASSERT_EQ(result.size(), 2u);
    // Built from the changed item with only the id replaced, so its parent and key must come
    // through the renaming as well.
    InternetAccountDTO expected = changed;
    expected.id = "11";
    EXPECT_EQ(result[1], expected);
}

// The repair compacts the list in place: on a generated list with runs of
// shared identifiers, same and different data, it gives what the plain
// "first one wins, copy into a new list" walk gives, field for field.
TEST(RemoveDuplicatesInList, MatchesTheStraightforwardWalkOnGeneratedLists) {
    std::vector<InternetAccountDTO> input;
    for (int i = 0; i < 300; ++i) {
        // Every 7th item shares the identifier of the one before it, with the
        // same data (its URLs in the other order) for even i; some others take
        // an earlier item's identifier with other data.
        const bool copy = i % 7 == 3 && i % 2 == 0;
        // For i = 10 the item is a copy: it takes seed 9 and id "9" with the URLs reversed, and
        // should be dropped. For i = 3 the id is "2" but the data is its own, so it should be
        // renamed.
        const int seed = copy ? i - 1 : i;
        const QString id = QString::number(i % 7 == 3 ? i - 1 : i % 11 == 5 ? i / 2 : i);
        QStringList urls = {QStringLiteral("https://%1").arg(seed % 3), QStringLiteral("https://x%1").arg(seed)};
        if (copy) std::reverse(urls.begin(), urls.end());
        InternetAccountDTO a = account(id, urls, QStringLiteral("pw%1").arg(seed));
        a.name = QStringLiteral("Mail %1").arg(seed);
        // Mixes present and absent notes, with a note on every sixth seed.
        a.note = seed % 6 == 0 ? std::optional<QString>(QString::number(seed)) : std::nullopt;
        input.push_back(std::move(a));
    }
    std::vector<InternetAccountDTO> expected;
    // Matches counterFrom(1000) below. The input ids stay under 300, so a new id can never equal
    // one that comes later in the input.
    int next = 1000;
    for (const InternetAccountDTO& a : input) {
        // Searches the output built so far, so the first hit is the item that kept the id. The
        // URLs are then compared as sets, which is enough because no generated item repeats an
        // address.
        const auto first = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.id == a.id; });
        if (first == expected.end()) {
            expected.push_back(a);
        } else if (first->name != a.name || first->login != a.login || first->password != a.password ||
                   first->note != a.note || QSet<QString>(first->urls.begin(), first->urls.end()) !=
                                                QSet<QString>(a.urls.begin(), a.urls.end())) {
            InternetAccountDTO renamed = a;
            renamed.id = QString::number(++next);
            expected.push_back(std::move(renamed));
        }
    }
    // Together with the next check, this makes sure the generated list leads to both a drop and a
    // renaming; otherwise the final comparison could pass without exercising them.
    ASSERT_LT(expected.size(), input.size());
    ASSERT_GT(next, 1000);
    EXPECT_EQ(fixSameIdInInternetAccountList(input, counterFrom(1000)), expected);
}

// The second code differs only in its parent and is dropped; the third has no note where the first
// has "n", so it stays under the new id "10".
TEST(RemoveDuplicatesInList, SecureCodes) {
    const SecureCodeDTO code{"7", "0_0", "Door", "1234", "n"};
    SecureCodeDTO sameElsewhere = code;
    sameElsewhere.parentID = "3";
    SecureCodeDTO otherNote = code;
    otherNote.note = std::nullopt;
    const auto result = fixSameIdInSecureCodeList({code, sameElsewhere, otherNote}, counterFrom(9));
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0], code);
    SecureCodeDTO renamed = otherNote;
    renamed.id = "10";
    EXPECT_EQ(result[1], renamed);
    // An empty list must come back empty.
    EXPECT_TRUE(fixSameIdInSecureCodeList({}, counterFrom(0)).empty());
}

}  // namespace
