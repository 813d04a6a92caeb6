// Two users who already trust each other share a vault through the fake
// personal server: creation, invitation, joining, ownership, an edit by the
// invited user and the deletion for everyone; an invitation and an exclusion
// whose answers are lost after the server applied them.

#include "business_logic/stories/perso_vault/PersoSharingTestFixture.h"

#include "business_logic/platform_and_web_services/local_filesystem/PersoSharedVaultPersistor.h"

#include <algorithm>
#include <functional>

using namespace sharingtest;

namespace {

class SharedVaultMembersEndToEndTest : public SharingTest {
protected:
    // Alice (vault 1) and Bob (vault 2), trusted contacts of each other.
    void pairAliceAndBob() {
        TrustedPair pair = trustedPair();
        aliceId = pair.aliceId;
        bobId = pair.bobId;
        relation = pair.relation;
        a = std::move(pair.alice);
        b = std::move(pair.bob);
    }

    // Bob's shared vault of that server id (null when he has none).
    PersoSharedVaultOrchestratorPtr bobsCopyOf(const QString& serverId) const {
        for (const auto& [id, vault] : b->sharedVaults) {
            if (vault->serverId == serverId) return vault;
        }
        return nullptr;
    }

    // The recipients listed under that personal server vault id.
    static std::size_t timesListed(const PersoSharedVaultOrchestrator& vault, const QString& vaultId) {
        const std::vector<PersoSharedVaultRecipient>& list = vault.recipients();
        const auto listed = [&vaultId](const PersoSharedVaultRecipient& r) { return r.serverId == vaultId; };
        return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), listed));
    }

    QString aliceId;
    QString bobId;
    QString relation;
    std::shared_ptr<PersoVaultEngine> a;
    std::shared_ptr<PersoVaultEngine> b;
};

QStringList sharedAccountNames(const PersoVaultEngine& engine, const QString& sharedVaultId) {
    QStringList names;
    for (const auto& a : engine.unlockedState()->internetAccounts) {
        if (a->id().startsWith(sharedVaultId + "/")) names << a->name();
    }
    names.sort();
    return names;
}

TEST_F(SharedVaultMembersEndToEndTest, AliceSharesWithBobGivesHimOwnershipThenDeletesTheVaultForAll) {
    pairAliceAndBob();

    // Alice creates "Team" with two accounts and invites Bob.
    const QString team = runTask(a->createSharedVault(QStringLiteral("Team"), QStringLiteral("Alice")));
    for (const char* name : {"Mail", "Bank"}) {
        EXPECT_TRUE(runTask(a->createInternetAccount("alice", name, std::nullopt, team + "/0_0", "pw", std::nullopt, {})));
    }
    EXPECT_TRUE(runTask(a->inviteConfirmedTrustedContactToShareVault(team, relation)));

    // Bob's full synchronisation turns the message into the shared vault.
    EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
    ASSERT_EQ(b->sharedVaults.size(), 1u);
    const QString bobTeam = b->sharedVaults.begin()->first;
    const PersoSharedVaultOrchestratorPtr bobView = b->sharedVaults.begin()->second;
    EXPECT_EQ(bobView->myRecipientIndex, std::optional<int64_t>(2));
    EXPECT_EQ(sharedAccountNames(*b, bobTeam), (QStringList{"Bank", "Mail"}));

    // Alice makes Bob an owner; Bob renames an account; Alice sees it.
    runTask(a->addRecipientOwnershipOnSharedVault(team, 2));
    EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
    EXPECT_EQ(bobView->myAccessLevel(), OwnerAccess);
    QString mail;
    for (const auto& account : b->unlockedState()->internetAccounts) {
        if (account->name() == "Mail") mail = account->id();
    }
    ASSERT_FALSE(mail.isEmpty());
    // A queued edit, carried by Bob's next synchronisation.
    runTask(b->editInternetAccountName(mail, QStringLiteral("Mailbox")));
    EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
    EXPECT_EQ(sharedAccountNames(*b, bobTeam), (QStringList{"Bank", "Mailbox"}));
    EXPECT_TRUE(runTask(a->launchFullSynchro()).empty());
    EXPECT_EQ(sharedAccountNames(*a, team), (QStringList{"Bank", "Mailbox"}));

    // Alice deletes it for everyone: Bob's next synchronisation drops it.
    runTask(a->deleteSharedVaultForAllRecipients(team));
    EXPECT_TRUE(a->sharedVaults.empty());
    EXPECT_FALSE(PersoSharedVaultPersistor::hasFile(1, team));
    ASSERT_TRUE(PersoSharedVaultPersistor::hasFile(2, bobTeam));
    EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
    EXPECT_TRUE(b->sharedVaults.empty());
    EXPECT_FALSE(PersoSharedVaultPersistor::hasFile(2, bobTeam));
    EXPECT_TRUE(sharedAccountNames(*b, bobTeam).isEmpty());
}

// The server applied the invitation and its answer was lost: Alice keeps the
// addition queued and written, her next synchronisation sends it and Bob
// joins as recipient 2. Inviting him again lists him no second time, and the
// deletion for everyone takes him out.
TEST_F(SharedVaultMembersEndToEndTest, AnInvitationWhoseAnswerIsLostMakesTheContactARecipientOnce) {
    pairAliceAndBob();
    const QString team = runTask(a->createSharedVault(QStringLiteral("Team"), QStringLiteral("Alice")));
    EXPECT_TRUE(
        runTask(a->createInternetAccount("alice", "Mail", std::nullopt, team + "/0_0", "pw", std::nullopt, {})));
    const PersoSharedVaultOrchestratorPtr aliceView = *a->sharedVaults.find(team);
    const QString serverId = aliceView->serverId;

    fake.dropConnectionAfterEffectNext(QStringLiteral("invite-contact-to-shared-vault"));
    EXPECT_ANY_THROW(runTask(a->inviteConfirmedTrustedContactToShareVault(team, relation)));
    ASSERT_TRUE(sharing.sharedVault(serverId).members.contains(bobId)) << "applied by the server";
    const std::vector<TessarynEvent> addition{SharedVaultRecipientAdditionEvent{2, bobId, QStringLiteral("Bob")}};
    EXPECT_EQ(aliceView->content().eventQueue, addition);
    const std::optional<RawPersoSharedVaultContent> file = sharedFileOf(aliceView);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->eventQueue, addition);

    EXPECT_TRUE(runTask(a->launchFullSynchro()).empty());
    EXPECT_TRUE(aliceView->content().eventQueue.empty()) << "sent";
    EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
    const PersoSharedVaultOrchestratorPtr bobView = bobsCopyOf(serverId);
    ASSERT_TRUE(bobView);
    EXPECT_EQ(bobView->myRecipientIndex, std::optional<int64_t>(2));
    EXPECT_EQ(bobView->myAccessLevel(), ReaderAccess);

    // Invited again: the message and the invitation go again, no other recipient.
    EXPECT_TRUE(runTask(a->inviteConfirmedTrustedContactToShareVault(team, relation)));
    EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
    EXPECT_EQ(b->sharedVaults.size(), 1u);
    for (const PersoSharedVaultOrchestratorPtr& view : {aliceView, bobView}) {
        EXPECT_EQ(view->recipients().size(), 2u);
        EXPECT_EQ(timesListed(*view, bobId), 1u);
    }

    runTask(a->deleteSharedVaultForAllRecipients(team));
    EXPECT_FALSE(sharing.sharedVault(serverId).members.contains(bobId));
    EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
    EXPECT_FALSE(bobsCopyOf(serverId)) << "dropped by Bob";
}

// Alice excludes Bob and the server applies it, its answer lost: the removal
// went out first, so Alice's list drops Bob, and his next synchronisation,
// which the server refuses, drops the shared vault.
TEST_F(SharedVaultMembersEndToEndTest, AnExclusionWhoseAnswerIsLostLeavesTheMemberOutOfEveryView) {
    pairAliceAndBob();
    const QString route = QStringLiteral("remove-recipient-from-shared-vault");
    const std::vector<std::pair<const char*, std::function<void()>>> faults{
        {"connection closed after applying", [&] { fake.dropConnectionAfterEffectNext(route); }},
        {"500 after applying", [&] { fake.serverErrorNext(route, FaultTiming::afterEffect); }},
    };
    for (const auto& [name, fault] : faults) {
        SCOPED_TRACE(name);
        const QString team = runTask(a->createSharedVault(QStringLiteral("Team"), QStringLiteral("Alice")));
        ASSERT_TRUE(runTask(a->inviteConfirmedTrustedContactToShareVault(team, relation)));
        ASSERT_TRUE(runTask(b->launchFullSynchro()).empty());
        const PersoSharedVaultOrchestratorPtr aliceView = *a->sharedVaults.find(team);
        const QString serverId = aliceView->serverId;
        ASSERT_TRUE(bobsCopyOf(serverId));

        fault();
        EXPECT_ANY_THROW(runTask(a->removeRecipientFromSharedVault(team, 2)));
        EXPECT_FALSE(sharing.sharedVault(serverId).members.contains(bobId)) << "applied by the server";

        EXPECT_TRUE(runTask(a->launchFullSynchro()).empty());
        EXPECT_EQ(timesListed(*aliceView, bobId), 0u);
        const SharedVaultDTO* shown = a->unlockedState()->sharedVaults.find(team);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->recipients, (std::vector<PersoSharedVaultRecipient>{{1, QStringLiteral("Alice"), aliceId}}));
        EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
        EXPECT_FALSE(bobsCopyOf(serverId)) << "as the server has it";
    }
}

}  // namespace
