/*
 * Builds the tree of folders and accounts that browser extensions receive, and turns it into JSON.
 * Display states are first copied into small source records, then computeFoldersAndAccountsForBE
 * links these into nodes by parent identifier. The caller puts the nodes into vault records, whose
 * toMap sorts and writes the tree level by level. Passwords travel no further than
 * AccountForBE::fromState, which keeps their presence, length and rating but not their text.
 */
#include "business_logic/external_models/browser_extension_vault_list_content/BrowserExtensionVaultListContent.h"

#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/services/NaturalOrder.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"
#include "business_logic/services/password_strength/PasswordStrength.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

const QString kRootId = QStringLiteral("0_0");

// Sorts the caller's list in place, which is why the toMap methods are not const. Each folder's
// toMap comes back here for its own children, so the recursion goes as deep as the folders nest.
Json childrenToJson(ItemForBeList& children) {
    sortItemsForBe(children);
    Json out = Json::array();
    for (auto& child : children) out.push_back(child->toMap());
    return out;
}

// Leaves the order alone, so the text shows the order of building until a toMap has sorted the
// list.
QString childrenText(const ItemForBeList& children) {
    QStringList parts;
    for (const auto& child : children) parts.append(child->toString());
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

Json stringList(const QStringList& list) {
    Json out = Json::array();
    for (const auto& s : list) out.push_back(toStd(s));
    return out;
}

}  // namespace

FolderForBeSource FolderForBeSource::fromState(const FolderState& folder) {
    return FolderForBeSource{folder.id(), folder.name(), folder.parentID(), folder.isSharedVault()};
}

AccountForBeSource AccountForBeSource::fromState(const InternetAccountState& account) {
    // Filled by position: the values must follow the field order of AccountForBeSource. Swapping
    // two texts, such as name and login, would still compile.
    return AccountForBeSource{account.id(),       account.name(),           account.login(), account.urls(),
                              account.password(), account.totp().has_value(), account.parentID()};
}

DetailedStrength rateAccountPasswordForBe(const AccountForBeSource& account) {
    return getAccountPasswordStrength(account.password, account.urls, account.name, account.login);
}

// ---- nodes -------------------------------------------------------------------

std::unique_ptr<FolderForBE> FolderForBE::fromState(const FolderForBeSource& folder) {
    auto node = std::make_unique<FolderForBE>();
    node->id = folder.id;
    node->name = folder.name;
    node->isShared = folder.isSharedVault;
    return node;
}

Json FolderForBE::toMap() {
    Json out = Json::object();
    out["type"] = "folder";
    out["id"] = toStd(id);
    out["name"] = toStd(name);
    out["isShared"] = isShared;
    out["children"] = childrenToJson(children);
    return out;
}

QString FolderForBE::toString() const {
    return TextForm(QStringLiteral("FolderForBE"))
        .field("id", id)
        .field("name", name)
        .field("isShared", isShared)
        .raw("children", childrenText(children))
        .str();
}

std::unique_ptr<AccountForBE> AccountForBE::fromState(const AccountForBeSource& account,
                                                      const AccessLevelOfElement& accessLevelOf,
                                                      const AccountRatingForBe& rate) {
    // Without a lookup function the account counts as blind, so it gets the fewest rights. The
    // level is asked once and decides the rating and both flags below.
    const AccessLevel level = accessLevelOf ? accessLevelOf(account.id) : BlindAccess;
    auto node = std::make_unique<AccountForBE>();
    node->id = account.id;
    node->name = account.name;
    node->login = account.login;
    node->redirectUrls = account.urls;
    node->hasPassword = !account.password.isEmpty();
    // Counts UTF-16 code units, so a character such as an emoji outside the basic plane counts as
    // two.
    node->pwdLength = account.password.size();
    // The condition groups as (may update and rate is set), so the rating function is not called
    // for readers or blind users, nor when it is empty.
    node->passwordShield = level.canUpdateSecrets() && rate ? rate(account) : DetailedStrength::failure();
    node->hasTotp = account.hasTotp;
    node->canSeeSecrets = level.canSeeSecrets();
    node->canUpdateSecrets = level.canUpdateSecrets();
    return node;
}

Json AccountForBE::toMap() {
    Json out = Json::object();
    out["type"] = "account";
    out["id"] = toStd(id);
    out["name"] = toStd(name);
    out["login"] = toStd(login);
    out["redirectUrls"] = stringList(redirectUrls);
    out["hasPassword"] = hasPassword;
    out["pwdLength"] = pwdLength;
    out["passwordShield"] = toStd(passwordShieldText(passwordShield));
    out["hasTotp"] = hasTotp;
    out["canSeeSecrets"] = canSeeSecrets;
    out["canUpdateSecrets"] = canUpdateSecrets;
    return out;
}

QString AccountForBE::toString() const {
    return TextForm(QStringLiteral("AccountForBE"))
        .field("id", id)
        .field("name", name)
        .field("login", login)
        .field("redirectUrls", redirectUrls)
        .field("hasPassword", hasPassword)
        .field("pwdLength", pwdLength)
        .raw("passwordShield", passwordShield.toString())
        .field("hasTotp", hasTotp)
        .field("canSeeSecrets", canSeeSecrets)
        .field("canUpdateSecrets", canUpdateSecrets)
        .str();
}

QString passwordShieldText(const DetailedStrength& strength) {
    switch (strength.aggStrength) {
    case AggStrength::red:
        return QStringLiteral("weak");
    case AggStrength::orange:
        return QStringLiteral("medium");
    case AggStrength::green:
        return QStringLiteral("strong");
    case AggStrength::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// ---- order -------------------------------------------------------------------

int compareNaturalForBe(const QString& left, const QString& right) {
    // Lower-casing both sides makes case irrelevant. "Bank 10" and "bank 9" become "bank 10" and
    // "bank 9", and 9 sorts before 10, where a plain text comparison would put the 1 first.
    return compareNatural(left.toLower(), right.toLower());
}

void sortItemsForBe(ItemForBeList& items) {
    std::stable_sort(items.begin(), items.end(), [](const auto& x, const auto& y) {
        // When the kinds differ, x comes first exactly if it is the account. Names that compare
        // equal, such as "Shop" and "shop", keep their relative order through the stable sort.
        if (x->isFolder() != y->isFolder()) return !x->isFolder();
        return compareNaturalForBe(x->itemName(), y->itemName()) < 0;
    });
}

// ---- tree --------------------------------------------------------------------

ItemForBeList computeFoldersAndAccountsForBE(const std::vector<AccountForBeSource>& accounts,
                                             const std::vector<FolderForBeSource>& folders,
                                             const AccessLevelOfElement& accessLevelOf,
                                             const AccountRatingForBe& rate) {
    // A node's children are the elements naming it as parent, taken from the
    // lists left once the elements placed under each of its ancestors are
    // removed; so a folder whose id is already on its path gets no children.
    // Elements are indexed by parent once, and each element is placed at most
    // once (duplicated identifiers cannot multiply the tree).
    QHash<QString, std::vector<std::size_t>> foldersByParent;
    QHash<QString, std::vector<std::size_t>> accountsByParent;
    // Positions are added in ascending order, so the children of each parent keep the order of the
    // given list, and the same position finds the element's placed flag.
    for (std::size_t k = 0; k < folders.size(); ++k) foldersByParent[folders[k].parentID].push_back(k);
    for (std::size_t k = 0; k < accounts.size(); ++k) accountsByParent[accounts[k].parentID].push_back(k);
    // These flags last across all top-level folders. If two folders share the id "A", the first
    // one visited takes the elements whose parent is "A" and the second finds them already placed.
    std::vector<bool> folderPlaced(folders.size(), false);
    std::vector<bool> accountPlaced(accounts.size(), false);

    // The pointer does not own its node: topNode or the parent's children list does. The depth is
    // the number of folders above the node, which is also the length path must have when the node
    // is visited.
    struct Frame {
        FolderForBE* node;
        std::size_t depth;
    };

    ItemForBeList result;
    std::vector<QString> path;  // ids of the folders from the top down to the current node's parent
    for (std::size_t top : foldersByParent.value(kRootId)) {
        // No check is needed first: this folder's parent is the root id, and a node bearing that
        // id gets no children below, so no earlier step can have placed it.
        folderPlaced[top] = true;
        auto topNode = FolderForBE::fromState(folders[top]);
        // The walk is depth first with its own stack, so building a deep tree does not use up the
        // call stack.
        std::vector<Frame> stack{{topNode.get(), 0}};
        path.clear();
        while (!stack.empty()) {
            const Frame frame = stack.back();
            stack.pop_back();
            // Cuts the path back to this node's ancestors. With A holding B and C, the path is [A,
            // B] after B; C has depth 1, so it shrinks to [A] before C is examined. Depth-first
            // order means this never has to lengthen the path.
            path.resize(frame.depth);
            FolderForBE* node = frame.node;
            // A folder bearing the root id would claim the top-level elements as its children, so
            // it is treated like one already on the path. A folder "A" nested under another "A"
            // stays in the tree but is left without children.
            const bool onPath = node->id == kRootId || std::find(path.begin(), path.end(), node->id) != path.end();
            if (onPath) continue;
            // For an id without children, value gives an empty list and, unlike operator[], adds
            // no entry to the index.
            const auto childFolders = foldersByParent.value(node->id);
            const auto childAccounts = accountsByParent.value(node->id);
            std::vector<FolderForBE*> newFolders;
            for (std::size_t k : childFolders) {
                if (folderPlaced[k]) continue;
                folderPlaced[k] = true;
                auto child = FolderForBE::fromState(folders[k]);
                // The pointer has to be taken before the move empties child. It stays valid
                // afterwards, because moving a unique_ptr, or growing the vector that holds it,
                // leaves the node where it is.
                newFolders.push_back(child.get());
                node->children.push_back(std::move(child));
            }
            for (std::size_t k : childAccounts) {
                if (accountPlaced[k]) continue;
                accountPlaced[k] = true;
                node->children.push_back(AccountForBE::fromState(accounts[k], accessLevelOf, rate));
            }
            // The node joins the path before its subfolders are popped, so that they find it among
            // their ancestors.
            path.push_back(node->id);
            // Pushed in reverse so that the first subfolder is popped first. The order of visits
            // matters when identifiers repeat, since the first folder visited takes the shared
            // children.
            for (auto it = newFolders.rbegin(); it != newFolders.rend(); ++it) stack.push_back({*it, frame.depth + 1});
        }
        result.push_back(std::move(topNode));
    }
    // Placing the accounts after the folders holds only until the list is serialised, when
    // sortItemsForBe moves them to the front.
    for (std::size_t k : accountsByParent.value(kRootId)) {
        if (accountPlaced[k]) continue;
        accountPlaced[k] = true;
        result.push_back(AccountForBE::fromState(accounts[k], accessLevelOf, rate));
    }
    return result;
}

// ---- vaults ------------------------------------------------------------------

Json PersoVaultForBE::toMap() {
    Json out = Json::object();
    // A JSON number, whereas the ids of the nodes inside children are texts.
    out["id"] = id;
    out["name"] = toStd(name);
    out["isLocked"] = isLocked;
    // Written whatever isLocked says, so whoever fills the record must leave children empty for a
    // locked vault.
    out["children"] = childrenToJson(children);
    return out;
}

QString PersoVaultForBE::toString() const {
    return TextForm(QStringLiteral("PersoVaultForBE"))
        .field("id", id)
        .field("name", name)
        .field("isLocked", isLocked)
        .raw("children", childrenText(children))
        .str();
}

// Names the vault by bank and user email, where a personal vault has a single name; the children
// follow the same path through childrenToJson.
Json ProVaultForBE::toMap() {
    Json out = Json::object();
    out["id"] = id;
    out["bankName"] = toStd(bankName);
    out["userEmail"] = toStd(userEmail);
    out["isLocked"] = isLocked;
    out["children"] = childrenToJson(children);
    return out;
}

QString ProVaultForBE::toString() const {
    return TextForm(QStringLiteral("ProVaultForBE"))
        .field("id", id)
        .field("bankName", bankName)
        .field("userEmail", userEmail)
        .field("isLocked", isLocked)
        .raw("children", childrenText(children))
        .str();
}

// The vaults are taken by non-const reference because their toMap reorders children. The vaults
// themselves keep the given order, and an empty list is written as [].
Json browserExtensionVaultListAnswer(std::vector<PersoVaultForBE>& persoVaults, std::vector<ProVaultForBE>& proVaults) {
    Json perso = Json::array();
    for (auto& v : persoVaults) perso.push_back(v.toMap());
    Json pro = Json::array();
    for (auto& v : proVaults) pro.push_back(v.toMap());
    Json out = Json::object();
    out["persoVaults"] = std::move(perso);
    out["proVaults"] = std::move(pro);
    return out;
}


ItemForBeList computeFoldersAndAccountsForBE(const std::vector<std::shared_ptr<const InternetAccountState>>& accounts,
                                             const std::vector<std::shared_ptr<const FolderState>>& folders,
                                             const AccessLevelOfElement& accessLevelOf,
                                             const AccountRatingForBe& rate) {
    std::vector<AccountForBeSource> accountSources;
    accountSources.reserve(accounts.size());
    // The pointer is dereferenced directly, so the lists must not hold null; the same goes for the
    // folders below.
    for (const auto& account : accounts) accountSources.push_back(AccountForBeSource::fromState(*account));
    std::vector<FolderForBeSource> folderSources;
    folderSources.reserve(folders.size());
    for (const auto& folder : folders) folderSources.push_back(FolderForBeSource::fromState(*folder));
    return computeFoldersAndAccountsForBE(accountSources, folderSources, accessLevelOf, rate);
}
