// The backups a vault entrusts to a trusted contact, given and withdrawn
// against the fake personal server, and the recovery codes the contact makes
// of them.

#include "business_logic/stories/perso_vault/TrustedContactTestFixture.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/StateError.h"

using namespace contactstest;

namespace {

// Plays both sides of a backup: Alice's vault owns the data, Bob's is her trusted contact. Each
// operation is checked through the traces it leaves: the backup the fake server holds, the
// messages waiting for the other vault, the events in a vault's log or queue, and the state
// rebuilt from them. Bob's side then turns what he was given into one-time recovery codes, whose
// payloads are read back from the transfer store. Refusals are checked by exception type and, in
// several cases, by a count showing that nothing was sent or stored.
const QString kSendRoute = QStringLiteral("send-message-to-trusted-contact");
// Standard base64 of 32 bytes of 0x06: a key no relationship uses.
const QString kStrangerKey = QStringLiteral("BgYGBgYGBgYGBgYGBgYGBgYGBgYGBgYGBgYGBgYGBgY=");

class ContactBackupOperationsTest : public TrustedContactTest {
protected:
    void SetUp() override {
        TrustedContactTest::SetUp();
        // The relationship must exist before the synchros, so that both devices start the test
        // from logs that include it.
        relationship = relate(alice, vaultA, bob, vaultB);
        runTask(alice->launchDeviceSynchro());
        runTask(bob->launchDeviceSynchro());
    }

    // Looks the contact up afresh on each call, so a check made after a task reads the current
    // state. Index 0 relies on the relationship from SetUp being Alice's first contact.
    const TrustedContactDTO& bobAsAliceSeesHim() const { return alice->unlockedState()->trustedContacts.at(0); }
    // The one-time transfer of a code, checked to be of that kind.
    QByteArray payloadOf(const PhysicalDataTransferDTO& code, const char* syncType) {
        // The first part of a code is the key of its transfer in the store.
        EXPECT_EQ(transfers.transfers().at(partsOf(code)[0]).syncType, QString::fromLatin1(syncType));
        const std::optional<QByteArray> payload = transferPayload(code);
        EXPECT_TRUE(payload.has_value());
        // An ASSERT can't be used in a function that returns a value, so a missing payload is
        // recorded as a failure and becomes an empty array instead of an access to an empty
        // optional.
        return payload.value_or(QByteArray());
    }

    QString relationship;
};

TEST_F(ContactBackupOperationsTest, BothBackupsAreGivenAndWithdrawnWithTheirMessagesAndEvents) {
    runTask(alice->initDataBackupWithTrustedContact(relationship));
    EXPECT_TRUE(contacts.dataBackupOf(relationship, vaultA).has_value());
    EXPECT_TRUE(bobAsAliceSeesHim().hasMyDataBackup);
    // Has to be checked before the password backup, whose own event then becomes the last in the
    // log.
    EXPECT_TRUE(serverEvents(vaultA).back().is<MyDataBackup>());

    runTask(alice->initMasterPasswordBackupWithTrustedContact(relationship));
    EXPECT_TRUE(bobAsAliceSeesHim().hasMyMasterPasswordBackup);
    EXPECT_TRUE(serverEvents(vaultA).back().is<MyPasswordBackup>());
    // The password message carries the key itself; the data message is only a notice, the backup
    // being held by the server.
    EXPECT_EQ(messagesFor(relationship, vaultB),
              (std::vector<Json>{Json{{"T", "dataBackup"}},
                                 Json{{"passwordBackupKey", kOwnerBackupKey.toStdString()}, {"T", "masterPasswordBackup"}}}));

    // The contact's pull records both.
    runTask(bob->launchFullSynchro());
    const std::vector<TessarynEvent> bobLog = serverEvents(vaultB);
    // Guards the index below: with a single event, the unsigned size() - 2 would wrap around to a
    // huge value.
    ASSERT_GE(bobLog.size(), 2u);
    EXPECT_TRUE(bobLog[bobLog.size() - 2].is<ContactDataBackup>());
    const auto* key = bobLog.back().getIf<ContactPasswordBackup>();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->passwordBackupKey, kOwnerBackupKey);

    runTask(alice->cancelDataBackupWithTrustedContact(relationship));
    runTask(alice->cancelMasterPasswordBackupWithTrustedContact(relationship));
    EXPECT_FALSE(contacts.dataBackupOf(relationship, vaultA).has_value());
    EXPECT_FALSE(bobAsAliceSeesHim().hasMyDataBackup);
    EXPECT_FALSE(bobAsAliceSeesHim().hasMyMasterPasswordBackup);
    // Only the two withdrawals are listed: the earlier pair no longer waits once Bob has pulled
    // it.
    EXPECT_EQ(messagesFor(relationship, vaultB),
              (std::vector<Json>{Json{{"T", "dropDataBackup"}}, Json{{"T", "dropMasterPasswordBackup"}}}));
    EXPECT_TRUE(alice->rawContent->eventQueue.empty());
}

TEST_F(ContactBackupOperationsTest, AFailedSynchronisationKeepsTheEventQueuedAndTheStateRebuilt) {
    // The fault strikes before the server applies the update, so the event can't have reached its
    // log.
    fake.serverErrorNext(kSyncUpdateRoute, FaultTiming::beforeEffect);
    expectFails<TessarynException>(alice->initDataBackupWithTrustedContact(relationship));
    ASSERT_EQ(alice->rawContent->eventQueue.size(), 1u);
    EXPECT_TRUE(alice->rawContent->eventQueue[0].is<MyDataBackup>());
    // The flag is set although the server refused the event: the state also reflects what is still
    // queued.
    EXPECT_TRUE(bobAsAliceSeesHim().hasMyDataBackup);
    // The contact already knows.
    EXPECT_EQ(messagesFor(relationship, vaultB).size(), 1u);
}

TEST_F(ContactBackupOperationsTest, NothingIsQueuedWhenTheRelationshipIsRevokedOrTheKeyIsMissing) {
    // Bob's vault holds no password backup key.
    const std::size_t sent = fake.countOf(kSendRoute);
    expectFails<StateError>(bob->initMasterPasswordBackupWithTrustedContact(relationship));
    EXPECT_EQ(fake.countOf(kSendRoute), sent);
    EXPECT_TRUE(bob->rawContent->eventQueue.empty());

    sharing.revoke(relationship);
    expectFails<RevokedContactException>(alice->initDataBackupWithTrustedContact(relationship));
    expectFails<RevokedContactException>(alice->initMasterPasswordBackupWithTrustedContact(relationship));
    expectFails<RevokedContactException>(alice->cancelDataBackupWithTrustedContact(relationship));
    EXPECT_TRUE(alice->rawContent->eventQueue.empty());
}

TEST_F(ContactBackupOperationsTest, APasswordRecoveryCodeCarriesTheLastKeyOrAllOfThemInEventOrder) {
    // A second contact whose key falls between k1 and k2, so keys must be filtered by relationship
    // and not merely taken in log order.
    const QString other = sharing.createRelationship(vaultB);
    bob->addEvent(TrustedContactAdditionEvent{other, QStringLiteral("Carol"), kContactKey});
    bob->addEvent(ContactPasswordBackup{relationship, QStringLiteral("k1")});
    bob->addEvent(ContactPasswordBackup{other, QStringLiteral("carol's")});
    bob->addEvent(ContactPasswordBackup{relationship, QStringLiteral("k2")});
    // The cancellation follows k2, yet the next code still carries k2: withdrawing a backup
    // doesn't erase the keys already received.
    bob->addEvent(ContactPasswordBackupCancellation{relationship});
    runTask(bob->launchDeviceSynchro());

    EXPECT_EQ(payloadOf(runTask(bob->sendContactMasterPasswordBackup(relationship, false)), "PASSWORD_RECOVERY"), "k2");
    bob->addEvent(ContactPasswordBackup{relationship, QStringLiteral("k3")});
    EXPECT_EQ(payloadOf(runTask(bob->sendContactMasterPasswordBackup(relationship, false)), "PASSWORD_RECOVERY"), "k3");
    // With true the payload is a JSON array, oldest key first; with false it is the bare text of
    // the last key.
    EXPECT_EQ(payloadOf(runTask(bob->sendContactMasterPasswordBackup(relationship, true)), "PASSWORD_RECOVERY"),
              R"(["k1","k2","k3"])");

    const std::size_t stored = transfers.transfers().size();
    // Same relationship, other side: Alice gave a key but received none from Bob, so she has
    // nothing to send.
    expectFails<NoMasterPasswordBackupForThisContact>(alice->sendContactMasterPasswordBackup(relationship, false));
    EXPECT_EQ(transfers.transfers().size(), stored);
}

TEST_F(ContactBackupOperationsTest, ADataRecoveryCodeCarriesTheOwnersVaultIdAndTheOpenedBackup) {
    runTask(alice->initDataBackupWithTrustedContact(relationship));
    const PhysicalDataTransferDTO code = runTask(bob->sendContactDataBackupToRestore(relationship));
    const Json payload = parseJson(payloadOf(code, "DATA_RECOVERY").toStdString());
    EXPECT_EQ(jsonread::requiredString(payload, "contactSyncID"), vaultA);
    const QString elements = jsonread::requiredString(payload, "encryptedDataBackup");
    // Opens the stored backup with the raw sodium helpers, so the expected text doesn't depend on
    // the code under test.
    const auto entrusted = testsupport::rawsodium::rawOpenK002(
        contacts.dataBackupOf(relationship, vaultA)->toLatin1(),
        testsupport::rawsodium::rawBase64Decode(kContactKey.toLatin1()));
    ASSERT_TRUE(entrusted.has_value());
    EXPECT_EQ(elements.toUtf8(), *entrusted);
    EXPECT_EQ(payload.size(), 2u);

    struct Refusal {
        const char* name;
        std::optional<QString> backup;  // none: nothing entrusted
        bool noBackup;                  // else it does not open
    };
    // Every row replaces or erases the stored backup, so none depends on the one before. The last
    // two isolate one cause each: "[]" is a valid array sealed under the wrong key, while {"a":1}
    // opens with the right key but isn't an array.
    const std::vector<Refusal> refusals{
        {"nothing entrusted", std::nullopt, true},
        {"empty text", QString(), true},
        {"garbage", QStringLiteral("garbage"), false},
        {"another key", TessarynCryptographyV2::encryptWithSecretKey(QStringLiteral("[]"), QByteArray::fromBase64(kStrangerKey.toLatin1())), false},
        {"not an array", TessarynCryptographyV2::encryptWithSecretKey(QStringLiteral("{\"a\":1}"), QByteArray::fromBase64(kContactKey.toLatin1())), false},
    };
    const std::size_t stored = transfers.transfers().size();
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        if (refusal.backup) contacts.dataBackups[{relationship, vaultA}] = *refusal.backup;
        else contacts.dataBackups.erase({relationship, vaultA});
        if (refusal.noBackup) {
            expectFails<NoDataBackupForThisContact>(bob->sendContactDataBackupToRestore(relationship));
        } else {
            expectFails<CannotDecryptBackupData>(bob->sendContactDataBackupToRestore(relationship));
        }
    }
    // One count covers all five refusals, since a transfer left by any of them would raise it.
    EXPECT_EQ(transfers.transfers().size(), stored);

    // A contact this vault never saw confirmed gives no owner id.
    const QString unconfirmed = sharing.createRelationship(vaultA);
    // Acceptance on the server isn't enough: Bob's log gains the addition below, but the test adds
    // no confirmation to it.
    sharing.accept(unconfirmed, vaultB);
    bob->addEvent(TrustedContactAdditionEvent{unconfirmed, QStringLiteral("Alice again"), kContactKey});
    runTask(bob->launchDeviceSynchro());
    expectFails<UnconfirmedTrustedContactException>(bob->sendContactDataBackupToRestore(unconfirmed));
}

}  // namespace
