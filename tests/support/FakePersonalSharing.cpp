/*
 * Answers the shared-vault and trusted-contact routes of a fake server out of two in-memory maps
 * that tests can also fill and inspect directly. Constructing the object registers the handlers;
 * they capture it by pointer, so it has to stay alive and in place for as long as the fake may
 * call them. Most routes pass through a wrapper that checks the caller and its device, looks up
 * the shared vault or relationship, and only then runs the route's own code. Invitations join the
 * two halves: a relationship decides which vault becomes a member of a shared vault. Changes made
 * through the test methods and through the routes land in the same records, so each sees the
 * other's effects at once.
 */
#include "support/FakePersonalSharing.h"

#include "support/FakeProBodies.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

namespace testsupport {

namespace {

using fakepro::integerOf;
using fakepro::stringOf;
using fakepro::text;

FakeReply fakeSharingError(int status, const char* code) { return FakeReply::json(status, Json{{"error", code}}); }

}  // namespace

// Follows the map's order, so payloads come out by ascending server index, and an event whose
// payload was replaced shows the latest one.
std::vector<QString> FakeSharedVault::payloads() const {
    std::vector<QString> result;
    for (const auto& [index, event] : log) result.push_back(event.encryptedData);
    return result;
}

FakePersonalSharing::FakePersonalSharing(FakePersonalServer& fake) : m_fake(fake) {
    registerSharedVaultEventRoutes();
    registerContactRoutes();
}

QString FakePersonalSharing::createSharedVault(const QString& ownerVaultId) {
    // The counter only goes up, so the first id is "shared-vault-1" and an id does not come back
    // even if a test erases the entry.
    const QString id = QStringLiteral("shared-vault-") + QString::number(++m_createdSharedVaults);
    // operator[] makes the entry here; its log is empty, so the first event appended gets index 0.
    sharedVaults[id].members.insert(ownerVaultId);
    return id;
}

void FakePersonalSharing::addMember(const QString& sharedVaultId, const QString& vaultId) {
    // at() throws std::out_of_range on an unknown id, so a mistyped id in a test fails here and
    // does not create a vault without an owner.
    sharedVaults.at(sharedVaultId).members.insert(vaultId);
}

void FakePersonalSharing::removeMember(const QString& sharedVaultId, const QString& vaultId) {
    // Only the membership goes. The vault's missing-event reports stay stored and count again if
    // it is added back, and removedRecipients is left to the route.
    sharedVaults.at(sharedVaultId).members.erase(vaultId);
}

QString FakePersonalSharing::createRelationship(const QString& inviterVaultId) {
    const QString id = QStringLiteral("relationship-") + QString::number(++m_createdRelationships);
    // accepterVaultId stays unset until accept(), and that is what the routes treat as pending.
    relationships[id].inviterVaultId = inviterVaultId;
    return id;
}

void FakePersonalSharing::accept(const QString& relationshipId, const QString& accepterVaultId) {
    // A second call replaces the earlier accepter, and a revoked relationship stays revoked.
    relationships.at(relationshipId).accepterVaultId = accepterVaultId;
}

void FakePersonalSharing::plantMessage(const QString& relationshipId, const QString& recipientVaultId,
                                       const QString& message) {
    // Skips the checks of the send route: the recipient need not be a side, and the relationship
    // may still be pending or already revoked. The message joins the same box that route fills.
    relationships.at(relationshipId).mailboxes[recipientVaultId].push_back(message);
}

void FakePersonalSharing::registerSharedVaultEventRoutes() {
    // Runs inner for the calling vault and device ("vaultId", "vaultAuthCode",
    // "deviceIndex") on the shared vault of "sharedVaultId" it is a member of.
    using SharedHandler = std::function<FakeReply(const Json& body, const QString& vaultId, int64_t deviceIndex,
                                                  FakeSharedVault& shared)>;
    // Builds the handler for one route. The route name and inner are captured by value because the
    // handler is called long after this function has returned. missingIsError selects the reply
    // for an unknown shared vault.
    auto onShared = [this](const QString& route, bool missingIsError, SharedHandler inner) {
        return [this, route, missingIsError, inner = std::move(inner)](const Json& body,
                                                                      FakePersonalServerState&) -> FakeReply {
            std::optional<FakeReply> refusal;
            FakePersoVault* vault = m_fake.authorize(body, "vaultId", "vaultAuthCode", &refusal);
            // The device check needs the vault that authorize found, so it runs only when there is
            // one; its result then becomes the refusal.
            if (vault) refusal = m_fake.deviceRefusal(*vault, body);
            // A caller already refused keeps that refusal; the missing field is reported only to
            // one that passed both checks.
            if (!refusal && !fakepro::hasText(body, "sharedVaultId")) return m_fake.badRequest(route);
            // A 400 is built anew with this route's name, while any other status is passed on
            // unchanged.
            if (refusal) return refusal->statusCode() == 400 ? m_fake.badRequest(route) : *refusal;
            const QString vaultId = stringOf(body, "vaultId");
            const auto shared = sharedVaults.find(stringOf(body, "sharedVaultId"));
            // Uses find rather than operator[], which would create the vault being asked for. Only
            // the fetch route passes true and so tells an unknown vault from a lost membership.
            if (shared == sharedVaults.end()) {
                return missingIsError ? fakeSharingError(404, "shared_vault_missing_error")
                                      : fakeSharingError(403, "shared_vault_access_revoked");
            }
            // Membership is looked up on every call, so a removal by the route or by
            // removeMember() takes effect with the vault's next request.
            if (!shared->second.members.contains(vaultId)) return fakeSharingError(403, "shared_vault_access_revoked");
            // The dereference needs an integer "deviceIndex", so this step depends on the checks
            // above having refused a body without one.
            return inner(body, vaultId, *integerOf(body, "deviceIndex"), shared->second);
        };
    };

    const QString create = QStringLiteral("create-shared-vault");
    // Repeats the caller checks instead of using onShared, because there is no shared vault to
    // look up yet.
    m_fake.handle(create, [this, create](const Json& body, FakePersonalServerState&) -> FakeReply {
        std::optional<FakeReply> refusal;
        FakePersoVault* vault = m_fake.authorize(body, "vaultId", "vaultAuthCode", &refusal);
        if (vault) refusal = m_fake.deviceRefusal(*vault, body);
        if (refusal) return refusal->statusCode() == 400 ? m_fake.badRequest(create) : *refusal;
        // Goes through the same method as the tests, so both draw ids from one counter.
        return fakepro::ok(Json{{"sharedVaultId", text(createSharedVault(stringOf(body, "vaultId")))}});
    });

    const QString getEvents = QStringLiteral("get-shared-vault-events");
    m_fake.handle(getEvents, onShared(getEvents, true,
                                      [this, getEvents](const Json& body, const QString& vaultId, int64_t device,
                                                        FakeSharedVault& shared) {
                                          const std::optional<int64_t> last = integerOf(body, "lastSharedEventIndex");
                                          if (!last) return m_fake.badRequest(getEvents);
                                          // Device indexes are counted per vault, so the vault id
                                          // has to be part of the key: device 0 of two members
                                          // would otherwise share one report.
                                          const auto self = std::make_pair(vaultId, device);
                                          // Merges the two sources without duplicates and in
                                          // ascending order. With events 0 to 4 in the log, a last
                                          // index of 2 and a report of 1 and 4, the device is
                                          // served 1, 3 and 4.
                                          std::set<int64_t> served;
                                          if (const auto mine = shared.missingByDevice.find(self);
                                              mine != shared.missingByDevice.end()) {
                                              served.insert(mine->second.begin(), mine->second.end());
                                          }
                                          // upper_bound starts strictly after the given index: 0
                                          // leaves out event 0, and -1 brings the whole log.
                                          for (auto it = shared.log.upper_bound(*last); it != shared.log.end(); ++it) {
                                              served.insert(it->first);
                                          }
                                          Json events = Json::array();
                                          for (int64_t index : served) {
                                              const auto event = shared.log.find(index);
                                              // A device may have reported an index the log does
                                              // not hold; it is left out of the reply without an
                                              // error.
                                              if (event == shared.log.end()) continue;
                                              events.push_back(Json{
                                                  {"eventIndex", index},
                                                  {"encryptedData", text(event->second.encryptedData)},
                                                  {"createdAt", text(FakePersonalServerState::dateText(
                                                                    event->second.createdAt))}});
                                          }
                                          std::set<int64_t> othersMissing;
                                          for (const auto& [who, missing] : shared.missingByDevice) {
                                              // Other devices of the caller's own vault count as
                                              // others too. The membership test is needed because
                                              // reports of removed vaults stay in the map; without
                                              // it, members would keep being asked for events
                                              // nobody can fetch.
                                              if (who != self && shared.members.contains(who.first)) {
                                                  othersMissing.insert(missing.begin(), missing.end());
                                              }
                                          }
                                          Json missing = Json::array();
                                          // These indexes are passed on as reported, without a
                                          // check that the log has them.
                                          for (int64_t index : othersMissing) missing.push_back(index);
                                          // Serving an event does not clear the device's report,
                                          // so the same missing events come again on each fetch
                                          // until a new status report replaces it.
                                          return fakepro::ok(Json{{"events", std::move(events)},
                                                                  {"otherDevicesMissingEventIds", std::move(missing)}});
                                      }));

    const QString updateEvents = QStringLiteral("update-shared-vault-events");
    m_fake.handle(updateEvents,
                  onShared(updateEvents, false,
                           [this, updateEvents](const Json& body, const QString&, int64_t device, FakeSharedVault& shared) {
                               auto queue = FakePersonalServer::indexedPayloads(body, "encryptedEventsQueue", "tempId");
                               const auto missing = FakePersonalServer::indexedPayloads(body, "encryptedMissingEvents", "eventIndex");
                               // Both lists have to parse before anything is written, so a bad
                               // request leaves the log as it was.
                               if (!queue || !missing) return m_fake.badRequest(updateEvents);
                               std::set<int64_t> tempIds;
                               for (const auto& [tempId, payload] : *queue) {
                                   // The reply maps each tempId to one index, so a repeated tempId
                                   // would hide one of the inserted events. The check is a pass of
                                   // its own to refuse before the first insert.
                                   if (!tempIds.insert(tempId).second) return m_fake.badRequest(updateEvents);
                               }
                               // Orders by number, not by position in the request. With 4 as the
                               // last index in the log, a queue of tempIds 7 and 3 gives index 5
                               // to 3 and index 6 to 7.
                               std::stable_sort(queue->begin(), queue->end(),
                                                [](const auto& a, const auto& b) { return a.first < b.first; });
                               Json inserted = Json::object();
                               for (const auto& [tempId, payload] : *queue) {
                                   // Read anew on each pass, since every insert moves it on by
                                   // one.
                                   const int64_t index = shared.nextIndex();
                                   shared.log[index] = FakePersoEvent{payload, m_fake.state().clock, device, 0};
                                   // JSON object keys are strings, so the number is converted; the
                                   // value stays a number.
                                   inserted[std::to_string(tempId)] = index;
                               }
                               // Runs after the inserts, so an index handed out just above can be
                               // replaced as well. If an index appears twice, the last payload
                               // wins and both count as replacements.
                               for (const auto& [index, payload] : *missing) {
                                   const auto event = shared.log.find(index);
                                   // An unknown index is skipped, not appended: only the queue
                                   // makes new events.
                                   if (event == shared.log.end()) continue;
                                   // The event keeps its index and creation time, so devices
                                   // already past that index get the new payload only if they
                                   // report it missing.
                                   event->second.encryptedData = payload;
                                   ++event->second.replacements;
                               }
                               return fakepro::ok(Json{{"insertedEventIdsMap", std::move(inserted)}});
                           }));

    const QString updateStatus = QStringLiteral("update-shared-vault-device-sync-status");
    m_fake.handle(updateStatus,
                  onShared(updateStatus, false,
                           [this, updateStatus](const Json& body, const QString& vaultId, int64_t device,
                                                FakeSharedVault& shared) {
                               const std::optional<int64_t> last = integerOf(body, "lastEventIndex");
                               std::optional<std::vector<int64_t>> missing = FakePersonalServer::integers(body, "missingEventIds");
                               if (!last || !missing) return m_fake.badRequest(updateStatus);
                               // Kept as a record of the report; the fetch route goes by the index
                               // in its own request, not by this one.
                               shared.lastEventIndexByDevice[{vaultId, device}] = *last;
                               // Replaces the whole list instead of adding to it, so a device
                               // withdraws an index by leaving it out of its next report, and an
                               // empty list clears them all.
                               shared.missingByDevice[{vaultId, device}] = std::move(*missing);
                               return FakeReply::status(200);
                           }));

    // The contact's vault becomes a member; the events it was given are kept.
    const QString invite = QStringLiteral("invite-contact-to-shared-vault");
    m_fake.handle(invite,
                  onShared(invite, false,
                           [this, invite](const Json& body, const QString& vaultId, int64_t, FakeSharedVault& shared) {
                               auto given = FakePersonalServer::indexedPayloads(body, "allVaultEvents", "eventIndex");
                               // The shape of the request is checked before the relationship, so a
                               // malformed body gets a bad request even when the relationship is
                               // revoked.
                               if (!fakepro::hasText(body, "contactRelationshipId") || !given) {
                                   return m_fake.badRequest(invite);
                               }
                               const auto found = relationships.find(stringOf(body, "contactRelationshipId"));
                               if (found == relationships.end() || found->second.revoked) {
                                   return fakeSharingError(403, "contact_relationship_revoked");
                               }
                               const FakeContactRelationship& relationship = found->second;
                               // Has to come before the choice of contact, which dereferences
                               // accepterVaultId.
                               if (!relationship.accepterVaultId) return fakeSharingError(403, "pending_invitation");
                               const QString contact = relationship.inviterVaultId == vaultId
                                                           ? *relationship.accepterVaultId
                                                           : relationship.inviterVaultId;
                               // Inviting a member again changes nothing in the set, but each call
                               // still adds an entry to invitations.
                               shared.members.insert(contact);
                               // The given events are only recorded for the test to look at; the
                               // shared log is not touched.
                               shared.invitations.push_back({contact, std::move(*given)});
                               return fakepro::ok();
                           }));

    // The removed vault's next call on the shared vault is refused.
    const QString removeRecipient = QStringLiteral("remove-recipient-from-shared-vault");
    m_fake.handle(removeRecipient,
                  onShared(removeRecipient, false,
                           [this, removeRecipient](const Json& body, const QString&, int64_t, FakeSharedVault& shared) {
                               if (!fakepro::hasText(body, "recipientVaultId")) return m_fake.badRequest(removeRecipient);
                               const QString recipient = stringOf(body, "recipientVaultId");
                               // Erasing a vault that is not a member does nothing, yet the call
                               // is still recorded and answered with ok.
                               shared.members.erase(recipient);
                               shared.removedRecipients.push_back(recipient);
                               return fakepro::ok();
                           }));
}

void FakePersonalSharing::registerContactRoutes() {
    // Runs inner for the calling vault on the relationship of
    // "contactRelationshipId" it is a side of; "revoked" after a revocation,
    // "pending_invitation" for the routes that need both sides.
    using ContactHandler =
        std::function<FakeReply(const Json& body, const QString& vaultId, FakeContactRelationship& relationship)>;
    // The counterpart of onShared for relationships. needsBothSides is false for a route that
    // makes sense before the invitation is accepted.
    auto onRelationship = [this](const QString& route, bool needsBothSides, ContactHandler inner) {
        return [this, route, needsBothSides, inner = std::move(inner)](const Json& body,
                                                                      FakePersonalServerState&) -> FakeReply {
            std::optional<FakeReply> refusal;
            FakePersoVault* vault = m_fake.authorize(body, "vaultId", "vaultAuthCode", &refusal);
            if (vault) refusal = m_fake.deviceRefusal(*vault, body);
            if (!refusal && !fakepro::hasText(body, "contactRelationshipId")) return m_fake.badRequest(route);
            if (refusal) return refusal->statusCode() == 400 ? m_fake.badRequest(route) : *refusal;
            const QString vaultId = stringOf(body, "vaultId");
            const auto found = relationships.find(stringOf(body, "contactRelationshipId"));
            if (found == relationships.end()) return fakeSharingError(403, "revoked");
            FakeContactRelationship& relationship = found->second;
            // An unset accepterVaultId equals no vault id, so while the relationship is pending
            // only the inviter is a side.
            const bool isSide = relationship.inviterVaultId == vaultId || relationship.accepterVaultId == vaultId;
            // An outsider gets the same answer as for an unknown or revoked relationship. Since
            // this precedes the pending check, a relationship revoked before it was accepted
            // answers "revoked", not "pending_invitation".
            if (!isSide || relationship.revoked) return fakeSharingError(403, "revoked");
            if (needsBothSides && !relationship.accepterVaultId) return fakeSharingError(403, "pending_invitation");
            return inner(body, vaultId, relationship);
        };
    };
    // Expects vaultId to be one of the two sides, as onRelationship has checked. The routes using
    // it ask for both sides, so the fallback for an unset accepter is not reached from them. It
    // captures nothing, so the handlers can hold copies.
    const auto otherSide = [](const FakeContactRelationship& relationship, const QString& vaultId) {
        return relationship.inviterVaultId == vaultId ? relationship.accepterVaultId.value_or(QString())
                                                      : relationship.inviterVaultId;
    };

    const QString send = QStringLiteral("send-message-to-trusted-contact");
    m_fake.handle(send, onRelationship(send, true,
                                       [this, send, otherSide](const Json& body, const QString& vaultId,
                                                               FakeContactRelationship& relationship) {
                                           if (!fakepro::hasText(body, "encryptedMessage")) {
                                               return m_fake.badRequest(send);
                                           }
                                           // The box is keyed by the receiver: when the inviter
                                           // sends, the text goes under the accepter's id, where
                                           // the accepter's own fetch looks.
                                           relationship.mailboxes[otherSide(relationship, vaultId)].push_back(
                                               stringOf(body, "encryptedMessage"));
                                           return fakepro::ok();
                                       }));

    const QString get = QStringLiteral("get-contact-messages");
    m_fake.handle(get, onRelationship(get, true,
                                      [](const Json&, const QString& vaultId, FakeContactRelationship& relationship) {
                                          Json messages = Json::array();
                                          // Reading leaves the messages in place, oldest first,
                                          // until the clean-up route empties the box. A side with
                                          // no box yet gets one here, and so an empty array.
                                          for (const QString& message : relationship.mailboxes[vaultId]) {
                                              messages.push_back(text(message));
                                          }
                                          return fakepro::ok(Json{{"messages", std::move(messages)}});
                                      }));

    const QString cleanUp = QStringLiteral("clean-up-contact-messages");
    // Passes false, so an inviter can empty its box while the invitation is still pending. The
    // other side's box is left alone.
    m_fake.handle(cleanUp,
                  onRelationship(cleanUp, false,
                                 [](const Json&, const QString& vaultId, FakeContactRelationship& relationship) {
                                     relationship.mailboxes[vaultId].clear();
                                     return fakepro::ok();
                                 }));

    const QString vaultIdRoute = QStringLiteral("get-contact-vault-id");
    m_fake.handle(vaultIdRoute,
                  onRelationship(vaultIdRoute, true,
                                 [otherSide](const Json&, const QString& vaultId, FakeContactRelationship& relationship) {
                                     return fakepro::ok(Json{{"contactVaultId", text(otherSide(relationship, vaultId))}});
                                 }));

    // Open to a revoked relationship: it is how a side takes its leave.
    const QString cleanUpRelationship = QStringLiteral("clean-up-contact-relationship");
    // Registered without onRelationship, which would turn a revoked relationship away; the caller
    // and device checks are therefore repeated here.
    m_fake.handle(cleanUpRelationship, [this, cleanUpRelationship](const Json& body,
                                                                   FakePersonalServerState&) -> FakeReply {
        std::optional<FakeReply> refusal;
        FakePersoVault* vault = m_fake.authorize(body, "vaultId", "vaultAuthCode", &refusal);
        if (vault) refusal = m_fake.deviceRefusal(*vault, body);
        if (!refusal && !fakepro::hasText(body, "contactRelationshipId")) return m_fake.badRequest(cleanUpRelationship);
        if (refusal) return refusal->statusCode() == 400 ? m_fake.badRequest(cleanUpRelationship) : *refusal;
        const auto found = relationships.find(stringOf(body, "contactRelationshipId"));
        // Only notes the call: the relationship is neither revoked nor erased and its mailboxes
        // stay. A repeated call adds the vault id again, and an unknown relationship is answered
        // with ok as well.
        if (found != relationships.end()) found->second.cleanedUpBy.push_back(stringOf(body, "vaultId"));
        return fakepro::ok();
    });
}

}  // namespace testsupport
