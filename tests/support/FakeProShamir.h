#pragma once

// The Shamir routes of the fake Pro server, over their own state. Full-session
// routes (the shareholder's and the backup owner's) answer 401 without a
// granted "deviceSession"; device-only routes (the user who recovers) answer
// 401 "badDeviceSession" without a granted "deviceOnlySession".
//
// The user's own recovery goes "no_pending_recovery_request" -> (request)
// "pending" -> ("refused" or, once shares are opened for the user, "ready");
// "abort-shamir-recovery" and "finish-shamir-recovery" end it. As a server
// would, it keeps the protected key pair of the request (a formatP003 text with
// a challenge) without being able to open it: "get-shamir-recovery-challenge"
// answers that text's salt, costs and challenge, and "get-recovery-key-pair"
// compares the response with the one the text carries (401 "bad_password"
// when it differs) before it hands the text back. Without a stored text both
// answer 403 "no_pending_recovery_request".
//
//     FakeProServer pro(account);
//     FakeProShamir shamir(pro);                        // installs the routes
//     shamir.state().configs.push_back(aConfigObject);
//     shamir.answerRecoveryAsHolders(7, {{11, firstHolderKeys}});  // status "ready"
//
// The object must outlive the requests the server answers.

#include "business_logic/services/foundation/Json.h"
#include "support/FakeProServer.h"

#include <QByteArray>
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
    int refusedRecoveryResponses = 0;
    int finishedRecoveries = 0;
};

// A shareholder's sharing key pair (raw bytes), with which the fake plays its device.
struct FakeShamirHolderKeys {
    QByteArray publicKey;
    QByteArray secretKey;
};

class FakeProShamir {
public:
    explicit FakeProShamir(FakeProServer& pro);
    FakeProShamir(const FakeProShamir&) = delete;
    FakeProShamir& operator=(const FakeProShamir&) = delete;

    FakeProShamirState& state() { return m_state; }

    // The shareholders' devices approve the pending request: each holder given
    // opens, in order, its shares of the configuration's last backup
    // (holderSharesOfConfig) with its own key and seals them to the stored
    // recovery public key (raw libsodium); the shares go, in holder order, to
    // openSharesForMe and the status becomes "ready". std::runtime_error when
    // no request or backup is stored or a share does not open.
    void answerRecoveryAsHolders(int64_t shamirConfigId, const std::map<int64_t, FakeShamirHolderKeys>& holders);

private:
    FakeProServer& m_pro;
    FakeProShamirState m_state;
};

}  // namespace testsupport
