/*
 * Checks how flat lists of folders, accounts, codes and connectors become one folder tree, and
 * what is then read from it. Most tests fill a Vault, build it and compare the text given by
 * describe, where credentials stand in brackets, subfolders in braces and "!" marks a folder
 * caught in a loop. Others look at counts, lookups and the two flat lists of rows meant for
 * display. A recording reporter shared by the tests through their fixture shows which loops were
 * reported.
 */
#include "business_logic/services/folder_tree/FolderTree.h"

#include "business_logic/business_state/exceptions/FolderCycleException.h"
#include "business_logic/business_to_ui_model/EmptyListElementState.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/services/folder_tree/FolderTreeTestSupport.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace {

using namespace foldertreetest;

// "Name@depth f/F" per row: f when folded, F when forced open.
QStringList folderTreeRowsText(const std::vector<CredentialElementWithDepthAndFoldState>& rows) {
    QStringList out;
    for (const auto& row : rows) {
        QString text = row.element->name() + u'@' + QString::number(row.depth);
        if (row.isFolded) text += QStringLiteral(" f");
        if (row.isForcedUnfolded) text += QStringLiteral(" F");
        out.append(text);
    }
    return out;
}

QStringList folderTreeReportMessages(const RecordingErrorReporter& reporter) {
    QStringList out;
    for (const auto& r : reporter.reports) out.append(r.context + QStringLiteral(": ") + r.message);
    return out;
}

// The root's name is set before each test because the rows and texts that show the root depend on
// it. The reporter member is made anew for each test, so its list starts empty.
class FolderTreeBuild : public testing::Test {
protected:
    void SetUp() override { setRootFolderName(QStringLiteral("Root folder")); }
    ScopedRecordingReporter reporter;
};

TEST_F(FolderTreeBuild, EmptyVault) {
    const auto root = Vault{}.build();
    EXPECT_EQ(root->id(), "0_0");
    EXPECT_EQ(root->name(), "Root folder");
    EXPECT_TRUE(root->subFolders().empty());
    EXPECT_TRUE(root->credentials().empty());
    // The root has no row of its own in this list, so an empty vault gives no row at all. The
    // folder picker list below does include the root.
    EXPECT_TRUE(root->getFlatListOfFoldersAndItems({}).empty());
    std::vector<CredentialElementWithDepthAndFoldState> picker;
    root->reduceToFlatFoldersList(picker, 0);
    ASSERT_EQ(picker.size(), 1u);
    EXPECT_EQ(picker[0].element->id(), "0_0");
    EXPECT_EQ(picker[0].depth, 0);
    EXPECT_FALSE(picker[0].isFolded);
    EXPECT_TRUE(picker[0].isForcedUnfolded);
}

TEST_F(FolderTreeBuild, NaturalOrderIgnoringCase) {
    Vault v;
    v.folders = {folder("1_1", "B10"), folder("1_2", "b2"), folder("1_3", "a")};
    v.accounts = {account({"1_4", "item10"}), account({"1_5", "Item2"}), account({"1_6", "item01"}),
                  account({"1_7", "item1"})};
    v.codes = {code("1_8", "9 lives")};
    // Digits compare by value, so Item2 comes before item10 and b2 before B10. Where the values
    // are equal, item1 comes before item01. Codes and accounts are sorted together.
    EXPECT_EQ(describe(*v.build()), "[9 lives, item1, item01, Item2, item10] a{} b2{} B10{}");
}

TEST_F(FolderTreeBuild, ElementsGoToTheirParentElseTheirVaultRootElseTheRoot) {
    Vault v;
    v.folders = {folder("1_1", "Perso"), folder("sv7/0_0", "Shared 7", "1_1", true), folder("sv7/3", "Inside", "sv7/0_0"),
                 folder("1_2", "Orphan", "1_99"), folder("sv7/4", "Lost", "sv7/99")};
    v.accounts = {account({"sv7/5", "In shared root", "sv7/404"}), account({"sv8/5", "No shared root", "sv8/404"}),
                  account({"1_6", "Missing parent", "1_404"}), account({"sv7/6", "Placed", "sv7/3"})};
    // Missing parents fall back in two steps. sv7/5 names sv7/404, which does not exist, and goes
    // to the shared root sv7/0_0; sv8/5 has no sv8/0_0 either and ends in the main root.
    EXPECT_EQ(describe(*v.build()),
              "[Missing parent, No shared root] Orphan{} Perso{Shared 7{[In shared root] Inside{[Placed]} Lost{}}}");
    // A missing parent is not an error to report, unlike a loop.
    EXPECT_TRUE(reporter->reports.empty());
}

// A folder is reported once per run of the program, so the identifiers used here must not appear
// in a loop of another test: that test could use up the report expected here.
TEST_F(FolderTreeBuild, FoldersNamingEachOtherAreFlaggedReportedOnceAndHungUnderTheirRoot) {
    Vault v;
    v.folders = {folder("71_1", "Loop A", "71_2"), folder("71_2", "Loop B", "71_1"), folder("71_3", "Below A", "71_1"),
                 folder("sv71/0_0", "Shared", "0_0", true), folder("sv71/1", "Shared A", "sv71/2"),
                 folder("sv71/2", "Shared B", "sv71/1")};
    v.accounts = {account({"71_4", "Kept", "71_3"})};
    const auto root = v.build();
    // The folder below the loop is flagged too: its chain of parents runs into the loop.
    EXPECT_EQ(describe(*root), "Below A!{[Kept]} Loop A!{} Loop B!{} Shared{Shared A!{} Shared B!{}}");
    // The reports follow the order of the input list, not the sorted order of the tree, where
    // Below A comes first. The folder Shared is not in a loop and is not reported.
    EXPECT_EQ(folderTreeReportMessages(*reporter),
              (QStringList{"buildFilteredFolderTree: FolderCycleException with folder Loop A",
                           "buildFilteredFolderTree: FolderCycleException with folder Loop B",
                           "buildFilteredFolderTree: FolderCycleException with folder Below A",
                           "buildFilteredFolderTree: FolderCycleException with folder Shared A",
                           "buildFilteredFolderTree: FolderCycleException with folder Shared B"}));
    // Row 0 is Below A, since the root holds no credentials and that name sorts first. The loop
    // mark must reach the element made for display.
    ASSERT_TRUE(std::dynamic_pointer_cast<const FolderForDisplay>(root->getFlatListOfFoldersAndItems({})[0].element));
    EXPECT_TRUE(std::dynamic_pointer_cast<const FolderForDisplay>(root->getFlatListOfFoldersAndItems({})[0].element)
                    ->isCyclic());

    // The tree is rebuilt at every keystroke: each folder is reported once per run.
    v.build();
    // The count stays at five after the second build and does not become ten.
    EXPECT_EQ(reporter->reports.size(), 5u);
}

TEST_F(FolderTreeBuild, ASelfParentAndALoopThroughAVaultRootStayATree) {
    Vault v;
    // A shared vault's root inside a loop goes to the main root, not under itself.
    v.folders = {folder("sv72/0_0", "Vault root", "sv72/1", true), folder("sv72/1", "Child", "sv72/0_0"),
                 folder("72_1", "Self", "72_1")};
    // Self is taken away from itself and hung under the main root. Child goes to its vault's root,
    // which is also the parent it names, so just the link above Vault root is cut.
    EXPECT_EQ(describe(*v.build()), "Self!{} Vault root!{Child!{}}");

    // A folder whose parent is missing falls back to its vault's root, which
    // names that folder as its parent: the loop is cut where it closes.
    Vault w;
    w.folders = {folder("sv73/5", "Stray", "sv73/99"), folder("sv73/0_0", "Vault root", "sv73/5", true)};
    // Stray falls back to Vault root, and Vault root names Stray, so that second link would close
    // the loop. Vault root therefore goes to the main root and carries the mark, while Stray stays
    // unmarked.
    EXPECT_EQ(describe(*w.build()), "Vault root!{Stray{}}");
}

TEST_F(FolderTreeBuild, ALaterFolderWithTheSameIdentifierTakesItsPlace) {
    Vault v;
    v.folders = {folder("1_1", "First"), folder("1_2", "Other"), folder("1_1", "Second"), folder("0_0", "Fake root")};
    v.accounts = {account({"1_3", "Inside", "1_1"})};
    // The account names 1_1 and lands in Second, the last folder with that identifier; First is
    // gone. A folder that claims the main root's identifier 0_0 is left out and does not rename
    // the root.
    EXPECT_EQ(describe(*v.build()), "Other{} Second{[Inside]}");
}

TEST_F(FolderTreeBuild, TypeFilters) {
    Vault v;
    v.folders = {folder("1_1", "Folder")};
    v.accounts = {account({.id = "1_2", .name = "Orange account", .parent = "1_1", .strength = AggStrength::orange}),
                  account({.id = "1_3", .name = "Red account", .strength = AggStrength::red}),
                  account({.id = "1_4", .name = "Green account", .strength = AggStrength::green}),
                  account({"1_5", "Unrated account"})};
    v.codes = {code("1_6", "Code", "1_1")};
    v.connectors = {connector("1_7", "Partner")};

    // One type flag narrows the tree to that type: with secure codes alone, the accounts and the
    // connector both go.
    EXPECT_EQ(describe(*v.build({.showSecureCodes = true})), "Folder{[Code]}");
    // A connector counts as an internet account for this filter, so Partner stays while Code goes.
    EXPECT_EQ(describe(*v.build({.showInternetAccounts = true})),
              "[Green account, Partner, Red account, Unrated account] Folder{[Orange account]}");
    // Strength filters keep partner-site accounts and folders, never secure codes.
    EXPECT_EQ(describe(*v.build({.showInternetAccounts = true, .showWeakPasswords = true})),
              "[Partner] Folder{[Orange account]}");
    // Folder loses its orange account but stays, empty, because strength filters do not remove
    // folders. Green and unrated accounts drop out.
    EXPECT_EQ(describe(*v.build({.showInternetAccounts = true, .showVeryWeakPasswords = true})),
              "[Partner, Red account] Folder{}");
    // The two strength flags add up: an account is kept if it matches either of them.
    EXPECT_EQ(describe(*v.build({.showInternetAccounts = true, .showWeakPasswords = true, .showVeryWeakPasswords = true})),
              "[Partner, Red account] Folder{[Orange account]}");
    // Only credentials lying directly in the root are hidden; those inside a folder remain.
    EXPECT_EQ(describe(*v.build({.hideRootElements = true})), "Folder{[Code, Orange account]}");
}

TEST_F(FolderTreeBuild, SharingFiltersDoNotDependOnTheFolderOrder) {
    // A plain folder that holds only a shared vault, listed before or after it.
    const auto plain = folder("1_1", "Plain");
    const auto sharedRoot = folder("sv5/0_0", "Shared", "1_1", true);
    Vault v;
    v.accounts = {account({"sv5/1", "Shared account", "sv5/0_0"}), account({"1_2", "Own account", "0_0"}),
                  account({"1_3", "Own in plain", "1_1"})};
    v.folders = {plain, sharedRoot, folder("1_4", "Empty")};
    Vault reversed = v;
    reversed.folders = {sharedRoot, plain, folder("1_4", "Empty")};

    // Whether Plain is kept depends on what lies below it, and in one of the two orders its shared
    // child comes first in the list. Both orders must give the same tree.
    for (const Vault* vault : {&v, &reversed}) {
        // Plain is not shared but stays as the way to Shared, without its own account. With the
        // opposite filter, Shared goes and Plain keeps that account. Empty has nothing to show and
        // goes in both cases.
        EXPECT_EQ(describe(*vault->build({.showSharedItems = true})), "Plain{Shared{[Shared account]}}");
        EXPECT_EQ(describe(*vault->build({.showUnsharedItems = true})), "[Own account] Plain{[Own in plain]}");
    }
}

TEST_F(FolderTreeBuild, CountingGettersAndLookups) {
    Vault v;
    v.folders = {folder("1_1", "A"), folder("1_2", "B", "1_1"), folder("1_3", "C", "1_2"), folder("1_4", "D"),
                 folder("sv2/0_0", "S", "1_4", true)};
    v.accounts = {account({.id = "1_5", .name = "With password", .parent = "1_2", .password = "pw"}),
                  account({.id = "1_6", .name = "Totp", .parent = "1_3", .totp = TotpUrlDescriptor::fromSecret(QStringLiteral("K"))}),
                  account({"sv2/1", "Shared", "sv2/0_0"})};
    v.codes = {code("1_7", "Top code")};
    const auto root = v.build();

    // Four credentials at any depth; listItemCount adds the five folders below the root and gives
    // nine. The root itself is not counted.
    EXPECT_EQ(root->elementCount(), 4);
    EXPECT_EQ(root->listItemCount(), 9);
    // Each folder comes before its subfolders, and a branch is finished before the next one
    // starts.
    EXPECT_EQ(root->allSubFolderIds(), (QStringList{"1_1", "1_2", "1_3", "1_4", "sv2/0_0"}));
    const FolderTree* a = root->getFolder(QStringLiteral("1_1"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->elementCount(), 2);
    // Its two credentials plus the folders B and C; A does not count itself.
    EXPECT_EQ(a->listItemCount(), 4);
    EXPECT_TRUE(a->hasAtLeastOnePassword());
    // The code generator sits in C, two levels below A, so the question covers the whole branch.
    EXPECT_TRUE(a->hasAtLeastOneTotp());
    EXPECT_FALSE(a->hasAtLeastOneSharedElement());
    EXPECT_TRUE(a->hasAtLeastOneNonSharedElement());
    const FolderTree* c = root->getFolder(QStringLiteral("1_3"));
    ASSERT_NE(c, nullptr);
    // The password is in B, the parent of C: these questions look downwards, not up.
    EXPECT_FALSE(c->hasAtLeastOnePassword());
    const FolderTree* d = root->getFolder(QStringLiteral("1_4"));
    ASSERT_NE(d, nullptr);
    // D has no credential of its own; the shared one lies in the vault hung under it.
    EXPECT_TRUE(d->hasAtLeastOneSharedElement());
    EXPECT_FALSE(d->hasAtLeastOneNonSharedElement());
    EXPECT_TRUE(d->getFolder(QStringLiteral("sv2/0_0"))->isShared());
    EXPECT_TRUE(d->getFolder(QStringLiteral("sv2/0_0"))->isSharedVault());

    // getFolder searches strictly below the folder it is called on. It finds neither that folder
    // itself, as here for the root and next for A, nor one in another branch, such as 1_4 seen
    // from A.
    EXPECT_EQ(root->getFolder(QStringLiteral("0_0")), nullptr);
    EXPECT_EQ(a->getFolder(QStringLiteral("1_1")), nullptr);
    EXPECT_EQ(a->getFolder(QStringLiteral("1_4")), nullptr);

    QStringList names;
    for (const auto& e : root->allElementsWhere([](const CredentialElementState&) { return true; })) names.append(e->name());
    // A folder's own credentials come before those of its subfolders, so the code in the root is
    // first.
    EXPECT_EQ(names, (QStringList{"Top code", "With password", "Totp", "Shared"}));
    EXPECT_EQ(root->allElementsWhere([](const CredentialElementState& e) { return e.isShared(); }).size(), 1u);
}

TEST_F(FolderTreeBuild, FlatListOfFoldersAndItems) {
    Vault v;
    v.folders = {folder("1_1", "Full"), folder("1_2", "Sub", "1_1"), folder("1_3", "Empty"), folder("1_4", "Folded empty"),
                 folder("1_5", "Folded full")};
    v.accounts = {account({"1_6", "Top"}), account({"1_7", "In full", "1_1"}), account({"1_8", "In sub", "1_2"}),
                  account({"1_9", "Hidden", "1_5"})};
    const auto root = v.build();
    // The argument lists the identifiers of the folders that are folded.
    const auto rows = root->getFlatListOfFoldersAndItems({QStringLiteral("1_4"), QStringLiteral("1_5")});
    // An open folder without content gets a placeholder row at its own depth; a folded one gets
    // none, and Hidden does not appear below Folded full. Credential rows carry the folded mark
    // here although they have nothing to unfold.
    EXPECT_EQ(folderTreeRowsText(rows),
              (QStringList{"Top@0 f", "Empty@0", "__empty__@0", "Folded empty@0 f", "Folded full@0 f", "Full@0",
                           "In full@1 f", "Sub@1", "In sub@2 f"}));
    EXPECT_TRUE(rows[2].element->equals(EmptyListElementState()));

    const auto full = std::dynamic_pointer_cast<const FolderForDisplay>(rows[5].element);
    ASSERT_TRUE(full);
    // The two elements are In full and In sub; the list count of three adds the folder Sub.
    // childrenFolderIds holds direct children.
    EXPECT_EQ(*full, FolderForDisplay({.id = "1_1", .name = "Full", .parentID = "0_0", .elementCount = 2,
                                       .listItemCount = 3, .childrenFolderIds = {"1_2"}}));
}

TEST_F(FolderTreeBuild, ASingleCredentialIsForcedOpen) {
    Vault v;
    v.folders = {folder("1_1", "One"), folder("1_2", "Two", "1_1"), folder("1_3", "Three", "1_2"),
                 folder("1_4", "Empty", "1_1")};
    v.accounts = {account({"1_5", "Only", "1_3"})};
    // Every folder is passed as folded, so any row shown open below was opened by the tree itself.
    const auto rows = v.build()->getFlatListOfFoldersAndItems(
        {QStringLiteral("1_1"), QStringLiteral("1_2"), QStringLiteral("1_3"), QStringLiteral("1_4")});
    // With one credential in the whole tree, the folders leading to it are forced open in spite of
    // the folded list. Empty is not on that way and stays folded.
    EXPECT_EQ(folderTreeRowsText(rows), (QStringList{"One@0 F", "Empty@1 f", "Two@1 F", "Three@2 F", "Only@3 F"}));

    Vault atRoot;
    atRoot.accounts = {account({"1_1", "Alone"})};
    EXPECT_EQ(folderTreeRowsText(atRoot.build()->getFlatListOfFoldersAndItems({})), QStringList{"Alone@0 F"});
}

TEST_F(FolderTreeBuild, FlatFoldersListForPickers) {
    Vault v;
    v.folders = {folder("1_1", "A"), folder("1_2", "B", "1_1"), folder("1_3", "C")};
    v.accounts = {account({"1_4", "Ignored", "1_1"})};
    const auto root = v.build();
    std::vector<CredentialElementWithDepthAndFoldState> rows;
    root->reduceToFlatFoldersList(rows, 0);
    // Every folder is forced open and the account is left out. Depths start at the number passed
    // in and grow by one per level.
    EXPECT_EQ(folderTreeRowsText(rows), (QStringList{"Root folder@0 F", "A@1 F", "B@2 F", "C@1 F"}));
    // Emptied first, so that no row of the first call can be compared with those of the second.
    rows.clear();
    // Called on a subfolder, the list starts with that folder itself at the given depth, here 3,
    // and B follows at 4.
    root->getFolder(QStringLiteral("1_1"))->reduceToFlatFoldersList(rows, 3);
    EXPECT_EQ(folderTreeRowsText(rows), (QStringList{"A@3 F", "B@4 F"}));
}

TEST_F(FolderTreeBuild, ADeepChainOfFoldersDoesNotExhaustTheStack) {
    // Deep enough that one nested call per level could exhaust the stack in building, counting,
    // lookup or search, and also when the tree is released at the end of the test.
    constexpr int kDepth = 100000;
    Vault v;
    for (int i = 0; i < kDepth; ++i) {
        const QString id = QStringLiteral("9_%1").arg(i);
        const QString parent = i == 0 ? QStringLiteral("0_0") : QStringLiteral("9_%1").arg(i - 1);
        v.folders.push_back(std::make_shared<const FolderState>(
            FolderState::Fields{.id = id, .name = QStringLiteral("Level"), .parentID = parent}));
    }
    // The parent is the last folder made, kDepth - 1; this text and the lookup below must change
    // together with kDepth.
    v.accounts = {account({"9_x", "Deep", "9_99999"})};
    auto root = v.build();
    EXPECT_EQ(root->elementCount(), 1);
    EXPECT_EQ(root->listItemCount(), kDepth + 1);
    EXPECT_NE(root->getFolder(QStringLiteral("9_99999")), nullptr);
    // "deep" is found in the account's name alone, since every folder is called Level, so the
    // match has to be carried up through the whole chain to keep the account.
    root->formatAndApplySearch(QStringLiteral("deep"), CredentialFilter::none());
    EXPECT_EQ(root->elementCount(), 1);
    root->formatAndApplySearch(QStringLiteral("nothing"), CredentialFilter::none());
    // When nothing matches, the folders go as well, not just the account.
    EXPECT_EQ(root->listItemCount(), 0);
    // A long chain must not be taken for a loop.
    EXPECT_TRUE(reporter->reports.empty());
}

}  // namespace
