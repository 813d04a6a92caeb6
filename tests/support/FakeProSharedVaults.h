#pragma once

// The shared-vault and recipient routes of the fake Pro server, over their own
// state: the company's users (the account's own user included), and each
// shared vault with its content, version stamp and recipients. Like a real Pro
// server it answers a full-session call without a granted session with 401
// (so the client re-authenticates), a user without access to a shared vault
// with 401 on "get-shared-vault-data" (the access was taken away), a stale
// version stamp with "outdated", and a change of rights that would leave no
// owner with 403 "last_owner_error".
//
//     FakeProServer pro(account);
//     FakeProSharedVaults sharing(pro);                 // installs the routes
//     sharing.state().users.push_back({7, "bob@company.example", "bob-public-key"});
//     ... the client's calls ...
//     EXPECT_EQ(sharing.state().sharedVaults.at(12).name, "Team");
//
// Routes can still be scripted through the server (pro.reply(...)). The object
// must outlive the requests the server answers (create it after the server,
// destroy it before).

#include "business_logic/services/foundation/Json.h"
#include "support/FakeProServer.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace testsupport {

struct FakeProCompanyUser {
    int64_t id = 0;
    QString email;
    QString publicKey;
};

struct FakeProSharedVaultRecipient {
    int64_t userId = 0;
    QString accessLevel;  // "owner", "editor", "reader" or "blind"
    QString encryptedSharedVaultKey;
};

struct FakeProSharedVault {
    int64_t id = 0;
    QString name;
    QString encryptedData;
    QString lastUpdatedAt;
    int version = 0;
    std::vector<FakeProSharedVaultRecipient> recipients;
    Json lastVaultStats;
    Json lastContentDetails;
};

struct FakeProSharingState {
    // The account's own user.
    int64_t myUserId = 1;
    std::vector<FakeProCompanyUser> users;
    std::map<int64_t, FakeProSharedVault> sharedVaults;
    int64_t nextSharedVaultId = 12;
    // Search sessions granted by the e-mail search, and the session each search arrived with.
    std::set<QString> searchSessions;
    std::vector<std::optional<QString>> searchSessionsReceived;
};

class FakeProSharedVaults {
public:
    explicit FakeProSharedVaults(FakeProServer& pro);
    FakeProSharedVaults(const FakeProSharedVaults&) = delete;
    FakeProSharedVaults& operator=(const FakeProSharedVaults&) = delete;

    FakeProSharingState& state() { return m_state; }
    // The recipient entry of user in the shared vault; none when absent.
    FakeProSharedVaultRecipient* recipientOf(int64_t sharedVaultId, int64_t userId);

private:
    FakeProServer& m_pro;
    FakeProSharingState m_state;
};

}  // namespace testsupport
