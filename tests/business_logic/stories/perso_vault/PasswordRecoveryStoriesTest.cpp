// Recovering a forgotten master password with password backup keys: which
// key opens what, the exact log lines of each path, and the new password
// written over the recovered data.

#include "business_logic/stories/perso_vault/PersoVaultCreateTestFixture.h"

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/stories/perso_vault/methods/PasswordRecoveryStories.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultCreateMethod.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"

using namespace creationtest;
using enginetest::account;
using testsupport::runTask;

namespace {

// The password the vault file is written under. The recovery calls never receive it, so they can
// get it only from the backup line.
const QString kRecoveryPassword = QStringLiteral("forgotten password");
// Standard base64 of 32 bytes of 0x03, 0x04 and 0x05.
const QString kKey3 = QStringLiteral("AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM=");
// This key and the next have the right size but encrypt nothing in these tests, so they fail as
// wrong keys and not as malformed ones.
const QString kKey4 = QStringLiteral("BAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ=");
const QString kKey5 = QStringLiteral("BQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQU=");
// The first line logged by each retrieval, including those that fail before a key is looked at.
const QString kFirstLog = QStringLiteral("retrieveVaultDataFromPasswordBackupKey");

// Builds a JSON array of strings. The retrieval takes its keys as one text, which may be such an
// array or a single bare key.
QString keysList(const QStringList& keys) {
    Json list = Json::array();
    for (const QString& key : keys) list.push_back(key.toStdString());
    return QString::fromStdString(list.dump());
}

// Each test writes a vault file first, then recovers it by vault id, so the data and the backup
// line are both read back from the file.
class PasswordRecoveryTest : public PersoVaultCreateFixture {
protected:
    // Vault 1's file: its content under kRecoveryPassword, the backup line
    // holding backupSecret under backupKey (empty: no backup line).
    RawPersoVaultContent writeVault(const QString& backupKey, const QString& backupSecret = kRecoveryPassword) {
        RawPersoVaultContent content = enginetest::contentOf({account(QStringLiteral("3_0"), QStringLiteral("secret"))});
        // Logged even when no backup line is written, so in that case the empty line alone
        // explains the failure.
        content.eventList.emplace(1, PasswordBackupKeyGenerationEvent{kKey3});
        auto engine = unlocked(content, kRecoveryPassword);
        // The line is set apart from the password that encrypts the data. This lets a case store a
        // backup that opens properly but holds a password that does not fit the file.
        engine->setEncryptedMasterPasswordBackup(
            backupKey.isEmpty() ? QString()
                                : TessarynCryptographyV2::encryptWithSecretKey(
                                      backupSecret, QByteArray::fromBase64(backupKey.toLatin1())));
        // Must follow the setting of the line, since the recovery sees only what was written.
        runTask(engine->_persist());
        return content;
    }
};

}  // namespace

// Keys are tried in order until one opens the backup line. The password found there then opens the
// data, and the result carries both the clear data and the key that worked.
TEST_F(PasswordRecoveryTest, EachKeyListGivesTheDataWithTheKeyThatWorkedAndLogsItsPath) {
    const RawPersoVaultContent content = writeVault(kKey3);
    struct Case {
        const char* name;
        QString keys;
        QStringList logs;
    };
    // Positions in the log count from 0. In the second row key 0 fails, key 1 works and the third
    // is never tried, so there is no line about it. "abcde" is rejected at decoding, whereas
    // "AwMD" decodes to 3 bytes and fails later, when used on the backup. Neither stops the
    // search.
    const std::vector<Case> cases{
        {"a single key text", kKey3, {kFirstLog, QStringLiteral("1 password backup keys to test.")}},
        {"a list whose second key works",
         keysList({kKey4, kKey3, kKey5}),
         {kFirstLog, QStringLiteral("3 password backup keys to test."),
          QStringLiteral("Password backup key 0 failed to decrypt backup.")}},
        {"a key that is not base64 is skipped",
         keysList({QStringLiteral("abcde"), kKey3}),
         {kFirstLog, QStringLiteral("2 password backup keys to test."),
          QStringLiteral("The password backup key 0  could not be base64 decoded.")}},
        {"a key of another size fails like a wrong one",
         keysList({QStringLiteral("AwMD"), kKey3}),
         {kFirstLog, QStringLiteral("2 password backup keys to test."),
          QStringLiteral("Password backup key 0 failed to decrypt backup.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The logs are compared whole, so lines from writing the vault or from the row before must
        // go first.
        m_reporter->logs.clear();
        const RecoveredPersoVaultData recovered =
            runTask(PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(1, c.keys));
        // The key itself is returned, not its position, because encryptDataWithNewPassword needs
        // it again.
        EXPECT_EQ(recovered.passwordBackupKey, kKey3);
        const QByteArray clear = recovered.vaultData.toUtf8();
        // The string view does not own its bytes, so the UTF-8 copy is kept in a named variable
        // while the JSON is parsed.
        EXPECT_EQ(RawPersoVaultContent::fromJsonString(std::string_view(clear.constData(), clear.size())), content);
        EXPECT_EQ(m_reporter->logs, c.logs);
        // The text form of the result, which may end up in a log, must not reveal the key.
        EXPECT_FALSE(recovered.toString().contains(kKey3));
    }
}

// Four different causes end in the same exception, so the log lines are what tells them apart.
TEST_F(PasswordRecoveryTest, EveryDeadEndRaisesDecryptionExceptionWithItsLogLines) {
    struct Case {
        const char* name;
        QString backupKey;     // of the file's backup line (empty: no line)
        QString backupSecret;  // what the line holds
        QString keys;
        QStringList logs;
    };
    // An empty line fails before the keys are counted, and an empty list after. "@@@@@" is logged
    // as a key that fails to decrypt, unlike "abcde" in the test above, which is logged as
    // undecodable.
    const std::vector<Case> cases{
        {"an empty backup line", QString(), QString(), kKey3,
         {kFirstLog, QStringLiteral("The encryptedMasterPasswordBackup is empty.")}},
        {"no key opens the backup", kKey3, kRecoveryPassword, keysList({kKey4, QStringLiteral("@@@@@")}),
         {kFirstLog, QStringLiteral("2 password backup keys to test."),
          QStringLiteral("Password backup key 0 failed to decrypt backup."),
          QStringLiteral("Password backup key 1 failed to decrypt backup."),
          QStringLiteral("No password backup key could decrypt the password backup !")}},
        // The backup opens but holds another password: the keys after it are not tried.
        {"a key that opens the backup but not the data", kKey3, QStringLiteral("another password"),
         keysList({kKey4, kKey3, kKey3}),
         {kFirstLog, QStringLiteral("3 password backup keys to test."),
          QStringLiteral("Password backup key 0 failed to decrypt backup."),
          QStringLiteral("The password was recovered with key 1, but the data could not be decrypted with this "
                         "password.")}},
        {"an empty list", kKey3, kRecoveryPassword, QStringLiteral("[]"),
         {kFirstLog, QStringLiteral("0 password backup keys to test."),
          QStringLiteral("No password backup key could decrypt the password backup !")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row overwrites the file of vault 1 with its own backup line before trying its keys.
        writeVault(c.backupKey, c.backupSecret);
        m_reporter->logs.clear();
        expectFailure<DecryptionException>(PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(1, c.keys));
        EXPECT_EQ(m_reporter->logs, c.logs);
    }

    m_reporter->logs.clear();
    // Vault 7 was never written. The missing data has its own exception, raised before the backup
    // line or the keys are examined, hence the single log line.
    expectFailure<EmptyVaultDataException>(PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(7, kKey3));
    EXPECT_EQ(m_reporter->logs, QStringList{kFirstLog});
}

// Follows the whole path: recover the data, write it under a new password, unlock with it and tell
// the server. The server's vault is set up by hand so that the synchronisation has something to
// talk to.
TEST_F(PasswordRecoveryTest, ANewPasswordIsWrittenOverTheRecoveredDataThenTheVaultUnlocksAndRegistersIt) {
    const QString vaultId = fake.state().createVault(QStringLiteral("code"));
    RawPersoVaultContent content = RawPersoVaultContent::virgin();
    content.eventList.emplace(0, PasswordBackupKeyGenerationEvent{kKey3});
    content.eventList.emplace(1, account(QStringLiteral("3_0"), QStringLiteral("secret")));
    // Each call returns changed metadata, so the result is assigned back. The sync id and code
    // must match the vault created on the server above, or the synchronisation at the end could
    // not reach it.
    content.metadata = content.metadata.withCurrentDeviceIndex(3)
                           .withSyncID(vaultId)
                           .withSyncAuthCode(QStringLiteral("code"))
                           .withSyncKey(enginetest::kSharedKey);
    // The server starts with the same two events as the file, encrypted under the shared key that
    // the metadata names. Both logs therefore agree before the password changes.
    for (const auto& [index, event] : content.eventList) {
        fake.state().appendEvent(vaultId, TessarynCryptographyV2::encryptWithSecretKey(
                                              QString::fromStdString(event.toJson().dump()),
                                              QByteArray::fromBase64(enginetest::kSharedKey.toLatin1())));
    }
    {
        // Another engine writes the file, in a block of its own. The engine under test is created
        // afterwards and has not been given the old password.
        auto writer = unlocked(content, kRecoveryPassword);
        writer->setEncryptedMasterPasswordBackup(
            TessarynCryptographyV2::encryptWithSecretKey(kRecoveryPassword, QByteArray::fromBase64(kKey3.toLatin1())));
        runTask(writer->_persist());
    }
    auto engine = PersoVaultEngine::create({1, QStringLiteral("Perso")});
    // The recovery stories take a vault id, not an engine. Registered here, this engine is the one
    // that gets unlocked.
    vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
    const RecoveredPersoVaultData recovered =
        runTask(PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(1, kKey3));

    // Refused before anything is written: a key that is not 32 bytes, a vault the list does not hold.
    const QByteArray before = readBytes(QStringLiteral("vault1.DATA.txt"));
    // "AwMD" decodes to 3 bytes. The size is checked before the file is touched, since a backup
    // line could not be made with such a key.
    expectFailure<InvalidPersoVaultMaterialError>(PasswordRecoveryStories::encryptDataWithNewPassword(
        1, recovered.vaultData, QStringLiteral("AwMD"), QStringLiteral("new password")));
    // The key is good this time, so the unknown vault 9 alone causes the refusal.
    expectFailure<ProgrammingError>(PasswordRecoveryStories::encryptDataWithNewPassword(
        9, recovered.vaultData, kKey3, QStringLiteral("new password")));
    // The raw bytes are compared, so a rewrite under another password would show even if the
    // content were the same.
    EXPECT_EQ(readBytes(QStringLiteral("vault1.DATA.txt")), before);

    m_reporter->logs.clear();
    runTask(PasswordRecoveryStories::encryptDataWithNewPassword(1, recovered.vaultData, kKey3,
                                                                QStringLiteral("new password")));
    EXPECT_EQ(m_reporter->logs.value(0), QStringLiteral("encryptDataWithNewPassword"));
    // Fatal, since the checks after it read the state of an unlocked vault.
    ASSERT_TRUE(engine->unlockedState());
    EXPECT_EQ(engine->masterPassword(), QStringLiteral("new password"));
    EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(1)));
    const RawPersoVaultContent file = fileOf(1, QStringLiteral("new password"));
    // The account at index 1 came through the change of password untouched.
    EXPECT_EQ(file.eventList.at(1), content.eventList.at(1));
    // The backup line was rewritten as well: the same key now gives the new password, so a later
    // recovery with it still works.
    const DecryptionResult backup =
        TessarynCryptographyV2::decryptWithSecretKey(backupLineOf(1), QByteArray::fromBase64(kKey3.toLatin1()));
    ASSERT_TRUE(backup.isSuccess);
    EXPECT_EQ(*backup.decryptedText, QStringLiteral("new password"));
    // The other devices learn of it: the change reached the server.
    EXPECT_TRUE(file.eventQueue.empty());
    bool changeSent = false;
    // getIf gives null for an event of another type, so a single MasterPasswordUpdate anywhere in
    // the log is enough.
    for (const auto& [index, event] : file.eventList) changeSent = changeSent || event.getIf<MasterPasswordUpdate>();
    EXPECT_TRUE(changeSent);
    // The two events appended at the start plus the password change.
    EXPECT_EQ(fake.state().vault(vaultId).log.size(), 3u);
}

// The new password is written to the file before the change is synchronised, so losing the server
// in between must not leave the vault under the old one.
TEST_F(PasswordRecoveryTest, AFailureAfterTheWriteLeavesTheFileUnderTheNewPassword) {
    writeVault(kKey3);
    auto engine = PersoVaultEngine::create({1, QStringLiteral("Perso")});
    vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
    const RecoveredPersoVaultData recovered =
        runTask(PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(1, kKey3));
    // Switched after the recovery, so the failure falls in the second step. Nothing is expected to
    // listen on this local port.
    useServer(QStringLiteral("http://127.0.0.1:1"));  // the synchronisation of the change fails
    // Whether the failed synchronisation throws is left open: both outcomes are accepted, and the
    // checks below look at what remains afterwards.
    try {
        runTask(PasswordRecoveryStories::encryptDataWithNewPassword(1, recovered.vaultData, kKey3,
                                                                    QStringLiteral("new password")));
    } catch (const std::exception&) {
    }
    // Reading the file back with the new password throws if it does not open, so this line is the
    // actual proof of the write.
    EXPECT_NO_THROW(fileOf(1, QStringLiteral("new password")));
    // The vault is also recorded as having a password, just as after a change that reached the
    // server.
    EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(1)));
}
