/*
 * Registers on the fake personal server the routes that take a trusted-contact relationship from
 * creation through invitation and joining to backup exchange and revocation. Relationships live in
 * the shared FakePersonalSharing, while invitations, their last readers and the backups are kept
 * here. Routes that act on an existing relationship go through the onSide wrapper, which
 * authenticates the caller and checks its place in the relationship before the route's own code
 * runs. Joining takes two calls in order: reading the invitation notes the vault, and asking for
 * the contact's vault id makes it the second side. The handlers capture this object, so it must
 * outlive their use.
 */
#include "support/FakePersoContacts.h"

#include "support/FakeProBodies.h"

#include <functional>

namespace testsupport {

namespace {

using fakepro::stringOf;
using fakepro::text;

FakeReply fakeContactsError(int status, const char* code) { return FakeReply::json(status, Json{{"error", code}}); }

// The calling vault of a contact route once its code, device and text keys
// are checked; otherwise the refusal to answer.
struct FakeContactsCaller {
    // Empty whenever refusal is set, so callers must test refusal before using it.
    QString vaultId;
    std::optional<FakeReply> refusal;
};

FakeContactsCaller fakeContactsCaller(FakePersonalServer& fake, const QString& route, const Json& body,
                                      std::initializer_list<const char*> textKeys) {
    // Checks run in a fixed order: vault code, then device, then text keys. A caller with a wrong
    // code therefore gets that refusal even if its body also lacks a key.
    std::optional<FakeReply> refusal;
    FakePersoVault* vault = fake.authorize(body, "vaultId", "vaultAuthCode", &refusal);
    if (vault) refusal = fake.deviceRefusal(*vault, body);
    if (!refusal) {
        for (const char* key : textKeys) {
            if (!fakepro::hasText(body, key)) return {QString(), fake.badRequest(route)};
        }
        return {stringOf(body, "vaultId"), std::nullopt};
    }
    // A 400 from the vault or device check is replaced by the route's own bad request reply; other
    // refusals go out as they are.
    if (refusal->statusCode() == 400) return {QString(), fake.badRequest(route)};
    return {QString(), refusal};
}

QString fakeContactsOtherSide(const FakeContactRelationship& relationship, const QString& vaultId) {
    // With inviter A and accepter B, A gets B and B gets A. Any vault that is not the inviter gets
    // the inviter, so the caller must already be known to be a side. The empty text appears only
    // when nobody has joined, which the routes using this rule out by asking for both sides.
    return relationship.inviterVaultId == vaultId ? relationship.accepterVaultId.value_or(QString())
                                                  : relationship.inviterVaultId;
}

}  // namespace

std::optional<QString> FakePersoContacts::dataBackupOf(const QString& relationshipId,
                                                       const QString& ownerVaultId) const {
    // The key order is relationship, then owner. Each side of one relationship can thus have its
    // own entry.
    const auto found = dataBackups.find({relationshipId, ownerVaultId});
    if (found == dataBackups.end()) return std::nullopt;
    return found->second;
}

FakePersoContacts::FakePersoContacts(FakePersonalServer& fake, FakePersonalSharing& sharing)
    : m_fake(fake), m_sharing(sharing) {
    // Runs inner for a side of the relationship of "contactRelationshipId":
    // "revoked" for another vault or after a revocation, "pending_invitation"
    // for the routes that need both sides while one is missing.
    using SideHandler =
        std::function<FakeReply(const Json& body, const QString& vaultId, const QString& relationshipId,
                                FakeContactRelationship& relationship)>;
    const auto onSide = [this](const QString& route, std::initializer_list<const char*> keys, bool needsBothSides,
                               SideHandler inner) {
        // Copied into a vector because the handler runs long after this call, when the array
        // behind the initializer_list is gone.
        std::vector<const char*> textKeys(keys);
        textKeys.push_back("contactRelationshipId");
        return [this, route, textKeys, needsBothSides, inner = std::move(inner)](
                   const Json& body, FakePersonalServerState&) -> FakeReply {
            // No keys are passed here; they are checked just below, since the helper takes an
            // initializer_list and the keys are now in a vector.
            FakeContactsCaller caller = fakeContactsCaller(m_fake, route, body, {});
            if (caller.refusal) return *caller.refusal;
            for (const char* key : textKeys) {
                if (!fakepro::hasText(body, key)) return m_fake.badRequest(route);
            }
            const QString relationshipId = stringOf(body, "contactRelationshipId");
            const auto found = m_sharing.relationships.find(relationshipId);
            // An unknown relationship gets the same answer as a revoked one or one the caller has
            // no part in, so the reply does not tell them apart.
            if (found == m_sharing.relationships.end()) return fakeContactsError(403, "revoked");
            FakeContactRelationship& relationship = found->second;
            // An accepterVaultId without a value compares unequal to any vault id, so before
            // anyone joins only the inviter passes.
            const bool isSide =
                relationship.inviterVaultId == caller.vaultId || relationship.accepterVaultId == caller.vaultId;
            if (!isSide || relationship.revoked) return fakeContactsError(403, "revoked");
            // Tested after the side check, so only the inviter can see "pending_invitation": with
            // no accepter, nobody else gets this far.
            if (needsBothSides && !relationship.accepterVaultId) return fakeContactsError(403, "pending_invitation");
            return inner(body, caller.vaultId, relationshipId, relationship);
        };
    };

    const QString create = QStringLiteral("create-trusted-contact-relationship");
    m_fake.handle(create, [this, create](const Json& body, FakePersonalServerState&) -> FakeReply {
        FakeContactsCaller caller = fakeContactsCaller(m_fake, create, body, {});
        if (caller.refusal) return *caller.refusal;
        // There is no relationship to look up yet, so this route checks the caller directly rather
        // than through onSide.
        return fakepro::ok(Json{{"contactRelationshipId", text(m_sharing.createRelationship(caller.vaultId))}});
    });

    const QString generate = QStringLiteral("generate-contact-invitation");
    // Both sides are not required, because an invitation is made while the second one is still
    // missing.
    m_fake.handle(generate, onSide(generate, {"encryptedContactData", "invitationAuthCode"}, false,
                                   [this](const Json& body, const QString& vaultId, const QString& relationshipId,
                                          FakeContactRelationship& relationship) {
                                       // onSide lets the accepter through too, so the inviter-only
                                       // rule has to be enforced here.
                                       if (relationship.inviterVaultId != vaultId) {
                                           return fakeContactsError(403, "revoked");
                                       }
                                       // Eight characters, as the personal server's ("inv00001").
                                       const QString id = QStringLiteral("inv%1").arg(++m_createdInvitations, 5, 10,
                                                                                      QLatin1Char('0'));
                                       invitations[id] = {relationshipId, stringOf(body, "encryptedContactData"),
                                                          stringOf(body, "invitationAuthCode")};
                                       const QDateTime expiry = m_fake.state().clock.addDays(1);
                                       return fakepro::ok(
                                           Json{{"invitationId", text(id)},
                                                {"expirationDate", text(FakePersonalServerState::dateText(expiry))}});
                                   }));

    const QString read = QStringLiteral("get-contact-invitation-data");
    m_fake.handle(read, [this, read](const Json& body, FakePersonalServerState&) -> FakeReply {
        FakeContactsCaller caller = fakeContactsCaller(m_fake, read, body, {"invitationId", "invitationAuthCode"});
        if (caller.refusal) return *caller.refusal;
        const auto found = invitations.find(stringOf(body, "invitationId"));
        if (found == invitations.end()) return fakeContactsError(400, "bad_sync_id");
        const FakeContactInvitation& invitation = found->second;
        // at() throws if the relationship is gone. Invitations are filed here only for a
        // relationship that onSide has just found, so a test that removes entries from the sharing
        // must drop their invitations too.
        const FakeContactRelationship& relationship = m_sharing.relationships.at(invitation.relationshipId);
        if (relationship.revoked) return fakeContactsError(400, "bad_sync_id");
        // Comes before the code comparison, so the inviting vault gets this error even when it
        // sends a wrong code.
        if (relationship.inviterVaultId == caller.vaultId) {
            return fakeContactsError(403, "cannot_self_accept_invitation");
        }
        if (stringOf(body, "invitationAuthCode") != invitation.invitationAuthCode) {
            return fakeContactsError(403, "wrong_invitation_code");
        }
        // Noted only after the right code was sent. A later reader replaces an earlier one, and
        // only the last can join. The invitation stays, so it can be read again.
        invitedVaults[invitation.relationshipId] = caller.vaultId;
        return fakepro::ok(Json{{"encryptedContactData", text(invitation.encryptedContactData)}});
    });

    // The vault that read the invitation joins the relationship by asking the
    // other side's vault id.
    const QString vaultIdRoute = QStringLiteral("get-contact-vault-id");
    // onSide is captured by copy because it is a local of the constructor and this handler runs
    // after the constructor has returned.
    m_fake.handle(vaultIdRoute, [this, vaultIdRoute, onSide](const Json& body,
                                                             FakePersonalServerState& state) -> FakeReply {
        if (fakepro::hasText(body, "contactRelationshipId") && fakepro::hasText(body, "vaultId")) {
            const QString relationshipId = stringOf(body, "contactRelationshipId");
            const auto relationship = m_sharing.relationships.find(relationshipId);
            const auto invited = invitedVaults.find(relationshipId);
            // Every condition must hold for a join: the relationship exists and is open, its
            // second place is free, and the caller is the vault that last read an invitation. Once
            // joined, accepterVaultId is set and later calls skip this step.
            if (relationship != m_sharing.relationships.end() && invited != invitedVaults.end() &&
                !relationship->second.revoked && !relationship->second.accepterVaultId &&
                invited->second == stringOf(body, "vaultId")) {
                // Joins only with the vault's right code (checked again below).
                std::optional<FakeReply> refusal;
                // The refusal is dropped on purpose: with a wrong code nobody joins, and the
                // wrapped handler below authorises again and sends the reply.
                if (m_fake.authorize(body, "vaultId", "vaultAuthCode", &refusal)) {
                    m_sharing.accept(relationshipId, invited->second);
                }
            }
        }
        // Runs after the join so that one call does both. If A invited and B read the invitation,
        // B's first call makes it the second side and returns A; from then on A's call returns B
        // instead of "pending_invitation".
        return onSide(vaultIdRoute, {}, true,
                      [](const Json&, const QString& vaultId, const QString&, FakeContactRelationship& relationship) {
                          return fakepro::ok(
                              Json{{"contactVaultId", text(fakeContactsOtherSide(relationship, vaultId))}});
                      })(body, state);
    });

    const QString revoke = QStringLiteral("revoke-contact-relationship");
    // Works with one side only, so an inviter can withdraw before anyone joins. A second
    // revocation never reaches this code, because onSide already answers "revoked".
    m_fake.handle(revoke, onSide(revoke, {}, false,
                                 [](const Json&, const QString&, const QString&, FakeContactRelationship& relationship) {
                                     relationship.revoked = true;
                                     return fakepro::ok();
                                 }));

    const QString entrust = QStringLiteral("entrust-contact-with-data-backups");
    m_fake.handle(entrust, onSide(entrust, {"encryptedDeviceBackups"}, true,
                                  [this](const Json& body, const QString& vaultId, const QString& relationshipId,
                                         FakeContactRelationship&) {
                                      // Keyed by the calling vault, so a new backup replaces only
                                      // the caller's own and leaves the other side's alone.
                                      dataBackups[{relationshipId, vaultId}] = stringOf(body, "encryptedDeviceBackups");
                                      return fakepro::ok();
                                  }));

    const QString stop = QStringLiteral("stop-trusting-contact-with-data-backups");
    m_fake.handle(stop, onSide(stop, {}, true,
                               [this](const Json&, const QString& vaultId, const QString& relationshipId,
                                      FakeContactRelationship&) {
                                   // Erasing a missing entry does nothing, so stopping twice, or
                                   // without a backup, still succeeds.
                                   dataBackups.erase({relationshipId, vaultId});
                                   return fakepro::ok();
                               }));

    const QString backups = QStringLiteral("get-contact-data-backups");
    m_fake.handle(backups, onSide(backups, {}, true,
                                  [this](const Json&, const QString& vaultId, const QString& relationshipId,
                                         FakeContactRelationship& relationship) {
                                      // Looks under the other side's id: A receives what B
                                      // entrusted, not its own backup. A missing one becomes a
                                      // JSON null.
                                      const std::optional<QString> backup =
                                          dataBackupOf(relationshipId, fakeContactsOtherSide(relationship, vaultId));
                                      return fakepro::ok(Json{{"backups", backup ? Json(text(*backup)) : Json()}});
                                  }));
}

}  // namespace testsupport
