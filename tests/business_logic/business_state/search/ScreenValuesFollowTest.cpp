// The vault screen's values after an edit's republication (the account list
// with its ratings, the screen's tree searched and filtered, the whole-vault
// tree and the folder lists) follow the change from the values before it.
// Random edits are applied one after the other to a generated vault, and
// after each one the values are compared with those worked out from scratch
// from the published lists.

#include "business_logic/business_state/search/FolderTreeValues.h"
#include "business_logic/business_state/vault_list/VaultContentLists.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/services/password_strength/PasswordStrength.h"

#include "VaultContentFixture.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <random>

using namespace searchtest;

namespace {

// The rows of a tree, depth first: each folder and each credential as it is drawn.
QStringList treeText(const FolderTree& root) {
    // The walk uses its own stack of borrowed nodes instead of recursion, so the tree must outlive
    // the call. A node's line comes first, then its credentials, then its subfolders, each level
    // indented by one more space. Two trees give equal lists only if order, nesting, names, cyclic
    // marks and ratings agree.
    QStringList out;
    struct Frame {
        const FolderTree* node;
        int depth;
    };
    std::vector<Frame> stack{{&root, 0}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        const FolderTree& node = *frame.node;
        // The four texts go to one arg() call, which fills the places in a single pass. With
        // chained calls, a name holding "%1" would be taken for a place still to fill.
        out.append(QStringLiteral("%1F %2 %3%4").arg(QString(frame.depth, u' '), node.id(), node.name(),
                                                      node.isCyclic() ? QStringLiteral(" cyclic") : QString()));
        for (const CredentialElementStatePtr& c : node.credentials()) {
            QString line = QStringLiteral("%1 C %2 %3").arg(QString(frame.depth, u' '), c->id(), c->name());
            // The rating is part of the line, so a tree still showing an account's old rating
            // differs from the expected one even when names and places agree. Codes and unrated
            // accounts get no suffix.
            if (const auto* account = dynamic_cast<const InternetAccountState*>(c.get()); account && account->strength())
                line += u' ' + account->strength()->toString();
            out.append(line);
        }
        // The stack hands back the last pushed node first, so subfolders are pushed from last to
        // first. With subfolders A, B, C the pushes are C, B, A and the lines come out as A, B, C,
        // each followed by its whole subtree.
        for (auto it = node.subFolders().rbegin(); it != node.subFolders().rend(); ++it)
            stack.push_back({it->get(), frame.depth + 1});
    }
    return out;
}

// One line per row in list order: identifier, name, depth and, for a folder, its element count. A
// row that is not a FolderForDisplay ends with an empty text instead of a number, so it can't be
// confused with a folder counting 0.
QStringList rowText(const FolderRowList& rows) {
    QStringList out;
    for (const CredentialElementWithDepthAndFoldState& row : *rows) {
        const auto* folder = dynamic_cast<const FolderForDisplay*>(row.element.get());
        out.append(QStringLiteral("%1 %2 %3 %4").arg(row.element->id(), row.element->name(), QString::number(row.depth),
                                                     folder ? QString::number(folder->elementCount()) : QString()));
    }
    return out;
}

// The kinds differ in what they touch. The two password kinds can change the rating of accounts
// other than the edited one, the folder and code kinds leave the account objects alone, and
// addSameName makes two accounts that a comparison by name can't tell apart.
enum class EditKind { rename, move, passwordChange, sharedPassword, remove, add, addSameName, folderRename, codeRename };

// One run of the test. The name becomes the suffix of the test's name, so it must hold only
// letters, digits and underscores and differ from the other names. The kinds are applied in turn,
// starting over at the end of the list, which therefore must not be empty.
struct EditCase {
    const char* name;
    std::vector<EditKind> kinds;
};

// Holds the vault being edited and works out the expected values. GoogleTest builds a new fixture
// for each parameter, so the generator and the counter start over and all cases begin with the
// same generated vault.
class ScreenValuesFollowTest : public VaultContentFixture, public ::testing::WithParamInterface<EditCase> {
protected:
    // The base set-up goes first because publish() needs the vault it creates. The five values are
    // then asked for, with their results dropped, ahead of the first publication, so that a value
    // set up at its first use already exists when the content arrives.
    void SetUp() override {
        VaultContentFixture::SetUp();
        internetAccountListState();
        filteredCredentials();
        rootFolderTreeState();
        flatFolderListState();
        flatFilteredFolderListState();
        generate();
        publish(content);
    }

    // Folders are made before accounts and codes because parentId() draws from the folders already
    // in content. The result is 14 folders, 120 accounts and 20 codes.
    void generate() {
        VaultContent& c = content;
        c.folders.push_back(folder(QStringLiteral("1_0"), QStringLiteral("Banks")));
        // The parent is drawn among the folders made earlier: folder 1 can only go under 1_0,
        // folder 5 under one of 1_0 to 1_4. No folder can thus become its own ancestor, and the
        // edits rename folders without moving them.
        for (int i = 1; i < 12; ++i)
            c.folders.push_back(folder(QStringLiteral("1_%1").arg(i), QStringLiteral("Folder %1").arg(i),
                                       QStringLiteral("1_%1").arg(pick(i))));
        c.folders.push_back(folder(QStringLiteral("9/0_0"), QStringLiteral("Shared")));
        c.folders.push_back(folder(QStringLiteral("9/1_1"), QStringLiteral("Inside"), QStringLiteral("9/0_0")));
        // Accounts 0, 40 and 80 get the prefix "9/" and land in folder 9/1_1; the other 117 get a
        // drawn parent.
        for (int i = 0; i < 120; ++i) c.accounts.push_back(newAccount(i % 40 == 0 ? QStringLiteral("9/") : QString()));
        for (int i = 0; i < 20; ++i)
            c.codes.push_back(code(QStringLiteral("3_%1").arg(i), QStringLiteral("Code %1").arg(i), parentId()));
    }

    // Gives a number from 0 to below - 1, the distribution's bounds being inclusive. For zero or
    // less it gives 0 without drawing, since the distribution requires its lower bound not to
    // exceed its upper one.
    int pick(int below) { return below <= 0 ? 0 : std::uniform_int_distribution<int>(0, below - 1)(random); }
    // The three extra numbers stand for the top level. With 14 folders the draw goes from 0 to 16:
    // 0 to 13 name a folder, while 14, 15 and 16 give 0_0.
    QString parentId() {
        const int at = pick(static_cast<int>(content.folders.size()) + 3);
        return at < static_cast<int>(content.folders.size()) ? content.folders[static_cast<std::size_t>(at)]->id()
                                                              : QStringLiteral("0_0");
    }
    QString password() {
        // One account in four shares a password with others.
        return pick(4) == 0 ? QStringLiteral("shared-%1").arg(pick(3)) : QStringLiteral("pw-%1-Xk#q").arg(next);
    }
    // The counter goes into identifier, name, address and login and moves on only at the end, so
    // password() still sees the same number. As it only grows, an identifier is not given twice,
    // even after a removal. Numbers divisible by 9 give an account without password: 14 of the
    // first 120.
    InternetAccountStatePtr newAccount(const QString& prefix, std::optional<QString> name = std::nullopt) {
        InternetAccountState::Fields fields;
        fields.id = prefix + QStringLiteral("2_%1").arg(next);
        fields.name = name.value_or(QStringLiteral("Account %1").arg(next));
        fields.parentID = prefix.isEmpty() ? parentId() : QStringLiteral("9/1_1");
        fields.urls = {QStringLiteral("https://site%1.example/login").arg(next)};
        fields.login = QStringLiteral("user%1").arg(next);
        fields.password = next % 9 == 0 ? QString() : password();
        ++next;
        return std::make_shared<const InternetAccountState>(fields);
    }

    // Draws an index into the list, which must not be empty: for an empty one pick() gives 0,
    // which is no valid index. The longest run of removals, 40 from 120 accounts, still leaves 80.
    template <class Ptr>
    std::size_t at(const std::vector<Ptr>& list) {
        return static_cast<std::size_t>(pick(static_cast<int>(list.size())));
    }

    // Applies one edit to content without publishing it. Kinds that change one account fill in
    // changes and break, to reach the copy at the end; the others alter a list themselves and
    // return. Accounts that are not edited keep their objects, which the later identity checks
    // rely on.
    void apply(EditKind kind) {
        std::vector<InternetAccountStatePtr>& accounts = content.accounts;
        // The account is drawn for all kinds, including the folder and code renames that don't use
        // it, so the generator moves on by this draw before each edit.
        const std::size_t i = at(accounts);
        InternetAccountState::Changes changes;
        switch (kind) {
        case EditKind::rename: changes.name = QStringLiteral("Renamed %1").arg(next++); break;
        case EditKind::move: changes.parentID = parentId(); break;
        case EditKind::passwordChange: changes.password = QStringLiteral("new-%1-Pq!z").arg(next++); break;
        // With only three shared passwords, the account joins or leaves a group of users, which
        // changes the use count of the others in that group. The draw may also give the password
        // it already had, leaving a new object with equal values.
        case EditKind::sharedPassword: changes.password = QStringLiteral("shared-%1").arg(pick(3)); break;
        case EditKind::remove: accounts.erase(accounts.begin() + static_cast<std::ptrdiff_t>(i)); return;
        case EditKind::add:
            accounts.insert(accounts.begin() + static_cast<std::ptrdiff_t>(i), newAccount(QString()));
            return;
        case EditKind::addSameName:
            accounts.push_back(newAccount(QString(), accounts[i]->name()));
            return;
        case EditKind::folderRename: {
            const std::size_t f = at(content.folders);
            content.folders[f] = content.folders[f]->copyWith({.name = QStringLiteral("Folder R%1").arg(next++)});
            return;
        }
        case EditKind::codeRename: {
            const std::size_t c = at(content.codes);
            content.codes[c] = content.codes[c]->copyWith({.name = QStringLiteral("Code R%1").arg(next++)});
            return;
        }
        }
        // The models are immutable, so an edit puts a new object in the same place. The lists
        // taken before the edit still hold the old one.
        accounts[i] = accounts[i]->copyWith(changes);
    }

    // The accounts rated from scratch: each with its password's rating and the
    // number of other accounts using that password.
    std::vector<InternetAccountStatePtr> ratedFromScratch() const {
        // All uses are counted before the first rating, because an account's rating depends on
        // accounts that come later in the list as well.
        QHash<QString, int> uses;
        for (const auto& account : content.accounts)
            if (account->hasPassword()) ++uses[account->password()];
        std::vector<InternetAccountStatePtr> rated;
        for (const auto& account : content.accounts) {
            if (!account->hasPassword()) {
                // An account without password stays unrated and goes in as the published object
                // itself, not as a copy.
                rated.push_back(account);
                continue;
            }
            InternetAccountState::Changes changes;
            // The account's own use is taken off. Three accounts with "shared-1" count 3 and each
            // is rated with 2 others; a password used once is rated with 0.
            changes.strength = getAccountStatePasswordStrength(*account, uses[account->password()] - 1);
            rated.push_back(account->copyWith(changes));
        }
        return rated;
    }

    // Builds a new tree from the current content, but with the rated accounts given by the caller
    // in place of the published ones, which carry no rating. No search is applied here; the caller
    // does that where it is wanted.
    std::unique_ptr<FolderTree> builtFromScratch(const std::vector<InternetAccountStatePtr>& rated,
                                                 const CredentialFilter& filter) const {
        return buildFilteredFolderTree(FolderTreeSources{.connectorAccounts = content.connectors,
                                                         .filter = filter,
                                                         .folders = content.folders,
                                                         .internetAccounts = rated,
                                                         .secureCodes = content.codes});
    }

    // before: the rated list before the edit; stateBefore: the published accounts it was rated from.
    void expectFollowedEqualsScratch(const std::vector<InternetAccountStatePtr>& before,
                                     const std::vector<InternetAccountStatePtr>& stateBefore, const QString& step) {
        SCOPED_TRACE(step.toStdString());
        const std::vector<InternetAccountStatePtr>& followed = *internetAccountListState().value();
        const std::vector<InternetAccountStatePtr> rated = ratedFromScratch();
        // The loops below index both lists with the same i, so a difference in length must end the
        // check here. ASSERT leaves only this method; the test stops through its HasFailure()
        // check.
        ASSERT_EQ(followed.size(), rated.size());
        // Each account object published before the edit, with its rated copy then.
        QHash<const InternetAccountState*, InternetAccountStatePtr> ratedBefore;
        // Objects are looked up by address. This is sound because stateBefore still owns the old
        // accounts: a replaced one stays alive, so a new account can't turn up at its address.
        // Both lists have the same order, so index i pairs an account with its rated copy.
        for (std::size_t i = 0; i < stateBefore.size() && i < before.size(); ++i)
            ratedBefore.insert(stateBefore[i].get(), before[i]);
        for (std::size_t i = 0; i < rated.size(); ++i) {
            EXPECT_EQ(followed[i]->id(), rated[i]->id());
            EXPECT_EQ(followed[i]->name(), rated[i]->name());
            EXPECT_EQ(followed[i]->password(), rated[i]->password());
            EXPECT_EQ(followed[i]->strength(), rated[i]->strength()) << followed[i]->id().toStdString();
            // An account whose object and rating did not change keeps its rated copy; a new object gets a new one.
            const InternetAccountStatePtr earlier = ratedBefore.value(content.accounts[i].get());
            // A null earlier means that the edit made this account object. For a kept object the
            // rating decides: if another account took up its password, the rating may differ and a
            // new copy is right; if it is equal, the very same copy must still be in the list.
            if (earlier && earlier->strength() == followed[i]->strength()) {
                EXPECT_EQ(earlier.get(), followed[i].get()) << "kept " << followed[i]->id().toStdString();
            }
            // A new account with a password must appear as a rated copy, not as the published
            // object. One without password is left out, since it may be listed as it is.
            if (!earlier && content.accounts[i]->hasPassword()) {
                EXPECT_NE(followed[i].get(), content.accounts[i].get());
            }
            // A new account must not be shown by a copy from before the edit. After a move, for
            // instance, identifier, name, password and rating are all equal, so the comparisons
            // above would accept the old copy although its parent is out of date.
            for (const auto& kept : before) {
                if (!earlier && kept.get() == followed[i].get()) ADD_FAILURE() << "replaced " << kept->id().toStdString();
            }
        }

        const CredentialFilter& filter = *credentialFilterState().value();
        // The expected screen tree is built with the filter first and then searched with the text
        // now set, the same two inputs the followed tree depends on.
        std::unique_ptr<FolderTree> screen = builtFromScratch(rated, filter);
        screen->formatAndApplySearch(searchState().value(), filter);
        EXPECT_EQ(treeText(*filteredCredentials().value()), treeText(*screen));
        // The tree's accounts are the list's objects.
        QSet<const CredentialElementState*> listed;
        for (const auto& account : followed) listed.insert(account.get());
        // Equal texts could still come from outdated copies, so the objects themselves are
        // compared. The predicate leaves out the codes, which are not in the set of listed
        // accounts.
        for (const auto& element : filteredCredentials().value()->allElementsWhere(
                 [](const CredentialElementState& c) { return dynamic_cast<const InternetAccountState*>(&c); }))
            EXPECT_TRUE(listed.contains(element.get())) << element->id().toStdString();

        // The whole-vault tree and its flat list must ignore the screen's filter and search, so
        // this tree is built with no filter and not searched. The flat rows are derived from the
        // same tree.
        const std::unique_ptr<FolderTree> whole = builtFromScratch(rated, CredentialFilter::none());
        EXPECT_EQ(treeText(*rootFolderTreeState().value()), treeText(*whole));
        auto flat = std::make_shared<std::vector<CredentialElementWithDepthAndFoldState>>();
        whole->reduceToFlatFoldersList(*flat, 0);
        EXPECT_EQ(rowText(flatFolderListState().value()), rowText(flat));
        // The filtered folder list has its own search text and is worked out from the folders
        // alone. An account edit must therefore leave these rows equal to those of a tree without
        // credentials.
        std::unique_ptr<FolderTree> folders =
            buildFilteredFolderTree(FolderTreeSources{.filter = CredentialFilter::none(), .folders = content.folders});
        folders->formatAndApplySearch(folderSearchState().value(), CredentialFilter::searchInAllFolders());
        auto picked = std::make_shared<std::vector<CredentialElementWithDepthAndFoldState>>();
        folders->reduceToFlatFoldersList(*picked, 0);
        EXPECT_EQ(rowText(flatFilteredFolderListState().value()), rowText(picked));
    }

    // The fixed seed makes a failing step come back on the next run with the same standard
    // library. Another library may draw other numbers, as the standard does not lay down how the
    // distribution works.
    std::mt19937 random{91};
    // Shared by new accounts and by renames and password changes, so texts made from it differ
    // from one edit to the next.
    int next = 0;
    // The test's own copy of what is published. publish() takes it by value, so the edits change
    // these lists and not the ones already handed over, while the account objects are shared by
    // both.
    VaultContent content;
};

TEST_P(ScreenValuesFollowTest, FollowedValuesEqualThoseWorkedOutFromScratch) {
    const EditCase& edits = GetParam();
    // Searches typed and filters set between edits: the search keys' index and
    // the placement rules of each filter are followed too.
    const QString searches[] = {QString(), QStringLiteral("account 1"), QStringLiteral("site"), QStringLiteral("folder/acc")};
    for (int step = 0; step < 40; ++step) {
        // In each ten steps the weak-password filter is on for steps 5, 6 and 7. The folder search
        // is "fold" from step 9 to 18 and from 29 to 38, and empty otherwise, so edits are
        // published under changing combinations of filter and searches.
        if (step % 10 == 5) setFilter({.showWeakPasswords = true});
        if (step % 10 == 8) resetFilter();
        if (step % 10 == 9) setFolderSearch(step % 20 == 9 ? QStringLiteral("fold") : QString());
        setSearch(searches[step % 4]);
        // Both copies must be taken before apply(), which changes content.accounts in place. They
        // also keep the old objects alive, without which the address comparisons after the edit
        // would mean nothing.
        const std::vector<InternetAccountStatePtr> before = *internetAccountListState().value();
        const std::vector<InternetAccountStatePtr> stateBefore = content.accounts;
        apply(edits.kinds[static_cast<std::size_t>(step) % edits.kinds.size()]);
        publish(content);
        expectFollowedEqualsScratch(before, stateBefore, QStringLiteral("step %1").arg(step));
        // Later steps build on this one, so going on after a difference would only report it
        // again. The first failing step is the one to look at.
        if (HasFailure()) return;
    }
}

// Runs the 40 steps once per case. A case with two kinds applies each 20 times, and Mixed, with
// eight, applies each five times.
INSTANTIATE_TEST_SUITE_P(
    EditKinds, ScreenValuesFollowTest,
    ::testing::Values(EditCase{"Rename", {EditKind::rename, EditKind::codeRename}},
                      EditCase{"Move", {EditKind::move}},
                      EditCase{"PasswordChange", {EditKind::passwordChange, EditKind::sharedPassword}},
                      EditCase{"Delete", {EditKind::remove}},
                      EditCase{"Add", {EditKind::add, EditKind::addSameName}},
                      EditCase{"FolderRename", {EditKind::folderRename, EditKind::rename}},
                      EditCase{"Mixed",
                               {EditKind::rename, EditKind::move, EditKind::passwordChange, EditKind::remove,
                                EditKind::add, EditKind::sharedPassword, EditKind::folderRename,
                                EditKind::addSameName}}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

}  // namespace
