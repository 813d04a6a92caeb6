/*
 * Checks how a vault's own content and the shared vaults it can see become one tree, and how that
 * tree is then searched. The helpers build small items. `fromLists` and `fromRawContent` turn a
 * shared vault's lists into a state with prefixed identifiers, and `rebuild` merges such states
 * with the vault's content. The tests compare lists written as "id<parent", so one comparison
 * covers identifiers, placement and order together. The table tests vary only the parent map, and
 * the later tests query the rebuilt state for direct children and for shared vaults further down.
 */
#include "business_logic/external_models/pro_vault_state/ProVaultState.h"

#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The parent of whatever lies at the top. A shared vault's own content uses the same "0_0" for its
// top, so without a prefix the two tops could not be told apart once merged.
const QString kRoot = QStringLiteral("0_0");

// The default name is for tests that look only at the shape of the tree. `isSharedVault` stays
// false because the shared folder is made by `ProSharedVaultState`, not taken from the lists.
FolderDTO folder(const char* id, const char* parent, const char* name = "F") {
    return FolderDTO{.id = QString::fromUtf8(id), .name = QString::fromUtf8(name),
                     .parentID = QString::fromUtf8(parent), .isSharedVault = false};
}

// The name is derived from the identifier, so account "8" is called "A8"; the other fields are the
// same for each account.
InternetAccountDTO account(const char* id, const char* parent) {
    return InternetAccountDTO{.id = QString::fromUtf8(id), .parentID = QString::fromUtf8(parent),
                              .name = QStringLiteral("A") + QString::fromUtf8(id),
                              .urls = {QStringLiteral("https://a.example")}, .login = QStringLiteral("l"),
                              .password = QStringLiteral("p")};
}

SecureCodeDTO code(const char* id, const char* parent) {
    return SecureCodeDTO{.id = QString::fromUtf8(id), .parentID = QString::fromUtf8(parent),
                         .name = QStringLiteral("C"), .code = QStringLiteral("1234")};
}

ConnectorAccountDTO connector(const char* id, const char* parent) {
    return ConnectorAccountDTO{.id = QString::fromUtf8(id), .parentID = QString::fromUtf8(parent),
                               .name = QStringLiteral("P"), .url = QStringLiteral("https://p.example"),
                               .login = QStringLiteral("u"), .password = QStringLiteral("p")};
}

// The vault's own content: folder 5 at the top, one of each item kind, a card and an IBAN.
RawProVaultContent vaultContent(std::optional<QMap<QString, QString>> parentMap) {
    RawProVaultContent c;
    c.folderList = {folder("5", "0_0", "Perso")};
    c.internetAccountList = {account("8", "5")};
    c.secureCodeList = {code("9", "0_0")};
    c.connectorAccountList = {connector("10", "5")};
    // Cards and IBANs are given no parent, so the parent map has nothing to place here and the
    // lists must come out of `rebuild` as they went in.
    c.creditCardList = {CreditCardDTO{.id = QStringLiteral("11"), .cardNumber = QStringLiteral("4970 1012")}};
    c.ibanList = {IbanDTO{.id = QStringLiteral("13"), .ibanNumber = QStringLiteral("FR76")}};
    // Keys are shared vault identifiers without prefix ("12") and values are folders of this vault
    // ("5"). An absent map and a map lacking the key are separate inputs, and both are tested.
    c.sharedVaultParentMap = std::move(parentMap);
    return c;
}

// Regular shared vault 12: folder 3 at its top, an account in 3, a code and a partner account at its top.
ProSharedVaultState regular12() {
    // The identifiers are plain here and get their prefix in `fromLists`: account 7 in folder 3
    // becomes "sv12/7<sv12/3".
    return ProSharedVaultState::fromLists(12, QStringLiteral("Team"), {folder("3", "0_0")}, {account("7", "3")},
                                          {connector("4", "0_0")}, {code("6", "0_0")}, false);
}

// One-element shared vault 14: one account at its top (and a stray folder, never shown).
ProSharedVaultState oneElement14() {
    // Folder 2 is there to be dropped: no expected list in the table holds "sv14/2", nor the
    // shared vault's own root "sv14/0_0".
    return ProSharedVaultState::fromLists(14, QStringLiteral("Shared account"), {folder("2", "0_0")},
                                          {account("1", "0_0")}, {}, {}, true);
}

// Works on any list of pointers whose elements have `id()` and `parentID()`, so one helper serves
// folders, accounts, codes and connector accounts. The order of the list is kept, which makes each
// comparison check order too.
template <class Ptr>
QStringList idsAndParents(const std::vector<Ptr>& list) {
    QStringList out;
    for (const auto& e : list) out.append(e->id() + u'<' + e->parentID());
    return out;
}

TEST(ProSharedVaultStateTest, PrefixesIdentifiersAndParents) {
    const ProSharedVaultState s = regular12();
    EXPECT_EQ(s.folder->id(), QStringLiteral("sv12/0_0"));
    EXPECT_EQ(s.folder->name(), QStringLiteral("Team"));
    // The shared folder's own parent is the unprefixed root, because it hangs in the receiving
    // vault's tree and not inside itself.
    EXPECT_EQ(s.folder->parentID(), kRoot);
    EXPECT_TRUE(s.folder->isSharedVault());
    // A parent of "0_0" inside the shared vault becomes "sv12/0_0", which is exactly the
    // identifier of the shared folder. This is what attaches top-level items to it.
    EXPECT_EQ(idsAndParents(s.folders), QStringList{QStringLiteral("sv12/3<sv12/0_0")});
    EXPECT_EQ(idsAndParents(s.internetAccounts), QStringList{QStringLiteral("sv12/7<sv12/3")});
    EXPECT_EQ(idsAndParents(s.connectorAccounts), QStringList{QStringLiteral("sv12/4<sv12/0_0")});
    EXPECT_EQ(idsAndParents(s.secureCodes), QStringList{QStringLiteral("sv12/6<sv12/0_0")});
    EXPECT_FALSE(s.isOneElementVault);
    // An absent flag counts as false, and empty lists with an empty name are accepted.
    EXPECT_FALSE(ProSharedVaultState::fromLists(1, {}, {}, {}, {}, {}, std::nullopt).isOneElementVault);
}

// A shared vault's raw content gives the same state as its lists, flag included.
TEST(ProSharedVaultStateTest, FromRawContentUsesTheContentsListsAndFlag) {
    RawProSharedVaultContent content;
    content.folderList = {folder("3", "0_0")};
    content.internetAccountList = {account("7", "0_0")};
    // The connector account sits in folder 3 this time, so a nested parent is prefixed for this
    // kind as well.
    content.connectorAccountList = {connector("4", "3")};
    content.secureCodeList = {code("6", "0_0")};
    content.isOneElementVault = true;
    const ProSharedVaultState s = ProSharedVaultState::fromRawContent(21, content, QStringLiteral("Ops"));
    EXPECT_EQ(s.folder->id(), QStringLiteral("sv21/0_0"));
    EXPECT_EQ(s.folder->name(), QStringLiteral("Ops"));
    EXPECT_EQ(idsAndParents(s.folders), QStringList{QStringLiteral("sv21/3<sv21/0_0")});
    EXPECT_EQ(idsAndParents(s.internetAccounts), QStringList{QStringLiteral("sv21/7<sv21/0_0")});
    EXPECT_EQ(idsAndParents(s.connectorAccounts), QStringList{QStringLiteral("sv21/4<sv21/3")});
    EXPECT_EQ(idsAndParents(s.secureCodes), QStringList{QStringLiteral("sv21/6<sv21/0_0")});
    EXPECT_TRUE(s.isOneElementVault);

    // Absent and explicitly false must give the same result, so both are tried on content that was
    // true a moment ago.
    content.isOneElementVault = std::nullopt;
    EXPECT_FALSE(ProSharedVaultState::fromRawContent(21, content, QStringLiteral("Ops")).isOneElementVault);
    content.isOneElementVault = false;
    EXPECT_FALSE(ProSharedVaultState::fromRawContent(21, content, QStringLiteral("Ops")).isOneElementVault);
}

// Where shared vaults land, with and without an entry in sharedVaultParentMap.
struct PlacementCase {
    // Only `parentMap` is input. The four lists are the expected results in the "id<parent" form,
    // in the order `rebuild` must produce.
    const char* label;
    std::optional<QMap<QString, QString>> parentMap;
    QStringList folders;
    QStringList internetAccounts;
    QStringList secureCodes;
    QStringList connectorAccounts;
};

// The case as ctest and failure messages name it.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.label; }

class ProVaultStateRebuildTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(ProVaultStateRebuildTest, MergesSharedVaultsIntoOneTree) {
    const PlacementCase& c = GetParam();
    const RawProVaultContent content = vaultContent(c.parentMap);
    // The order of this vector matters: merged lists hold the vault's own items first, then those
    // of 12, then those of 14.
    const std::vector<ProSharedVaultState> shared = {regular12(), oneElement14()};
    const ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(content, shared);

    EXPECT_EQ(idsAndParents(state.folders), c.folders);
    EXPECT_EQ(idsAndParents(state.internetAccounts), c.internetAccounts);
    EXPECT_EQ(idsAndParents(state.secureCodes), c.secureCodes);
    EXPECT_EQ(idsAndParents(state.connectorAccounts), c.connectorAccounts);
    // Compared with the content's lists directly, since the shared states built here bring neither
    // cards nor IBANs.
    EXPECT_EQ(state.creditCards, content.creditCardList);
    EXPECT_EQ(state.ibans, content.ibanList);

    // Only the one-element vault's element carries the flag; no folder ever does.
    for (const auto& a : state.internetAccounts)
        EXPECT_EQ(a->isOneElementSharedVault(), a->id() == QStringLiteral("sv14/1")) << a->id().toStdString();
    for (const auto& f : state.folders) EXPECT_FALSE(f->isOneElementSharedVault());
    for (const auto& s : state.secureCodes) EXPECT_FALSE(s->isOneElementSharedVault());
    // The root keeps its name and flag wherever it is placed.
    EXPECT_EQ(state.folders[1]->name(), QStringLiteral("Team"));
    // Index 1 is the shared root in each case of the table, because the vault has a single folder
    // of its own and own folders come first.
    EXPECT_TRUE(state.folders[1]->isSharedVault());
    // Inputs unchanged.
    EXPECT_EQ(shared[0].folder->parentID(), kRoot);
    // In the rebuilt state this account's parent is "5" or "0_0" and its flag is set. The input
    // must still show "sv14/0_0" and no flag, so `rebuild` has to place a changed copy; editing
    // the shared element would spoil the next rebuild from the same states.
    EXPECT_EQ(shared[1].internetAccounts[0]->parentID(), QStringLiteral("sv14/0_0"));
    EXPECT_FALSE(shared[1].internetAccounts[0]->isOneElementSharedVault());
}

// The same for each case: code 6 hangs from "sv12/0_0", and that identifier does not change when
// the shared root is moved. Only the root's own parent does.
const QStringList kCodes = {QStringLiteral("9<0_0"), QStringLiteral("sv12/6<sv12/0_0")};
const QStringList kConnectors = {QStringLiteral("10<5"), QStringLiteral("sv12/4<sv12/0_0")};

// With 12 mapped to 5, the shared root becomes "sv12/0_0<5" while folder "sv12/3" keeps its
// parent. With 14 mapped to 5, no folder appears for it and its single account takes the placement
// itself, as "sv14/1<5". An entry for an identifier that matches no shared vault (99) has no
// effect. Without an entry, or without a map, both shared vaults fall back to the top, giving
// "sv12/0_0<0_0" and "sv14/1<0_0".
INSTANTIATE_TEST_SUITE_P(
    Table, ProVaultStateRebuildTest,
    testing::Values(
        PlacementCase{"placedUnderFolder5",
                      QMap<QString, QString>{{QStringLiteral("12"), QStringLiteral("5")},
                                             {QStringLiteral("14"), QStringLiteral("5")}},
                      {QStringLiteral("5<0_0"), QStringLiteral("sv12/0_0<5"), QStringLiteral("sv12/3<sv12/0_0")},
                      {QStringLiteral("8<5"), QStringLiteral("sv12/7<sv12/3"), QStringLiteral("sv14/1<5")},
                      kCodes,
                      kConnectors},
        PlacementCase{"noEntries",
                      QMap<QString, QString>{{QStringLiteral("99"), QStringLiteral("5")}},
                      {QStringLiteral("5<0_0"), QStringLiteral("sv12/0_0<0_0"), QStringLiteral("sv12/3<sv12/0_0")},
                      {QStringLiteral("8<5"), QStringLiteral("sv12/7<sv12/3"), QStringLiteral("sv14/1<0_0")},
                      kCodes,
                      kConnectors},
        PlacementCase{"mapAbsent",
                      std::nullopt,
                      {QStringLiteral("5<0_0"), QStringLiteral("sv12/0_0<0_0"), QStringLiteral("sv12/3<sv12/0_0")},
                      {QStringLiteral("8<5"), QStringLiteral("sv12/7<sv12/3"), QStringLiteral("sv14/1<0_0")},
                      kCodes,
                      kConnectors}));

TEST(ProVaultStateTest, ListsDirectChildrenInOrder) {
    const auto placed = QMap<QString, QString>{{QStringLiteral("12"), QStringLiteral("5")}};
    const ProVaultStateUnlocked state =
        ProVaultStateUnlocked::rebuild(vaultContent(placed), {regular12(), oneElement14()});
    // Shared vault 12 was placed in folder 5 and 14 yields no folder, so the top holds only folder
    // 5.
    EXPECT_EQ(idsAndParents(state.listFoldersWithParentID(kRoot)), QStringList{QStringLiteral("5<0_0")});
    EXPECT_EQ(idsAndParents(state.listFoldersWithParentID(QStringLiteral("5"))),
              QStringList{QStringLiteral("sv12/0_0<5")});
    EXPECT_EQ(idsAndParents(state.listInternetAccountsWithParentID(QStringLiteral("5"))),
              QStringList{QStringLiteral("8<5")});
    // 14 has no entry in this map, so its account is listed at the top of the vault, next to
    // nothing else: account 8 is in folder 5.
    EXPECT_EQ(idsAndParents(state.listInternetAccountsWithParentID(kRoot)),
              QStringList{QStringLiteral("sv14/1<0_0")});
    EXPECT_EQ(idsAndParents(state.listCodesWithParentID(QStringLiteral("sv12/0_0"))),
              QStringList{QStringLiteral("sv12/6<sv12/0_0")});
    EXPECT_EQ(idsAndParents(state.listConnectorAccountsWithParentID(QStringLiteral("5"))),
              QStringList{QStringLiteral("10<5")});
    // Only direct children.
    EXPECT_TRUE(state.listInternetAccountsWithParentID(QStringLiteral("sv12/0_0")).empty());

    // Shared vaults at the top are listed with the vault's own top folders.
    const ProVaultStateUnlocked top = ProVaultStateUnlocked::rebuild(vaultContent(std::nullopt), {regular12()});
    EXPECT_EQ(idsAndParents(top.listFoldersWithParentID(kRoot)),
              (QStringList{QStringLiteral("5<0_0"), QStringLiteral("sv12/0_0<0_0")}));
}

TEST(ProVaultStateTest, HasSharedVaultChild) {
    RawProVaultContent content = vaultContent(QMap<QString, QString>{{QStringLiteral("12"), QStringLiteral("5")}});
    // Folders 20 and 21 form a branch without any shared vault, for the negative answers below.
    content.folderList.push_back(folder("20", "0_0"));
    content.folderList.push_back(folder("21", "20"));
    // Folder 30 holds 31, which holds the shared vault 15 three levels down.
    content.folderList.push_back(folder("30", "0_0"));
    content.folderList.push_back(folder("31", "30"));
    content.folderList.push_back(folder("32", "31"));
    // The map can be dereferenced because `vaultContent` was given one above; with `std::nullopt`
    // this would be undefined behaviour.
    content.sharedVaultParentMap->insert(QStringLiteral("15"), QStringLiteral("32"));
    // All lists are empty: the shared root alone must be enough for the search to find it.
    const auto s15 = ProSharedVaultState::fromLists(15, QStringLiteral("Deep"), {}, {}, {}, {}, false);
    const ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(content, {regular12(), oneElement14(), s15});

    EXPECT_TRUE(state.hasSharedVaultChild(QStringLiteral("5")));
    EXPECT_TRUE(state.hasSharedVaultChild(kRoot));
    EXPECT_TRUE(state.hasSharedVaultChild(QStringLiteral("30")));
    // The folder asked about counts itself: nothing below "sv12/0_0" is a shared vault, yet the
    // answer is true.
    EXPECT_TRUE(state.hasSharedVaultChild(QStringLiteral("sv12/0_0")));
    EXPECT_FALSE(state.hasSharedVaultChild(QStringLiteral("20")));
    EXPECT_FALSE(state.hasSharedVaultChild(QStringLiteral("21")));
    // Being inside a shared vault is not enough. The search looks at the folder and downwards,
    // never at its ancestors.
    EXPECT_FALSE(state.hasSharedVaultChild(QStringLiteral("sv12/3")));
    // An identifier that matches no folder gives false rather than an error.
    EXPECT_FALSE(state.hasSharedVaultChild(QStringLiteral("unknown")));

    // A given set is filled with the folders explored, and its folders are not explored again.
    QSet<QString> checked;
    EXPECT_FALSE(state.hasSharedVaultChild(QStringLiteral("20"), &checked));
    // The starting folder is recorded along with those below it.
    EXPECT_EQ(checked, (QSet<QString>{QStringLiteral("20"), QStringLiteral("21")}));
    // 31 lies on the only path from 30 to shared vault 15 (30, 31, 32, "sv15/0_0"), so marking it
    // as explored turns the true answer above into false. A set carried from one call to the next
    // should therefore hold only folders already found to lead to no shared vault.
    QSet<QString> skip{QStringLiteral("31")};
    EXPECT_FALSE(state.hasSharedVaultChild(QStringLiteral("30"), &skip));
}

TEST(ProVaultStateTest, CyclesOfParentsEndTheWalk) {
    RawProVaultContent content;
    // 6 and 7 each give the other as parent; 8 and 9 hang below them; 40 is its own parent.
    content.folderList = {folder("6", "7"), folder("7", "6"), folder("8", "7"), folder("9", "8"),
                          folder("40", "40")};
    const ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(content, {});
    // From 6 the walk reaches 7, whose children are 6 again and 8. It ends only if folders already
    // seen are skipped; 40 tests the shortest cycle, a folder that is its own child.
    for (const char* start : {"6", "7", "8", "40"}) EXPECT_FALSE(state.hasSharedVaultChild(QString::fromUtf8(start)));

    // The same cycle with a shared vault hanging below it is found.
    content.sharedVaultParentMap = QMap<QString, QString>{{QStringLiteral("12"), QStringLiteral("9")}};
    // The path is now 6, 7, 8, 9, "sv12/0_0". Meeting 6 again under 7 must end that branch only,
    // not the whole search, or 8 would never be tried.
    const ProVaultStateUnlocked withShared = ProVaultStateUnlocked::rebuild(content, {regular12()});
    EXPECT_TRUE(withShared.hasSharedVaultChild(QStringLiteral("6")));
    EXPECT_TRUE(withShared.hasSharedVaultChild(QStringLiteral("7")));
}

TEST(ProVaultStateTest, DeepChainDoesNotExhaustTheStack) {
    // A search calling itself once per level would need 200000 nested calls here, so the walk has
    // to keep its pending folders outside the call stack.
    constexpr int kDepth = 200000;
    RawProVaultContent content;
    content.folderList.reserve(kDepth);
    content.folderList.push_back(folder("1", "0_0"));
    // Folder i has folder i - 1 as parent, so 1 is at the top and 200000 at the bottom.
    for (int i = 2; i <= kDepth; ++i)
        content.folderList.push_back(FolderDTO{.id = QString::number(i), .name = QStringLiteral("F"),
                                               .parentID = QString::number(i - 1)});
    // The shared vault hangs from the deepest folder, which forces the search through the whole
    // chain before it can answer true.
    content.sharedVaultParentMap = QMap<QString, QString>{{QStringLiteral("12"), QString::number(kDepth)}};
    const ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(content, {regular12()});
    EXPECT_TRUE(state.hasSharedVaultChild(QStringLiteral("1")));
    EXPECT_TRUE(state.hasSharedVaultChild(kRoot));
    // The map still names 12, but no state is given for it, so nothing is placed. The negative
    // answer also needs the full descent.
    const ProVaultStateUnlocked plain = ProVaultStateUnlocked::rebuild(content, {});
    EXPECT_FALSE(plain.hasSharedVaultChild(QStringLiteral("1")));
}

// Holders keep either kind behind the same pointer to const. `isUnlocked` tells them apart, and
// the cast gives access to the lists; an empty content still counts as unlocked.
TEST(ProVaultStateTest, LockedAndUnlockedKinds) {
    const ProVaultStatePtr locked = std::make_shared<const ProVaultStateLocked>();
    const ProVaultStatePtr unlocked =
        std::make_shared<const ProVaultStateUnlocked>(ProVaultStateUnlocked::rebuild(RawProVaultContent{}, {}));
    EXPECT_FALSE(locked->isUnlocked());
    EXPECT_TRUE(unlocked->isUnlocked());
    EXPECT_NE(dynamic_cast<const ProVaultStateUnlocked*>(unlocked.get()), nullptr);
}

}  // namespace
