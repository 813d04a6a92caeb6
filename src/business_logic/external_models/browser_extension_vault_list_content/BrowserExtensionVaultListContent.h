#pragma once

// The vault tree sent to browser extensions: folders and internet accounts
// only, and never a secret. An account node tells whether a password and a
// one-time-password key exist, the password's length and strength, and what
// the user may do with it.
//
// The access level of each account is asked of the vault whose tree is being
// built (not of the vault open in the window), so that an element the user
// sees blind in its own vault is never announced as able to show secrets.

#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/password_strength/Strength.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class FolderState;
class InternetAccountState;

// What the tree needs of a folder's state.
struct FolderForBeSource {
    QString id;
    QString name;
    QString parentID;
    bool isSharedVault = false;

    static FolderForBeSource fromState(const FolderState& folder);
};

// What the tree needs of an internet account's state. The password is only
// measured and rated; it never leaves through the tree.
struct AccountForBeSource {
    QString id;
    QString name;
    QString login;
    QStringList urls;
    QString password;
    bool hasTotp = false;
    QString parentID;

    // hasTotp: the account has a one-time-password key.
    static AccountForBeSource fromState(const InternetAccountState& account);
};

// The access level of an element of the vault whose tree is built.
using AccessLevelOfElement = std::function<AccessLevel(const QString& elementId)>;
// The strength rating of an account's password (no duplicate count).
using AccountRatingForBe = std::function<DetailedStrength(const AccountForBeSource&)>;

// The shared rater of the application (getAccountPasswordStrength).
DetailedStrength rateAccountPasswordForBe(const AccountForBeSource& account);

class ItemForBe {
public:
    virtual ~ItemForBe() = default;
    virtual bool isFolder() const = 0;
    virtual const QString& itemName() const = 0;
    // The node's JSON object; a folder sorts its children first (see sortItemsForBe).
    virtual Json toMap() = 0;
    virtual QString toString() const = 0;
};

using ItemForBeList = std::vector<std::unique_ptr<ItemForBe>>;

class FolderForBE final : public ItemForBe {
public:
    QString id;
    QString name;
    bool isShared = false;
    ItemForBeList children;

    static std::unique_ptr<FolderForBE> fromState(const FolderForBeSource& folder);

    bool isFolder() const override { return true; }
    const QString& itemName() const override { return name; }
    // {"type": "folder", "id", "name", "isShared", "children"}.
    Json toMap() override;
    QString toString() const override;
};

class AccountForBE final : public ItemForBe {
public:
    QString id;
    QString name;
    QString login;
    QStringList redirectUrls;
    bool hasPassword = false;
    int64_t pwdLength = 0;
    DetailedStrength passwordShield;
    bool hasTotp = false;
    bool canSeeSecrets = false;
    bool canUpdateSecrets = false;

    // Owners and editors get the password's rating; readers and blind users the
    // unknown rating. Owners, editors and readers may see secrets; owners and
    // editors may change them.
    static std::unique_ptr<AccountForBE> fromState(const AccountForBeSource& account, const AccessLevelOfElement& accessLevelOf,
                                                   const AccountRatingForBe& rate = rateAccountPasswordForBe);

    bool isFolder() const override { return false; }
    const QString& itemName() const override { return name; }
    // {"type": "account", "id", "name", "login", "redirectUrls", "hasPassword",
    // "pwdLength", "passwordShield", "hasTotp", "canSeeSecrets", "canUpdateSecrets"}.
    Json toMap() override;
    QString toString() const override;
};

// "weak", "medium", "strong" or "unknown" from the rating's aggregated strength.
QString passwordShieldText(const DetailedStrength& strength);

// Natural order of two names, lower-cased: digit runs by numeric value (the
// shorter run first at equal value), other UTF-16 code units by value, a
// prefix before the longer text. Negative, zero or positive.
int compareNaturalForBe(const QString& a, const QString& b);
// Accounts before folders, then compareNaturalForBe of the names; stable.
void sortItemsForBe(ItemForBeList& items);

// The top-level nodes of one unlocked vault: its top-level folders (parentID
// "0_0") with their content, then its top-level accounts, each in the given
// order. Elements whose chain of parents does not reach "0_0" are left out.
// Each element appears at most once, whatever the identifiers.
ItemForBeList computeFoldersAndAccountsForBE(const std::vector<AccountForBeSource>& accounts,
                                             const std::vector<FolderForBeSource>& folders,
                                             const AccessLevelOfElement& accessLevelOf,
                                             const AccountRatingForBe& rate = rateAccountPasswordForBe);

// The same from the display states of the vault's accounts and folders.
ItemForBeList computeFoldersAndAccountsForBE(const std::vector<std::shared_ptr<const InternetAccountState>>& accounts,
                                             const std::vector<std::shared_ptr<const FolderState>>& folders,
                                             const AccessLevelOfElement& accessLevelOf,
                                             const AccountRatingForBe& rate = rateAccountPasswordForBe);

struct PersoVaultForBE {
    int64_t id = 0;
    QString name;
    bool isLocked = true;
    ItemForBeList children;

    // {"id", "name", "isLocked", "children"}; a locked vault has no children.
    Json toMap();
    QString toString() const;
};

struct ProVaultForBE {
    int64_t id = 0;
    QString bankName;
    QString userEmail;
    bool isLocked = true;
    ItemForBeList children;

    // {"id", "bankName", "userEmail", "isLocked", "children"}.
    Json toMap();
    QString toString() const;
};

// The answer to the extensions' vault-list request: {"persoVaults": [...], "proVaults": [...]}.
Json browserExtensionVaultListAnswer(std::vector<PersoVaultForBE>& persoVaults, std::vector<ProVaultForBE>& proVaults);

