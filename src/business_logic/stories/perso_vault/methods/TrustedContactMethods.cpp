// The engine's list of trusted contacts, rebuilt from the vault's events.

#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <algorithm>
#include <exception>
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
        contacts.push_back({added->contactRelationshipID, added->name, added->secretKey, std::nullopt, false, false});
    } else if (const auto* confirmed = event.getIf<TrustedContactConfirmationEvent>()) {
        const auto it = std::find_if(contacts.begin(), contacts.end(), [confirmed](const TrustedContactCache& c) {
            return c.id == confirmed->contactRelationshipID;
        });
        if (it != contacts.end()) it->serverVaultID = confirmed->serverId;
    } else if (const auto* dropped = event.getIf<TrustedContactDropEvent>()) {
        std::erase_if(contacts, [dropped](const TrustedContactCache& c) {
            return c.id == dropped->contactRelationshipID;
        });
    } else if (const auto* renamed = event.getIf<TrustedContactNameEditionEvent>()) {
        contactListEntry(contacts, renamed->contactRelationshipID).name = renamed->name;
    } else if (const auto* e = event.getIf<MyDataBackup>()) {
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

}  // namespace

// Replays the stored events in ascending index, then the queue. Each event in
// its own guard: one the list cannot apply is reported (never with its
// content) and the replay goes on.
void PersoVaultEngine::_refreshTrustedContactList() {
    const RawPersoVaultContent& content = requireRawContent();
    std::vector<TrustedContactCache> contacts;
    const auto apply = [&contacts](const TessarynEvent& event) {
        try {
            applyContactListEvent(contacts, event);
        } catch (const ContactEventParsingException&) {
            reportCurrentException(
                QStringLiteral("TrustedContactMethods._refreshTrustedContactList.handleTrustedContactEvents"));
        } catch (...) {
            const QString failure = describeException(std::current_exception());
            reportException(std::make_exception_ptr(ContactEventParsingException(failure)),
                            QStringLiteral("TrustedContactMethods._refreshTrustedContactList.handleTrustedContactEvents"));
        }
    };
    for (const auto& entry : content.eventList) apply(entry.second);
    for (const TessarynEvent& event : content.eventQueue) apply(event);
    setTrustedContacts(std::move(contacts));
}
