#include "business_logic/business_state/search/SearchAndFilter.h"

#include <gtest/gtest.h>

namespace {

class SearchAndFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        setSearch(QString());
        setFolderSearch(QString());
        resetFilter();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(SearchAndFilterTest, SearchTextIsKeptAsTypedAndAnEqualTextNotifiesNobody) {
    int calls = 0;
    Subscription subscription = searchState().subscribe([&calls](const QString&) { ++calls; });
    setSearch(QStringLiteral("  Bank/ÉTÉ "));
    EXPECT_EQ(searchState().value(), QStringLiteral("  Bank/ÉTÉ "));
    setSearch(QStringLiteral("  Bank/ÉTÉ "));
    EXPECT_EQ(calls, 1);
    setSearch(QString());
    EXPECT_EQ(calls, 2);

    setFolderSearch(QStringLiteral("Perso"));
    EXPECT_EQ(folderSearchState().value(), QStringLiteral("Perso"));
    EXPECT_EQ(searchState().value(), QString());
}

TEST_F(SearchAndFilterTest, ResetFilterPublishesANewEmptyFilterEvenWhenNothingWasFiltered) {
    int calls = 0;
    Subscription subscription = credentialFilterState().subscribe([&calls](const CredentialFilterPtr&) { ++calls; });
    const CredentialFilterPtr before = credentialFilterState().value();
    resetFilter();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(credentialFilterState().value(), before);
    EXPECT_FALSE(credentialFilterState().value()->hasFilters());
}

TEST_F(SearchAndFilterTest, RootsOfTheCascade) {
    for (int idx : {searchState().cascadeIdx(), folderSearchState().cascadeIdx(), credentialFilterState().cascadeIdx()})
        EXPECT_EQ(CascadeStateNotifier::shared().levelOf(idx), 0);
}

// The flags as a text of 12 letters, in declaration order: 1 on, 0 off.
QString filterFlags(const CredentialFilter& f) {
    QString text;
    for (bool flag : {f.hideRootElements, f.showUnsharedItems, f.showSharedItems, f.showInternetAccounts,
                      f.showSecureCodes, f.showWeakPasswords, f.showVeryWeakPasswords, f.searchInFolderNames,
                      f.searchInCredentialNames, f.searchInUrlOrigins, f.searchInLogins, f.searchInNotes})
        text += flag ? u'1' : u'0';
    return text.left(7) + u' ' + text.mid(7);
}

CredentialFilter filterFromFlags(QString text) {
    text.remove(u' ');
    CredentialFilter f;
    bool* flags[] = {&f.hideRootElements,     &f.showUnsharedItems,       &f.showSharedItems,    &f.showInternetAccounts,
                     &f.showSecureCodes,      &f.showWeakPasswords,       &f.showVeryWeakPasswords,
                     &f.searchInFolderNames,  &f.searchInCredentialNames, &f.searchInUrlOrigins, &f.searchInLogins,
                     &f.searchInNotes};
    for (int i = 0; i < 12; ++i) *flags[i] = text[i] == u'1';
    return f;
}

struct FilterChangeCase {
    const char* name;
    // Flags in declaration order, 1 on: the seven filters (hideRootElements to
    // showVeryWeakPasswords), a space, the five search flags.
    const char* before;
    CredentialFilterChange change;
    const char* after;
};

TEST_F(SearchAndFilterTest, SetFilterKeepsTheFiltersConsistent) {
    const FilterChangeCase cases[] = {
        {"weak passwords imply internet accounts", "0000000 11100", {.showWeakPasswords = true}, "0001010 11100"},
        {"very weak passwords imply internet accounts, drop secure codes", "0000100 11100",
         {.showVeryWeakPasswords = true}, "0001001 11100"},
        {"secure codes drop internet accounts and strength", "0001010 11100", {.showSecureCodes = true},
         "0000100 11100"},
        {"internet accounts off drop strength, secure codes stay off", "0001001 11100",
         {.showInternetAccounts = false}, "0000000 11100"},
        {"internet accounts on drop secure codes", "0000100 11100", {.showInternetAccounts = true}, "0001000 11100"},
        {"shared on drops unshared", "0100000 11100", {.showSharedItems = true}, "0010000 11100"},
        {"unshared on drops shared", "0010000 11100", {.showUnsharedItems = true}, "0100000 11100"},
        {"shared off changes only that flag", "0110000 11100", {.showSharedItems = false}, "0100000 11100"},
        {"both given are both kept", "0000000 11100", {.showUnsharedItems = true, .showSharedItems = true},
         "0110000 11100"},
        {"search in notes changes nothing else", "0000000 11100", {.searchInNotes = true}, "0000000 11101"},
        // Each rule reads the caller's flags: the weak filter's rule turns the
        // secure codes off, theirs turns the weak filter and the accounts off.
        {"weak and secure codes given together", "0000000 11100",
         {.showSecureCodes = true, .showWeakPasswords = true}, "0000000 11100"},
        {"weak off alone changes only that flag", "0001010 11100", {.showWeakPasswords = false}, "0001000 11100"},
        {"nothing given keeps everything", "1011011 11111", {}, "1011011 11111"},
    };
    for (const FilterChangeCase& c : cases) {
        credentialFilterState().setValue(std::make_shared<const CredentialFilter>(filterFromFlags(QString::fromLatin1(c.before))));
        const CredentialFilterPtr before = credentialFilterState().value();
        setFilter(c.change);
        EXPECT_EQ(filterFlags(*credentialFilterState().value()), QString::fromLatin1(c.after)) << c.name;
        EXPECT_NE(credentialFilterState().value(), before) << c.name << ": a new filter";
    }
}

TEST_F(SearchAndFilterTest, HasFiltersOfThePresetsAndAfterASearchFlag) {
    EXPECT_FALSE(CredentialFilter::none().hasFilters());
    EXPECT_TRUE(CredentialFilter::searchInAllFolders().hasFilters());
    setFilter({.searchInNotes = true});
    EXPECT_TRUE(credentialFilterState().value()->hasFilters());
}

}  // namespace
