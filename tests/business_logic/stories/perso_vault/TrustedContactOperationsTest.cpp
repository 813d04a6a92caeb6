// Trusted-contact relationships of the engine against the fake personal
// server: invitations and their codes, reading and accepting them, renaming,
// revoking, and the refusals made before anything is queued or sent.

#include "business_logic/stories/perso_vault/TrustedContactTestFixture.h"

#include "business_logic/services/foundation/JsonRead.h"

using namespace contactstest;

namespace {

// Drives two engines, alice on vaultA and bob on vaultB, through the life of a contact
// relationship. An operation runs through runTask, or through expectFails when it must raise a
// given exception. Its effects are then read from the engine's own event queue, from the
// relationships, invitations and vault logs held by the fake, and from the fake's request counter.
// An empty queue means that nothing waits to be pushed, and an unchanged counter means that the
// outcome was decided locally. Baselines are taken just before the step under test, because the
// set-up steps also queue events and send requests.
const QString kInviteRoute = QStringLiteral("generate-contact-invitation");
const QString kReadInviteRoute = QStringLiteral("get-contact-invitation-data");
const QString kCreateRelationshipRoute = QStringLiteral("create-trusted-contact-relationship");
// Context under which an acceptance files its failed confirmation; the tests count the reports
// under it, as the caller gets no exception.
const QString kAcceptContext = QStringLiteral("TrustedContactMethods.acceptTrustedContactRelationship");

class TrustedContactOperationsTest : public TrustedContactTest {
protected:
    // The only relationship on the fake.
    QString onlyRelationship() const {
        // A method that returns a value cannot use ASSERT, so a wrong count is recorded and the
        // method carries on. Call it only once a relationship has been created.
        EXPECT_EQ(sharing.relationships.size(), 1u);
        return sharing.relationships.begin()->first;
    }
};

// Invites twice under the contact name Bob. The first call creates the relationship and the
// second, with its last argument true, must find it again by that name. The payload is opened both
// times with the code handed to the user, which proves that the code and the stored invitation
// belong together.
TEST_F(TrustedContactOperationsTest, AnInvitationSendsTheFirstPartOnlyAndAReinvitationReusesTheRelationship) {
    const PhysicalDataTransferDTO code =
        runTask(alice->generateTrustedContactInvitation(QStringLiteral("Alice's vault"), QStringLiteral("Bob"), false));
    const QStringList parts = partsOf(code);
    ASSERT_EQ(parts.size(), 3);
    // Joined, the two parts form the 16-character password that opens the payload, so neither is
    // enough alone.
    EXPECT_EQ(parts[1].size(), 8);
    EXPECT_EQ(parts[2].size(), 8);
    const QString relationship = onlyRelationship();

    // The relationship and its key reached the other devices.
    const std::vector<TessarynEvent> log = serverEvents(vaultA);
    // The addition has to be the last event of the server's log. A last event of another type
    // gives a null pointer, hence the assertion before it is read.
    const auto* added = log.back().getIf<TrustedContactAdditionEvent>();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->contactRelationshipID, relationship);
    EXPECT_EQ(added->name, QStringLiteral("Bob"));
    EXPECT_EQ(QByteArray::fromBase64(added->secretKey.toLatin1()).size(), 32);
    EXPECT_TRUE(alice->rawContent->eventQueue.empty());
    ASSERT_EQ(alice->trustedContacts().size(), 1u);

    const std::vector<Json> bodies = fake.bodiesOf(kInviteRoute);
    ASSERT_EQ(bodies.size(), 1u);
    // The first part goes to the server in clear, as the proof that a later reader of the
    // invitation must present.
    EXPECT_EQ(jsonread::requiredString(bodies[0], "invitationAuthCode"), parts[1]);
    EXPECT_EQ(jsonread::requiredString(bodies[0], "contactRelationshipId"), relationship);
    const auto payload = openWithCode(jsonread::requiredString(bodies[0], "encryptedContactData"), parts);
    ASSERT_TRUE(payload.has_value());
    const Json invitation = parseJson(payload->toStdString());
    // The payload carries the inviter's own name for itself, "Alice's vault", while "Bob" is the
    // local name kept in alice's log. Swapping the two arguments would show here. The key must
    // equal the one in the logged event, or the two sides could not open each other's messages.
    EXPECT_EQ(invitation, Json::parse(QStringLiteral(R"({"secretKey":"%1","name":"Alice's vault",)"
                                                     R"("contactRelationshipID":"%2","serverVaultId":null})")
                                          .arg(added->secretKey, relationship)
                                          .toStdString()));
    // The second part completes the password, so finding it in a request would mean that the
    // server had received everything needed to open the payload.
    EXPECT_FALSE(anyRequestHolds(parts[2]));

    // Same relationship and key, a new code; nothing queued or created.
    const std::size_t logSize = fake.state().vault(vaultA).log.size();
    const PhysicalDataTransferDTO again =
        runTask(alice->generateTrustedContactInvitation(QStringLiteral("Alice's vault"), QStringLiteral("Bob"), true));
    EXPECT_NE(again.physicalTransferCodes, code.physicalTransferCodes);
    // Still one after two invitations: the second call reused the relationship instead of creating
    // another.
    EXPECT_EQ(fake.countOf(kCreateRelationshipRoute), 1u);
    EXPECT_EQ(fake.state().vault(vaultA).log.size(), logSize);
    EXPECT_TRUE(alice->rawContent->eventQueue.empty());
    const auto reinvited = openWithCode(jsonread::requiredString(fake.bodiesOf(kInviteRoute).at(1), "encryptedContactData"),
                                        partsOf(again));
    ASSERT_TRUE(reinvited.has_value());
    // Only the password changed: the second payload, opened with the second code, holds the same
    // key, name and relationship as the first.
    EXPECT_EQ(parseJson(reinvited->toStdString()), invitation);

    // A name no contact bears: refused before any invitation.
    expectFails<UnknownTrustedContactException>(
        alice->generateTrustedContactInvitation(QStringLiteral("Alice's vault"), QStringLiteral("Nobody"), true));
    EXPECT_EQ(fake.countOf(kInviteRoute), 2u);
    EXPECT_EQ(fake.countOf(kCreateRelationshipRoute), 1u);
}

// Follows one code through a successful reading, then through altered codes and engines that may
// not read it, and finally through its withdrawal. The successful reading comes first, so the
// later refusals cannot be blamed on a bad invitation.
TEST_F(TrustedContactOperationsTest, ReadingACodeSendsItsFirstTwoFieldsAndOpensWithTheLastTwo) {
    const PhysicalDataTransferDTO code =
        runTask(alice->generateTrustedContactInvitation(QStringLiteral("Alice"), QStringLiteral("Bob"), false));
    const QStringList parts = partsOf(code);
    // Taken after the invitation, so that the difference checked below is the single request of
    // the reading.
    const std::size_t requestsBefore = fake.http().requestCount();

    const TrustedContactData data = runTask(bob->retrieveContactDataFromPairingCode(code.physicalTransferCodes));
    EXPECT_EQ(data.name, QStringLiteral("Alice"));
    EXPECT_EQ(data.contactRelationshipID, onlyRelationship());
    EXPECT_EQ(data.secretKey, alice->trustedContacts().at(0).secretKey);
    const std::vector<Json> bodies = fake.bodiesOf(kReadInviteRoute);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(jsonread::requiredString(bodies[0], "invitationId"), parts[0]);
    EXPECT_EQ(jsonread::requiredString(bodies[0], "invitationAuthCode"), parts[1]);
    EXPECT_EQ(fake.http().requestCount(), requestsBefore + 1);
    EXPECT_FALSE(anyRequestHolds(parts[2]));
    // Reading accepts nothing: the relationship is still pending for its inviter.
    EXPECT_FALSE(sharing.relationships.at(data.contactRelationshipID).accepterVaultId.has_value());
    EXPECT_TRUE(bob->rawContent->eventQueue.empty());

    // Neither engine has a vault sync id to offer: one is built from content without a value for
    // it, the other is created and never unlocked.
    const auto unregistered = engineOf(5, deviceContent(1, std::nullopt));
    const auto locked = PersoVaultEngine::create({6, QStringLiteral("Locked")});
    // A wrong third field leaves the request valid, so the failure appears only when the payload
    // is opened locally. A wrong second field is already part of the request.
    const QString wrongThird = parts[0] + u'-' + parts[1] + QStringLiteral("-zzzzzzzz");
    const QString wrongSecond = parts[0] + QStringLiteral("-zzzzzzzz-") + parts[2];
    struct Refusal {
        const char* name;
        std::function<void()> run;
        // Whether the request count must rise before the refusal. It is true even for the
        // inviter's own code, which is recognised only after the invitation has been fetched.
        bool asksServer;
    };
    // The malformed codes are refused by shape, before any request. Counting fields is not enough:
    // an id, two hyphens and a last part still split into three fields, the middle one empty, so
    // emptiness has to be checked too.
    const std::vector<Refusal> refusals{
        {"own code", [&] { expectFails<SelfInvitationException>(alice->retrieveContactDataFromPairingCode(code.physicalTransferCodes)); }, true},
        {"wrong third field", [&] { expectFails<DecryptionException>(bob->retrieveContactDataFromPairingCode(wrongThird)); }, true},
        {"wrong second field", [&] { expectFails<TessarynException>(bob->retrieveContactDataFromPairingCode(wrongSecond)); }, true},
        {"unknown invitation", [&] { expectFails<ContactInvitationRevokedException>(bob->retrieveContactDataFromPairingCode(QStringLiteral("nope-") + parts[1] + u'-' + parts[2])); }, true},
        {"two fields", [&] { expectFails<InvalidContactInvitationCodeException>(bob->retrieveContactDataFromPairingCode(parts[0] + u'-' + parts[1])); }, false},
        {"four fields", [&] { expectFails<InvalidContactInvitationCodeException>(bob->retrieveContactDataFromPairingCode(code.physicalTransferCodes + QStringLiteral("-x"))); }, false},
        {"empty field", [&] { expectFails<InvalidContactInvitationCodeException>(bob->retrieveContactDataFromPairingCode(parts[0] + QStringLiteral("--") + parts[2])); }, false},
        {"unregistered vault", [&] { expectFails<MissingVaultSyncIdException>(unregistered->retrieveContactDataFromPairingCode(code.physicalTransferCodes)); }, false},
        {"locked vault", [&] { expectFails<MissingVaultSyncIdException>(locked->retrieveContactDataFromPairingCode(code.physicalTransferCodes)); }, false},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const std::size_t before = fake.http().requestCount();
        refusal.run();
        // Checks both directions: a local refusal must leave the count as it was, and a refusal
        // that needs the server must raise it.
        EXPECT_EQ(fake.http().requestCount() > before, refusal.asksServer);
    }

    // Withdrawn by the inviter: the code is dead.
    runTask(alice->revokeTrustedContact(data.contactRelationshipID));
    // This very code was read successfully above, so the revocation alone explains the refusal.
    // The exception is the same as for an unknown invitation id.
    expectFails<ContactInvitationRevokedException>(bob->retrieveContactDataFromPairingCode(code.physicalTransferCodes));
}

// Plants invitations straight into the fake, since an engine's own invitations carry a usable
// relationship. Each is sealed correctly, so decryption succeeds and the refusal must come from
// checking the clear content.
TEST_F(TrustedContactOperationsTest, AnInvitationThatIsNotAUsableRelationshipIsRefusedBeforeAnythingIsQueued) {
    const QString relationship = sharing.createRelationship(vaultA);
    struct Payload {
        const char* name;
        QByteArray clear;
    };
    // Content that does not parse must end in the same exception as a field that is absent or
    // unusable, so a caller has one case to handle.
    const std::vector<Payload> payloads{
        {"short key", R"({"secretKey":"AwMDAwMDAwMDAwMDAwMDAw==","name":"A","contactRelationshipID":"r","serverVaultId":null})"},
        {"empty relationship", R"({"secretKey":"AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM=","name":"A","contactRelationshipID":"","serverVaultId":null})"},
        {"name missing", R"({"secretKey":"AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM=","contactRelationshipID":"r"})"},
        {"not JSON", "not an invitation"},
    };
    for (const Payload& payload : payloads) {
        SCOPED_TRACE(payload.name);
        // Spaces become underscores, not hyphens, because the hyphen separates the fields of a
        // code. "short key" gives planted_short_key, which stays one field when the code is split.
        const QString id = QStringLiteral("planted_") + QString::fromLatin1(payload.name).replace(u' ', u'_');
        // The stored first part and the sealing password must match the code used below: aaaaaaaa
        // is the first part, and aaaaaaaa followed by bbbbbbbb is the password.
        contacts.invitations[id] = {relationship,
                                    QString::fromLatin1(testsupport::rawsodium::rawSeal(payload.clear, "aaaaaaaabbbbbbbb")),
                                    QStringLiteral("aaaaaaaa")};
        expectFails<InvalidTrustedContactDataException>(
            bob->retrieveContactDataFromPairingCode(id + QStringLiteral("-aaaaaaaa-bbbbbbbb")));
    }
    // The same checks guard an acceptance handed such data directly.
    expectFails<InvalidTrustedContactDataException>(bob->acceptTrustedContactRelationship(
        TrustedContactData{QStringLiteral("AwMDAw=="), QStringLiteral("A"), relationship, std::nullopt},
        QStringLiteral("Alice")));
    EXPECT_TRUE(bob->rawContent->eventQueue.empty());
    // The acceptance stopped before its confirmation step, which begins by asking for the
    // contact's vault id.
    EXPECT_EQ(fake.countOf(QStringLiteral("get-contact-vault-id")), 0u);
}

// An acceptance has two steps: it queues the new contact, then asks the server for the contact's
// vault id to confirm it. This test breaks the second step and checks that the first one survives.
TEST_F(TrustedContactOperationsTest, AFailedConfirmationIsReportedNotRaisedAndTheNextPullConfirms) {
    const PhysicalDataTransferDTO code =
        runTask(alice->generateTrustedContactInvitation(QStringLiteral("Alice"), QStringLiteral("Bob"), false));
    const TrustedContactData data = runTask(bob->retrieveContactDataFromPairingCode(code.physicalTransferCodes));

    // Armed after the reading and for one request only, so the acceptance meets the fault and the
    // later pull finds the route working.
    fake.serverErrorNext(QStringLiteral("get-contact-vault-id"), FaultTiming::beforeEffect);
    runTask(bob->acceptTrustedContactRelationship(data, QStringLiteral("Alice")));
    EXPECT_EQ(reportsUnder(kAcceptContext), 1u);
    // The addition alone is queued. A confirmation event needs the vault id, which was never
    // obtained.
    ASSERT_EQ(bob->rawContent->eventQueue.size(), 1u);
    EXPECT_TRUE(bob->rawContent->eventQueue[0].is<TrustedContactAdditionEvent>());
    // The screens see the contact, not yet confirmed.
    ASSERT_EQ(bob->unlockedState()->trustedContacts.size(), 1u);
    EXPECT_FALSE(bob->unlockedState()->trustedContacts[0].serverVaultID.has_value());

    // The full synchronisation both pushes the waiting addition and repeats the failed lookup, so
    // the contact ends up confirmed without a second acceptance.
    runTask(bob->launchFullSynchro());
    ASSERT_EQ(bob->trustedContacts().size(), 1u);
    EXPECT_EQ(bob->trustedContacts()[0].serverVaultID, vaultA);
    EXPECT_EQ(bob->trustedContacts()[0].name, QStringLiteral("Alice"));
    EXPECT_TRUE(bob->rawContent->eventQueue.empty());
}

// The same invitation accepted again (its code used a second time, a repeated
// tap) is recognised by its relationship or by its key: nothing is queued,
// asked or renamed, and the contact the vault already has is given back.
TEST_F(TrustedContactOperationsTest, AnInvitationAcceptedAgainChangesNothingAndGivesTheExistingContact) {
    const PhysicalDataTransferDTO code =
        runTask(alice->generateTrustedContactInvitation(QStringLiteral("Alice"), QStringLiteral("Bob"), false));
    const TrustedContactData data = runTask(bob->retrieveContactDataFromPairingCode(code.physicalTransferCodes));
    const TrustedContactCache first = runTask(bob->acceptTrustedContactRelationship(data, QStringLiteral("Alice")));
    EXPECT_EQ(first.id, data.contactRelationshipID);
    EXPECT_EQ(first.name, QStringLiteral("Alice"));
    EXPECT_EQ(first.serverVaultID, vaultA);
    ASSERT_EQ(bob->trustedContacts().size(), 1u);
    EXPECT_EQ(bob->trustedContacts()[0], first);

    struct Case {
        const char* name;
        TrustedContactData again;
    };
    // The second case changes the key and the third changes the relationship, so each match must
    // suffice by itself. Requiring both to agree would let either case add a duplicate contact.
    const std::vector<Case> cases{
        {"the same invitation", data},
        {"the same relationship", {kContactKey, QStringLiteral("Alice"), data.contactRelationshipID, std::nullopt}},
        {"the same key", {data.secretKey, QStringLiteral("Alice"), QStringLiteral("relationship-other"), std::nullopt}},
    };
    const std::size_t logSize = fake.state().vault(vaultB).log.size();
    const std::size_t requests = fake.http().requestCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name differs from the stored one on purpose: an acceptance that overwrote the
        // contact would show "Al" in place of "Alice".
        const TrustedContactCache again = runTask(bob->acceptTrustedContactRelationship(c.again, QStringLiteral("Al")));
        EXPECT_EQ(again, first);
        EXPECT_TRUE(bob->rawContent->eventQueue.empty());
        ASSERT_EQ(bob->unlockedState()->trustedContacts.size(), 1u);
        EXPECT_EQ(bob->unlockedState()->trustedContacts[0].name, QStringLiteral("Alice"));
    }
    EXPECT_EQ(fake.state().vault(vaultB).log.size(), logSize);
    // Unchanged over all three cases: recognition happens before the vault id lookup and before
    // any synchronisation.
    EXPECT_EQ(fake.http().requestCount(), requests);
    EXPECT_EQ(bob->trustedContacts().size(), 1u);
    EXPECT_EQ(reportsUnder(kAcceptContext), 0u);

    // An acceptance whose confirmation failed is still queued: accepted again,
    // it is recognised all the same and the next pull confirms it once.
    const PhysicalDataTransferDTO second =
        runTask(alice->generateTrustedContactInvitation(QStringLiteral("Alice"), QStringLiteral("Bob at work"), false));
    // This invitation was made with the last argument false, so it has its own relationship and
    // key and is not taken for the contact accepted above.
    const TrustedContactData work = runTask(bob->retrieveContactDataFromPairingCode(second.physicalTransferCodes));
    fake.serverErrorNext(QStringLiteral("get-contact-vault-id"), FaultTiming::beforeEffect);
    const TrustedContactCache pending = runTask(bob->acceptTrustedContactRelationship(work, QStringLiteral("Alice at work")));
    EXPECT_FALSE(pending.serverVaultID.has_value());
    ASSERT_EQ(bob->rawContent->eventQueue.size(), 1u);
    // At this point the contact exists only through its queued event, so the lookup must see
    // pending additions as well as synchronised ones.
    const TrustedContactCache repeated = runTask(bob->acceptTrustedContactRelationship(work, QStringLiteral("Other")));
    EXPECT_EQ(repeated, pending);
    EXPECT_EQ(bob->rawContent->eventQueue.size(), 1u);
    EXPECT_EQ(bob->unlockedState()->trustedContacts.size(), 2u);

    runTask(bob->launchFullSynchro());
    ASSERT_EQ(bob->trustedContacts().size(), 2u);
    // The second contact follows the first in the list, and it keeps the name given at its first
    // acceptance, not "Other".
    EXPECT_EQ(bob->trustedContacts()[1].id, work.contactRelationshipID);
    EXPECT_EQ(bob->trustedContacts()[1].name, QStringLiteral("Alice at work"));
    EXPECT_EQ(bob->trustedContacts()[1].serverVaultID, vaultA);
}

TEST_F(TrustedContactOperationsTest, ARenamingIsQueuedAndShownAlthoughTheSynchronisationFails) {
    const QString relationship = relate(alice, vaultA, bob, vaultB);
    // relate() leaves its addition and confirmation in the queue. Pushing them first makes the
    // renaming the only event that can be there afterwards.
    runTask(alice->launchDeviceSynchro());

    fake.serverErrorNext(kSyncUpdateRoute, FaultTiming::beforeEffect);
    // The failure reaches the caller, yet the event stays queued and the screens already show the
    // new name. Dropping the event on failure would lose the user's change.
    expectFails<TessarynException>(alice->editTrustedContact(relationship, QStringLiteral("Robert")));
    ASSERT_EQ(alice->rawContent->eventQueue.size(), 1u);
    const auto* renamed = alice->rawContent->eventQueue[0].getIf<TrustedContactNameEditionEvent>();
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->name, QStringLiteral("Robert"));
    EXPECT_EQ(alice->unlockedState()->trustedContacts.at(0).name, QStringLiteral("Robert"));
    // Nothing reaches the contact.
    EXPECT_TRUE(sharing.mailboxOf(relationship, vaultB).empty());

    // The fault is used up, so an ordinary device synchronisation delivers the renaming without
    // the user repeating it.
    runTask(alice->launchDeviceSynchro());
    EXPECT_EQ(alice->trustedContacts().at(0).name, QStringLiteral("Robert"));
}

// The server must agree before the removal is queued. In the opposite order, a refusal would leave
// alice dropping a contact whose relationship is still active on the server.
TEST_F(TrustedContactOperationsTest, ARevocationTheServerRefusesQueuesNothing) {
    const QString relationship = relate(alice, vaultA, bob, vaultB);
    runTask(alice->launchDeviceSynchro());
    fake.serverErrorNext(QStringLiteral("revoke-contact-relationship"), FaultTiming::beforeEffect);
    expectFails<TessarynException>(alice->revokeTrustedContact(relationship));
    EXPECT_TRUE(alice->rawContent->eventQueue.empty());
    EXPECT_FALSE(sharing.relationships.at(relationship).revoked);
}

TEST_F(TrustedContactOperationsTest, AnUnknownContactIsRefusedBeforeAnythingIsQueuedOrSent) {
    relate(alice, vaultA, bob, vaultB);
    const QString unknown = QStringLiteral("relationship-unknown");
    // Held as functions rather than as tasks, so that each operation starts inside the loop, after
    // the baselines have been taken.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<>()>>> operations{
        {"edit", [&] { return alice->editTrustedContact(unknown, QStringLiteral("X")); }},
        {"revoke", [&] { return alice->revokeTrustedContact(unknown); }},
        {"give data backup", [&] { return alice->initDataBackupWithTrustedContact(unknown); }},
        {"give data backup raw", [&] { return alice->initDataBackupWithTrustedContactRAW(unknown); }},
        {"withdraw data backup", [&] { return alice->cancelDataBackupWithTrustedContact(unknown); }},
        {"give password backup", [&] { return alice->initMasterPasswordBackupWithTrustedContact(unknown); }},
        {"give password backup raw", [&] { return alice->initMasterPasswordBackupWithTrustedContactRAW(unknown); }},
        {"withdraw password backup", [&] { return alice->cancelMasterPasswordBackupWithTrustedContact(unknown); }},
    };
    // relate() has queued events that are not pushed here, so the queue is compared with its
    // earlier size and not expected to be empty.
    const std::size_t queued = alice->rawContent->eventQueue.size();
    const std::size_t requests = fake.http().requestCount();
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        expectFails<UnknownTrustedContactException>(operation());
    }
    // These two are called apart because they give back a transfer code, which does not fit the
    // table's tasks without a result.
    expectFails<UnknownTrustedContactException>(bob->sendContactDataBackupToRestore(unknown));
    expectFails<UnknownTrustedContactException>(bob->sendContactMasterPasswordBackup(unknown, true));
    EXPECT_EQ(alice->rawContent->eventQueue.size(), queued);
    EXPECT_EQ(fake.http().requestCount(), requests);
}

TEST_F(TrustedContactOperationsTest, AContactWhoseKeyIsUnusableGetsNoBackupButCanBeRenamedAndRevoked) {
    const QString relationship = sharing.createRelationship(vaultA);
    sharing.accept(relationship, vaultB);
    // Added as a raw event, which bypasses the key check made on acceptance. An engine can
    // therefore meet such a contact in its log and has to cope with it.
    alice->addEvent(TrustedContactAdditionEvent{relationship, QStringLiteral("Bob"), QStringLiteral("AwMDAw==")});
    alice->addEvent(TrustedContactConfirmationEvent{relationship, vaultB});
    runTask(alice->launchDeviceSynchro());
    const std::size_t requests = fake.http().requestCount();
    expectFails<InvalidTrustedContactDataException>(alice->initDataBackupWithTrustedContact(relationship));
    expectFails<InvalidTrustedContactDataException>(alice->initMasterPasswordBackupWithTrustedContact(relationship));
    // Withdrawing the password backup is refused for the same reason as giving it, so a withdrawal
    // also depends on a usable key.
    expectFails<InvalidTrustedContactDataException>(alice->cancelMasterPasswordBackupWithTrustedContact(relationship));
    EXPECT_EQ(fake.http().requestCount(), requests);
    EXPECT_TRUE(alice->rawContent->eventQueue.empty());

    // Renaming and revoking do not depend on the key. If they checked it too, the user could never
    // remove such a contact.
    runTask(alice->editTrustedContact(relationship, QStringLiteral("Robert")));
    runTask(alice->revokeTrustedContact(relationship));
    EXPECT_TRUE(sharing.relationships.at(relationship).revoked);
    EXPECT_TRUE(alice->trustedContacts().empty());
}

}  // namespace
