// The engine's list of trusted contacts, rebuilt from the vault's events.

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <span>
#include <vector>

namespace {

// The first contact of the relationship; a failure (reported by the caller) when there is none.
TrustedContactCache& contactListEntry(std::vector<TrustedContactCache>& contacts, const QString& id) {
    const auto it = std::find_if(contacts.begin(), contacts.end(),
                                 [&id](const TrustedContactCache& contact) { return contact.id == id; });
    if (it == contacts.end()) throw ContactEventParsingException(QStringLiteral("no trusted contact with that id"));
    return *it;
}

// Applies one trusted-contact event to the list; events of other kinds change nothing.
void applyContactListEvent(std::vector<TrustedContactCache>& contacts, const TessarynEvent& event) {
    if (const auto* added = event.getIf<TrustedContactAdditionEvent>()) {
        // A new contact starts unconfirmed and without backups. Duplicates are not checked: two
        // additions with one id give two entries, of which later edits reach only the first.
        contacts.push_back({added->contactRelationshipID, added->name, added->secretKey, std::nullopt, false, false});
    } else if (const auto* confirmed = event.getIf<TrustedContactConfirmationEvent>()) {
        const auto it = std::find_if(contacts.begin(), contacts.end(), [confirmed](const TrustedContactCache& c) {
            return c.id == confirmed->contactRelationshipID;
        });
        // A confirmation for a contact that is not in the list is ignored, whereas a rename or a
        // backup event for one raises.
        if (it != contacts.end()) it->serverVaultID = confirmed->serverId;
    } else if (const auto* dropped = event.getIf<TrustedContactDropEvent>()) {
        // Removes every entry with that id, and does nothing if there is none. A later rename of
        // the dropped contact is then refused, unless another addition came in between.
        std::erase_if(contacts, [dropped](const TrustedContactCache& c) {
            return c.id == dropped->contactRelationshipID;
        });
    } else if (const auto* renamed = event.getIf<TrustedContactNameEditionEvent>()) {
        contactListEntry(contacts, renamed->contactRelationshipID).name = renamed->name;
    } else if (const auto* e = event.getIf<MyDataBackup>()) {
        // The flags follow the last event: a backup then its cancellation gives false, and another
        // backup after that gives true again.
        contactListEntry(contacts, e->contactRelationshipID).hasMyDataBackup = true;
    } else if (const auto* e = event.getIf<MyDataBackupCancellation>()) {
        contactListEntry(contacts, e->contactRelationshipID).hasMyDataBackup = false;
    } else if (const auto* e = event.getIf<MyPasswordBackup>()) {
        contactListEntry(contacts, e->contactRelationshipID).hasMyMasterPasswordBackup = true;
    } else if (const auto* e = event.getIf<MyPasswordBackupCancellation>()) {
        contactListEntry(contacts, e->contactRelationshipID).hasMyMasterPasswordBackup = false;
    } else if (const auto* e = event.getIf<ContactDataBackup>()) {
        (void)contactListEntry(contacts, e->contactRelationshipID);
    } else if (const auto* e = event.getIf<ContactDataBackupCancellation>()) {
        (void)contactListEntry(contacts, e->contactRelationshipID);
    } else if (const auto* e = event.getIf<ContactPasswordBackup>()) {
        (void)contactListEntry(contacts, e->contactRelationshipID);
    } else if (const auto* e = event.getIf<ContactPasswordBackupCancellation>()) {
        (void)contactListEntry(contacts, e->contactRelationshipID);
    }
}

// The list the stored events (ascending index) then the queue give. Each
// event in its own guard: one the list cannot apply goes to `refused` (with
// its failure) and the replay goes on.
template <class OnRefused>
std::vector<TrustedContactCache> replayContactList(std::span<const TessarynEvent> stored,
                                                   const std::vector<TessarynEvent>& queue, OnRefused refused) {
    std::vector<TrustedContactCache> contacts;
    const auto apply = [&contacts, &refused](const TessarynEvent& event) {
        try {
            // The guard surrounds one event, not the loop: if the second of three events is
            // refused, the third is still applied to the list left by the first.
            applyContactListEvent(contacts, event);
        } catch (...) {
            refused(std::current_exception());
        }
    };
    // Stored events must come first: a queued rename may concern a contact whose addition is
    // already stored, and would be refused if it were replayed before it.
    for (const TessarynEvent& event : stored) apply(event);
    for (const TessarynEvent& event : queue) apply(event);
    return contacts;
}

}  // namespace

// Selects the stored events to replay and must name every kind applyContactListEvent handles. The
// queue is not filtered, so a kind missing here would take effect while queued and lose it once
// stored.
bool PersoVaultEngine::isTrustedContactListEvent(const TessarynEvent& event) {
    return event.is<TrustedContactAdditionEvent>() || event.is<TrustedContactConfirmationEvent>() ||
           event.is<TrustedContactDropEvent>() || event.is<TrustedContactNameEditionEvent>() ||
           event.is<MyDataBackup>() || event.is<MyDataBackupCancellation>() || event.is<MyPasswordBackup>() ||
           event.is<MyPasswordBackupCancellation>() || event.is<ContactDataBackup>() ||
           event.is<ContactDataBackupCancellation>() || event.is<ContactPasswordBackup>() ||
           event.is<ContactPasswordBackupCancellation>();
}

void PersoVaultEngine::_refreshTrustedContactList() {
    // The temporary vector lives until the call returns, so the span made from it stays valid
    // throughout.
    _refreshTrustedContactList(_storedEventsWhere(isTrustedContactListEvent));
}

// One report per event the list cannot apply (never with its content).
void PersoVaultEngine::_refreshTrustedContactList(std::span<const TessarynEvent> storedContactEvents) {
    const std::vector<TessarynEvent>& queue = requireRawContent().eventQueue;
    // The new list is built completely before it replaces the current one, so no reader sees a
    // half-replayed list.
    setTrustedContacts(replayContactList(storedContactEvents, queue, [](const std::exception_ptr& failure) {
        const QString context =
            QStringLiteral("TrustedContactMethods._refreshTrustedContactList.handleTrustedContactEvents");
        try {
            // Raised again only to learn its type: a ContactEventParsingException is reported as
            // it is.
            std::rethrow_exception(failure);
        } catch (const ContactEventParsingException&) {
            reportException(failure, context);
        } catch (...) {
            // Any other failure is wrapped in the same exception type, with its description as the
            // message, so reports from this replay share one type.
            reportException(std::make_exception_ptr(ContactEventParsingException(describeException(failure))), context);
        }
    }));
}

// Finds the contact an invitation already led to, by relationship id or by key. It replays the
// events instead of reading trustedContacts(), and ignores refused events, which the refresh
// reports. Returns none when nothing matches.
std::optional<TrustedContactCache> PersoVaultEngine::_trustedContactOfInvitation(const TrustedContactData& data) const {
    if (!rawContent) throw VaultLockedException();
    // From the events as they stand, queue included: an acceptance whose
    // confirmation failed, or that has not been synchronised yet, counts.
    const std::vector<TrustedContactCache> contacts =
        replayContactList(_storedEventsWhere(isTrustedContactListEvent), rawContent->eventQueue,
                          [](const std::exception_ptr&) {});
    // Decoded once, before the search. If the invitation's key is not a 32-byte key, only the ids
    // are compared.
    const std::optional<SecretBuffer> key = PersoVaultSecrets::key32Bytes(data.secretKey);
    const auto found = std::find_if(contacts.begin(), contacts.end(), [&](const TrustedContactCache& contact) {
        if (contact.id == data.contactRelationshipID) return true;
        if (!key) return false;
        // Compares decoded bytes, not base64 texts, in constant time. A contact whose own key is
        // unusable can match by id only.
        const std::optional<SecretBuffer> contactKey = PersoVaultSecrets::key32Bytes(contact.secretKey);
        return contactKey && contactKey->constantTimeEquals(*key);
    });
    if (found == contacts.end()) return std::nullopt;
    return *found;
}
