#pragma once

// The Shamir routes of the fake Pro server, over their own state. Full-session
// routes (the shareholder's and the backup owner's) answer 401 without a
// granted "deviceSession"; device-only routes (the user who recovers) answer
// 401 "badDeviceSession" without a granted "deviceOnlySession".
//
// The user's own recovery goes "no_pending_recovery_request" -> (request)
// "pending" -> ("refused" or, once shares are opened for the user, "ready");
// "abort-shamir-recovery" and "finish-shamir-recovery" end it. The recovery
// password challenge is a password challenge of the account (its salt and
// costs): "get-recovery-key-pair" recomputes the response from the challenge
// it sent and the account's master password, and answers 401 "bad_password"
// when they do not match.
//
//     FakeProServer pro(account);
//     FakeProShamir shamir(pro);                        // installs the routes
//     shamir.state().configs.push_back(aConfigObject);
//
// The object must outlive the requests the server answers.

#include "business_logic/services/foundation/Json.h"
#include "support/FakeProServer.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace testsupport {

struct FakeProShamirState {
    // ---- shareholder and backup owner ----
    Json configs = Json::array();             // the answer of "get-shamir-configs"
    Json allBanksMap = Json::object();
    Json changesToBeSigned = Json::array();
    bool isShamirTrustedPerson = false;
    Json pendingRecoveryRequests = Json::array();
    std::vector<Json> securityAlerts;         // bodies received
    std::map<int64_t, Json> holderSharesOfConfig;
    std::vector<Json> signatures;             // bodies received and accepted
    std::vector<std::pair<int64_t, int64_t>> deniedRequests;  // (shamirConfigId, targetVaultId)
    std::map<int64_t, Json> openSharesOfVault;                 // targetVaultId -> opened shares

    // ---- the user's own recovery ----
    bool hasShamirConfig = true;
    QString recoveryStatus = QStringLiteral("no_pending_recovery_request");
    QString supportEmail = QStringLiteral("support@company.example");
    QString recoveryCreatedAt = QStringLiteral("2024-03-01T10:00:00.000Z");
    QString recoveryExpiryDate = QStringLiteral("2024-03-08T10:00:00.000Z");
    std::optional<QString> recoveryPublicKey;
    std::optional<QString> protectedKeyPair;
    Json openSharesForMe = Json::array();
    Json devicesWithBackup = Json::array();
    std::optional<QString> recoveryPasswordChallenge;  // the last one sent
    QString protectedRecoveryKey = QStringLiteral("protected-recovery-key");
    int finishedRecoveries = 0;
};

class FakeProShamir {
public:
    explicit FakeProShamir(FakeProServer& pro);
    FakeProShamir(const FakeProShamir&) = delete;
    FakeProShamir& operator=(const FakeProShamir&) = delete;

    FakeProShamirState& state() { return m_state; }

private:
    FakeProServer& m_pro;
    FakeProShamirState m_state;
};

}  // namespace testsupport
