#pragma once

// The routes of the personal server that make, read and end trusted-contact
// relationships and hold the data backups entrusted over them, added to a
// FakePersonalServer beside its FakePersonalSharing (whose relationships and
// mailboxes they use; both must outlive this object's use):
//
// - "create-trusted-contact-relationship" makes a relationship whose only side
//   is the calling vault;
// - "generate-contact-invitation" (inviting side only) keeps the
//   "encryptedContactData" under a new invitation id of 8 characters with its
//   "invitationAuthCode" and answers {"invitationId", "expirationDate"} (one
//   day after the fake's clock);
// - "get-contact-invitation-data" gives the payload to another vault that
//   sends the right code: the inviting vault gets
//   "cannot_self_accept_invitation", an unknown invitation or one of a
//   revoked relationship "bad_sync_id", a wrong code "wrong_invitation_code";
// - the vault that read an invitation becomes the relationship's second side
//   when it asks "get-contact-vault-id"; until then the inviting side gets
//   "pending_invitation" there;
// - "revoke-contact-relationship" ends the relationship: from then on every
//   route of it answers {"error": "revoked"} to both sides;
// - "entrust-contact-with-data-backups" keeps the caller's last backup for
//   the other side, "stop-trusting-contact-with-data-backups" forgets it,
//   "get-contact-data-backups" gives the other side's ({"backups": null}
//   when there is none).
// Every fault of the fake works on these routes by name.
//
//     FakePersonalServer fake;
//     FakePersonalSharing sharing(fake);
//     FakePersoContacts contacts(fake, sharing);
//     ... vault A invites, vault B reads the code and accepts ...
//     EXPECT_EQ(contacts.invitations.begin()->second.invitationAuthCode, part1);

#include "support/FakePersonalServer.h"
#include "support/FakePersonalSharing.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>

namespace testsupport {

struct FakeContactInvitation {
    QString relationshipId;
    QString encryptedContactData;
    QString invitationAuthCode;
};

class FakePersoContacts {
public:
    FakePersoContacts(FakePersonalServer& fake, FakePersonalSharing& sharing);

    std::map<QString, FakeContactInvitation> invitations;
    // The vault that last read an invitation of a relationship, by relationship id.
    std::map<QString, QString> invitedVaults;
    // The data backups entrusted, by (relationship id, owner's vault id).
    std::map<std::pair<QString, QString>, QString> dataBackups;

    // The backup the owner entrusted over that relationship, if any.
    std::optional<QString> dataBackupOf(const QString& relationshipId, const QString& ownerVaultId) const;

private:
    FakePersonalServer& m_fake;
    FakePersonalSharing& m_sharing;
    int m_createdInvitations = 0;
};

}  // namespace testsupport
