#pragma once

// What the shared-vault access screens decide from the recipients, apart from
// any widget: who the user is among the recipients, whether the user owns the
// shared vault alone, which rows the user may change, which owner may not be
// selected, and the count texts of the Edit button and the level dialog.

#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/external_models/pro_shared_vault_recipient/ProSharedVaultRecipient.h"

#include <QCoreApplication>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

// The shared vault number of an element identifier: the digits after "sv" in
// the part before the first "/" ("sv12/7" gives 12); none when that part is
// not "sv" followed by decimal digits.
std::optional<int64_t> proSharedVaultIdOf(const QString& elementId);

// Two e-mail addresses name the same person: trimmed, compared without case.
bool sameRecipientEmail(const QString& a, const QString& b);

// Thrown when the recipients do not include the user.
class RecipientListBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user's standing in a Pro shared vault.
struct ProRecipientRules {
    int64_t myRecipientId = 0;
    bool amOwner = false;
    // The user is an owner and no other recipient is.
    bool onlyOwner = false;

    // RecipientListBuildError when no recipient has the user's e-mail.
    static ProRecipientRules of(const std::vector<ProSharedVaultRecipientWithEmail>& recipients, const QString& myEmail);

    // The user may select the row and change its level from its menu.
    bool isEditable(const ProSharedVaultRecipientWithEmail& recipient) const {
        return amOwner && !(onlyOwner && recipient.accessLevel == OwnerAccess);
    }
};

// The id of the one owner that is not selected, when exactly one is not.
std::optional<int64_t> lastUnselectedOwner(const std::vector<ProSharedVaultRecipientWithEmail>& recipients,
                                           const QSet<int64_t>& selection);

enum class SelectToggleOutcome { changed, unchanged, refusedLastOwner };

// Applies a check box change: refused for the last unselected owner (nothing
// changes), an id added when it is to be selected and is not, removed when it
// is to be unselected and is.
SelectToggleOutcome toggleRecipientSelect(QSet<int64_t>& selection, int64_t recipientId, bool willBeSelected,
                                          const std::optional<int64_t>& lastUnselectedOwnerId);

class SharedVaultRecipientTexts {
    Q_DECLARE_TR_FUNCTIONS(SharedVaultRecipientTexts)
public:
    // "Edit " + "1 recipient" / n + " recipients".
    static QString editRecipientsLabel(int selectedCount);
    // "this recipient" / "these " + n + " recipients".
    static QString accessLevelTarget(int selectedCount);
    // "Add " + "1 user" / n + " users".
    static QString addUsersLabel(int selectedCount);
    // The section title and description of a level.
    static QString levelTitle(AccessLevel level);
    static QString levelDescription(AccessLevel level);
};
