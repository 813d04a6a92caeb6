// What awaits a shareholder's approval, against the fake Pro server: the two
// refreshes (on the current Pro vault only, never raising), their run after a
// Pro synchronisation, and the four hooks that follow the current vault.

#include "business_logic/stories/shamir_approval/ShamirStoriesTestFixture.h"

#include "business_logic/external_models/shamir/ShamirFixtures.h"
#include "business_logic/stories/shamir_approval/ShamirApprovalHooks.h"

using namespace shamirstoriestest;
using testsupport::FakeReply;

namespace {

Json hooksChangeToSign() {
    const Json change{{"previousShamirConfig", nullptr},
                      {"thisShamirConfig", shamirfixtures::footprint(Json::array({shamirfixtures::shareholder(11)}))}};
    const Json entry{{"shareholderEmails", Json::object()},
                     {"id", 7},
                     {"name", "Main"},
                     {"minShares", 2},
                     {"supportEmail", "help@bank.example"},
                     {"creatorEmail", "admin@bank.example"},
                     {"createdAt", "2024-03-05T10:00:00.000Z"},
                     {"change", compactJson(change)},
                     {"changeSignatures", Json::array()}};
    return Json{{"bankPublicId", "bankA"}, {"bankName", "Company"}, {"shamirConfigHistory", Json::array({entry})}};
}

Json hooksRecoveryRequest() {
    return Json{{"userVaultId", 44},           {"email", "carol@company.example"},
                {"deviceName", "Laptop"},       {"osFamily", "linux"},
                {"deviceType", "desktop"},      {"recoveryPublicKey", "cHVi"},
                {"bankName", "Company"},        {"shamirConfigId", 7},
                {"closedShares", Json::array({"c2gx"})},
                {"requestedAt", "2024-03-05T10:00:00Z"}, {"expiryDate", "2024-03-12T10:00:00Z"}};
}

class ShamirApprovalHooksTest : public ShamirStoriesTest {
protected:
    void SetUp() override {
        ShamirStoriesTest::SetUp();
        unlockEngine(proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))}));
    }

    std::size_t changesFetches() const { return pro->countOf(QStringLiteral("retrieve-shamir-config-changes-to-approve")); }
    std::size_t recoveriesFetches() const { return pro->countOf(QStringLiteral("retrieve-shamir-recoveries-to-approve")); }
};

}  // namespace

// Each refresh stores the server's answer in the current Pro vault's values;
// a failed fetch is reported under the refresh's name and empties the list,
// the trusted flag kept as it was.
TEST_F(ShamirApprovalHooksTest, RefreshesStoreTheAnswersAndEmptyTheListsOnFailure) {
    currentVault().setValue(CurrentVault{kVaultIndex, true});
    shamir->state().changesToBeSigned = Json::array({hooksChangeToSign()});
    shamir->state().isShamirTrustedPerson = true;
    shamir->state().pendingRecoveryRequests = Json::array({hooksRecoveryRequest()});

    wait(ShamirApprovalStories::refetchShamirConfigChangesToApprove());
    wait(ShamirApprovalStories::refetchShamirRecoveriesToApprove());
    ASSERT_EQ(engine->shamirConfigChangesToApprove.value()->size(), 1u);
    EXPECT_EQ(engine->shamirConfigChangesToApprove.value()->at(0).shamirConfigHistory.back().id, 7);
    ASSERT_EQ(engine->shamirRecoveriesToApprove.value()->size(), 1u);
    EXPECT_EQ(engine->shamirRecoveriesToApprove.value()->at(0).userVaultId, 44);
    EXPECT_TRUE(engine->isShamirTrustedPerson.value());
    EXPECT_TRUE(m_reporter->reports.empty());

    pro->reply(QStringLiteral("retrieve-shamir-config-changes-to-approve"), FakeReply::json(400, Json::object()));
    pro->reply(QStringLiteral("retrieve-shamir-recoveries-to-approve"), FakeReply::json(200, Json{{"what", 1}}));
    wait(ShamirApprovalStories::refetchShamirConfigChangesToApprove());
    wait(ShamirApprovalStories::refetchShamirRecoveriesToApprove());
    EXPECT_TRUE(engine->shamirConfigChangesToApprove.value()->empty());
    EXPECT_TRUE(engine->shamirRecoveriesToApprove.value()->empty());
    EXPECT_TRUE(engine->isShamirTrustedPerson.value());
    EXPECT_EQ(reportContexts(), (QStringList{QStringLiteral("refetchShamirConfigChangesToApprove"),
                                             QStringLiteral("refetchShamirRecoveriesToApprove")}));
    EXPECT_EQ(m_reporter->logs.count(QStringLiteral("refetchShamirConfigChangesToApprove")), 2);
    EXPECT_EQ(m_reporter->logs.count(QStringLiteral("refetchShamirRecoveriesToApprove")), 2);
}

// With the hooks installed, a Pro synchronisation refreshes both lists,
// recoveries first, on the vault that is current then: none, nothing asked.
TEST_F(ShamirApprovalHooksTest, ASynchronisationRefreshesTheCurrentVaultsListsRecoveriesFirst) {
    ShamirApprovalStories::installSynchroHooks();
    engine->lastUpdatedAt = pro->state().lastUpdatedAt;
    pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
    pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;
    shamir->state().isShamirTrustedPerson = true;

    EXPECT_TRUE(wait(engine->_launchProVaultSynchro()));
    EXPECT_EQ(recoveriesFetches() + changesFetches(), 0u);

    currentVault().setValue(CurrentVault{kVaultIndex, true});
    EXPECT_TRUE(wait(engine->_launchProVaultSynchro()));
    EXPECT_EQ(recoveriesFetches(), 1u);
    EXPECT_EQ(changesFetches(), 1u);
    EXPECT_TRUE(engine->isShamirTrustedPerson.value());
    const qsizetype recoveries = m_reporter->logs.lastIndexOf(QStringLiteral("refetchShamirRecoveriesToApprove"));
    const qsizetype changes = m_reporter->logs.lastIndexOf(QStringLiteral("refetchShamirConfigChangesToApprove"));
    EXPECT_LT(recoveries, changes);
}

// Without a current Pro vault (none, or a personal one) every hook gives its
// default and nothing is asked of the server.
TEST_F(ShamirApprovalHooksTest, WithoutACurrentProVaultTheHooksGiveTheirDefaults) {
    engine->isShamirTrustedPerson.setValue(true);
    engine->shamirChainIntegrityBroken.setValue(true);
    for (const std::optional<CurrentVault>& vault : {std::optional<CurrentVault>(), std::optional(CurrentVault{5, false}),
                                                      std::optional(CurrentVault{kVaultIndex, false})}) {
        currentVault().setValue(vault);
        UseShamirConfigChangesToApprove changes;
        UseShamirRecoveriesToApprove recoveries;
        UseIsShamirTrustedPerson trusted;
        UseShamirChainIntegrityBroken broken;
        wait(ShamirApprovalStories::refetchShamirConfigChangesToApprove());
        wait(ShamirApprovalStories::refetchShamirRecoveriesToApprove());
        testsupport::drainEvents();
        EXPECT_TRUE(changes.value()->empty());
        EXPECT_TRUE(recoveries.value()->empty());
        EXPECT_FALSE(trusted.value());
        EXPECT_FALSE(broken.value());
    }
    EXPECT_EQ(changesFetches() + recoveriesFetches(), 0u);
}

// The hooks follow the current vault: once the Pro vault is current, the two
// list hooks start their refreshes and show the answers; the trusted-person
// hook is true with only a configuration change waiting; the chain hook
// follows the engine's flag; back to defaults when no vault is current.
TEST_F(ShamirApprovalHooksTest, TheHooksFollowTheCurrentProVault) {
    shamir->state().changesToBeSigned = Json::array({hooksChangeToSign()});
    shamir->state().isShamirTrustedPerson = false;
    UseShamirConfigChangesToApprove changes;
    UseShamirRecoveriesToApprove recoveries;
    UseIsShamirTrustedPerson trusted;
    UseShamirChainIntegrityBroken broken;
    int changesChanged = 0, trustedChanged = 0, brokenChanged = 0;
    QObject::connect(&changes, &UseShamirConfigChangesToApprove::changed, [&] { ++changesChanged; });
    QObject::connect(&trusted, &UseIsShamirTrustedPerson::changed, [&] { ++trustedChanged; });
    QObject::connect(&broken, &UseShamirChainIntegrityBroken::changed, [&] { ++brokenChanged; });
    EXPECT_EQ(changesFetches() + recoveriesFetches(), 0u);

    currentVault().setValue(CurrentVault{kVaultIndex, true});
    testsupport::spinUntil([&] { return changes.value()->size() == 1u && changesFetches() == 1u && recoveriesFetches() == 1u; });
    EXPECT_EQ(changes.value()->at(0).bankName, QStringLiteral("Company"));
    EXPECT_TRUE(recoveries.value()->empty());
    EXPECT_FALSE(engine->isShamirTrustedPerson.value());
    EXPECT_TRUE(trusted.value());
    EXPECT_FALSE(broken.value());
    EXPECT_GE(changesChanged, 1);
    EXPECT_EQ(trustedChanged, 1);
    EXPECT_EQ(brokenChanged, 0);

    engine->shamirChainIntegrityBroken.setValue(true);
    EXPECT_TRUE(broken.value());
    EXPECT_EQ(brokenChanged, 1);

    // The same vault made current again: the same orchestrator, no new fetch.
    currentVault().setValue(CurrentVault{kVaultIndex, true});
    testsupport::drainEvents();
    EXPECT_EQ(changesFetches(), 1u);

    currentVault().setValue(std::nullopt);
    EXPECT_TRUE(changes.value()->empty());
    EXPECT_FALSE(trusted.value());
    EXPECT_FALSE(broken.value());
    EXPECT_EQ(trustedChanged, 2);
    EXPECT_EQ(brokenChanged, 2);
}
