#include "support/FakeProShamir.h"

#include <string>
#include <utility>

namespace testsupport {

namespace {

std::string shamirFakeText(const QString& text) { return text.toStdString(); }

QString shamirFakeString(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

std::optional<int64_t> shamirFakeInt(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
}

FakeReply shamirFakeOk(const Json& answer = Json::object()) { return FakeReply::json(200, answer); }

FakeReply shamirFakeError(int status, const char* error) { return FakeReply::json(status, Json{{"error", error}}); }

}  // namespace

FakeProShamir::FakeProShamir(FakeProServer& pro) : m_pro(pro) {
    // ---- shareholder and backup owner (full session) ----

    pro.handle(QStringLiteral("get-shamir-configs"), pro.withFullSession([this](const Json&, FakeProServerState&) {
        return shamirFakeOk(m_state.configs);
    }));

    pro.handle(QStringLiteral("retrieve-shamir-config-changes-to-approve"),
               pro.withFullSession([this](const Json&, FakeProServerState&) {
                   return shamirFakeOk(Json{{"allBanksMap", m_state.allBanksMap},
                                            {"changesToBeSigned", m_state.changesToBeSigned}});
               }));

    pro.handle(QStringLiteral("retrieve-shamir-recoveries-to-approve"),
               pro.withFullSession([this](const Json&, FakeProServerState&) {
                   return shamirFakeOk(Json{{"isShamirTrustedPerson", m_state.isShamirTrustedPerson},
                                            {"pendingRecoveryRequests", m_state.pendingRecoveryRequests}});
               }));

    pro.handle(QStringLiteral("shamir-security-alert"), pro.withFullSession([this](const Json& body, FakeProServerState&) {
        m_state.securityAlerts.push_back(body);
        return shamirFakeOk();
    }));

    pro.handle(QStringLiteral("update-shamir-backup"), pro.withFullSession([this](const Json& body, FakeProServerState&) {
        const std::optional<int64_t> configId = shamirFakeInt(body, "shamirConfigId");
        const auto shares = body.find("holderShares");
        if (!configId || shares == body.end() || !shares->is_array()) return shamirFakeError(400, "bad_backup");
        m_state.holderSharesOfConfig[*configId] = *shares;
        return shamirFakeOk();
    }));

    pro.handle(QStringLiteral("sign-shamir-config-change"), pro.withFullSession([this](const Json& body, FakeProServerState&) {
        const std::optional<int64_t> configId = shamirFakeInt(body, "shamirConfigId");
        if (!configId) return shamirFakeError(400, "bad_signature");
        for (const Json& done : m_state.signatures) {
            if (done.value("shamirConfigId", int64_t(-1)) == *configId) return shamirFakeError(403, "already_signed");
        }
        m_state.signatures.push_back(body);
        return shamirFakeOk();
    }));

    pro.handle(QStringLiteral("deny-shamir-request-approval"),
               pro.withFullSession([this](const Json& body, FakeProServerState&) {
                   const std::optional<int64_t> configId = shamirFakeInt(body, "shamirConfigId");
                   const std::optional<int64_t> target = shamirFakeInt(body, "targetVaultId");
                   if (!configId || !target) return shamirFakeError(400, "bad_request");
                   m_state.deniedRequests.emplace_back(*configId, *target);
                   return shamirFakeOk();
               }));

    pro.handle(QStringLiteral("open-shamir-shares"), pro.withFullSession([this](const Json& body, FakeProServerState&) {
        const std::optional<int64_t> target = shamirFakeInt(body, "targetVaultId");
        const auto shares = body.find("openShares");
        if (!target || shares == body.end() || !shares->is_array()) return shamirFakeError(400, "bad_shares");
        m_state.openSharesOfVault[*target] = *shares;
        return shamirFakeOk();
    }));

    pro.handle(QStringLiteral("finish-shamir-recovery"), pro.withFullSession([this](const Json&, FakeProServerState&) {
        m_state.recoveryStatus = QStringLiteral("no_pending_recovery_request");
        ++m_state.finishedRecoveries;
        return shamirFakeOk();
    }));

    // ---- the user who recovers (device-only session) ----

    pro.handle(QStringLiteral("get-devices-with-backup"), pro.withDeviceOnlySession([this](const Json&, FakeProServerState&) {
        return shamirFakeOk(Json{{"devices", m_state.devicesWithBackup}});
    }));

    pro.handle(QStringLiteral("request-shamir-recovery"), pro.withDeviceOnlySession([this](const Json& body, FakeProServerState&) {
        if (!m_state.hasShamirConfig) return shamirFakeError(403, "shamir_config_not_found");
        if (m_state.recoveryStatus == u"pending") return shamirFakeError(403, "shamir_recovery_already_pending");
        m_state.recoveryStatus = QStringLiteral("pending");
        m_state.recoveryPublicKey = shamirFakeString(body, "publicKey");
        m_state.protectedKeyPair = shamirFakeString(body, "protectedKeyPair");
        return shamirFakeOk();
    }));

    pro.handle(QStringLiteral("get-shamir-recovery-status"),
               pro.withDeviceOnlySession([this](const Json&, FakeProServerState&) {
                   if (!m_state.hasShamirConfig) return shamirFakeOk(Json{{"status", "not_setup"}});
                   Json answer = Json{{"status", shamirFakeText(m_state.recoveryStatus)}};
                   if (m_state.recoveryStatus != u"no_pending_recovery_request") {
                       answer["supportEmail"] = shamirFakeText(m_state.supportEmail);
                       answer["createdAt"] = shamirFakeText(m_state.recoveryCreatedAt);
                       answer["expiryDate"] = shamirFakeText(m_state.recoveryExpiryDate);
                   }
                   if (m_state.recoveryStatus == u"ready") answer["openShares"] = m_state.openSharesForMe;
                   return shamirFakeOk(answer);
               }));

    pro.handle(QStringLiteral("get-shamir-recovery-challenge"),
               pro.withDeviceOnlySession([this](const Json&, FakeProServerState& s) {
                   const QString challenge = FakeProServer::randomBase64(32);
                   m_state.recoveryPasswordChallenge = challenge;
                   Json answer = Json::object();
                   answer["passwordChallenge"] = shamirFakeText(challenge);
                   answer["passwordDerivationSalt"] = shamirFakeText(s.account.passwordDerivationSalt);
                   if (s.account.dataFormat) answer["dataFormat"] = shamirFakeText(*s.account.dataFormat);
                   answer["derivationAlgorithm"] = shamirFakeText(s.account.derivationAlgorithm);
                   answer["cpuCost"] = s.account.cpuCost;
                   answer["memoryCost"] = s.account.memoryCost;
                   return shamirFakeOk(answer);
               }));

    pro.handle(QStringLiteral("get-recovery-key-pair"), pro.withDeviceOnlySession([this](const Json& body, FakeProServerState&) {
        // Each challenge is good for one answer.
        const std::optional<QString> challenge = std::exchange(m_state.recoveryPasswordChallenge, std::nullopt);
        if (!challenge || !m_pro.isValidPasswordResponse(*challenge, shamirFakeString(body, "passwordChallengeResponse"))) {
            return shamirFakeError(401, "bad_password");
        }
        return shamirFakeOk(Json{{"protectedRecoveryKey", shamirFakeText(m_state.protectedRecoveryKey)}});
    }));

    pro.handle(QStringLiteral("abort-shamir-recovery"), pro.withDeviceOnlySession([this](const Json&, FakeProServerState&) {
        m_state.recoveryStatus = QStringLiteral("no_pending_recovery_request");
        m_state.recoveryPublicKey.reset();
        m_state.protectedKeyPair.reset();
        return shamirFakeOk();
    }));
}

}  // namespace testsupport
