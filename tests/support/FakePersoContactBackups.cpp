/*
 * Adds two contact routes to the fake personal server and keeps what they receive in public maps
 * for tests to inspect. Both handlers first run the shared refusal check and store something only
 * when it returns nothing. They capture this object, so it must live as long as the fake may serve
 * these routes.
 */
#include "support/FakePersoContactBackups.h"

#include "support/FakeProBodies.h"

namespace testsupport {

namespace {

// The vault and device of a contact route's body, or the refusal (400 for a missing key).
std::optional<FakeReply> fakeContactRouteRefusal(FakePersonalServer& fake, const QString& route, const Json& body,
                                                 std::initializer_list<const char*> textKeys) {
    std::optional<FakeReply> refusal;
    FakePersoVault* vault = fake.authorize(body, "vaultId", "vaultAuthCode", &refusal);
    // Runs only for an authorised vault; otherwise the refusal that authorize filled in stands.
    if (vault) refusal = fake.deviceRefusal(*vault, body);
    if (!refusal) {
        for (const char* key : textKeys) {
            if (!fakepro::hasText(body, key)) return fake.badRequest(route);
        }
    }
    // A 400 from the vault or device check is swapped for this route's own bad request reply;
    // other statuses pass through unchanged.
    if (refusal && refusal->statusCode() == 400) return fake.badRequest(route);
    return refusal;
}

}  // namespace

FakePersoContactBackups::FakePersoContactBackups(FakePersonalServer& fake) : m_fake(fake) {
    const QString entrust = QStringLiteral("entrust-contact-with-data-backups");
    m_fake.handle(entrust, [this, entrust](const Json& body, FakePersonalServerState&) -> FakeReply {
        if (auto refusal =
                fakeContactRouteRefusal(m_fake, entrust, body, {"contactRelationshipId", "encryptedDeviceBackups"})) {
            return *refusal;
        }
        // Overwrites the earlier backup, whereas messages accumulate in the order sent.
        dataBackups[fakepro::stringOf(body, "contactRelationshipId")] =
            fakepro::stringOf(body, "encryptedDeviceBackups");
        return fakepro::ok();
    });
    const QString send = QStringLiteral("send-message-to-trusted-contact");
    m_fake.handle(send, [this, send](const Json& body, FakePersonalServerState&) -> FakeReply {
        if (auto refusal = fakeContactRouteRefusal(m_fake, send, body, {"contactRelationshipId", "encryptedMessage"})) {
            return *refusal;
        }
        messages[fakepro::stringOf(body, "contactRelationshipId")].push_back(
            fakepro::stringOf(body, "encryptedMessage"));
        return fakepro::ok();
    });
}

}  // namespace testsupport
