/*
 * Plays the server side of Shamir backup and recovery by installing handlers on a fake Pro server
 * that all read and change one state record. Handlers look at that record when a request arrives,
 * so a test can change it between two calls. A recovery request stores a public key and a
 * protected text, and the challenge and key-pair routes work only from that text, parsed anew on
 * each call. A test then lets the shareholders answer, which turns the shares of an earlier backup
 * into shares sealed for the stored public key. The status route hands those out once the status
 * is "ready".
 */
#include "support/FakeProShamir.h"

#include "support/FakeProBodies.h"
#include "support/RawSodiumFormats.h"

#include <QStringList>

#include <sodium.h>

#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {

// What a formatP003 text with a challenge tells a server that cannot open it.
struct FakeRecoveryChallenge {
    // The parser fills these fields by position, so their order here must match its initializer
    // list.
    QString algorithm;
    int64_t cpuCost = 0;
    int64_t memoryCost = 0;
    QString salt;
    QString challenge;
    QString response;
};

// formatP003-<algorithm>-<ops>-<mem>-<salt>-<challenge>-<response>-<nonce>-<box>;
// none for another text or one without a challenge.
std::optional<FakeRecoveryChallenge> fakeRecoveryChallengeOf(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    // Empty parts are kept by the split, so a text with an empty challenge still has nine fields
    // and must be refused by the isEmpty checks. For example
    // "formatP003-argon2id13-2-67108864-c2FsdA==-Y2hhbA==-cmVzcA==-bm9uY2U=-Ym94" gives ops 2 and
    // mem 67108864. A "-" inside any field would make ten parts, and the text would be refused.
    const QStringList fields = text->split(u'-');
    if (fields.size() != 9 || fields[0] != u"formatP003" || fields[5].isEmpty() || fields[6].isEmpty()) {
        return std::nullopt;
    }
    // toLongLong returns 0 for text that is not a number, so the flags tell a real 0 from a failed
    // read.
    bool opsRead = false, memRead = false;
    FakeRecoveryChallenge challenge{fields[1], fields[2].toLongLong(&opsRead), fields[3].toLongLong(&memRead),
                                    fields[4], fields[5], fields[6]};
    if (!opsRead || !memRead) return std::nullopt;
    return challenge;
}

}  // namespace

// The handlers capture this object's address, so the routes keep working on this one state record.
FakeProShamir::FakeProShamir(FakeProServer& pro) : m_pro(pro) {
    // ---- shareholder and backup owner (full session) ----

    pro.handle(QStringLiteral("get-shamir-configs"), pro.withFullSession([this](const Json&, FakeProServerState&) {
        // The array itself is the answer, with no key around it.
        return fakepro::ok(m_state.configs);
    }));

    pro.handle(QStringLiteral("retrieve-shamir-config-changes-to-approve"),
               pro.withFullSession([this](const Json&, FakeProServerState&) {
                   return fakepro::ok(Json{{"allBanksMap", m_state.allBanksMap},
                                            {"changesToBeSigned", m_state.changesToBeSigned}});
               }));

    pro.handle(QStringLiteral("retrieve-shamir-recoveries-to-approve"),
               pro.withFullSession([this](const Json&, FakeProServerState&) {
                   return fakepro::ok(Json{{"isShamirTrustedPerson", m_state.isShamirTrustedPerson},
                                            {"pendingRecoveryRequests", m_state.pendingRecoveryRequests}});
               }));

    pro.handle(QStringLiteral("shamir-security-alert"), pro.withFullSession([this](const Json& body, FakeProServerState&) {
        m_state.securityAlerts.push_back(body);
        return fakepro::ok();
    }));

    pro.handle(QStringLiteral("update-shamir-backup"), pro.withFullSession([this](const Json& body, FakeProServerState&) {
        const std::optional<int64_t> configId = fakepro::integerOf(body, "shamirConfigId");
        const auto shares = body.find("holderShares");
        // The end() test must come before the iterator is used. The entries are not checked here;
        // one without "holderId" or "closedShares" makes answerRecoveryAsHolders throw later.
        if (!configId || shares == body.end() || !shares->is_array()) return fakepro::error(400, "bad_backup");
        // A new backup replaces the whole earlier one of the same configuration and leaves other
        // configurations alone.
        m_state.holderSharesOfConfig[*configId] = *shares;
        return fakepro::ok();
    }));

    pro.handle(QStringLiteral("sign-shamir-config-change"), pro.withFullSession([this](const Json& body, FakeProServerState&) {
        const std::optional<int64_t> configId = fakepro::integerOf(body, "shamirConfigId");
        if (!configId) return fakepro::error(400, "bad_signature");
        // Each configuration can be signed once through this route: a second body for
        // configuration 7 gets 403 and is not stored. The -1 stands in for a stored entry that has
        // no "shamirConfigId".
        for (const Json& done : m_state.signatures) {
            if (done.value("shamirConfigId", int64_t(-1)) == *configId) return fakepro::error(403, "already_signed");
        }
        m_state.signatures.push_back(body);
        return fakepro::ok();
    }));

    pro.handle(QStringLiteral("deny-shamir-request-approval"),
               pro.withFullSession([this](const Json& body, FakeProServerState&) {
                   const std::optional<int64_t> configId = fakepro::integerOf(body, "shamirConfigId");
                   const std::optional<int64_t> target = fakepro::integerOf(body, "targetVaultId");
                   if (!configId || !target) return fakepro::error(400, "bad_request");
                   m_state.deniedRequests.emplace_back(*configId, *target);
                   return fakepro::ok();
               }));

    pro.handle(QStringLiteral("open-shamir-shares"), pro.withFullSession([this](const Json& body, FakeProServerState&) {
        const std::optional<int64_t> target = fakepro::integerOf(body, "targetVaultId");
        const auto shares = body.find("openShares");
        if (!target || shares == body.end() || !shares->is_array()) return fakepro::error(400, "bad_shares");
        // Kept by target vault for tests to read. These shares do not reach openSharesForMe, which
        // the status route answers from.
        m_state.openSharesOfVault[*target] = *shares;
        return fakepro::ok();
    }));

    pro.handle(QStringLiteral("finish-shamir-recovery"), pro.withFullSession([this](const Json&, FakeProServerState&) {
        m_state.recoveryStatus = QStringLiteral("no_pending_recovery_request");
        ++m_state.finishedRecoveries;
        return fakepro::ok();
    }));

    // ---- the user who recovers (device-only session) ----

    pro.handle(QStringLiteral("get-devices-with-backup"), pro.withDeviceOnlySession([this](const Json&, FakeProServerState&) {
        return fakepro::ok(Json{{"devices", m_state.devicesWithBackup}});
    }));

    pro.handle(QStringLiteral("request-shamir-recovery"), pro.withDeviceOnlySession([this](const Json& body, FakeProServerState&) {
        if (!m_state.hasShamirConfig) return fakepro::error(403, "shamir_config_not_found");
        // Only "pending" blocks a new request. After "ready" or "refused" a new one replaces both
        // stored keys, and older opened shares stay hidden because the status is no longer
        // "ready".
        if (m_state.recoveryStatus == u"pending") return fakepro::error(403, "shamir_recovery_already_pending");
        m_state.recoveryStatus = QStringLiteral("pending");
        m_state.recoveryPublicKey = fakepro::stringOf(body, "publicKey");
        m_state.protectedKeyPair = fakepro::stringOf(body, "protectedKeyPair");
        return fakepro::ok();
    }));

    pro.handle(QStringLiteral("get-shamir-recovery-status"),
               pro.withDeviceOnlySession([this](const Json&, FakeProServerState&) {
                   if (!m_state.hasShamirConfig) return fakepro::ok(Json{{"status", "not_setup"}});
                   Json answer = Json{{"status", fakepro::text(m_state.recoveryStatus)}};
                   // Contact and dates describe a request, so they are left out while there is
                   // none.
                   if (m_state.recoveryStatus != u"no_pending_recovery_request") {
                       answer["supportEmail"] = fakepro::text(m_state.supportEmail);
                       answer["createdAt"] = fakepro::text(m_state.recoveryCreatedAt);
                       answer["expiryDate"] = fakepro::text(m_state.recoveryExpiryDate);
                   }
                   if (m_state.recoveryStatus == u"ready") answer["openShares"] = m_state.openSharesForMe;
                   return fakepro::ok(answer);
               }));

    pro.handle(QStringLiteral("get-shamir-recovery-challenge"),
               pro.withDeviceOnlySession([this](const Json&, FakeProServerState&) {
                   const std::optional<FakeRecoveryChallenge> challenge = fakeRecoveryChallengeOf(m_state.protectedKeyPair);
                   if (!challenge) return fakepro::error(403, "no_pending_recovery_request");
                   // The response carried by the same text is left out of this answer, since it is
                   // what the client has to compute.
                   Json answer = Json::object();
                   answer["passwordChallenge"] = fakepro::text(challenge->challenge);
                   answer["passwordDerivationSalt"] = fakepro::text(challenge->salt);
                   answer["dataFormat"] = "formatP003";
                   answer["derivationAlgorithm"] = fakepro::text(challenge->algorithm);
                   answer["cpuCost"] = challenge->cpuCost;
                   answer["memoryCost"] = challenge->memoryCost;
                   return fakepro::ok(answer);
               }));

    pro.handle(QStringLiteral("get-recovery-key-pair"), pro.withDeviceOnlySession([this](const Json& body, FakeProServerState&) {
        const std::optional<FakeRecoveryChallenge> challenge = fakeRecoveryChallengeOf(m_state.protectedKeyPair);
        if (!challenge) return fakepro::error(403, "no_pending_recovery_request");
        // The response the text was written with, as bytes (base64 has one form per byte string here).
        const QByteArray expected = QByteArray::fromBase64(challenge->response.toLatin1());
        const QByteArray given = QByteArray::fromBase64(fakepro::stringOf(body, "passwordChallengeResponse").toLatin1());
        // A response field can be non-empty text and still decode to no bytes. Without the isEmpty
        // test, an empty answer would then match it.
        if (expected.isEmpty() || given != expected) {
            ++m_state.refusedRecoveryResponses;
            return fakepro::error(401, "bad_password");
        }
        return fakepro::ok(Json{{"protectedRecoveryKey", fakepro::text(*m_state.protectedKeyPair)}});
    }));

    pro.handle(QStringLiteral("abort-shamir-recovery"), pro.withDeviceOnlySession([this](const Json&, FakeProServerState&) {
        // Clearing the stored text makes the challenge and key-pair routes answer 403 again, and a
        // new request can follow at once.
        m_state.recoveryStatus = QStringLiteral("no_pending_recovery_request");
        m_state.recoveryPublicKey.reset();
        m_state.protectedKeyPair.reset();
        m_state.openSharesForMe = Json::array();
        return fakepro::ok();
    }));
}

void FakeProShamir::answerRecoveryAsHolders(int64_t shamirConfigId, const std::map<int64_t, FakeShamirHolderKeys>& holders) {
    if (!m_state.recoveryPublicKey) throw std::runtime_error("no recovery request is stored");
    const auto backup = m_state.holderSharesOfConfig.find(shamirConfigId);
    if (backup == m_state.holderSharesOfConfig.end()) throw std::runtime_error("no backup of that configuration");
    const QByteArray recoveryKey = rawsodium::rawBase64Decode(m_state.recoveryPublicKey->toLatin1());
    // crypto_box_seal takes no key length and reads this many bytes, so a shorter key would be
    // read past its end.
    if (recoveryKey.size() != crypto_box_PUBLICKEYBYTES) throw std::runtime_error("not a box public key");

    // Shares are collected in a local array, so an exception on the way leaves the state as it
    // was.
    Json opened = Json::array();
    for (const Json& holderShare : backup->second) {
        const auto keys = holders.find(holderShare.at("holderId").get<int64_t>());
        // A holder without keys counts as one who has not approved. If holder 11 has two shares
        // and holder 12 one, giving only 11's keys yields two entries. With no matching holder the
        // list is empty, yet the status still becomes "ready".
        if (keys == holders.end()) continue;
        for (const Json& closed : holderShare.at("closedShares")) {
            // Opening a sealed box needs the public key too, because the nonce is derived from it.
            const std::optional<QByteArray> share = rawsodium::rawOpenSealedBox(
                QByteArray::fromStdString(closed.get<std::string>()), keys->second.publicKey, keys->second.secretKey);
            if (!share) throw std::runtime_error("a share does not open with its holder's key");
            // A sealed box is 48 bytes longer than its content, for the one-time public key and
            // the tag: a 32-byte share becomes 80 bytes.
            QByteArray sealed(share->size() + static_cast<qsizetype>(crypto_box_SEALBYTES), '\0');
            // Each call uses a fresh one-time key, so the same share seals to different bytes
            // every time; compare shares after opening them.
            crypto_box_seal(reinterpret_cast<unsigned char*>(sealed.data()),
                            reinterpret_cast<const unsigned char*>(share->constData()),
                            static_cast<unsigned long long>(share->size()),
                            reinterpret_cast<const unsigned char*>(recoveryKey.constData()));
            opened.push_back(rawsodium::rawBase64Encode(sealed).toStdString());
        }
    }
    m_state.openSharesForMe = std::move(opened);
    m_state.recoveryStatus = QStringLiteral("ready");
}

}  // namespace testsupport
