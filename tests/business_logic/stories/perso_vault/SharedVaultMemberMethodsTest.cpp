// Personal shared vaults from the personal vault: creation, invitation of a
// trusted contact, owners, exclusion, leaving and deletion for everyone,
// against the fake personal server.

#include "business_logic/stories/perso_vault/PersoItemTestFixture.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultMemberExceptions.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "support/RawSodiumFormats.h"

#include <functional>

namespace {

using namespace itemtest;

// Standard base64 of 32 bytes of 0x05: the relationship key.
const QString kMemberContactKey = QStringLiteral("BQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQU=");
// Serves both as the server id that accepts the relationship and as the recipient id in the shared
// vault's events, so mailbox, member and event checks all compare against this one value.
const QString kMemberContactVault = QStringLiteral("vault-bob");

// Each test drives a PersoVaultEngine through one member operation, then compares two sides: what
// the engine holds (shared vaults, queues, recipients) and what the fake server recorded (log,
// invitations, removed recipients, mailboxes). A step done on one side only, or done twice,
// therefore shows up.
class SharedVaultMemberTest : public PersoItemTest {
protected:
    // A relationship accepted by Bob's vault (pending when !accepted), known to the engine.
    QString plantContact(PersoVaultEngine& engine, bool accepted = true) {
        // The relationship is created on the fake server first because the contact given to the
        // engine must carry the same relation id; invitations look the contact up by it.
        const QString relation = sharing.createRelationship(vaultId);
        std::optional<QString> server;
        if (accepted) {
            sharing.accept(relation, kMemberContactVault);
            server = kMemberContactVault;
        }
        // For a pending contact the server id stays nullopt, so the engine knows the relationship
        // but no vault to invite. APendingContactIsNotInvited relies on that.
        engine.setTrustedContacts({TrustedContactCache{relation, QStringLiteral("Bob"), kMemberContactKey, server}});
        return relation;
    }
    const PersoSharedVaultOrchestrator& shared(const PersoVaultEngine& engine) {
        // Dereferences the find result without a check, so call it only while kItemShared is
        // registered; tests that expect the vault to be gone compare find with nullptr instead.
        return **engine.sharedVaults.find(kItemShared);
    }
    // The content the shared vault's file holds.
    RawPersoSharedVaultContent sharedFile() {
        // A second orchestrator with the same ids and keys loads the file by itself, so the result
        // shows what was persisted and not what the engine still has in memory.
        auto reader = std::make_shared<PersoSharedVaultOrchestrator>(1, kItemShared, sharedServerId, kSharedKey,
                                                                     vaultId, kSyncCode, 3);
        runTask(reader->initFromFile());
        return reader->content();
    }
};

TEST_F(SharedVaultMemberTest, CreationRegistersQueuesAndSetsUpTheSharedVaultOnTheServer) {
    auto engine = itemEngine();
    // The last argument, false, holds back the personal vault's synchronisation: the creation
    // event must still be in its queue below. The next test leaves the argument out and finds the
    // event on the server.
    const QString id = runTask(engine->createSharedVault(QStringLiteral("Team"), QStringLiteral("Me"), false));

    EXPECT_EQ(id, QStringLiteral("3_41"));
    ASSERT_EQ(queueOf(*engine).size(), 1u);
    const auto* created = queueOf(*engine)[0].getIf<SharedVaultCreationEvent>();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->elId, id);
    ASSERT_EQ(sharing.sharedVaults.size(), 1u);
    // Taking begin() is sound only because the size was just asserted to be 1. The event must
    // carry the id the server gave, or the personal vault would point to a shared vault that does
    // not exist.
    EXPECT_EQ(created->serverId, sharing.sharedVaults.begin()->first);
    // The key travels as base64 text inside the event; decoded it must be exactly 32 bytes.
    EXPECT_EQ(QByteArray::fromBase64(created->secretKey.toLatin1()).size(), 32);
    ASSERT_NE(engine->sharedVaults.find(id), nullptr);
    const PersoSharedVaultOrchestrator& vault = **engine.get()->sharedVaults.find(id);
    // The creator is recipient 1 and owner at once, worked out from the vault's own creation
    // events without reading anything back from the server.
    EXPECT_EQ(vault.myRecipientIndex, std::optional<int64_t>(1));
    EXPECT_EQ(vault.myAccessLevel(), OwnerAccess);
    // The shared vault's own events reached the server; the personal vault's wait.
    EXPECT_EQ(sharing.sharedVaults.begin()->second.log.size(), 2u);
    // With a name given, two events went up, the name and the first recipient, and none is left
    // queued. Two separate queues are at play: this one belongs to the shared vault, while queueOf
    // reads the personal vault's.
    EXPECT_TRUE(vault.content().eventQueue.empty());
    EXPECT_TRUE(serverEvents().empty());
}

TEST_F(SharedVaultMemberTest, CreationWithSyncSendsTheCreationAndAOneElementVaultHasNoName) {
    auto engine = itemEngine();
    // No name stands for a shared vault made for one element. The default for the omitted last
    // argument synchronises the personal vault too.
    const QString id = runTask(engine->createSharedVault(std::nullopt, QStringLiteral("Me")));

    EXPECT_TRUE(queueOf(*engine).empty());
    const std::vector<TessarynEvent> sent = serverEvents();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getIf<SharedVaultCreationEvent>()->elId, id);
    // The key is taken from the event the personal vault sent, so opening the payloads with it
    // proves that another device reading that event could decrypt the shared vault.
    const QByteArray key = QByteArray::fromBase64(sent[0].getIf<SharedVaultCreationEvent>()->secretKey.toLatin1());
    std::vector<Json> onServer;
    for (const QString& payload : sharing.sharedVaults.begin()->second.payloads()) {
        const auto clear = testsupport::rawsodium::rawOpenK002(payload.toLatin1(), key);
        ASSERT_TRUE(clear);
        onServer.push_back(parseJson(clear->toStdString()));
    }
    // One event more than for a named vault: the unique element marker comes first, then the name,
    // then the recipient. The name event is still sent, with "-" in place of a real name.
    ASSERT_EQ(onServer.size(), 3u);
    EXPECT_EQ(onServer[0]["T"], "sharedVaultSetUniqueElement");
    EXPECT_EQ(onServer[1]["name"], "-");
    EXPECT_EQ(onServer[2]["T"], "sharedVaultAddRecipient");
}

TEST_F(SharedVaultMemberTest, ATimedOutCreationQueuesNothing) {
    auto engine = itemEngine();
    // The failure hits the request that creates the vault on the server. With no server id to
    // refer to, neither a creation event nor a registered shared vault may remain afterwards.
    fake.failNext(QStringLiteral("create-shared-vault"), testsupport::FakeReply::status(408));
    EXPECT_EQ(errorTypeOf(engine->createSharedVault(QStringLiteral("Team"), QStringLiteral("Me"))),
              typeid(TimeOutAPIException).name());
    EXPECT_TRUE(queueOf(*engine).empty());
    EXPECT_EQ(engine->sharedVaults.size(), 0u);
}

TEST_F(SharedVaultMemberTest, NextRecipientIndexFollowsTheHighestOne) {
    // Built on its own, without engine or server, since the next index depends only on the vault's
    // content: stored events plus queued ones.
    PersoSharedVaultOrchestrator vault(1, kItemShared, QStringLiteral("s"), kSharedKey, QStringLiteral("v"), kSyncCode, 3);
    vault.setContent(sharedContentOf({SharedVaultRecipientAdditionEvent{1, "a", "A"},
                                      SharedVaultRecipientAdditionEvent{2, "b", "B"},
                                      SharedVaultRecipientAdditionEvent{4, "c", "C"}}));
    // Indexes 1, 2 and 4 give 5: the highest plus one. The gap at 3 is not filled, since 3 may
    // have belonged to someone removed.
    EXPECT_EQ(vault._nextRecipientIndex(), 5);
    // An index removed is never handed out again, queued additions counted.
    vault.setContent(sharedContentOf({SharedVaultRecipientAdditionEvent{1, "a", "A"},
                                      SharedVaultRecipientAdditionEvent{2, "b", "B"},
                                      SharedVaultRecipientAdditionEvent{4, "c", "C"},
                                      SharedVaultRecipientRemovalEvent{4}},
                                     {SharedVaultRecipientAdditionEvent{5, "d", "D"},
                                      SharedVaultRecipientRemovalEvent{5}}));
    // The stored events reach 4 and the queued addition reaches 5; both were removed again, yet
    // they still count, so the result is 6. Counting only present recipients would give 3.
    EXPECT_EQ(vault._nextRecipientIndex(), 6);
    vault.setContent(sharedContentOf({}));
    // With no recipient addition at all there is no highest index to start from, so the call
    // throws instead of returning 1.
    EXPECT_THROW(vault._nextRecipientIndex(), EmptySharedVaultRecipientListException);
}

TEST_F(SharedVaultMemberTest, InvitationSendsTheMessageTheStoredEventsThenTheAddition) {
    // Passing a second list, even an empty one, gives the engine the shared vault kItemShared,
    // with this user as its owner at index 1. Events put in that list extend the vault's content
    // but do not appear in sharedServerEvents().
    auto engine = itemEngine({}, std::vector<TessarynEvent>{});
    const QString relation = plantContact(*engine);
    // The id may carry an element path after the slash; the part before it selects the shared
    // vault. True means the contact was invited, false that the relationship is still pending.
    EXPECT_TRUE(runTask(engine->inviteConfirmedTrustedContactToShareVault(kItemShared + "/1_3_1", relation)));

    const std::vector<QString>& box = sharing.mailboxOf(relation, kMemberContactVault);
    ASSERT_EQ(box.size(), 1u);
    // The mailbox message is sealed with the relationship key, not with the shared vault's key,
    // because it is the message that hands that second key to the contact.
    const auto clear = testsupport::rawsodium::rawOpenK002(
        box[0].toLatin1(), QByteArray::fromBase64(kMemberContactKey.toLatin1()));
    ASSERT_TRUE(clear);
    // Compared as text and not as parsed JSON, so field names, their order and the absence of
    // spaces are all part of the check.
    EXPECT_EQ(QString::fromUtf8(*clear), QStringLiteral(R"({"serverSharedVaultID":")") + sharedServerId +
                                             QStringLiteral(R"(","sharedVaultSecret":")") + kSharedKey +
                                             QStringLiteral(R"(","T":"sharedVault"})"));
    const testsupport::FakeSharedVault& onServer = sharing.sharedVault(sharedServerId);
    ASSERT_EQ(onServer.invitations.size(), 1u);
    EXPECT_EQ(onServer.invitations[0].first, kMemberContactVault);
    std::vector<int64_t> given;
    for (const auto& [index, payload] : onServer.invitations[0].second) given.push_back(index);
    // The invitation hands over the events already stored, at indexes 0 and 1. The addition of
    // recipient 2 is not among them: it is synchronised afterwards and is the one new event on the
    // server.
    EXPECT_EQ(given, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(sharedServerEvents(),
              (std::vector<TessarynEvent>{SharedVaultRecipientAdditionEvent{2, kMemberContactVault, "Bob"}}));
    EXPECT_TRUE(onServer.members.contains(kMemberContactVault));
}

TEST_F(SharedVaultMemberTest, AVaultWhoseCreationIsOnlyQueuedGivesNoStoredEvents) {
    auto engine = itemEngine();
    const QString serverId = sharing.createSharedVault(vaultId);
    // The vault is registered on the server but its creation events exist only in the local queue,
    // which is the state between creating a shared vault and its first synchronisation.
    const auto vault = PersoSharedVaultOrchestrator::create(1, vaultId, kSyncCode, kItemShared, serverId, kSharedKey,
                                                            QStringLiteral("Team"), QStringLiteral("Me"), 3);
    engine->sharedVaults.set(kItemShared, vault);
    const QString relation = plantContact(*engine);
    EXPECT_TRUE(runTask(engine->inviteConfirmedTrustedContactToShareVault(kItemShared, relation)));
    ASSERT_EQ(sharing.sharedVault(serverId).invitations.size(), 1u);
    // Stored events are handed over under their server index, and queued events have none yet, so
    // the list is empty while the invitation itself still goes through.
    EXPECT_TRUE(sharing.sharedVault(serverId).invitations[0].second.empty());
    // The creation events and the addition went up with the synchronisation.
    EXPECT_EQ(sharing.sharedVault(serverId).log.size(), 3u);
}

TEST_F(SharedVaultMemberTest, APendingContactIsNotInvited) {
    auto engine = itemEngine({}, std::vector<TessarynEvent>{});
    const QString relation = plantContact(*engine, false);
    EXPECT_FALSE(runTask(engine->inviteConfirmedTrustedContactToShareVault(kItemShared, relation)));
    EXPECT_TRUE(sharedQueueOf(*engine).empty());
    EXPECT_TRUE(sharing.relationships.at(relation).mailboxes[kMemberContactVault].empty());
    // The user is still the sole recipient. A recipient added before the relationship is accepted
    // would have no server id.
    EXPECT_EQ(shared(*engine).recipients().size(), 1u);
}

// The server may have applied a failed invitation: the addition stays queued
// for the next synchronisation. Trying again sends the message and the
// invitation again and adds no second recipient.
TEST_F(SharedVaultMemberTest, AFailedInvitationKeepsTheAdditionAndASecondTryAddsNoOtherRecipient) {
    auto engine = itemEngine({}, std::vector<TessarynEvent>{});
    const QString relation = plantContact(*engine);
    fake.failNext(QStringLiteral("invite-contact-to-shared-vault"), testsupport::FakeReply::status(500));
    // An empty string from errorTypeOf means no error was raised; which error comes out does not
    // matter here, only that the failure is not swallowed.
    EXPECT_NE(errorTypeOf(engine->inviteConfirmedTrustedContactToShareVault(kItemShared, relation)), "");
    const std::vector<TessarynEvent> addition{SharedVaultRecipientAdditionEvent{2, kMemberContactVault, "Bob"}};
    EXPECT_EQ(sharedQueueOf(*engine), addition);
    EXPECT_EQ(shared(*engine).recipients().size(), 2u);
    // The fake refused the request without applying it, so no invitation is recorded, although the
    // mailbox message had already gone out by then.
    EXPECT_TRUE(sharing.sharedVault(sharedServerId).invitations.empty());

    EXPECT_TRUE(runTask(engine->inviteConfirmedTrustedContactToShareVault(kItemShared, relation)));
    // Two messages, one per attempt, since the message precedes the invitation request. There is
    // one invitation because the first was refused, and one addition because the queued one was
    // reused.
    EXPECT_EQ(sharing.mailboxOf(relation, kMemberContactVault).size(), 2u);
    EXPECT_EQ(sharing.sharedVault(sharedServerId).invitations.size(), 1u);
    EXPECT_EQ(sharedServerEvents(), addition);
    EXPECT_EQ(shared(*engine).recipients().size(), 2u);
}

TEST_F(SharedVaultMemberTest, UnknownSharedVaultOrContactFailsBeforeAnythingIsSent) {
    auto engine = itemEngine({}, std::vector<TessarynEvent>{});
    const QString relation = plantContact(*engine);
    EXPECT_EQ(errorTypeOf(engine->inviteConfirmedTrustedContactToShareVault("9_9/1_3_1", relation)),
              typeid(UnknownSharedVaultException).name());
    EXPECT_EQ(errorTypeOf(engine->inviteConfirmedTrustedContactToShareVault(kItemShared, "nobody")),
              typeid(UnknownInvitedContactException).name());
    // Index 1 is a valid recipient in the real shared vault, so the error can come only from the
    // unknown vault id. The next call reverses this: the vault is known and index 7 is not.
    EXPECT_EQ(errorTypeOf(engine->addRecipientOwnershipOnSharedVault("9_9/1_3_1", 1)),
              typeid(UnknownSharedVaultException).name());
    EXPECT_EQ(errorTypeOf(engine->removeRecipientFromSharedVault(kItemShared, 7)),
              typeid(UnknownSharedVaultRecipientException).name());
    EXPECT_TRUE(sharedQueueOf(*engine).empty());
    EXPECT_TRUE(sharing.relationships.at(relation).mailboxes[kMemberContactVault].empty());
    EXPECT_TRUE(sharing.sharedVault(sharedServerId).removedRecipients.empty());
}

TEST_F(SharedVaultMemberTest, OwnershipIsGivenAndTakenThroughTheSharedVault) {
    auto engine = itemEngine({}, std::vector<TessarynEvent>{SharedVaultRecipientAdditionEvent{2, "vault-b", "B"}});
    runTask(engine->addRecipientOwnershipOnSharedVault(kItemShared + "/1_3_1", 2));
    EXPECT_EQ(shared(*engine).recipientAccessLevel(2), OwnerAccess);
    runTask(engine->removeRecipientOwnershipOnSharedVault(kItemShared, 2));
    EXPECT_NE(shared(*engine).recipientAccessLevel(2), OwnerAccess);
    // Both events are on the server in the order of the calls and the queue is empty, so each
    // ownership change was synchronised by its own call.
    EXPECT_EQ(sharedServerEvents(), (std::vector<TessarynEvent>{GiveSharedVaultOwnershipEvent{2},
                                                                RemoveSharedVaultOwnershipEvent{2}}));
    EXPECT_TRUE(sharedQueueOf(*engine).empty());
}

TEST_F(SharedVaultMemberTest, AReaderCannotChangeMembersOrOwners) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(PersoVaultEngine&, const QString&)> run;
        QString message;
    };
    // The messages differ by operation, so comparing them shows which ownership check stopped the
    // call and not just that one did.
    const std::vector<Case> cases = {
        {"give", [](PersoVaultEngine& e, const QString&) { return e.addRecipientOwnershipOnSharedVault(kItemShared, 1); },
         QStringLiteral("You must be owner to change recipients.")},
        {"take", [](PersoVaultEngine& e, const QString&) { return e.removeRecipientOwnershipOnSharedVault(kItemShared, 1); },
         QStringLiteral("You must be owner to change recipients.")},
        {"exclude", [](PersoVaultEngine& e, const QString&) { return e.removeRecipientFromSharedVault(kItemShared, 1); },
         QStringLiteral("You must be owner to remove a recipient.")},
        {"delete for all", [](PersoVaultEngine& e, const QString&) { return e.deleteSharedVaultForAllRecipients(kItemShared); },
         QStringLiteral("You must be owner to revoke recipients from a vault.")},
        {"invite",
         [](PersoVaultEngine& e, const QString& relation) -> QCoro::Task<> {
             // This call yields a bool while the table needs tasks without a result, so a small
             // coroutine awaits it and drops the value. Its reference parameters stay valid
             // because runTask finishes before engine and relation go out of scope.
             auto inviting = e.inviteConfirmedTrustedContactToShareVault(kItemShared, relation);
             co_await std::move(inviting);
         },
         QStringLiteral("You must be owner to change recipients.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new shared vault on the server, so a removal or event left by
        // one case cannot hide or cause a failure in the next.
        sharing.sharedVaults.clear();
        fake.state().vault(vaultId);
        // The last argument is this user's own recipient index. At 2 the user is a plain reader,
        // and recipient 1, the target in the table, is someone else.
        auto engine = itemEngine({}, std::vector<TessarynEvent>{}, 2);
        const QString relation = plantContact(*engine);
        try {
            runTask(c.run(*engine, relation));
            ADD_FAILURE() << "no error";
        } catch (const NotSharedVaultOwnerException& e) {
            EXPECT_EQ(e.text(), c.message);
        }
        // The refusal must come before any change: nothing queued in either vault, nobody removed
        // on the server, and the shared vault still registered. An event queued first would be
        // sent by a later synchronisation.
        EXPECT_TRUE(sharedQueueOf(*engine).empty());
        EXPECT_TRUE(queueOf(*engine).empty());
        EXPECT_TRUE(sharing.sharedVault(sharedServerId).removedRecipients.empty());
        EXPECT_NE(engine->sharedVaults.find(kItemShared), nullptr);
    }
}

TEST_F(SharedVaultMemberTest, AReaderLeavesTheSharedVault) {
    auto engine = itemEngine({}, std::vector<TessarynEvent>{}, 2);
    // Index 2 is the user's own, so the same method that excludes others takes the leaving path,
    // which needs no ownership.
    runTask(engine->removeRecipientFromSharedVault(kItemShared, 2));
    EXPECT_EQ(sharing.sharedVault(sharedServerId).removedRecipients, (std::vector<QString>{vaultId}));
    EXPECT_EQ(sharedServerEvents(), (std::vector<TessarynEvent>{SharedVaultRecipientRemovalEvent{2}}));
    // Leaving touches both logs: the shared vault receives the removal of recipient 2, and the
    // personal vault a drop event so that the vault is not kept there.
    EXPECT_EQ(serverEvents(), (std::vector<TessarynEvent>{SharedVaultDropEvent{kItemShared}}));
    EXPECT_EQ(engine->sharedVaults.find(kItemShared), nullptr);
}

// The log already removed this user (a leave cut before its removals were
// kept): leaving again tells the server, queues no second removal, and drops
// the shared vault.
TEST_F(SharedVaultMemberTest, LeavingAgainAfterTheLogRemovedTheUserTellsTheServer) {
    // The removal is part of the content from the start, so the user is no longer listed although
    // index 2 is passed.
    auto engine = itemEngine({}, std::vector<TessarynEvent>{SharedVaultRecipientRemovalEvent{2}}, 2);
    // The server's refusal, once this user is out, drops the shared vault in its owning vault.
    struct Listed {
        explicit Listed(std::shared_ptr<PersoVaultEngine> engine) {
            vaultListOrchestrator().persoVaultOrchestrators[1] = std::move(engine);
        }
        // The vault list is global state, so the entry is erased in a destructor: it goes away
        // even if the test leaves early by an exception, and later tests do not find this engine.
        ~Listed() { vaultListOrchestrator().persoVaultOrchestrators.erase(1); }
    } listed(engine);
    runTask(engine->removeRecipientFromSharedVault(kItemShared, 2));
    EXPECT_EQ(sharing.sharedVault(sharedServerId).removedRecipients, (std::vector<QString>{vaultId}));
    EXPECT_TRUE(sharedServerEvents().empty());
    EXPECT_EQ(serverEvents(), (std::vector<TessarynEvent>{SharedVaultDropEvent{kItemShared}}));
    EXPECT_EQ(engine->sharedVaults.find(kItemShared), nullptr);
}

TEST_F(SharedVaultMemberTest, LeavingBeforeTheOwnIndexIsKnownDropsTheSharedVaultLocally) {
    auto engine = itemEngine({}, std::vector<TessarynEvent>{}, 2);
    // Only the other recipient is known: this user's index is not.
    auto vault = std::make_shared<PersoSharedVaultOrchestrator>(1, kItemShared, sharedServerId, kSharedKey, vaultId,
                                                                kSyncCode, 3);
    vault->setContent(sharedContentOf({SharedVaultRecipientAdditionEvent{1, "someone-else", "Bob"}}));
    engine->sharedVaults.set(kItemShared, vault);
    // Without an index no removal event can be written and the server is not asked to remove
    // anyone. Only the personal vault changes: it records the drop and forgets the shared vault.
    runTask(engine->removeRecipientFromSharedVault(kItemShared, std::nullopt));
    EXPECT_TRUE(sharing.sharedVault(sharedServerId).removedRecipients.empty());
    EXPECT_EQ(serverEvents(), (std::vector<TessarynEvent>{SharedVaultDropEvent{kItemShared}}));
    EXPECT_EQ(engine->sharedVaults.find(kItemShared), nullptr);
}

// The removal is synchronised before the server is told: the server finds
// it in the log when it removes the member, and a failure of the request
// comes after it went out. A synchronisation that could not reach the
// server tells nothing to the server and is no postponed success.
TEST_F(SharedVaultMemberTest, AnOwnerExcludesAnotherRecipientOnceTheRemovalIsSynchronised) {
    const std::vector<TessarynEvent> removal{SharedVaultRecipientRemovalEvent{2}};
    {
        SCOPED_TRACE("answered");
        auto engine = itemEngine({}, std::vector<TessarynEvent>{SharedVaultRecipientAdditionEvent{2, "vault-b", "B"}});
        std::vector<TessarynEvent> heldWhenRemoved;
        // The hook runs as the server applies the request and copies the log at that moment.
        // Checking the log only after the call could not tell which of the two steps came first.
        fake.whenApplied(QStringLiteral("remove-recipient-from-shared-vault"),
                         [&](const Json&) { heldWhenRemoved = sharedServerEvents(); });
        runTask(engine->removeRecipientFromSharedVault(kItemShared, 2));
        // The hook captures a local of this block by reference, so it must be cleared before the
        // block ends; the later blocks send the same request.
        fake.whenApplied(QStringLiteral("remove-recipient-from-shared-vault"), nullptr);
        EXPECT_EQ(heldWhenRemoved, removal);
        // The caller names index 2, the server is given the vault id behind it. The owner stays a
        // member, hence no drop event in the personal vault.
        EXPECT_EQ(sharing.sharedVault(sharedServerId).removedRecipients, (std::vector<QString>{"vault-b"}));
        EXPECT_TRUE(serverEvents().empty());
        EXPECT_NE(engine->sharedVaults.find(kItemShared), nullptr);
    }
    {
        SCOPED_TRACE("refused");
        sharing.sharedVaults.clear();
        auto engine = itemEngine({}, std::vector<TessarynEvent>{SharedVaultRecipientAdditionEvent{2, "vault-b", "B"}});
        fake.failNext(QStringLiteral("remove-recipient-from-shared-vault"), testsupport::FakeReply::status(500));
        EXPECT_EQ(errorTypeOf(engine->removeRecipientFromSharedVault(kItemShared, 2)),
                  typeid(ServerInternalErrorException).name());
        EXPECT_TRUE(sharedQueueOf(*engine).empty());
        EXPECT_EQ(sharedServerEvents(), removal);
        // The refused request does not bring the recipient back: the removal is already in the
        // log, so the list stays at the owner alone.
        EXPECT_EQ(shared(*engine).recipients().size(), 1u);
    }
    {
        SCOPED_TRACE("server not reached");
        sharing.sharedVaults.clear();
        auto engine = itemEngine({}, std::vector<TessarynEvent>{SharedVaultRecipientAdditionEvent{2, "vault-b", "B"}});
        // The fake keeps counting across the blocks of this test, so the count is taken here and
        // compared later instead of being expected to be zero.
        const std::size_t requests = fake.countOf(QStringLiteral("remove-recipient-from-shared-vault"));
        fake.resetConnectionNext(QStringLiteral("update-shared-vault-events"), FaultTiming::beforeEffect);
        try {
            runTask(engine->removeRecipientFromSharedVault(kItemShared, 2));
            ADD_FAILURE() << "no error";
        } catch (const SynchronisationPostponedError&) {
            ADD_FAILURE() << "postponed";
        } catch (const HttpTransportError&) {
        }
        // The connection broke before the server applied the update, so the removal is still
        // queued and the member removal request, which must follow it, was not sent.
        EXPECT_EQ(sharedQueueOf(*engine), removal);
        EXPECT_EQ(fake.countOf(QStringLiteral("remove-recipient-from-shared-vault")), requests);
    }
}

// A removal the server did not confirm is kept in the shared vault's file
// until it does; inviting the contact again gives it up, so that no later
// synchronisation takes the contact out again.
TEST_F(SharedVaultMemberTest, AnUnconfirmedExclusionIsWrittenAndANewInvitationGivesItUp) {
    auto engine = itemEngine({}, std::vector<TessarynEvent>{SharedVaultRecipientAdditionEvent{2, kMemberContactVault, "Bob"}});
    const QString relation = plantContact(*engine);
    // Events passed to itemEngine do not make the contact a member on the fake server, so
    // membership is added by hand; otherwise the final members check would not show that the
    // contact was kept.
    sharing.addMember(sharedServerId, kMemberContactVault);
    fake.failNext(QStringLiteral("remove-recipient-from-shared-vault"), testsupport::FakeReply::status(500));
    EXPECT_EQ(errorTypeOf(engine->removeRecipientFromSharedVault(kItemShared, 2)),
              typeid(ServerInternalErrorException).name());
    // A pending removal keeps the vault id next to the index, because the server request needs the
    // id and the recipient is no longer in the list to look it up.
    const std::vector<PendingRecipientRemoval> pending{{2, kMemberContactVault}};
    EXPECT_EQ(shared(*engine).content().pendingRecipientRemovals, pending);
    EXPECT_EQ(sharedFile().pendingRecipientRemovals, pending);

    EXPECT_TRUE(runTask(engine->inviteConfirmedTrustedContactToShareVault(kItemShared, relation)));
    EXPECT_TRUE(shared(*engine).content().pendingRecipientRemovals.empty());
    EXPECT_TRUE(sharedFile().pendingRecipientRemovals.empty());
    // A further synchronisation is where a leftover pending removal would be sent again. The
    // member checks that follow only mean something after this call.
    EXPECT_FALSE(runTask((*engine->sharedVaults.find(kItemShared))->synchronizeSharedVault()));
    EXPECT_TRUE(sharing.sharedVault(sharedServerId).members.contains(kMemberContactVault));
    EXPECT_TRUE(sharing.sharedVault(sharedServerId).removedRecipients.empty());
    // Listed again, under a new index: the one it had is never handed out again.
    EXPECT_EQ(shared(*engine).recipients().back(), (PersoSharedVaultRecipient{3, "Bob", kMemberContactVault}));
}

TEST_F(SharedVaultMemberTest, DeletionForAllRemovesTheOthersThenTheUserAndDropsTheVault) {
    auto engine = itemEngine({}, std::vector<TessarynEvent>{SharedVaultRecipientAdditionEvent{2, "vault-b", "B"},
                                                            SharedVaultRecipientAdditionEvent{3, "vault-c", "C"}});
    runTask(engine->deleteSharedVaultForAllRecipients(kItemShared + "/1_3_4"));
    // Order matters in this list: the user comes last, because once out of the vault they could no
    // longer remove the others.
    EXPECT_EQ(sharing.sharedVault(sharedServerId).removedRecipients,
              (std::vector<QString>{"vault-b", "vault-c", vaultId}));
    // Unlike an exclusion, deletion for everyone writes no removal events to the shared log; the
    // server requests alone remove the recipients, and the personal vault records the drop.
    EXPECT_TRUE(sharedServerEvents().empty());
    EXPECT_EQ(serverEvents(), (std::vector<TessarynEvent>{SharedVaultDropEvent{kItemShared}}));
    EXPECT_EQ(engine->sharedVaults.find(kItemShared), nullptr);
    // The shared vault never had a file: nothing is acknowledged.
    EXPECT_TRUE(fake.state().vault(vaultId).acknowledgedSharedVaultRevocations.empty());
}

}  // namespace
