// Two users who already trust each other share a vault through the fake
// personal server: creation, invitation, joining, ownership, an edit by the
// invited user and the deletion for everyone.

#include "business_logic/stories/perso_vault/PersoSharingTestFixture.h"

#include "business_logic/platform_and_web_services/local_filesystem/PersoSharedVaultPersistor.h"

using namespace sharingtest;

namespace {

class SharedVaultMembersEndToEndTest : public SharingTest {};

QStringList sharedAccountNames(const PersoVaultEngine& engine, const QString& sharedVaultId) {
    QStringList names;
    for (const auto& a : engine.unlockedState()->internetAccounts) {
        if (a->id().startsWith(sharedVaultId + "/")) names << a->name();
    }
    names.sort();
    return names;
}

TEST_F(SharedVaultMembersEndToEndTest, AliceSharesWithBobGivesHimOwnershipThenDeletesTheVaultForAll) {
    const QString aliceId = fake.state().createVault(kSyncCode);
    const QString bobId = fake.state().createVault(kSyncCode);
    const QString relation = sharing.createRelationship(aliceId);
    sharing.accept(relation, bobId);
    auto a = member(1, aliceId,
                    {TrustedContactAdditionEvent{relation, QStringLiteral("Bob"), kContactKey},
                     TrustedContactConfirmationEvent{relation, bobId}});
    a->_refreshTrustedContactList();
    auto b = member(2, bobId,
                    {TrustedContactAdditionEvent{relation, QStringLiteral("Alice"), kContactKey},
                     TrustedContactConfirmationEvent{relation, aliceId}});
    b->_refreshTrustedContactList();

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

}  // namespace
