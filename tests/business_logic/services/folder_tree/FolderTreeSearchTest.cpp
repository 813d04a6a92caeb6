#include "business_logic/services/folder_tree/FolderTree.h"

#include "business_logic/services/folder_tree/FolderTreeTestSupport.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace {

using namespace foldertreetest;

Vault folderTreeSearchFixture() {
    const QStringList address{QStringLiteral("https://bank.example.com:8443/secret/path?q=zz")};
    Vault v;
    v.folders = {folder("1_1", "Gmail"),        folder("1_2", "Perso"),  folder("1_3", "Bank", "1_2"),
                 folder("1_4", "Empty perso sub", "1_2"), folder("1_5", "Work"),
                 folder("1_6", "Perso projects", "1_5"),  folder("1_7", "Old bank", "1_5"),
                 folder("1_8", "Perso empty")};
    v.accounts = {account({.id = "2_1", .name = "Bank root", .urls = address, .login = "john.doe@corp.example",
                           .note = QStringLiteral("Remember the vault")}),
                  account({.id = "2_2", .name = "Work inbox", .parent = "1_1", .login = "jane@mail.example"}),
                  account({"2_3", "Other", "1_1"}),
                  account({"2_4", "Checking", "1_3"}),
                  account({"2_5", "Bank of perso", "1_2"}),
                  account({"2_6", "Banking app", "1_6"}),
                  account({"2_7", "Unrelated", "1_6"}),
                  account({"2_8", "eric", "1_5"}),
                  account({"2_9", "Привет"})};
    v.codes = {code("3_1", "Alarm code", "0_0", QStringLiteral("Garage door"))};
    v.connectors = {connector("4_1", "Partner", "0_0", "https://bank.example.com:8443/secret/path?q=zz",
                              QStringLiteral("Partner note"))};
    return v;
}

const QString kFolderTreeSearchWhole = QString::fromUtf8(
    "[Alarm code, Bank root, Partner, Привет] Gmail{[Other, Work inbox]} "
    "Perso{[Bank of perso] Bank{[Checking]} Empty perso sub{}} Perso empty{} "
    "Work{[eric] Old bank{} Perso projects{[Banking app, Unrelated]}}");

// The tree searched in place; checks on the way that a copy of an indexed tree
// gives the same tree.
QString folderTreeSearched(const char* search, const CredentialFilter& filter = CredentialFilter::none()) {
    const Vault v = folderTreeSearchFixture();
    auto root = v.build();
    root->formatAndApplySearch(QString::fromUtf8(search), filter);
    auto indexed = v.build();
    indexed->indexSearchKeys();
    auto copy = indexed->clone();
    copy->formatAndApplySearch(QString::fromUtf8(search), filter);
    EXPECT_EQ(describe(*copy), describe(*root)) << "indexed search of " << search;
    return describe(*root);
}

struct SearchCase {
    const char* search;
    const char* result;  // UTF-8; nullptr: the whole tree
};

class FolderTreeSearchTerms : public testing::TestWithParam<SearchCase> {};

TEST_P(FolderTreeSearchTerms, NarrowTheTreeInPlace) {
    const QString expected = GetParam().result ? QString::fromUtf8(GetParam().result) : kFolderTreeSearchWhole;
    EXPECT_EQ(folderTreeSearched(GetParam().search), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderTreeSearchTerms,
    testing::Values(
        // Empty, unfoldable or lone "/" texts leave the tree whole; so does a
        // Cyrillic text, which folds to nothing.
        SearchCase{"", nullptr}, SearchCase{"  !? ", nullptr}, SearchCase{"/", nullptr},
        SearchCase{"Привет", nullptr},
        // A folder whose name matches stays whole, even credentials that do not match.
        SearchCase{"mail", "Gmail{[Other, Work inbox]}"},
        // Accents are folded away: Éric finds eric.
        SearchCase{"Éric", "Work{[eric]}"},
        // A Cyrillic name folds to an empty key: no term finds it by name.
        SearchCase{"a", "[Alarm code, Bank root, Partner] Gmail{[Other, Work inbox]} "
                        "Perso{[Bank of perso] Bank{[Checking]}} "
                        "Work{Old bank{} Perso projects{[Banking app, Unrelated]}}"},
        // "/x": the root's own level only (the partner account matches by its address).
        SearchCase{"/bank", "[Bank root, Partner]"},
        // "/x/rest": anchored path; a matching folder without a match inside stays.
        SearchCase{"/perso/bank", "Perso{[Bank of perso] Bank{[Checking]}} Perso empty{}"},
        SearchCase{"/Perso/", "Perso{[Bank of perso] Bank{[Checking]} Empty perso sub{}} Perso empty{}"},
        // "x/rest": the path may start at any depth; folders left without rows go.
        SearchCase{"perso/bank", "Perso{[Bank of perso] Bank{[Checking]}} Work{Perso projects{[Banking app]}}"},
        SearchCase{"perso/", "Perso{[Bank of perso] Bank{[Checking]} Empty perso sub{}} "
                             "Work{Perso projects{[Banking app, Unrelated]}}"},
        SearchCase{"work/perso/bank", "Work{Perso projects{[Banking app]}}"},
        SearchCase{"nothing at all", ""}));

CredentialFilter folderTreeSearchOnly(bool names, bool urls, bool logins, bool notes) {
    CredentialFilter filter = CredentialFilter::none();
    filter.searchInCredentialNames = names;
    filter.searchInUrlOrigins = urls;
    filter.searchInLogins = logins;
    filter.searchInNotes = notes;
    return filter;
}

TEST(FolderTreeSearchFlags, EachFlagSelectsItsKeys) {
    // Logins: a term running across the at-sign.
    EXPECT_EQ(folderTreeSearched("doe@corp", folderTreeSearchOnly(false, false, true, false)), "[Bank root]");
    EXPECT_EQ(folderTreeSearched("doe@corp", folderTreeSearchOnly(true, true, false, true)), "");
    // Addresses: an internet account by its origin (scheme, host, port), a
    // partner-site account by its whole address.
    const CredentialFilter urls = folderTreeSearchOnly(false, true, false, false);
    EXPECT_EQ(folderTreeSearched("8443", urls), "[Bank root, Partner]");
    EXPECT_EQ(folderTreeSearched("bank.example.com:8443", urls), "[Bank root, Partner]");
    EXPECT_EQ(folderTreeSearched("secretpath", urls), "[Partner]");
    EXPECT_EQ(folderTreeSearched("q=zz", urls), "[Partner]");
    EXPECT_EQ(folderTreeSearched("8443", folderTreeSearchOnly(true, false, true, true)), "");
    // Notes of every kind.
    const CredentialFilter notes = folderTreeSearchOnly(false, false, false, true);
    EXPECT_EQ(folderTreeSearched("garage", notes), "[Alarm code]");
    EXPECT_EQ(folderTreeSearched("remember", notes), "[Bank root]");
    EXPECT_EQ(folderTreeSearched("partner note", notes), "[Partner]");
    // Folder names are searched whatever the filter says.
    CredentialFilter noFolders = folderTreeSearchOnly(false, false, false, false);
    noFolders.searchInFolderNames = false;
    EXPECT_EQ(folderTreeSearched("gmail", noFolders), "Gmail{[Other, Work inbox]}");
}

TEST(FolderTreeSearchFlags, FolderPickerSearchOnAFolderOnlyTree) {
    Vault v = folderTreeSearchFixture();
    v.accounts.clear();
    v.codes.clear();
    v.connectors.clear();
    auto root = v.build();
    root->formatAndApplySearch(QStringLiteral("bank"), CredentialFilter::searchInAllFolders());
    EXPECT_EQ(describe(*root), "Perso{Bank{}} Work{Old bank{}}");
    std::vector<CredentialElementWithDepthAndFoldState> rows;
    root->reduceToFlatFoldersList(rows, 0);
    EXPECT_EQ(rows.size(), 5u);
}

}  // namespace

namespace {

TEST(FolderTreeClone, ACopySearchedInPlaceLeavesItsOriginalWhole) {
    const Vault v = folderTreeSearchFixture();
    const auto original = v.build();
    auto copy = original->clone();
    EXPECT_EQ(describe(*copy), kFolderTreeSearchWhole);
    EXPECT_EQ(copy->credentials().front(), original->credentials().front()) << "the same shared models";

    copy->formatAndApplySearch(QStringLiteral("bank"), CredentialFilter::none());
    EXPECT_EQ(describe(*copy), folderTreeSearched("bank"));
    EXPECT_EQ(describe(*original), kFolderTreeSearchWhole);
    EXPECT_EQ(describe(*original->clone()), kFolderTreeSearchWhole) << "copied again after a search of a copy";
}

TEST(FolderTreeClone, AnIndexedCopySearchedTwiceMatchesThePlainSearch) {
    const Vault v = folderTreeSearchFixture();
    auto plain = v.build();
    auto indexed = v.build();
    indexed->indexSearchKeys();
    auto copy = indexed->clone();
    for (const char* search : {"perso", "bank"}) {
        plain->formatAndApplySearch(QString::fromUtf8(search), CredentialFilter::none());
        copy->formatAndApplySearch(QString::fromUtf8(search), CredentialFilter::none());
        EXPECT_EQ(describe(*copy), describe(*plain)) << search;
    }
    EXPECT_EQ(describe(*indexed), kFolderTreeSearchWhole);
}

}  // namespace
