// The pull of the trusted contacts' messages and the full synchronisation of a
// personal vault against the fake personal server, up to two users sharing a
// shared vault through it.

#include "business_logic/stories/perso_vault/PersoSharingTestFixture.h"

#include "business_logic/business_state/exceptions/ContactExceptions.h"

#include <algorithm>

using namespace sharingtest;

namespace {

// Context of the reports about a pull that fails as a whole. A failure with a single message is
// reported under the next tag, and the tests count the two apart.
const QString kPullGuardTag = QStringLiteral("TrustedContactMethods._pullTrustedContactsEvents");
const QString kPullMessageTag = QStringLiteral("TrustedContactMethods._pullTrustedContactEvents");
const QString kCleanUpMessages = QStringLiteral("clean-up-contact-messages");

// The acceptance on the fake server and the confirmation in Alice's log are set separately. That
// lets a test put the two out of step, as they are between Bob's acceptance and Alice's next pull.
class PersoFullSynchroTest : public SharingTest {
protected:
    // Vault 1 ("Alice", device 1) with a contact "Bob" (vault 2) invited by
    // Alice; confirmed in Alice's log when `confirmed`, accepted on the server
    // when `accepted`.
    void SetUp() override {
        SharingTest::SetUp();
        aliceId = fake.state().createVault(kSyncCode);
        bobId = fake.state().createVault(kSyncCode);
        // Created by Alice and left pending. Tests that need Bob's side call sharing.accept
        // themselves.
        relationship = sharing.createRelationship(aliceId);
    }

    // The argument affects the log of the engine and nothing on the server. The contact's key is
    // in the addition event, so it is known before the confirmation.
    std::shared_ptr<PersoVaultEngine> alice(bool confirmed) {
        std::vector<TessarynEvent> stored{TrustedContactAdditionEvent{relationship, QStringLiteral("Bob"), kContactKey}};
        if (confirmed) stored.push_back(TrustedContactConfirmationEvent{relationship, bobId});
        auto engine = member(1, aliceId, stored);
        // The contact list is derived from the log, which was put in place without a
        // synchronisation, so it is refreshed by hand.
        engine->_refreshTrustedContactList();
        return engine;
    }

    // Failures of the pull come back in the error field of the result, next to the changed flag,
    // because a pull can both queue events and fail on one message.
    PersoVaultEngine::TrustedContactPull pull(const std::shared_ptr<PersoVaultEngine>& engine) {
        return runTask(engine->_pullTrustedContactEvents(relationship));
    }

    // An exception_ptr does not reveal its type, so it is thrown again and caught. A null pointer
    // gives false, and an exception derived from E counts as a match.
    template <class E>
    static bool holds(const std::exception_ptr& error) {
        if (!error) return false;
        try {
            std::rethrow_exception(error);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }

    // Returns a copy, so a later pull cannot alter a queue that a test is comparing.
    std::vector<TessarynEvent> queueOf(const std::shared_ptr<PersoVaultEngine>& engine) const {
        return engine->rawContent->eventQueue;
    }

    QString aliceId;
    QString bobId;
    QString relationship;
};

}  // namespace

TEST_F(PersoFullSynchroTest, APendingContactGivesNoChangeAndNeitherWritesNorCleansUp) {
    // Pending on both sides: the server has no acceptance and the log no confirmation. With
    // nothing to record there must be no write and no request to clear messages.
    auto engine = alice(false);
    const PersoVaultEngine::TrustedContactPull result = pull(engine);
    EXPECT_FALSE(result.changed);
    EXPECT_FALSE(result.error);
    EXPECT_FALSE(hasFile());
    EXPECT_EQ(fake.countOf(kCleanUpMessages), 0u);
    EXPECT_TRUE(queueOf(engine).empty());
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(PersoFullSynchroTest, AConfirmationWithoutMessagesChangesTheVaultWrittenBeforeTheCleanUp) {
    sharing.accept(relationship, bobId);
    auto engine = alice(false);
    std::optional<RawPersoVaultContent> onDisk;
    // Reads the vault's file at the moment the server applies the clean-up, which is the one way
    // to see the order of the two steps.
    fake.whenApplied(kCleanUpMessages, [&](const Json&) { onDisk = fileOf(); });
    const PersoVaultEngine::TrustedContactPull result = pull(engine);
    // The hook refers to the local variable above and is removed before that goes out of scope.
    fake.whenApplied(kCleanUpMessages, nullptr);
    EXPECT_TRUE(result.changed);
    EXPECT_FALSE(result.error);
    const std::vector<TessarynEvent> confirmed{TrustedContactConfirmationEvent{relationship, bobId}};
    EXPECT_EQ(queueOf(engine), confirmed);
    // The file must already hold the event here. Cleaning up first would lose the information for
    // good if the application stopped before the write, as the server would no longer have it.
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(onDisk->eventQueue, confirmed);
}

// Each case: the messages Bob left, the events queued, the pull's error.
TEST_F(PersoFullSynchroTest, EachMessageQueuesItsEventInOrderAndBadOnesAreSkippedAndStillCleanedUp) {
    sharing.accept(relationship, bobId);
    // Differs from the contact's key, so a message encrypted with it cannot be authenticated on
    // Alice's side.
    const QString wrongKey = QStringLiteral("CQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQk=");
    // Encrypts any text with the right key. The result passes decryption and fails later, when its
    // content is read, unlike "hello Alice", which is not encrypted at all.
    const auto clearText = [](const char* text) {
        return TessarynCryptographyV2::encryptWithSecretKey(QString::fromUtf8(text),
                                                            QByteArray::fromBase64(kContactKey.toLatin1()));
    };
    // The two kinds of bad message are told apart: one that cannot be decrypted sets the pull's
    // error and is not reported, while one that decrypts to something unreadable is reported and
    // leaves the error empty.
    struct Case {
        const char* title;
        std::vector<QString> messages;
        std::vector<TessarynEvent> queued;
        bool decryptionError;
        std::size_t reports;
    };
    const std::vector<Case> cases{
        {"dataBackup then dropDataBackup",
         {contactMessage(DataBackupMessage{}), contactMessage(DropDataBackupMessage{})},
         {ContactDataBackup{relationship}, ContactDataBackupCancellation{relationship}},
         false,
         0},
        {"password backup given and withdrawn",
         {contactMessage(MasterPasswordBackupMessage{QStringLiteral("backup-key")}),
          contactMessage(DropMasterPasswordBackupMessage{})},
         {ContactPasswordBackup{relationship, QStringLiteral("backup-key")},
          ContactPasswordBackupCancellation{relationship}},
         false,
         0},
        {"unauthenticated, then a good one",
         {contactMessage(DataBackupMessage{}, wrongKey), contactMessage(DropDataBackupMessage{})},
         {ContactDataBackupCancellation{relationship}},
         true,
         0},
        {"not a message text at all", {QStringLiteral("hello Alice"), contactMessage(DataBackupMessage{})},
         {ContactDataBackup{relationship}}, true, 0},
        {"not JSON, and a kind outside the table",
         {clearText("not json {"), clearText(R"({"T":"surprise"})"), contactMessage(DataBackupMessage{})},
         {ContactDataBackup{relationship}},
         false,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto engine = alice(true);
        for (const QString& message : c.messages) sharing.plantMessage(relationship, aliceId, message);
        // The reporter lives through all the cases, so the count before the pull is subtracted.
        // The last case expects 2 more, one for each unreadable text.
        const std::size_t reports = reportsUnder(kPullMessageTag);
        const PersoVaultEngine::TrustedContactPull result = pull(engine);
        EXPECT_TRUE(result.changed);
        EXPECT_EQ(queueOf(engine), c.queued);
        // The file has to match the queue, since the messages are removed from the server and
        // could not be read a second time.
        EXPECT_EQ(fileOf().eventQueue, c.queued);
        EXPECT_EQ(holds<ContactMessageDecryptionException>(result.error), c.decryptionError);
        if (c.decryptionError) {
            try {
                std::rethrow_exception(result.error);
            } catch (const ContactMessageDecryptionException& e) {
                EXPECT_EQ(e.contactName(), QStringLiteral("Bob"));
            }
        } else {
            EXPECT_FALSE(result.error);
        }
        EXPECT_EQ(reportsUnder(kPullMessageTag) - reports, c.reports);
        // Bad messages are cleared along with the good ones. Left in the mailbox, they would fail
        // again at each pull.
        EXPECT_TRUE(sharing.mailboxOf(relationship, aliceId).empty());
        // A report may say that a message was unreadable but must not quote it, as the content is
        // private between the two contacts.
        for (const auto& report : m_reporter->reports) {
            EXPECT_FALSE(report.message.contains(QStringLiteral("surprise"))) << report.message.toStdString();
            EXPECT_FALSE(report.message.contains(QStringLiteral("not json"))) << report.message.toStdString();
        }
    }
}

TEST_F(PersoFullSynchroTest, ASharedVaultMessageQueuesACreationWithTheNextIdOnceHoweverOftenDelivered) {
    sharing.accept(relationship, bobId);
    auto engine = alice(true);
    const int64_t counter = engine->rawContent->metadata.lastElementIndex;
    const QString message = contactMessage(SharedVaultMessage{QStringLiteral("shared-vault-9"), kSharedKey});
    sharing.plantMessage(relationship, aliceId, message);
    // The same message twice in one mailbox: the second has to be recognised by the shared vault
    // it names, while the creation from the first is still just queued.
    sharing.plantMessage(relationship, aliceId, message);
    pull(engine);
    // One creation, under the id that follows the counter read before the pull: a counter of 40
    // would give "1_41".
    const std::vector<TessarynEvent> created{
        SharedVaultCreationEvent{QStringLiteral("1_%1").arg(counter + 1), QStringLiteral("shared-vault-9"), kSharedKey}};
    EXPECT_EQ(queueOf(engine), created);

    // Delivered again later: still one.
    sharing.plantMessage(relationship, aliceId, message);
    pull(engine);
    EXPECT_EQ(queueOf(engine), created);
}

// A revocation is an expected end of the relationship: the contact is dropped from the log and the
// error handed to the caller, without a report.
TEST_F(PersoFullSynchroTest, ARevokedContactIsCleanedUpAndDroppedAndTheRevocationReturned) {
    sharing.accept(relationship, bobId);
    sharing.revoke(relationship);
    auto engine = alice(true);
    const PersoVaultEngine::TrustedContactPull result = pull(engine);
    EXPECT_TRUE(result.changed);
    EXPECT_TRUE(holds<RevokedContactException>(result.error));
    EXPECT_EQ(queueOf(engine), std::vector<TessarynEvent>{TrustedContactDropEvent{relationship}});
    // Alice cleans up her own side of the relationship on the server, once.
    EXPECT_EQ(sharing.relationships.at(relationship).cleanedUpBy, std::vector<QString>{aliceId});
    EXPECT_EQ(reportsUnder(kPullGuardTag), 0u);
}

TEST_F(PersoFullSynchroTest, AnotherTypedFailureIsReportedAndReturned) {
    sharing.accept(relationship, bobId);
    auto engine = alice(true);
    // An error code the client does not know. It must not be taken for a revocation, which would
    // drop the contact.
    fake.failNext(QStringLiteral("get-contact-messages"),
                  testsupport::FakeReply::json(403, Json{{"error", "something_new"}}));
    const PersoVaultEngine::TrustedContactPull result = pull(engine);
    EXPECT_FALSE(result.changed);
    EXPECT_TRUE(holds<UnexpectedApiResult>(result.error));
    EXPECT_EQ(reportsUnder(kPullGuardTag), 1u);
    // The messages were not read, so they must stay on the server for a later pull.
    EXPECT_EQ(fake.countOf(kCleanUpMessages), 0u);
}

TEST_F(PersoFullSynchroTest, APlainTextMessageNeverStopsAFullSyncFromSynchronisingEverySharedVault) {
    sharing.accept(relationship, bobId);
    auto engine = alice(true);
    const QString first = sharing.createSharedVault(aliceId);
    const QString second = sharing.createSharedVault(aliceId);
    open(engine, QStringLiteral("1_61"), first);
    open(engine, QStringLiteral("1_62"), second);
    sharing.plantMessage(relationship, aliceId, QStringLiteral("just some words"));

    const std::vector<std::exception_ptr> failures = runTask(engine->launchFullSynchro());
    // The bad message is returned in the list instead of being thrown, which is what lets the
    // synchronisation go on to the shared vaults.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(holds<ContactMessageDecryptionException>(failures.front()));
    // One status request for each of the two shared vaults. The second run below adds two more,
    // which makes 4.
    EXPECT_EQ(fake.countOf(kSharedStatusRoute), 2u);
    EXPECT_TRUE(sharing.mailboxOf(relationship, aliceId).empty());

    // The next one finds nothing left to trip on.
    EXPECT_TRUE(runTask(engine->launchFullSynchro()).empty());
    EXPECT_EQ(fake.countOf(kSharedStatusRoute), 4u);
}

TEST_F(PersoFullSynchroTest, ARevokedSharedVaultDoesNotStopTheOthersAndIsDroppedByAThirdDeviceSync) {
    auto engine = member(1, aliceId);
    std::vector<QString> serverIds;
    // Opens 1_70, 1_71 and 1_72. The middle one is removed later, so that there is a shared vault
    // on either side of the failing one.
    for (int i = 0; i < 3; ++i) {
        serverIds.push_back(sharing.createSharedVault(aliceId));
        open(engine, QStringLiteral("1_7%1").arg(i), serverIds.back());
    }
    runTask(engine->launchDeviceSynchro());  // the creations stored, the files written by a first full sync below
    EXPECT_TRUE(runTask(engine->launchFullSynchro()).empty());
    const std::size_t deviceSyncs = fake.countOf(kSyncGetRoute);
    const std::size_t statuses = fake.countOf(kSharedStatusRoute);

    sharing.removeMember(serverIds[1], aliceId);
    const std::vector<std::exception_ptr> failures = runTask(engine->launchFullSynchro());
    // Losing the membership is handled by dropping the shared vault and is not counted as a
    // failure.
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(fake.countOf(kSharedStatusRoute) - statuses, 2u);  // the other two
    EXPECT_EQ(fake.countOf(kSyncGetRoute) - deviceSyncs, 2u);    // the first and the one after the drop
    EXPECT_EQ(engine->sharedVaults.size(), 2u);
    EXPECT_FALSE(engine->sharedVaults.contains(QStringLiteral("1_71")));
    EXPECT_TRUE(engine->rawContent->eventQueue.empty());  // the drop went out
    EXPECT_FALSE(PersoSharedVaultPersistor::hasFile(1, QStringLiteral("1_71")));
}

TEST_F(PersoFullSynchroTest, AFailingSharedVaultIsCollectedAndTheStateRebuiltWhenADeviceSyncFails) {
    auto engine = member(1, aliceId);
    const QString shared = sharing.createSharedVault(aliceId);
    open(engine, QStringLiteral("1_81"), shared);
    // The request for the shared vault's events is refused with this error, which comes back as a
    // failure in the list and in one report, whereas the lost membership of the test above leads
    // to a drop.
    fake.failNext(kSharedGetRoute, testsupport::FakeReply::json(403, Json{{"error", "revoked"}}));
    const std::vector<std::exception_ptr> failures = runTask(engine->launchFullSynchro());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(holds<RevokedContactException>(failures.front()));
    EXPECT_EQ(reportsUnder(QStringLiteral("PersoSynchroMethods.launchFullSynchro")), 1u);

    const int calls = bridgeCalls();
    // A failure of the vault's own synchronisation is thrown to the caller and not collected.
    fake.deviceRevokedNext(kSyncGetRoute);
    expectFailure<PersoDeviceRevokedException>([&engine]() -> QCoro::Task<> {
        auto syncing = engine->launchFullSynchro();
        co_await std::move(syncing);
    }());
    // One more bridge call in spite of the exception: the state is still rebuilt on the way out.
    EXPECT_EQ(bridgeCalls(), calls + 1);
}

TEST_F(PersoFullSynchroTest, OneStateIsPublishedShowingWhatTheDeviceAndEverySharedVaultMerged) {
    auto engine = member(1, aliceId);
    const QString shared = sharing.createSharedVault(aliceId);
    open(engine, QStringLiteral("1_91"), shared);
    runTask(engine->launchFullSynchro());
    // Another device's account in the vault, another member's in the shared vault,
    // and a drop of a second shared vault that this device still holds.
    fake.state().appendEvent(aliceId, encrypted(account(QStringLiteral("2_1"), QStringLiteral("pw"))), 2);
    // Written straight into the server's log at its next index, so this device learns of the
    // account through the synchronisation alone.
    testsupport::FakeSharedVault& onServer = sharing.sharedVault(shared);
    onServer.log.emplace(onServer.nextIndex(),
                         testsupport::FakePersoEvent{encryptedShared(account(QStringLiteral("3_1_1"), QStringLiteral("pw"),
                                                                             QStringLiteral("0_0"))),
                                                     fake.state().clock});
    // Synchronised once while Alice is a member, then taken away from her, so the counted run has
    // to merge two logs and drop a shared vault.
    const QString revoked = sharing.createSharedVault(aliceId);
    open(engine, QStringLiteral("1_92"), revoked);
    runTask(engine->launchFullSynchro());
    sharing.removeMember(revoked, aliceId);

    int published = 0;
    // Subscribed after the preparatory runs, so their states are not counted. The subscription is
    // held in a variable for as long as the counting goes on.
    Subscription counting = engine->subscribe([&](const PersoVaultStatePtr&) { ++published; });
    EXPECT_TRUE(runTask(engine->launchFullSynchro()).empty());
    EXPECT_EQ(published, 1) << "the device synchronisations leave the state to the one rebuild at the end";
    QStringList ids;
    for (const auto& a : engine->unlockedState()->internetAccounts) ids << a->id();
    // Sorted, as the order of the accounts in the state is not what is being checked.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("1_91/3_1_1"), QStringLiteral("2_1")}));
    EXPECT_FALSE(engine->sharedVaults.contains(QStringLiteral("1_92")));
}

TEST_F(PersoFullSynchroTest, TwoUsersShareASharedVaultEditItBothWaysConvergeAndTheRemovedOneDropsIt) {
    sharing.accept(relationship, bobId);
    auto a = alice(true);
    // Bob's log holds the same relationship and key from his side, with Alice as the contact and
    // her vault id in the confirmation.
    auto b = member(2, bobId,
                    {TrustedContactAdditionEvent{relationship, QStringLiteral("Alice"), kContactKey},
                     TrustedContactConfirmationEvent{relationship, aliceId}});
    b->_refreshTrustedContactList();
    const auto api = ServiceRegistry::instance().get<TessarynApi>();

    // Alice creates the shared vault and puts an account in it.
    const QString shared = sharing.createSharedVault(aliceId);
    const QString aliceEl = QStringLiteral("1_90");
    open(a, aliceEl, shared);
    const QString item = QStringLiteral("1_1_1");
    runTask(a->_applySharedEvent(aliceEl, SharedVaultRecipientAdditionEvent{1, aliceId, QStringLiteral("Alice")}, false));
    runTask(a->_applySharedEvent(aliceEl, account(item, QStringLiteral("s3cret"), QStringLiteral("0_0")), false));
    EXPECT_TRUE(runTask(a->launchFullSynchro()).empty());

    // She invites Bob: the server lets him in, the key goes through the mailbox.
    sharing.addMember(shared, bobId);
    runTask(a->_applySharedEvent(aliceEl, SharedVaultRecipientAdditionEvent{2, bobId, QStringLiteral("Bob")}, true));
    runTask(api->sendMessageToTrustedContact(PersoVaultServerAccess{aliceId, kSyncCode, 1}, relationship,
                                             contactMessage(SharedVaultMessage{shared, kSharedKey})));

    // A single run has to read the message, create the shared vault and fetch its events, since
    // Bob starts with none.
    EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
    ASSERT_EQ(b->sharedVaults.size(), 1u);
    // Bob's engine gives the shared vault an id of its own, unrelated to Alice's 1_90. What the
    // two have in common is the server id, the key and the ids of the elements inside.
    const QString bobEl = b->sharedVaults.begin()->first;
    const PersoSharedVaultOrchestratorPtr bobView = b->sharedVaults.begin()->second;
    // Matches the addition event Alice wrote for Bob's vault id, in which he is recipient 2.
    EXPECT_EQ(bobView->myRecipientIndex, 2);
    EXPECT_EQ(bobView->content().eventList, (*a->sharedVaults.find(aliceEl))->content().eventList);
    ASSERT_TRUE(b->unlockedState());

    // Bob renames the account, Alice edits its login: both see both.
    runTask(b->_applySharedEvent(bobEl, InternetAccountNameEditionEvent{item, QStringLiteral("Bob's"), syncTestAt(11, 0)}, true));
    runTask(a->_applySharedEvent(aliceEl, InternetAccountLoginEditionEvent{item, QStringLiteral("alice"), syncTestAt(11, 1)}, true));
    EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
    EXPECT_TRUE(runTask(a->launchFullSynchro()).empty());
    const EventList& aliceLog = (*a->sharedVaults.find(aliceEl))->content().eventList;
    EXPECT_EQ(bobView->content().eventList, aliceLog);
    // Two recipients, the account, its new name and its new login. The server holds the same 5, so
    // nothing was sent twice.
    EXPECT_EQ(aliceLog.size(), 5u);
    EXPECT_EQ(sharedServerEvents(shared).size(), 5u);

    // The server removes Bob: his next sync drops it, Alice keeps it.
    sharing.removeMember(shared, bobId);
    EXPECT_TRUE(runTask(b->launchFullSynchro()).empty());
    EXPECT_TRUE(b->sharedVaults.empty());
    // The local file goes with the shared vault, so its content does not stay on the device of a
    // user who was removed.
    EXPECT_FALSE(PersoSharedVaultPersistor::hasFile(2, bobEl));
    EXPECT_TRUE(runTask(a->launchFullSynchro()).empty());
    EXPECT_EQ(a->sharedVaults.size(), 1u);
}
