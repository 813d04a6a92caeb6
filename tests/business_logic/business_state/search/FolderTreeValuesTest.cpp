/*
 * Checks the derived values built from a vault's content: the filtered credential tree, the whole
 * tree and the two flat folder lists. The fixture touches the four values in a fixed order and
 * then publishes a small content, after which a test changes a search, the filter, the content or
 * the current vault and reads the values again. Equal pointers mean that a value was not
 * recomputed, so several tests compare pointers as well as names.
 */
#include "business_logic/business_state/search/FolderTreeValues.h"

#include "VaultContentFixture.h"

#include <gtest/gtest.h>

using namespace searchtest;

namespace {

// The predicate accepts everything, so the names come back in the tree's own walking order, which
// the tests rely on.
QStringList credentialNames(const FolderTreePtr& tree) {
    QStringList names;
    for (const CredentialElementStatePtr& element : tree->allElementsWhere([](const CredentialElementState&) {
             return true;
         }))
        names.append(element->name());
    return names;
}

// Writes each row as id@depth, for example "1_2@2" for a folder two levels below the root, so that
// one comparison covers order and nesting.
QStringList rowIds(const FolderRowList& rows) {
    QStringList ids;
    for (const CredentialElementWithDepthAndFoldState& row : *rows)
        ids.append(row.element->id() + u'@' + QString::number(row.depth));
    return ids;
}

class FolderTreeValuesTest : public VaultContentFixture {
protected:
    void SetUp() override {
        VaultContentFixture::SetUp();
        // Registered in this order whatever test runs first.
        filteredCredentials();
        rootFolderTreeState();
        flatFolderListState();
        flatFilteredFolderListState();
        publish(content());
    }

    // Mail (1_2) lies inside Banks (1_1), Travel (1_3) is empty, and the code Door sits directly
    // in the root, 0_0.
    static VaultContent content() {
        return VaultContent{
            .folders = {folder(QStringLiteral("1_1"), QStringLiteral("Banks")),
                        folder(QStringLiteral("1_2"), QStringLiteral("Mail"), QStringLiteral("1_1")),
                        folder(QStringLiteral("1_3"), QStringLiteral("Travel"))},
            .accounts = {account(QStringLiteral("2_1"), QStringLiteral("Alpha Bank"), QStringLiteral("1_1")),
                         account(QStringLiteral("2_2"), QStringLiteral("Zeta mail"), QStringLiteral("1_2"))},
            .codes = {code(QStringLiteral("2_3"), QStringLiteral("Door"), QStringLiteral("0_0"))},
        };
    }
};

TEST_F(FolderTreeValuesTest, TheVaultScreenTreeFollowsTheSearchTheFilterAndTheContent) {
    // A folder's own elements come before those of its subfolders: Door from the root, Alpha Bank
    // from Banks, then Zeta mail from Mail inside Banks.
    EXPECT_EQ(credentialNames(filteredCredentials().value()),
              (QStringList{QStringLiteral("Door"), QStringLiteral("Alpha Bank"), QStringLiteral("Zeta mail")}));

    const FolderTreePtr whole = filteredCredentials().value();
    // Upper case on purpose: the search has to find "Alpha Bank" regardless of case.
    setSearch(QStringLiteral("ALPHA"));
    EXPECT_EQ(credentialNames(filteredCredentials().value()), QStringList{QStringLiteral("Alpha Bank")});
    EXPECT_EQ(credentialNames(whole).size(), 3) << "a published tree is never narrowed afterwards";

    // With just showSecureCodes set, the two accounts disappear and the code remains once the
    // search text is cleared.
    setFilter({.showSecureCodes = true});
    setSearch(QString());
    EXPECT_EQ(credentialNames(filteredCredentials().value()), QStringList{QStringLiteral("Door")});

    // The content changes while a search is set: the new account is searched too.
    resetFilter();
    setSearch(QStringLiteral("alpha"));
    VaultContent more = content();
    more.accounts.push_back(account(QStringLiteral("2_4"), QStringLiteral("Alpha Mail"), QStringLiteral("1_3")));
    publish(std::move(more));
    EXPECT_EQ(credentialNames(filteredCredentials().value()),
              (QStringList{QStringLiteral("Alpha Bank"), QStringLiteral("Alpha Mail")}));
}

TEST_F(FolderTreeValuesTest, EverySearchPublishesANewTree) {
    int calls = 0;
    Subscription subscription = filteredCredentials().subscribe([&calls](const FolderTreePtr&) { ++calls; });
    setSearch(QStringLiteral("zzz"));
    setSearch(QString());
    setFilter({.searchInNotes = false});  // same flags, new filter
    // One call each for the two searches and the filter. Subscribing makes no call of its own, or
    // the count would be 4.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(credentialNames(filteredCredentials().value()).size(), 3);
}

TEST_F(FolderTreeValuesTest, TheWholeVaultTreeIgnoresTheSearchAndTheFilter) {
    const FolderTreePtr before = rootFolderTreeState().value();
    setSearch(QStringLiteral("alpha"));
    EXPECT_EQ(rootFolderTreeState().value(), before) << "not recomputed for a search";
    setFilter({.showSecureCodes = true});
    // A filter change does rebuild this tree, unlike a search, yet the new tree still holds all
    // three elements.
    EXPECT_NE(rootFolderTreeState().value(), before);
    EXPECT_EQ(credentialNames(rootFolderTreeState().value()).size(), 3);
}

TEST_F(FolderTreeValuesTest, FlatFolderListsGiveEveryFolderRootFirstDepthFirst) {
    // 1_2 precedes 1_3 because the children of 1_1 are listed before its next sibling.
    const QStringList all{QStringLiteral("0_0@0"), QStringLiteral("1_1@1"), QStringLiteral("1_2@2"),
                          QStringLiteral("1_3@1")};
    EXPECT_EQ(rowIds(flatFolderListState().value()), all);
    EXPECT_EQ(rowIds(flatFilteredFolderListState().value()), all);

    setFolderSearch(QStringLiteral("mail"));
    // "mail" matches folder 1_2 alone. Its parent 1_1 stays so that the match keeps its place and
    // depth, while 1_3 is dropped.
    EXPECT_EQ(rowIds(flatFilteredFolderListState().value()),
              (QStringList{QStringLiteral("0_0@0"), QStringLiteral("1_1@1"), QStringLiteral("1_2@2")}));
    EXPECT_EQ(rowIds(flatFolderListState().value()), all);
    // The credential search leaves the folder pickers alone.
    const FolderRowList picker = flatFilteredFolderListState().value();
    setSearch(QStringLiteral("door"));
    EXPECT_EQ(flatFilteredFolderListState().value(), picker);
}

TEST_F(FolderTreeValuesTest, FolderPickerFollowsANewFolder) {
    VaultContent more = content();
    more.folders.push_back(folder(QStringLiteral("1_4"), QStringLiteral("Archive")));
    publish(std::move(more));
    // Archive was added last but comes before Banks, so siblings are ordered by name and not by
    // their position in the content.
    EXPECT_EQ(rowIds(flatFilteredFolderListState().value()),
              (QStringList{QStringLiteral("0_0@0"), QStringLiteral("1_4@1"), QStringLiteral("1_1@1"),
                           QStringLiteral("1_2@2"), QStringLiteral("1_3@1")}));
}

TEST_F(FolderTreeValuesTest, NoCurrentVaultGivesAnEmptyRoot) {
    currentVault().setValue(std::nullopt);
    EXPECT_TRUE(credentialNames(filteredCredentials().value()).isEmpty());
    EXPECT_TRUE(filteredCredentials().value()->subFolders().empty());
    // The root row remains even without a vault, so the lists hold one row at depth 0 instead of
    // being empty.
    EXPECT_EQ(rowIds(flatFolderListState().value()), QStringList{QStringLiteral("0_0@0")});
    EXPECT_EQ(rowIds(flatFilteredFolderListState().value()), QStringList{QStringLiteral("0_0@0")});
}

}  // namespace
