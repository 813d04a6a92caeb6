/*
 * Checks the tree of folders and accounts that is handed to the browser extension. Flat lists of
 * folders and accounts, linked by parent ids, go into computeFoldersAndAccountsForBE together with
 * two callbacks, one giving the access level and one rating the password. The resulting items are
 * moved into a vault record, whose toMap writes the sorted JSON that the tests compare. The
 * helpers below build short sources and reduce that JSON to a one-line shape, so an expected tree
 * can be read at a glance.
 */
#include "business_logic/external_models/browser_extension_vault_list_content/BrowserExtensionVaultListContent.h"

#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

FolderForBeSource folder(const char* id, const char* name, const char* parent, bool shared = false) {
    return {id, name, parent, shared};
}

// Login and address are derived from the id, so accounts with different ids differ in these too.
// The password defaults to a non-empty text; pass "" to test an account without one.
AccountForBeSource account(const char* id, const char* name, const char* parent, const char* password = "pw") {
    return {id, name, "login-" + QString(id), {"https://" + QString(id) + ".example"}, password, false, parent};
}

AccessLevel ownerEverywhere(const QString&) { return OwnerAccess; }

// Ignores the account, so even an empty password is rated green. Tests that expect "strong" rely
// on this.
DetailedStrength greenRating(const AccountForBeSource&) { return {AggStrength::green, 0, EntropicStrength::strong}; }

// The tree as compact nested text: F(name)[...] for folders, A(name) for accounts,
// in the written (sorted) order.
std::string shape(const Json& node) {
    // Whatever isn't an account is taken for a folder and must have "children"; at() throws if the
    // member is missing.
    if (node.at("type") == "account") return "A(" + node.at("name").get<std::string>() + ")";
    std::string out = "F(" + node.at("name").get<std::string>() + ")[";
    bool first = true;
    for (const Json& child : node.at("children")) {
        if (!first) out += ",";
        first = false;
        out += shape(child);
    }
    return out + "]";
}

// Moves the items into a temporary vault, because the sorted order is read from the vault's
// written form. The caller's list must not be used afterwards, so checks on the list itself come
// before this call.
std::string shapeOf(ItemForBeList& items) {
    PersoVaultForBE vault{1, "Mine", false, std::move(items)};
    const Json written = vault.toMap();
    std::string out;
    for (const Json& child : written.at("children")) {
        if (!out.empty()) out += ",";
        out += shape(child);
    }
    return out;
}

}  // namespace

TEST(BrowserExtensionTree, BuildsFromTopLevelAndDropsOrphans) {
    const std::vector<FolderForBeSource> folders = {
        folder("f1", "Work", "0_0"),   folder("f2", "Sub", "f1"),       folder("f3", "Empty", "0_0"),
        folder("f4", "Orphan", "nope"), folder("f5", "UnderOrphan", "f4"), folder("f6", "Deep", "f2"),
    };
    // Top sits at the root, and a2, a3 and a6 hang under Work, Sub and Deep. Lost goes with the
    // folder f4, whose parent "nope" doesn't exist, and Lost2 names a parent that isn't there at
    // all.
    const std::vector<AccountForBeSource> accounts = {
        account("a1", "Top", "0_0"),    account("a2", "InWork", "f1"),  account("a3", "InSub", "f2"),
        account("a4", "Lost", "f4"),    account("a5", "Lost2", "gone"), account("a6", "InDeep", "f6"),
    };
    auto tree = computeFoldersAndAccountsForBE(accounts, folders, ownerEverywhere, greenRating);
    // Three items are left at the top level: two folders, then the account. The written form below
    // turns this round and puts the account first.
    ASSERT_EQ(tree.size(), 3U);
    EXPECT_TRUE(tree[0]->isFolder());
    EXPECT_TRUE(tree[1]->isFolder());
    EXPECT_FALSE(tree[2]->isFolder());
    EXPECT_EQ(shapeOf(tree), "A(Top),F(Empty)[],F(Work)[A(InWork),F(Sub)[A(InSub),F(Deep)[A(InDeep)]]]");

    // With no folders given, the account under f1 has nowhere to go and is dropped rather than
    // raised to the top level.
    auto noFolders = computeFoldersAndAccountsForBE({account("a1", "b", "0_0"), account("a2", "a", "f1")}, {},
                                                    ownerEverywhere, greenRating);
    EXPECT_EQ(shapeOf(noFolders), "A(b)");
}

TEST(BrowserExtensionTree, CyclesAndDuplicateIdentifiersEnd) {
    // Repeated ids must not make the walk endless or copy a subtree. The children of an id go to
    // the first folder met with it: Y takes Z while Y2 stays empty, and XAgain stays empty though
    // its id is x. Fake carries the root's own id and gets nothing, since the root's children are
    // already placed.
    const std::vector<FolderForBeSource> folders = {
        folder("c1", "Cycle1", "c2"), folder("c2", "Cycle2", "c1"),  // never reaches the top
        folder("x", "X", "0_0"),      folder("x", "XAgain", "x"),    // names its own id as parent
        folder("y", "Y", "x"),        folder("y", "Y2", "x"),
        folder("z", "Z", "y"),
        folder("r", "Root", "0_0"),   folder("0_0", "Fake", "r"),
    };
    // InCycle is lost with its folder, because c1 and c2 name each other as parent and can't be
    // reached from 0_0.
    const std::vector<AccountForBeSource> accounts = {account("a", "InCycle", "c1"), account("b", "InZ", "z")};
    auto tree = computeFoldersAndAccountsForBE(accounts, folders, ownerEverywhere, greenRating);
    EXPECT_EQ(shapeOf(tree), "F(Root)[F(Fake)[]],F(X)[F(XAgain)[],F(Y)[F(Z)[A(InZ)]],F(Y2)[]]");
}

TEST(BrowserExtensionTree, NaturalOrder) {
    struct Case {
        const char* before;
        const char* after;
    };
    // Digit runs compare by numeric value, so item2 comes before item10. With equal values the run
    // with fewer leading zeros goes first, as in item1 before item01. The z pair has more digits
    // than a 64-bit integer can hold, so the runs can't simply be converted to one. Letters
    // compare without regard to case, and digits and spaces come before letters.
    const Case cases[] = {
        {"bank 9", "Bank 10"}, {"item2", "item10"}, {"item1", "item01"}, {"item1b", "item12"},
        {"a", "ab"},           {"A", "b"},          {"x0", "x00"},       {"z99999999999999999999999", "z100000000000000000000000"},
        {"v2.9", "v2.10"},     {"1", "a"},          {"Ab", "ac"},        {"item 1", "item1"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(compareNaturalForBe(c.before, c.after), 0) << c.before << " < " << c.after;
        // The swapped call must give the opposite sign; a comparison that disagrees with itself
        // would break the sort.
        EXPECT_GT(compareNaturalForBe(c.after, c.before), 0) << c.after << " > " << c.before;
    }
    // Names that differ in case alone compare as equal, so this function doesn't decide their
    // order.
    EXPECT_EQ(compareNaturalForBe("Bank", "bank"), 0);
    EXPECT_EQ(compareNaturalForBe("", ""), 0);

    std::vector<AccountForBeSource> accounts;
    for (const char* name : {"item10", "Bank 10", "item01", "bank 9", "item2", "item1", "item12", "item1b"})
        accounts.push_back(account(name, name, "f"));
    const std::vector<FolderForBeSource> folders = {folder("f", "Top", "0_0"), folder("s1", "A folder", "f"),
                                                    folder("s0", "0 folder", "f")};
    auto tree = computeFoldersAndAccountsForBE(accounts, folders, ownerEverywhere, greenRating);
    // item1b comes before item01 because the tie on leading zeros is settled at the digit run,
    // before the b is looked at. "0 folder" would sort ahead of "bank 9" by name, yet it follows
    // the accounts because folders are written after them.
    EXPECT_EQ(shapeOf(tree),
              "F(Top)[A(bank 9),A(Bank 10),A(item1),A(item1b),A(item01),A(item2),A(item10),A(item12),"
              "F(0 folder)[],F(A folder)[]]");
}

TEST(BrowserExtensionTree, AccountNodeFollowsTheAccessLevel) {
    struct Case {
        AccessLevel level;
        bool canSee;
        bool canUpdate;
        const char* shield;
    };
    // The shield depends on the right to update, not on the right to see: a reader can see the
    // secrets but still gets "unknown".
    const Case cases[] = {
        {OwnerAccess, true, true, "strong"},
        {EditorAccess, true, true, "strong"},
        {ReaderAccess, true, false, "unknown"},
        {BlindAccess, false, false, "unknown"},
    };
    for (const auto& c : cases) {
        int rated = 0;
        const auto node = AccountForBE::fromState(
            account("sv12/5", "Shared", "0_0", "s3cret-pass"), [&](const QString& id) {
                // The level is asked for with the full account id, including the shared vault's
                // part before the slash.
                EXPECT_EQ(id, "sv12/5");
                return c.level;
            },
            [&](const AccountForBeSource& a) {
                ++rated;
                return greenRating(a);
            });
        const Json map = node->toMap();
        SCOPED_TRACE(c.level.toString().toStdString());
        EXPECT_EQ(map.at("canSeeSecrets"), c.canSee);
        EXPECT_EQ(map.at("canUpdateSecrets"), c.canUpdate);
        EXPECT_EQ(map.at("passwordShield"), c.shield);
        // The rating callback must not run at all when the level doesn't allow updates; otherwise
        // it runs once.
        EXPECT_EQ(rated, c.canUpdate ? 1 : 0);
        // The password has 11 characters, and this length is written for the blind level too.
        EXPECT_EQ(map.at("pwdLength"), 11);
        // The password text itself must not appear in the JSON, whatever the level.
        EXPECT_EQ(compactJson(map).find("s3cret"), std::string::npos);
    }
}

TEST(BrowserExtensionTree, AccountJsonForm) {
    // With an empty password hasPassword is false and the length 0, but the shield still says
    // "strong", since it comes straight from the rating callback.
    AccountForBeSource source = account("7", "Mail", "0_0", "");
    source.urls = {"https://mail.example", "https://m.example"};
    source.hasTotp = true;
    const auto node = AccountForBE::fromState(source, ownerEverywhere, greenRating);
    EXPECT_EQ(compactJson(node->toMap()),
              R"({"type":"account","id":"7","name":"Mail","login":"login-7","redirectUrls":["https://mail.example",)"
              R"("https://m.example"],"hasPassword":false,"pwdLength":0,"passwordShield":"strong","hasTotp":true,)"
              R"("canSeeSecrets":true,"canUpdateSecrets":true})");

    // The length counts UTF-16 units: the four-byte character takes two and the letter one, which
    // makes 3. The literal is split because the letter a would otherwise be read as part of the
    // hex escape.
    const auto emoji = AccountForBE::fromState(account("8", "E", "0_0", "\xF0\x9F\x94\x91" "a"), ownerEverywhere, greenRating);
    EXPECT_EQ(emoji->pwdLength, 3);

    // The entropic strength is held at unknown for these rows, so the text is seen to follow the
    // aggregated strength.
    const std::pair<AggStrength, const char*> shields[] = {
        {AggStrength::red, "weak"}, {AggStrength::orange, "medium"}, {AggStrength::green, "strong"},
        {AggStrength::unknown, "unknown"}};
    for (const auto& [agg, text] : shields)
        EXPECT_EQ(passwordShieldText({agg, 0, EntropicStrength::unknown}), text);

    const auto folderNode = FolderForBE::fromState(folder("sv3", "Team", "0_0", true));
    // A folder without content still writes an empty "children" array.
    EXPECT_EQ(compactJson(folderNode->toMap()), R"({"type":"folder","id":"sv3","name":"Team","isShared":true,"children":[]})");
}

TEST(BrowserExtensionTree, VaultRecordsAndAnswer) {
    std::vector<PersoVaultForBE> perso;
    perso.push_back({1, "Home", true, {}});
    perso.push_back({2, "Work", false,
                     computeFoldersAndAccountsForBE({account("a", "Z", "0_0"), account("b", "y", "0_0")}, {},
                                                    ownerEverywhere, greenRating)});
    std::vector<ProVaultForBE> pro;
    pro.push_back({3, "Bank A", "me@bank.example", true, {}});
    const Json answer = browserExtensionVaultListAnswer(perso, pro);
    EXPECT_EQ(compactJson(answer.at("persoVaults").at(0)), R"({"id":1,"name":"Home","isLocked":true,"children":[]})");
    // Account b was given second but comes first in the answer, because y sorts before Z when case
    // is ignored.
    EXPECT_EQ(answer.at("persoVaults").at(1).at("children").at(0).at("name"), "y");
    EXPECT_EQ(compactJson(answer.at("proVaults")),
              R"([{"id":3,"bankName":"Bank A","userEmail":"me@bank.example","isLocked":true,"children":[]}])");
}


// The tree is built from the vault's display states as from their sources.
TEST(BrowserExtensionTree, BuildsFromTheDisplayStates) {
    // The shared vault's root folder has an id with a slash and hangs under the plain root. Work
    // names that full id as its parent, so parent links are matched on the whole text.
    const std::vector<std::shared_ptr<const FolderState>> folders = {
        std::make_shared<const FolderState>(FolderState::Fields{"sv3/0_0", "Team", "0_0", true}),
        std::make_shared<const FolderState>(FolderState::Fields{"f1", "Work", "sv3/0_0", false}),
    };
    // The second account leaves out urls, login and totp; the JSON below shows them as an empty
    // list, an empty text and false.
    const std::vector<std::shared_ptr<const InternetAccountState>> accounts = {
        std::make_shared<const InternetAccountState>(InternetAccountState::Fields{
            .id = "a1", .name = "Mail", .parentID = "f1", .urls = {"https://mail.example"}, .login = "me",
            .password = "s3cret", .totp = TotpUrlDescriptor::fromSecret("JBFHX9CSUMMI2IFV")}),
        std::make_shared<const InternetAccountState>(
            InternetAccountState::Fields{.id = "a2", .name = "Top", .parentID = "0_0", .password = ""}),
    };
    std::vector<QString> rated;
    const AccountRatingForBe rate = [&rated](const AccountForBeSource& a) {
        // Keeps the password each call was given, which shows that the rating works on the real
        // value from the state and not on a placeholder.
        rated.push_back(a.password);
        return greenRating(a);
    };
    auto tree = computeFoldersAndAccountsForBE(accounts, folders, ownerEverywhere, rate);
    PersoVaultForBE vault{1, "Mine", false, std::move(tree)};
    EXPECT_EQ(compactJson(vault.toMap().at("children")),
              R"([{"type":"account","id":"a2","name":"Top","login":"","redirectUrls":[],"hasPassword":false,)"
              R"("pwdLength":0,"passwordShield":"strong","hasTotp":false,"canSeeSecrets":true,"canUpdateSecrets":true},)"
              R"({"type":"folder","id":"sv3/0_0","name":"Team","isShared":true,"children":[{"type":"folder","id":"f1",)"
              R"("name":"Work","isShared":false,"children":[{"type":"account","id":"a1","name":"Mail","login":"me",)"
              R"("redirectUrls":["https://mail.example"],"hasPassword":true,"pwdLength":6,"passwordShield":"strong",)"
              R"("hasTotp":true,"canSeeSecrets":true,"canUpdateSecrets":true}]}]}])");
    // Sorted first so that the check doesn't depend on the order in which the accounts are rated.
    std::sort(rated.begin(), rated.end());
    EXPECT_EQ(rated, (std::vector<QString>{"", "s3cret"}));  // each account rated once, from its state
}
