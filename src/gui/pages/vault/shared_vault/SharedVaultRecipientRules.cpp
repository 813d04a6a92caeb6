/*
 * Works out from a list of recipients and the user's e-mail what the user may do with a shared
 * vault's access list, and builds the counted texts shown with it. No function keeps state:
 * ProRecipientRules::of settles the user's own row and ownership, lastUnselectedOwner finds the
 * one owner that must stay out of the selection, and toggleRecipientSelect takes that answer as an
 * argument and edits the caller's set. The answer depends on the selection, so it has to be
 * computed again after each change.
 */
#include "gui/pages/vault/shared_vault/SharedVaultRecipientRules.h"

std::optional<int64_t> proSharedVaultIdOf(const QString& elementId) {
    const QStringView key = QStringView(elementId).left(elementId.indexOf(u'/') < 0 ? elementId.size()
                                                                                    : elementId.indexOf(u'/'));
    // "sv" alone stops here; the digit loop below would let an empty run of digits pass.
    if (!key.startsWith(u"sv") || key.size() < 3) return std::nullopt;
    const QStringView digits = key.mid(2);
    // toLongLong takes a sign, so "sv-5" and "sv+5" have to be turned away character by character.
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    // Digits alone can still overflow: "sv9223372036854775808" is one above the largest 64-bit
    // value and gives none.
    if (!ok) return std::nullopt;
    return int64_t(value);
}

bool sameRecipientEmail(const QString& a, const QString& b) {
    return QStringView(a).trimmed().compare(QStringView(b).trimmed(), Qt::CaseInsensitive) == 0;
}

ProRecipientRules ProRecipientRules::of(const std::vector<ProSharedVaultRecipientWithEmail>& recipients,
                                        const QString& myEmail) {
    ProRecipientRules rules;
    bool found = false;
    bool otherOwner = false;
    for (const ProSharedVaultRecipientWithEmail& recipient : recipients) {
        const bool me = sameRecipientEmail(recipient.email, myEmail);
        // The first row with the user's e-mail wins. A second such row enters neither branch, so
        // an owner level on it does not count as another owner.
        if (me && !found) {
            found = true;
            rules.myRecipientId = recipient.id;
            rules.amOwner = recipient.accessLevel == OwnerAccess;
        } else if (!me && recipient.accessLevel == OwnerAccess) {
            otherOwner = true;
        }
    }
    if (!found) throw RecipientListBuildError("the user's e-mail is not among the recipients");
    rules.onlyOwner = rules.amOwner && !otherOwner;
    return rules;
}

std::optional<int64_t> lastUnselectedOwner(const std::vector<ProSharedVaultRecipientWithEmail>& recipients,
                                           const QSet<int64_t>& selection) {
    std::optional<int64_t> unselected;
    for (const ProSharedVaultRecipientWithEmail& recipient : recipients) {
        if (recipient.accessLevel != OwnerAccess || selection.contains(recipient.id)) continue;
        // Two unselected owners mean that either may still be selected. With owners 1, 2 and 3 and
        // selection {1}, 2 is stored and 3 ends the search with none; with selection {1, 2} the
        // result is 3.
        if (unselected) return std::nullopt;
        unselected = recipient.id;
    }
    return unselected;
}

SelectToggleOutcome toggleRecipientSelect(QSet<int64_t>& selection, int64_t recipientId, bool willBeSelected,
                                          const std::optional<int64_t>& lastUnselectedOwnerId) {
    // An empty optional equals no id, so nothing is refused while no owner or more than one is
    // unselected.
    if (willBeSelected && lastUnselectedOwnerId == recipientId) return SelectToggleOutcome::refusedLastOwner;
    if (!willBeSelected && selection.contains(recipientId)) {
        selection.remove(recipientId);
        return SelectToggleOutcome::changed;
    }
    if (willBeSelected && !selection.contains(recipientId)) {
        selection.insert(recipientId);
        return SelectToggleOutcome::changed;
    }
    return SelectToggleOutcome::unchanged;
}

QString SharedVaultRecipientTexts::editRecipientsLabel(int selectedCount) {
    const QString count = selectedCount == 1 ? tr("1 recipient")
                                             : tr("%1 recipients").arg(selectedCount);
    return tr("Edit %1").arg(count);
}

QString SharedVaultRecipientTexts::accessLevelTarget(int selectedCount) {
    return selectedCount == 1 ? tr("this recipient") : tr("these %1 recipients").arg(selectedCount);
}

QString SharedVaultRecipientTexts::addUsersLabel(int selectedCount) {
    const QString count = selectedCount == 1 ? tr("1 user") : tr("%1 users").arg(selectedCount);
    return tr("Add %1").arg(count);
}

QString SharedVaultRecipientTexts::levelTitle(AccessLevel level) {
    switch (level.kind()) {
    case AccessLevel::Kind::Owner: return tr("Owners");
    case AccessLevel::Kind::Editor: return tr("Editors");
    case AccessLevel::Kind::Reader: return tr("Readers");
    case AccessLevel::Kind::Blind: return tr("Blind");
    }
    return {};
}

QString SharedVaultRecipientTexts::levelDescription(AccessLevel level) {
    switch (level.kind()) {
    case AccessLevel::Kind::Owner: return tr("Editor + Management of recipients + Account deletion + Export");
    case AccessLevel::Kind::Editor: return tr("Reader + Addition, edition of accounts");
    case AccessLevel::Kind::Reader: return tr("Blind + Display and copy of passwords");
    case AccessLevel::Kind::Blind: return tr("Usage only with autofill");
    }
    return {};
}
