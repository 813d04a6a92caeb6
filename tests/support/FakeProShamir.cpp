#include "support/FakeProShamir.h"

#include "support/FakeProBodies.h"

#include <utility>

namespace testsupport {

FakeProShamir::FakeProShamir(FakeProServer& pro) : m_pro(pro) {
    // ---- shareholder and backup owner (full session) ----

    pro.handle(QStringLiteral("get-shamir-configs"), pro.withFullSession([this](const Json&, FakeProServerState&) {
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
        if (!configId || shares == body.end() || !shares->is_array()) return fakepro::error(400, "bad_backup");
        m_state.holderSharesOfConfig[*configId] = *shares;
        return fakepro::ok();
    }));

    pro.handle(QStringLiteral("sign-shamir-config-change"), pro.withFullSession([this](const Json& body, FakeProServerState&) {
        const std::optional<int64_t> configId = fakepro::integerOf(body, "shamirConfigId");
        if (!configId) return fakepro::error(400, "bad_signature");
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
                   if (m_state.recoveryStatus != u"no_pending_recovery_request") {
                       answer["supportEmail"] = fakepro::text(m_state.supportEmail);
                       answer["createdAt"] = fakepro::text(m_state.recoveryCreatedAt);
                       answer["expiryDate"] = fakepro::text(m_state.recoveryExpiryDate);
                   }
                   if (m_state.recoveryStatus == u"ready") answer["openShares"] = m_state.openSharesForMe;
                   return fakepro::ok(answer);
               }));

    pro.handle(QStringLiteral("get-shamir-recovery-challenge"),
               pro.withDeviceOnlySession([this](const Json&, FakeProServerState& s) {
                   const QString challenge = FakeProServer::randomBase64(32);
                   m_state.recoveryPasswordChallenge = challenge;
                   Json answer = Json::object();
                   answer["passwordChallenge"] = fakepro::text(challenge);
                   answer["passwordDerivationSalt"] = fakepro::text(s.account.passwordDerivationSalt);
                   if (s.account.dataFormat) answer["dataFormat"] = fakepro::text(*s.account.dataFormat);
                   answer["derivationAlgorithm"] = fakepro::text(s.account.derivationAlgorithm);
                   answer["cpuCost"] = s.account.cpuCost;
                   answer["memoryCost"] = s.account.memoryCost;
                   return fakepro::ok(answer);
               }));

    pro.handle(QStringLiteral("get-recovery-key-pair"), pro.withDeviceOnlySession([this](const Json& body, FakeProServerState&) {
        // Each challenge is good for one answer.
        const std::optional<QString> challenge = std::exchange(m_state.recoveryPasswordChallenge, std::nullopt);
        if (!challenge || !m_pro.isValidPasswordResponse(*challenge, fakepro::stringOf(body, "passwordChallengeResponse"))) {
            return fakepro::error(401, "bad_password");
        }
        return fakepro::ok(Json{{"protectedRecoveryKey", fakepro::text(m_state.protectedRecoveryKey)}});
    }));

    pro.handle(QStringLiteral("abort-shamir-recovery"), pro.withDeviceOnlySession([this](const Json&, FakeProServerState&) {
        m_state.recoveryStatus = QStringLiteral("no_pending_recovery_request");
        m_state.recoveryPublicKey.reset();
        m_state.protectedKeyPair.reset();
        return fakepro::ok();
    }));
}

}  // namespace testsupport
