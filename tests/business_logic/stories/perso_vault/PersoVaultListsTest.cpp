// The lists the orchestrator builds from the vault's log: shared vaults,
// trusted contacts, password occurrences; and the access levels of shared elements.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/Utf8.h"

using namespace enginetest;
using testsupport::waitForTask;

namespace {

// Checks what the engine derives by replaying its event log, stored events first and the queue
// after them: the map of shared vaults, the trusted contacts, the password counts and the access
// levels. A test builds the log with contentOf, calls the matching refresh and compares the result
// with short strings made by the helpers below. Shared vaults also have files and orchestrators of
// their own, whose elements carry ids of the form vault/element. The recording reporter shows
// which events a replay has left out.
class PersoVaultListsTest : public EngineTest {
protected:
    // The ids come out in the map's own order, which the tests compare as well: a vault that is
    // dropped and created again moves to the end.
    static QStringList sharedVaultIds(const PersoVaultEngine& engine) {
        QStringList ids;
        for (const auto& [id, vault] : engine.sharedVaults) ids << id;
        return ids;
    }
    // One line per contact: id, name, server vault or a dash, then the two backup flags. A
    // confirmed contact with only a password backup reads "c2|Bob|vault-b|no data|pw".
    static QStringList contactLines(const PersoVaultEngine& engine) {
        QStringList lines;
        for (const TrustedContactCache& c : engine.trustedContacts()) {
            lines << QStringList{c.id, c.name, c.serverVaultID.value_or(QStringLiteral("-")),
                                 c.hasMyDataBackup ? QStringLiteral("data") : QStringLiteral("no data"),
                                 c.hasMyMasterPasswordBackup ? QStringLiteral("pw") : QStringLiteral("no pw")}
                         .join(u'|');
        }
        return lines;
    }
    // The server id is derived from the id, so "3_2" gets "srv-3_2". The default key is a
    // well-formed one; a test passes its own to get a creation that must be refused.
    static TessarynEvent created(const QString& id, const QString& key = kSharedKey) {
        return SharedVaultCreationEvent{id, QStringLiteral("srv-") + id, key};
    }
};

}  // namespace

TEST_F(PersoVaultListsTest, TheSharedVaultMapFollowsTheLogThenTheQueue) {
    // Created, dropped and created again: registered. A queued creation
    // registers before the server has it. A creation already registered keeps
    // its orchestrator.
    auto engine = unlocked(contentOf({created("3_1"), created("3_2"), SharedVaultDropEvent{"3_1"}, created("3_1")},
                                     {created("3_3"), created("3_2")}));
    waitForTask(engine->_refreshSharedVaultList());
    // Traced: 3_1 and 3_2 are added, 3_1 is removed and added again behind 3_2, then the queue
    // adds 3_3. The second creation of 3_2 changes neither its place nor its orchestrator.
    EXPECT_EQ(sharedVaultIds(*engine), (QStringList{"3_2", "3_1", "3_3"}));
    // Holding the shared pointer keeps this orchestrator alive, so the later equality check really
    // compares identity and cannot be fooled by a reused address.
    const PersoSharedVaultOrchestratorPtr first = *engine->sharedVaults.find(QStringLiteral("3_2"));
    EXPECT_TRUE(first->isLoaded);
    EXPECT_EQ(first->serverId, QStringLiteral("srv-3_2"));
    // The sync id and the device index are not in the creation event; they come from the metadata
    // that contentOf gives the engine's content.
    EXPECT_EQ(first->syncID, QStringLiteral("my-vault"));
    EXPECT_EQ(first->currentDeviceIndex, 3);

    // Refreshing again keeps every orchestrator, and what it has queued.
    const PersoSharedVaultOrchestratorPtr recreated = *engine->sharedVaults.find(QStringLiteral("3_1"));
    // This event exists only in the orchestrator's memory. A refresh that built a new orchestrator
    // would lose it, which is why the queue size is checked afterwards.
    recreated->addEvent(SharedVaultNameEditionEvent{"Renamed"});
    waitForTask(engine->_refreshSharedVaultList());
    EXPECT_EQ(sharedVaultIds(*engine), (QStringList{"3_2", "3_1", "3_3"}));
    EXPECT_EQ(*engine->sharedVaults.find(QStringLiteral("3_1")), recreated);
    EXPECT_EQ(*engine->sharedVaults.find(QStringLiteral("3_2")), first);
    EXPECT_EQ(recreated->content().eventQueue.size(), 1u);

    // The drop is only queued, not stored, and already takes the vault out of the map at the next
    // refresh.
    engine->addEvent(SharedVaultDropEvent{"3_2"});
    waitForTask(engine->_refreshSharedVaultList());
    EXPECT_EQ(sharedVaultIds(*engine), (QStringList{"3_1", "3_3"}));
}

TEST_F(PersoVaultListsTest, UnloadedSharedVaultsLoadFromTheirFiles) {
    // The file of 3_2 holds a recipient and an account.
    auto writer = std::make_shared<PersoSharedVaultOrchestrator>(1, QStringLiteral("3_2"), QStringLiteral("srv"),
                                                                 kSharedKey, QStringLiteral("my-vault"), QString(), 3);
    // The recipient's sync id is the one contentOf gives the engine, so the engine will find
    // itself in this vault as recipient 1.
    writer->setContent(sharedContentOf({SharedVaultRecipientAdditionEvent{1, "my-vault", "Me"},
                                        account(QStringLiteral("1_3_0"), "shared pw")}));
    waitForTask(writer->_persistSharedVault());

    auto engine = unlocked(contentOf({created("3_1"), created("3_2")}));
    waitForTask(engine->_refreshSharedVaultList());
    // unlocked() built the state before any shared vault was registered. It has to be rebuilt
    // after the refresh for the shared account to appear in it.
    engine->_rebuildFullState();
    const PersoVaultStateUnlockedPtr state = engine->unlockedState();
    ASSERT_TRUE(state);
    ASSERT_EQ(state->internetAccounts.size(), 1u);
    // The account is 1_3_0 inside its vault; the state puts the vault's id in front, which keeps
    // ids from different vaults apart.
    EXPECT_EQ(state->internetAccounts[0]->id(), QStringLiteral("3_2/1_3_0"));
    // No file was written for 3_1: it stays registered, with an empty log, and does not stop 3_2
    // from loading.
    EXPECT_TRUE((*engine->sharedVaults.find(QStringLiteral("3_1")))->content().eventList.empty());
    // Owner because the engine is recipient 1 here; the access level test below has it as
    // recipient 2, who is a reader.
    EXPECT_EQ(engine->accessLevel(QStringLiteral("3_2/1_3_0")), OwnerAccess);
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("shared pw")), 1);
}

// A creation that cannot name a file or carries no usable key never makes the
// vault unopenable: it is reported once per run and left out.
TEST_F(PersoVaultListsTest, AnUnusableSharedVaultCreationIsReportedOnceAndLeftOut) {
    auto engine = unlocked(contentOf({created("../../x"), created("3_2", QStringLiteral("c2hvcnQ=")), created("3_3")}));
    waitForTask(engine->_refreshSharedVaultList());
    // The second refresh meets the same two bad creations again and must stay silent: the count
    // below is 2, not 4.
    waitForTask(engine->_refreshSharedVaultList());
    EXPECT_EQ(sharedVaultIds(*engine), QStringList{"3_3"});
    ASSERT_EQ(m_reporter->reports.size(), 2u);
    for (const auto& report : m_reporter->reports) {
        EXPECT_EQ(report.context, QStringLiteral("SharedVaultMethods._refreshSharedVaultList"));
        // The text of the refused key must not reach a report, even though the key is the reason
        // for the refusal.
        EXPECT_FALSE(report.message.contains(QStringLiteral("c2hvcnQ")));
    }
    EXPECT_TRUE(fileNames().filter(QStringLiteral("sharedVault")).isEmpty());
}

TEST_F(PersoVaultListsTest, AccessLevelsOfOwnAndSharedElements) {
    auto engine = unlocked(contentOf({}));
    auto vault = std::make_shared<PersoSharedVaultOrchestrator>(1, QStringLiteral("3_2"), QStringLiteral("srv"),
                                                                kSharedKey, QStringLiteral("my-vault"), QString(), 3);
    vault->setContent(sharedContentOf({SharedVaultRecipientAdditionEvent{1, "other", "Bob"},
                                       SharedVaultRecipientAdditionEvent{2, "my-vault", "Me"}}));
    // The orchestrator is put straight into the map, without a creation event or a refresh, so the
    // levels depend only on the recipients set above.
    engine->sharedVaults.set(QStringLiteral("3_2"), vault);

    // An id without a slash is an element of the user's own vault, hence owner access.
    EXPECT_EQ(engine->accessLevel(QStringLiteral("3_5")), OwnerAccess);
    EXPECT_EQ(engine->accessLevel(QStringLiteral("3_9/1_1_0")), ReaderAccess) << "unregistered shared vault";
    EXPECT_EQ(engine->accessLevel(QStringLiteral("3_2/1_1_0")), ReaderAccess);
    // The index is found by sync id, not by position or name: Bob is passed over and "my-vault"
    // gives 2.
    EXPECT_EQ(engine->sharedVaultMyRecipientIndex(QStringLiteral("3_2/0_0")), 2);
    EXPECT_EQ(engine->getRecipientAccessLevel(QStringLiteral("3_2/0_0"), 1), OwnerAccess);
    // The bare vault id works as well as the id of an element in the vault.
    EXPECT_EQ(engine->getRecipientAccessLevel(QStringLiteral("3_2"), 2), ReaderAccess);
    // Asking for the recipient index of an unregistered vault throws, whereas accessLevel falls
    // back to reader for it.
    EXPECT_THROW(engine->sharedVaultMyRecipientIndex(QStringLiteral("3_9/0_0")), UnknownSharedVaultException);
    // Adding my index to the owners raises the level at once, with no refresh or rebuild in
    // between.
    vault->ownerIndexes.insert(2);
    EXPECT_EQ(engine->accessLevel(QStringLiteral("3_2/1_1_0")), OwnerAccess);
}

TEST_F(PersoVaultListsTest, TheContactListReplaysTheContactEventsInOrder) {
    // Traced: c1 is renamed to Annie and its data backup is cancelled from the queue; c2 is
    // confirmed with vault-b and gets a password backup; c3 exists only in the queue and is listed
    // all the same.
    auto engine = unlocked(contentOf(
        {TrustedContactAdditionEvent{"c1", "Ann", "k1"}, TrustedContactAdditionEvent{"c2", "Bob", "k2"},
         TrustedContactConfirmationEvent{"c2", "vault-b"}, TrustedContactConfirmationEvent{"c9", "nobody"},
         MyDataBackup{"c1"}, MyPasswordBackup{"c2"}, TrustedContactNameEditionEvent{"c1", "Annie"},
         ContactDataBackup{"c1"}, ContactPasswordBackup{"c2", "key"}},
        {MyDataBackupCancellation{"c1"}, TrustedContactAdditionEvent{"c3", "Carl", "k3"}}));
    engine->_refreshTrustedContactList();
    EXPECT_EQ(contactLines(*engine), (QStringList{"c1|Annie|-|no data|no pw", "c2|Bob|vault-b|no data|pw",
                                                  "c3|Carl|-|no data|no pw"}));
    // The confirmation for the unknown c9 is passed over without a report, unlike the backup event
    // for a dropped contact in the next test.
    EXPECT_TRUE(m_reporter->reports.empty());
}

// A contact dropped before an event that needs it: the event is reported and
// skipped, and the replay goes on.
TEST_F(PersoVaultListsTest, AContactEventForADroppedContactIsReportedAndSkipped) {
    auto engine = unlocked(contentOf({TrustedContactAdditionEvent{"c1", "Ann", "secret-key"},
                                      TrustedContactAdditionEvent{"c2", "Bob", "k2"}, TrustedContactDropEvent{"c1"},
                                      MyDataBackup{"c1"}, MyDataBackup{"c2"}}));
    engine->_refreshTrustedContactList();
    // The failed event for c1 does not end the replay: the event after it still gives c2 its data
    // backup.
    EXPECT_EQ(contactLines(*engine), QStringList{"c2|Bob|-|data|no pw"});
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    EXPECT_EQ(m_reporter->reports[0].context,
              QStringLiteral("TrustedContactMethods._refreshTrustedContactList.handleTrustedContactEvents"));
    EXPECT_TRUE(m_reporter->reports[0].message.startsWith(QStringLiteral("Contact event parsing failed - ")));
    // A report may describe the failed event but must not carry the contact's key.
    EXPECT_FALSE(m_reporter->reports[0].message.contains(QStringLiteral("secret-key")));
}

TEST_F(PersoVaultListsTest, PasswordOccurrencesCountAccountsByExactPassword) {
    // Three equal passwords, one that differs only by case, and an empty one. The empty one must
    // not be counted, or accounts without a password would look like reuse.
    auto engine = unlocked(contentOf({account("3_1", "Same"), account("3_2", "Same"), account("3_3", "Same"),
                                      account("3_4", "same"), account("3_5", "")}));
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("Same")), 3);
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("same")), 1);
    EXPECT_EQ(engine->getPasswordOccurencesCount(QString()), 0);
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("other")), 0);

    waitForTask(engine->lock());
    // syncLock serves in arrival order, so taking it here lets the holders queued before it finish
    // first. The count must then be 0, as a locked engine has no accounts to search.
    waitForLocks();
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("Same")), 0);
}
