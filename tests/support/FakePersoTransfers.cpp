/*
 * Keeps one-time transfers for the fake personal server: one caller deposits encrypted data, and
 * another fetches it once with the transfer's id, code and type. The send route creates an entry
 * in m_transfers, and the other three find it by id to fetch, report on or remove it. Expiry is
 * judged against the fake's own clock, so a test moves time by changing that clock.
 */
#include "support/FakePersoTransfers.h"

#include "support/FakeProBodies.h"

namespace testsupport {

namespace {

using fakepro::stringOf;
using fakepro::text;

// Ten minutes: a transfer sent at 12:00:00 expires at 12:10:00 and can still be fetched in that
// very second, since expiry needs a strictly later clock.
constexpr qint64 kFakeTransferLifetimeSeconds = 600;

bool fakeTransferHasTexts(const Json& body, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (!fakepro::hasText(body, key)) return false;
    }
    return true;
}

}  // namespace

FakePersoTransfers::FakePersoTransfers(FakePersonalServer& fake) : m_fake(fake) {
    const QString send = QStringLiteral("sendEncryptedDataForOneTimeSync");
    m_fake.handle(send, [this, send](const Json& body, FakePersonalServerState& state) -> FakeReply {
        std::optional<FakeReply> refusal;
        FakePersoVault* vault = m_fake.authorize(body, "vaultSyncId", "vaultAuthCode", &refusal);
        if (vault) refusal = m_fake.deviceRefusal(*vault, body);
        // Texts are checked only once vault and device have passed, so an earlier refusal takes
        // precedence over a missing key.
        if (!refusal && !fakeTransferHasTexts(body, {"encryptedData", "syncCode", "syncType"})) {
            return m_fake.badRequest(send);
        }
        if (refusal) return refusal->statusCode() == 400 ? m_fake.badRequest(send) : *refusal;
        // Eight letters and digits, as the real server's identifiers.
        const QString id = QStringLiteral("xfer%1").arg(++m_created, 4, 10, QLatin1Char('0'));
        FakePersoTransfer transfer;
        transfer.vaultId = stringOf(body, "vaultSyncId");
        // Dereferenced without a test, so this relies on the device check having refused a body
        // with no integer "deviceIndex".
        transfer.deviceIndex = *fakepro::integerOf(body, "deviceIndex");
        transfer.encryptedData = stringOf(body, "encryptedData");
        transfer.syncCode = stringOf(body, "syncCode");
        transfer.syncType = stringOf(body, "syncType");
        transfer.expiresAt = state.clock.addSecs(kFakeTransferLifetimeSeconds);
        // Formatted before the move below, after which transfer must not be read.
        const QString expiry = FakePersonalServerState::dateText(transfer.expiresAt);
        m_transfers[id] = std::move(transfer);
        return FakeReply::json(201, Json{{"syncId", text(id)}, {"expirationDate", text(expiry)}});
    });

    const QString get = QStringLiteral("getEncryptedDataForOneTimeSync");
    m_fake.handle(get, [this, get](const Json& body, FakePersonalServerState& state) -> FakeReply {
        // No vault or device is authorised here: the id, code and type are all a caller needs.
        if (!fakeTransferHasTexts(body, {"syncId", "syncCode", "syncType"})) return m_fake.badRequest(get);
        const auto found = m_transfers.find(stringOf(body, "syncId"));
        if (found == m_transfers.end()) return fakepro::error(400, "bad_sync_id");
        FakePersoTransfer& transfer = found->second;
        // A wrong code or type leaves the transfer unconsumed, so the right values still work
        // afterwards.
        if (transfer.syncCode != stringOf(body, "syncCode") || transfer.syncType != stringOf(body, "syncType")) {
            return fakepro::error(400, "bad_sync_code");
        }
        // Tested before expiry, so a transfer that was fetched and then ran out still answers
        // "already_consumed".
        if (transfer.consumed) return fakepro::error(400, "already_consumed");
        if (state.clock > transfer.expiresAt) return fakepro::error(400, "expired");
        transfer.consumed = true;
        return fakepro::ok(Json{{"data", text(transfer.encryptedData)}});
    });

    const QString status = QStringLiteral("getOneTimeSyncStatus");
    m_fake.handle(status, [this, status](const Json& body, FakePersonalServerState& state) -> FakeReply {
        if (!fakeTransferHasTexts(body, {"syncId", "syncCode", "syncType"})) return m_fake.badRequest(status);
        const auto found = m_transfers.find(stringOf(body, "syncId"));
        if (found == m_transfers.end()) return fakepro::error(400, "bad_sync_id");
        if (found->second.syncCode != stringOf(body, "syncCode")) return fakepro::error(400, "bad_sync_code");
        // Consumption wins over expiry, as in the fetch route: data fetched in time stays
        // "COMPLETE" after the ten minutes. Asking changes nothing.
        const char* value = found->second.consumed                  ? "COMPLETE"
                            : state.clock > found->second.expiresAt ? "EXPIRED"
                                                                    : "PENDING";
        return fakepro::ok(Json{{"syncStatus", value}});
    });

    const QString cancel = QStringLiteral("cancelOneTimeSync");
    m_fake.handle(cancel, [this, cancel](const Json& body, FakePersonalServerState&) -> FakeReply {
        if (!fakeTransferHasTexts(body, {"syncId", "syncCode", "syncType"})) return m_fake.badRequest(cancel);
        const auto found = m_transfers.find(stringOf(body, "syncId"));
        if (found == m_transfers.end()) return fakepro::error(400, "bad_sync_id");
        if (found->second.syncCode != stringOf(body, "syncCode")) return fakepro::error(400, "bad_sync_code");
        // Removes the entry whatever its state, so a later fetch, status or cancel with this id
        // answers "bad_sync_id".
        m_transfers.erase(found);
        return FakeReply::status(200);
    });
}

}  // namespace testsupport
