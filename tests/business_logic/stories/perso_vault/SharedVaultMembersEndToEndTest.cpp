// Two users who already trust each other share a vault through the fake
// personal server: creation, invitation, joining, ownership, an edit by the
// invited user and the deletion for everyone; an invitation and an exclusion
// whose answers are lost after the server applied them; an exclusion or a
// leave cut between its removal event and the server's removal (the program
// killed, the server failing), carried by what comes next.

#include "business_logic/stories/perso_vault/PersoSharingTestFixture.h"

#include "business_logic/platform_and_web_services/local_filesystem/PersoSharedVaultPersistor.h"

#include <QCoreApplication>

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

    // The engine's shared vault of that server id (null when it has none).
    static PersoSharedVaultOrchestratorPtr copyOf(const PersoVaultEngine& engine, const QString& serverId) {
        for (const auto& [id, vault] : engine.sharedVaults) {
            if (vault->serverId == serverId) return vault;
        }
        return nullptr;
    }
    // Bob's shared vault of that server id (null when he has none).
    PersoSharedVaultOrchestratorPtr bobsCopyOf(const QString& serverId) const { return copyOf(*b, serverId); }

    // The recipients listed under that personal server vault id.
    static std::size_t timesListed(const PersoSharedVaultOrchestrator& vault, const QString& vaultId) {
        const std::vector<PersoSharedVaultRecipient>& list = vault.recipients();
        const auto listed = [&vaultId](const PersoSharedVaultRecipient& r) { return r.serverId == vaultId; };
        return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), listed));
    }

    // ---- a removal cut between its two steps ----

    enum class Removal { aliceExcludesBob, bobLeaves };
    enum class Cut { killedOnceSent, serverError, connectionReset };
    struct RemovalCut {
        const char* name;
        Removal removal;
        Cut cut;
    };
    static constexpr RemovalCut kRemovalCuts[] = {
        {"exclusion, program killed once the removal is on the server", Removal::aliceExcludesBob, Cut::killedOnceSent},
        {"exclusion, 500 on the server's removal", Removal::aliceExcludesBob, Cut::serverError},
        {"exclusion, connection reset on the server's removal", Removal::aliceExcludesBob, Cut::connectionReset},
        {"leave, program killed once the removal is on the server", Removal::bobLeaves, Cut::killedOnceSent},
        {"leave, 500 on the server's removal", Removal::bobLeaves, Cut::serverError},
        {"leave, connection reset on the server's removal", Removal::bobLeaves, Cut::connectionReset},
    };

    // The engine that asks the removal.
    std::shared_ptr<PersoVaultEngine>& actorOf(Removal removal) { return removal == Removal::bobLeaves ? b : a; }
    // That vault unlocked again from its file, as after a restart, in the vault list.
    std::shared_ptr<PersoVaultEngine> reopened(int64_t vaultIndex) {
        auto engine = PersoVaultEngine::create({vaultIndex, QStringLiteral("Perso %1").arg(vaultIndex)});
        runTask(engine->authWithPassword(QStringLiteral("correct horse")));
        vaultListOrchestrator().persoVaultOrchestrators[vaultIndex] = engine;
        return engine;
    }

    // A new "Team" of Alice's that Bob joined (recipient 2); its server id.
    QString teamWithBob() {
        const QString team = runTask(a->createSharedVault(QStringLiteral("Team"), QStringLiteral("Alice")));
        EXPECT_TRUE(runTask(a->inviteConfirmedTrustedContactToShareVault(team, relation)));
        EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
        const QString serverId = (*a->sharedVaults.find(team))->serverId;
        EXPECT_TRUE(bobsCopyOf(serverId));
        return serverId;
    }

    // Bob's removal asked by the case's actor and cut after the removal event
    // reached the server, before the server removed Bob: the actor killed
    // right after its upload was stored (then unlocked again from its files),
    // or the server's removal failing.
    void cutRemoval(const RemovalCut& c, const QString& serverId) {
        std::shared_ptr<PersoVaultEngine>& actor = actorOf(c.removal);
        const int64_t actorIndex = c.removal == Removal::bobLeaves ? 2 : 1;
        const QString elId = copyOf(*actor, serverId)->elId;
        const QString route = QStringLiteral("remove-recipient-from-shared-vault");
        if (c.cut == Cut::killedOnceSent) {
            testsupport::CrashChild child(QStringLiteral(TESSARYN_CRASH_CHILD_ENGINE),
                                          qEnvironmentVariable("XDG_DATA_HOME"), QCoreApplication::applicationName(),
                                          fake.origin(), QStringLiteral("remove-shared-recipient"),
                                          QStringList{QString::number(actorIndex), elId, QStringLiteral("2")});
            fake.whenApplied(kSharedUpdateRoute, [&child](const Json&) { child.kill(); });
            child.start();
            child.waitForExit();
            fake.whenApplied(kSharedUpdateRoute, nullptr);
            ASSERT_TRUE(child.crashed()) << child.markers().join(u' ').toStdString();
            actor.reset();
            actor = reopened(actorIndex);
        } else {
            if (c.cut == Cut::serverError) fake.serverErrorNext(route, FaultTiming::beforeEffect);
            if (c.cut == Cut::connectionReset) fake.resetConnectionNext(route, FaultTiming::beforeEffect);
            EXPECT_ANY_THROW(runTask(actor->removeRecipientFromSharedVault(elId, 2)));
        }
        ASSERT_TRUE(sharing.sharedVault(serverId).members.contains(bobId)) << "cut before the server's removal";
        const std::vector<TessarynEvent> onServer = sharedEventsOnServer(serverId);
        ASSERT_NE(std::find(onServer.begin(), onServer.end(), TessarynEvent{SharedVaultRecipientRemovalEvent{2}}),
                  onServer.end())
            << "cut after the removal reached the server";
    }

    // The events the fake's shared vault holds, decrypted with Alice's key.
    std::vector<TessarynEvent> sharedEventsOnServer(const QString& serverId) {
        const QByteArray key = QByteArray::fromBase64(copyOf(*a, serverId)->secretKey.toLatin1());
        std::vector<TessarynEvent> events;
        for (const QString& payload : sharing.sharedVault(serverId).payloads()) {
            const DecryptionResult clear = TessarynCryptographyV2::decryptWithSecretKey(payload, key);
            if (clear.isSuccess) events.push_back(TessarynEvent::fromJson(parseJson(clear.decryptedText->toStdString())));
        }
        return events;
    }

    // Alice adds an account to the shared vault and synchronises; Bob
    // synchronises: he must find neither the shared vault nor the account.
    void bobReadsNothingWrittenNow(const QString& serverId, const QString& accountName) {
        const QString team = copyOf(*a, serverId)->elId;
        EXPECT_TRUE(runTask(a->createInternetAccount("alice", accountName, std::nullopt, team + "/0_0", "pw",
                                                     std::nullopt, {})));
        EXPECT_TRUE(runTask(a->launchFullSynchro()).empty());
        EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
        EXPECT_FALSE(bobsCopyOf(serverId)) << "Bob still holds the shared vault";
        for (const auto& account : b->unlockedState()->internetAccounts) {
            EXPECT_NE(account->name(), accountName) << "Bob read an account written after his removal";
        }
        EXPECT_FALSE(sharing.sharedVault(serverId).members.contains(bobId));
        EXPECT_EQ(timesListed(*copyOf(*a, serverId), bobId), 0u);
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

// Alice gives Bob ownership, excludes him, then invites him again: he comes
// back a reader, with his own new index, and every party replaying the log
// (Alice, Bob, anyone reading the server's copy) sees the same owners.
TEST_F(SharedVaultMembersEndToEndTest, AMemberExcludedThenInvitedAgainHasOnlyTheLevelItIsInvitedWith) {
    pairAliceAndBob();
    const QString serverId = teamWithBob();
    const QString team = copyOf(*a, serverId)->elId;
    runTask(a->addRecipientOwnershipOnSharedVault(team, 2));
    EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
    ASSERT_EQ(bobsCopyOf(serverId)->myAccessLevel(), OwnerAccess);

    runTask(a->removeRecipientFromSharedVault(team, 2));
    EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
    ASSERT_FALSE(bobsCopyOf(serverId)) << "excluded";

    EXPECT_TRUE(runTask(a->inviteConfirmedTrustedContactToShareVault(team, relation)));
    EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
    const PersoSharedVaultOrchestratorPtr bobView = bobsCopyOf(serverId);
    ASSERT_TRUE(bobView) << "invited again";
    ASSERT_EQ(timesListed(*bobView, bobId), 1u);
    const auto listed = std::find_if(bobView->recipients().begin(), bobView->recipients().end(),
                                     [this](const PersoSharedVaultRecipient& r) { return r.serverId == bobId; });
    const int64_t bobIndex = listed->idx;
    EXPECT_EQ(bobView->myRecipientIndex, std::optional<int64_t>(bobIndex));
    EXPECT_EQ(bobView->myAccessLevel(), ReaderAccess);

    // A party that only reads the server's log.
    EventList log;
    int64_t index = 0;
    for (const TessarynEvent& event : sharedEventsOnServer(serverId)) log.emplace(index++, event);
    auto reader = std::make_shared<PersoSharedVaultOrchestrator>(3, QStringLiteral("9_9"), serverId,
                                                                 copyOf(*a, serverId)->secretKey,
                                                                 QStringLiteral("another-vault"), kSyncCode, 1);
    reader->setContent(RawPersoSharedVaultContent(std::move(log), {}, -1));
    for (const PersoSharedVaultOrchestratorPtr& view : {copyOf(*a, serverId), bobView, reader}) {
        EXPECT_EQ(view->ownerIndexes, std::set<int64_t>{1});
        EXPECT_EQ(view->recipientAccessLevel(bobIndex), ReaderAccess);
        EXPECT_EQ(view->recipients(), copyOf(*a, serverId)->recipients());
    }
    const SharedVaultDTO* shown = a->unlockedState()->sharedVaults.find(team);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->recipients.size(), 2u);

    // As a reader, Bob may not exclude Alice.
    EXPECT_ANY_THROW(runTask(b->removeRecipientFromSharedVault(bobView->elId, 1)));
    EXPECT_TRUE(sharing.sharedVault(serverId).members.contains(aliceId));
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

// The removal's next synchronisation by the one who asked it tells the
// server: from then on Bob reads nothing that is written.
TEST_F(SharedVaultMembersEndToEndTest, ACutRemovalIsCarriedByTheNextSynchronisation) {
    pairAliceAndBob();
    int round = 0;
    for (const RemovalCut& c : kRemovalCuts) {
        SCOPED_TRACE(c.name);
        const QString serverId = teamWithBob();
        cutRemoval(c, serverId);
        if (HasFatalFailure()) return;
        EXPECT_TRUE(runTask(actorOf(c.removal)->launchFullSynchro()).empty());
        EXPECT_FALSE(sharing.sharedVault(serverId).members.contains(bobId)) << "carried by the synchronisation";
        bobReadsNothingWrittenNow(serverId, QStringLiteral("After %1").arg(++round));
    }
}

// Asking the removal again (the excluded member is no longer listed, the
// user who left no longer lists himself) finishes it instead of failing.
TEST_F(SharedVaultMembersEndToEndTest, ACutRemovalAskedAgainIsFinished) {
    pairAliceAndBob();
    int round = 0;
    for (const RemovalCut& c : kRemovalCuts) {
        SCOPED_TRACE(c.name);
        const QString serverId = teamWithBob();
        cutRemoval(c, serverId);
        if (HasFatalFailure()) return;
        const std::shared_ptr<PersoVaultEngine>& actor = actorOf(c.removal);
        runTask(actor->removeRecipientFromSharedVault(copyOf(*actor, serverId)->elId, 2));
        EXPECT_FALSE(sharing.sharedVault(serverId).members.contains(bobId));
        if (c.removal == Removal::bobLeaves) {
            EXPECT_FALSE(bobsCopyOf(serverId)) << "left";
        }
        bobReadsNothingWrittenNow(serverId, QStringLiteral("Again %1").arg(++round));
    }
}

// Deleting the shared vault for everyone while the server still counts Bob
// as a member (Alice's list no longer shows him) leaves no member.
TEST_F(SharedVaultMembersEndToEndTest, DeletionForEveryoneAfterACutRemovalLeavesNoMember) {
    pairAliceAndBob();
    for (const RemovalCut& c : kRemovalCuts) {
        SCOPED_TRACE(c.name);
        const QString serverId = teamWithBob();
        cutRemoval(c, serverId);
        if (HasFatalFailure()) return;
        // Alice learns of Bob's leave without carrying it (it is his).
        if (c.removal == Removal::bobLeaves) {
            EXPECT_TRUE(runTask(a->launchFullSynchro()).empty());
        }
        const QString team = copyOf(*a, serverId)->elId;
        ASSERT_EQ(timesListed(*copyOf(*a, serverId), bobId), 0u);
        runTask(a->deleteSharedVaultForAllRecipients(team));
        EXPECT_TRUE(sharing.sharedVault(serverId).members.empty());
        EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
        EXPECT_FALSE(bobsCopyOf(serverId));
    }
}

}  // namespace
