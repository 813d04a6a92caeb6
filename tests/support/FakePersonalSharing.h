#pragma once

// The personal server's shared vaults and trusted-contact mailboxes, added to
// a FakePersonalServer (its faults work on these routes by name):
//
// - each shared vault is a log like a vault's (server index to payload), with
//   its members by personal vault id and, per member device, what it last
//   reported missing;
// - "create-shared-vault" makes one whose only member is the calling vault;
//   createSharedVault() does the same from the test;
// - "get-shared-vault-events" ("lastSharedEventIndex", "sharedVaultId") gives
//   the events above the index plus the ones this device last reported
//   missing, and in "otherDevicesMissingEventIds" what the other member
//   devices last reported missing; "update-shared-vault-events" appends the
//   queue in tempId order and replaces the payloads of
//   "encryptedMissingEvents"; "update-shared-vault-device-sync-status" keeps
//   the device's report. A vault that is not a member gets 403
//   {"error": "shared_vault_access_revoked"}; an unknown shared vault 404
//   {"error": "shared_vault_missing_error"} on the fetch and
//   "shared_vault_access_revoked" on the others;
// - "invite-contact-to-shared-vault" makes the other side of an accepted
//   relationship a member and keeps the events it was given;
//   "remove-recipient-from-shared-vault" takes the member out (its next call
//   gets "shared_vault_access_revoked");
// - each trusted-contact relationship joins an inviting vault and, once
//   accepted, an accepting one, with a mailbox per side:
//   "send-message-to-trusted-contact" leaves a text in the other side's box,
//   "get-contact-messages" gives the caller's box, "clean-up-contact-messages"
//   empties it, "get-contact-vault-id" names the other side's vault ("pending_invitation"
//   until accepted), "clean-up-contact-relationship" is noted. After a
//   revocation every one of them answers {"error": "revoked"}.
//
//     FakePersonalServer fake;
//     FakePersonalSharing sharing(fake);
//     const QString shared = sharing.createSharedVault(vaultA);
//     sharing.addMember(shared, vaultB);
//     const QString relation = sharing.createRelationship(vaultA);
//     sharing.accept(relation, vaultB);
//     sharing.plantMessage(relation, vaultB, "not a message");

#include "support/FakePersonalServer.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace testsupport {

struct FakeSharedVault {
    std::map<int64_t, FakePersoEvent> log;
    // Personal vault ids of the members.
    std::set<QString> members;
    // What each member device last reported missing, by (vault id, device index).
    std::map<std::pair<QString, int64_t>, std::vector<int64_t>> missingByDevice;
    std::map<std::pair<QString, int64_t>, int64_t> lastEventIndexByDevice;
    // "invite-contact-to-shared-vault": the invited vault and the (index, payload) pairs it was given.
    std::vector<std::pair<QString, std::vector<std::pair<int64_t, QString>>>> invitations;
    // "remove-recipient-from-shared-vault": the removed vault ids, in call order.
    std::vector<QString> removedRecipients;

    int64_t nextIndex() const { return log.empty() ? 0 : log.rbegin()->first + 1; }
    std::vector<QString> payloads() const;
};

struct FakeContactRelationship {
    QString inviterVaultId;
    std::optional<QString> accepterVaultId;
    bool revoked = false;
    // The messages waiting for each side, by its vault id.
    std::map<QString, std::vector<QString>> mailboxes;
    // Vault ids that called "clean-up-contact-relationship".
    std::vector<QString> cleanedUpBy;
};

class FakePersonalSharing {
public:
    // Installs the routes on the fake (which must outlive this object's use).
    explicit FakePersonalSharing(FakePersonalServer& fake);

    std::map<QString, FakeSharedVault> sharedVaults;
    std::map<QString, FakeContactRelationship> relationships;

    // A shared vault whose only member is that vault; its id.
    QString createSharedVault(const QString& ownerVaultId);
    FakeSharedVault& sharedVault(const QString& id) { return sharedVaults.at(id); }
    void addMember(const QString& sharedVaultId, const QString& vaultId);
    void removeMember(const QString& sharedVaultId, const QString& vaultId);

    // A relationship invited by that vault, pending; its id.
    QString createRelationship(const QString& inviterVaultId);
    void accept(const QString& relationshipId, const QString& accepterVaultId);
    void revoke(const QString& relationshipId) { relationships.at(relationshipId).revoked = true; }
    // Any text, left for that side.
    void plantMessage(const QString& relationshipId, const QString& recipientVaultId, const QString& text);
    const std::vector<QString>& mailboxOf(const QString& relationshipId, const QString& vaultId) {
        return relationships.at(relationshipId).mailboxes[vaultId];
    }

private:
    void registerSharedVaultEventRoutes();
    void registerContactRoutes();

    FakePersonalServer& m_fake;
    int m_createdSharedVaults = 0;
    int m_createdRelationships = 0;
};

}  // namespace testsupport
