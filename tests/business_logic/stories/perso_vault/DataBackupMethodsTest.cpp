// The contacts' backups on the owner's side: each data backup opened here
// with libsodium's own calls, the password backup key sent to contacts, and
// the one-time forced update run by the device synchronisation.

#include "business_logic/stories/perso_vault/PersoVaultPasswordTestFixture.h"

#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/JsonRead.h"

#include "support/RawSodiumFormats.h"

using namespace enginetest;
using testsupport::FaultTiming;
using testsupport::runTask;

namespace {

// The two routes are named here to make a request fail on purpose and to count the requests sent.
const QString kBackupTestEntrustRoute = QStringLiteral("entrust-contact-with-data-backups");
const QString kBackupTestMessageRoute = QStringLiteral("send-message-to-trusted-contact");
// Failures of the forced update are reported under this context, and the tests count the reports
// filed there.
const QString kBackupTestForcedContext = QStringLiteral("PersoSynchroMethods._forceUpdateBackupsIfNeeded");

// The key arrives as base64 text and is decoded to raw bytes before use. Opening is done apart
// from the engine's own cryptography, so an error made alike in its encryption and decryption
// would still show. An empty result means the text did not open.
std::optional<QByteArray> backupTestOpenK002(const QString& text, const QString& base64Key) {
    return testsupport::rawsodium::rawOpenK002(text.toLatin1(), testsupport::rawsodium::rawBase64Decode(base64Key.toLatin1()));
}
// Opens a line with a password instead of a key, taken as its UTF-8 bytes.
std::optional<QByteArray> backupTestOpenP003(const QByteArray& line, const QString& password) {
    return testsupport::rawsodium::rawOpen(line, password.toUtf8());
}

// Checks what reached the contacts, as recorded in contacts.dataBackups and contacts.messages by
// relationship id. A data backup has two layers: the outer one opens with the relationship key and
// gives a JSON array, and each string in it opens with one device's password.
class DataBackupMethodsTest : public PasswordEngineTest {
protected:
    // The elements of the data backup entrusted for that relationship.
    std::vector<QByteArray> backupElements(const QString& relationshipId) {
        const auto it = contacts.dataBackups.find(relationshipId);
        // Thrown instead of asserted, since the fatal assertions of GoogleTest can be used only in
        // functions returning void.
        if (it == contacts.dataBackups.end()) throw std::runtime_error("no data backup");
        const std::optional<QByteArray> array = backupTestOpenK002(it->second, kPwTestRelationshipKey);
        if (!array) throw std::runtime_error("the data backup does not open");
        std::vector<QByteArray> elements;
        for (const Json& element : parseJson(array->toStdString())) {
            elements.push_back(QByteArray::fromStdString(element.get<std::string>()));
        }
        return elements;
    }
    // The element opens with that password and holds the vault's sync key and code.
    static void expectOpensWith(const QByteArray& element, const QString& password) {
        // A failed assertion leaves this helper only; the calling test goes on with its next
        // statement.
        const std::optional<QByteArray> clear = backupTestOpenP003(element, password);
        ASSERT_TRUE(clear.has_value()) << "does not open with " << password.toStdString();
        const Json object = parseJson(clear->toStdString());
        EXPECT_EQ(jsonread::requiredString(object, "syncKey"), kPwTestSyncKey);
        EXPECT_EQ(jsonread::requiredString(object, "authCode"), kPwTestCode);
        // Together with the two reads above, the count proves that nothing besides the sync key
        // and the code is handed over.
        EXPECT_EQ(object.size(), 2u);
    }

    // The addition comes first, so the contact exists before the events that say it holds a
    // backup. Every contact made here shares the same relationship key, which lets backupElements
    // open the backup of any of them.
    static std::vector<TessarynEvent> withContact(const QString& id, bool dataBackup, bool passwordBackup) {
        std::vector<TessarynEvent> events{TrustedContactAdditionEvent{id, QStringLiteral("Name ") + id,
                                                                      kPwTestRelationshipKey}};
        if (dataBackup) events.push_back(MyDataBackup{id});
        if (passwordBackup) events.push_back(MyPasswordBackup{id});
        return events;
    }
    // Builds an unlocked engine for vault 1 without going through a real unlock. The content is
    // assigned directly and copied to the server, then the password is set, and the contact list
    // and full state are refreshed by hand. Stored events and queued ones are given apart because
    // some cases depend on which comes later.
    std::shared_ptr<PersoVaultEngine> engineWith(std::vector<TessarynEvent> stored, std::vector<TessarynEvent> queue = {},
                                                 const QString& password = QStringLiteral("5826")) {
        auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Perso")});
        engine->rawContent = pwContent(stored, queue);
        serverHolds(*engine->rawContent);
        engine->setMasterPassword(password);
        engine->_refreshTrustedContactList();
        engine->_rebuildFullState();
        return engine;
    }
    // Reads the setting of vault 1, the id engineWith gives its engine.
    static bool forcedFlag() { return runTask(ShouldForceBackupUpdates::getForced(1)); }
};

}  // namespace

// Devices with equal passwords share one element, and the elements follow the order of the
// devices, not that of the password events.
TEST_F(DataBackupMethodsTest, OneElementPerDistinctDevicePasswordInDeviceOrder) {
    struct ArrayCase {
        const char* name;
        std::vector<TessarynEvent> stored;
        std::vector<TessarynEvent> queue;
        QStringList passwords;  // of the elements, in order
    };
    // In the second row the log gives device 1 "same", device 3 "other" and device 2 "old", then
    // the queue moves device 2 to "same". Devices 1 and 2 now agree, so the result is "same",
    // "other". In the third row the queued "second" replaces the logged "first" for device 2.
    const std::vector<ArrayCase> cases{
        {"three devices without a chosen password",
         {pwTestDevice(2, QStringLiteral("Phone")), pwTestDevice(3, QStringLiteral("Tablet"))},
         {},
         {QStringLiteral("5826")}},
        {"two equal and one other, the shared one first",
         {pwTestDevice(2, QStringLiteral("Phone")), pwTestDevice(3, QStringLiteral("Tablet")),
          pwTestPasswordOf(1, QStringLiteral("same")), pwTestPasswordOf(3, QStringLiteral("other")),
          pwTestPasswordOf(2, QStringLiteral("old"))},
         {pwTestPasswordOf(2, QStringLiteral("same"))},
         {QStringLiteral("same"), QStringLiteral("other")}},
        {"the last change of a device counts, the queue after the log",
         {pwTestDevice(2, QStringLiteral("Phone")), pwTestPasswordOf(2, QStringLiteral("first")),
          pwTestPasswordOf(1, QStringLiteral("mine"))},
         {pwTestPasswordOf(2, QStringLiteral("second"))},
         {QStringLiteral("mine"), QStringLiteral("second")}},
    };
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a row that entrusted nothing could pass on the backup left by the row
        // before.
        contacts.dataBackups.clear();
        auto engine = engineWith(c.stored, c.queue);
        runTask(engine->_createDataBackupWithContact(QStringLiteral("rel-1"), kPwTestRelationshipKey));
        const std::vector<QByteArray> elements = backupElements(QStringLiteral("rel-1"));
        // Fatal, because the loop below indexes the expected passwords by the number of elements.
        ASSERT_EQ(elements.size(), static_cast<std::size_t>(c.passwords.size()));
        for (std::size_t i = 0; i < elements.size(); ++i) {
            expectOpensWith(elements[i], c.passwords[static_cast<qsizetype>(i)]);
        }
        // Nothing under a password that is no longer any device's.
        EXPECT_FALSE(backupTestOpenP003(elements[0], QStringLiteral("old")).has_value());
    }
}

// Compares the other devices' passwords with that of this engine and returns the names of those
// that differ.
TEST_F(DataBackupMethodsTest, DevicesHavingAnotherMasterPassword) {
    // A locked engine answers with an empty list instead of failing.
    EXPECT_TRUE(lockedEngine()->getDevicesHavingOtherMasterPassword().isEmpty());
    const std::vector<TessarynEvent> devices{pwTestDevice(2, QStringLiteral("Phone")),
                                             pwTestDevice(3, QStringLiteral("Tablet"))};
    // No device has chosen a password and the engine uses the default "5826", so nobody differs.
    EXPECT_TRUE(engineWith(devices)->getDevicesHavingOtherMasterPassword().isEmpty());

    std::vector<TessarynEvent> changed = devices;
    changed.push_back(pwTestPasswordOf(1, QStringLiteral("mine")));
    changed.push_back(pwTestPasswordOf(3, QStringLiteral("mine")));
    // Devices 1 and 3 chose "mine", which is also the engine's password. Device 2 has no password
    // event and still counts as different, so Phone alone is listed.
    EXPECT_EQ(engineWith(changed, {}, QStringLiteral("mine"))->getDevicesHavingOtherMasterPassword(),
              QStringList{QStringLiteral("Phone")});
}

TEST_F(DataBackupMethodsTest, TheContactReceivesThePasswordBackupKeyAndNothingIsQueued) {
    auto engine = engineWith({});
    // The key and the relationship are passed in, so the engine needs no stored contact for this
    // call.
    runTask(engine->forceRefreshPasswordBackupOnContactsSide(kPwTestBackupKey, QStringLiteral("rel-1"),
                                                             kPwTestRelationshipKey));
    ASSERT_EQ(contacts.messages[QStringLiteral("rel-1")].size(), 1u);
    const std::optional<QByteArray> clear =
        backupTestOpenK002(contacts.messages[QStringLiteral("rel-1")][0], kPwTestRelationshipKey);
    ASSERT_TRUE(clear.has_value());
    // Compared as exact text, so the order of the two fields and the absence of spaces are part of
    // what the contact must receive.
    EXPECT_EQ(*clear, "{\"passwordBackupKey\":\"" + kPwTestBackupKey.toLatin1() + "\",\"T\":\"masterPasswordBackup\"}");
    EXPECT_TRUE(engine->rawContent->eventQueue.empty());
}

// The forced update: the backup line recomputed, the key sent to the contacts
// holding a password backup, a data backup to those holding one, then the
// setting; a failure is reported and the whole update runs again next time.
TEST_F(DataBackupMethodsTest, TheForcedUpdateRunsOnceAndIsRetriedAfterAFailure) {
    // Three contacts cover the choices: rel-1 holds both backups, rel-2 the password backup alone,
    // rel-3 neither.
    std::vector<TessarynEvent> stored = withContact(QStringLiteral("rel-1"), true, true);
    for (const TessarynEvent& e : withContact(QStringLiteral("rel-2"), false, true)) stored.push_back(e);
    for (const TessarynEvent& e : withContact(QStringLiteral("rel-3"), false, false)) stored.push_back(e);
    auto engine = engineWith(stored, {}, QStringLiteral("my pw"));
    // Not a line that could be decrypted, so the successful decryption further down proves that it
    // was recomputed.
    engine->setEncryptedMasterPasswordBackup(QStringLiteral("stale"));

    // The error strikes before the server stores anything, which is why no data backup exists
    // after the first run.
    fake.serverErrorNext(kBackupTestEntrustRoute, FaultTiming::beforeEffect);
    // The call returns normally although a request failed: the failure shows in the report and in
    // the setting that stays off.
    runTask(engine->_forceUpdateBackupsIfNeeded());
    EXPECT_EQ(reportsUnder(kBackupTestForcedContext), 1u);
    EXPECT_FALSE(forcedFlag());
    EXPECT_TRUE(contacts.dataBackups.empty());

    runTask(engine->_forceUpdateBackupsIfNeeded());
    // Still one: the second run adds no report of its own.
    EXPECT_EQ(reportsUnder(kBackupTestForcedContext), 1u);
    EXPECT_TRUE(forcedFlag());
    const DecryptionResult line = TessarynCryptographyV2::decryptWithSecretKey(
        engine->encryptedMasterPasswordBackup(), QByteArray::fromBase64(kPwTestBackupKey.toLatin1()));
    ASSERT_TRUE(line.isSuccess);
    EXPECT_EQ(*line.decryptedText, QStringLiteral("my pw"));
    // Both runs sent the key; the data backup went to rel-1 only.
    EXPECT_EQ(contacts.messages[QStringLiteral("rel-1")].size(), 2u);
    // Two each, because the messages go out before the data backup that failed, and the retry
    // starts from the beginning instead of resuming.
    EXPECT_EQ(contacts.messages[QStringLiteral("rel-2")].size(), 2u);
    // Counted instead of read with brackets, which would insert an empty entry for rel-3.
    EXPECT_EQ(contacts.messages.count(QStringLiteral("rel-3")), 0u);
    ASSERT_EQ(contacts.dataBackups.size(), 1u);
    const std::vector<QByteArray> elements = backupElements(QStringLiteral("rel-1"));
    ASSERT_EQ(elements.size(), 1u);
    // The engine's master password is "my pw", yet the element opens with "5826". The data backup
    // follows the password events of the devices, and none is stored here, as in the first row of
    // the device order test.
    expectOpensWith(elements[0], QStringLiteral("5826"));

    // Done: nothing more is sent, the line stays as it is.
    engine->setEncryptedMasterPasswordBackup(QStringLiteral("kept"));
    // Both routes are summed before the third run, so a message or a data backup sent again would
    // change the total.
    const std::size_t calls = fake.countOf(kBackupTestEntrustRoute) + fake.countOf(kBackupTestMessageRoute);
    runTask(engine->_forceUpdateBackupsIfNeeded());
    EXPECT_EQ(fake.countOf(kBackupTestEntrustRoute) + fake.countOf(kBackupTestMessageRoute), calls);
    EXPECT_EQ(engine->encryptedMasterPasswordBackup(), QStringLiteral("kept"));
}

// Run by the device synchronisation: its failure never stops the synchronisation.
TEST_F(DataBackupMethodsTest, TheSynchronisationRunsTheForcedUpdateAndSurvivesItsFailure) {
    // One account waits in the queue, so the test can tell whether the synchronisation did its own
    // work despite the failing update.
    auto engine = engineWith(withContact(QStringLiteral("rel-1"), true, false), {account(QStringLiteral("1_0"), QStringLiteral("p"))});
    fake.serverErrorNext(kBackupTestEntrustRoute, FaultTiming::beforeEffect);
    runTask(engine->launchDeviceSynchro());
    EXPECT_EQ(reportsUnder(kBackupTestForcedContext), 1u);
    // The queued account left the queue in the same run whose forced update failed.
    EXPECT_TRUE(engine->rawContent->eventQueue.empty());
    EXPECT_FALSE(forcedFlag());
    // The fault applied to one request only, so the next synchronisation completes the update and
    // turns the setting on.
    runTask(engine->launchDeviceSynchro());
    EXPECT_TRUE(forcedFlag());
    EXPECT_EQ(contacts.dataBackups.count(QStringLiteral("rel-1")), 1u);
}
