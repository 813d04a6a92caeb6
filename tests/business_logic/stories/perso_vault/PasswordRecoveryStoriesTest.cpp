// Recovering a forgotten master password with password backup keys: which
// key opens what, the exact log lines of each path, and the new password
// written over the recovered data.

#include "business_logic/stories/perso_vault/PersoVaultCreateTestFixture.h"

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/stories/perso_vault/methods/PasswordRecoveryStories.h"

using namespace creationtest;
using enginetest::account;
using testsupport::runTask;

namespace {

const QString kRecoveryPassword = QStringLiteral("forgotten password");
// Standard base64 of 32 bytes of 0x03, 0x04 and 0x05.
const QString kKey3 = QStringLiteral("AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM=");
const QString kKey4 = QStringLiteral("BAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ=");
const QString kKey5 = QStringLiteral("BQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQU=");
const QString kFirstLog = QStringLiteral("retrieveVaultDataFromPasswordBackupKey");

QString keysList(const QStringList& keys) {
    Json list = Json::array();
    for (const QString& key : keys) list.push_back(key.toStdString());
    return QString::fromStdString(list.dump());
}

class PasswordRecoveryTest : public PersoVaultCreateFixture {
protected:
    // Vault 1's file: its content under kRecoveryPassword, the backup line
    // holding backupSecret under backupKey (empty: no backup line).
    RawPersoVaultContent writeVault(const QString& backupKey, const QString& backupSecret = kRecoveryPassword) {
        RawPersoVaultContent content = enginetest::contentOf({account(QStringLiteral("3_0"), QStringLiteral("secret"))});
        content.eventList.emplace(1, PasswordBackupKeyGenerationEvent{kKey3});
        auto engine = unlocked(content, kRecoveryPassword);
        engine->setEncryptedMasterPasswordBackup(
            backupKey.isEmpty() ? QString()
                                : TessarynCryptographyV2::encryptWithSecretKey(
                                      backupSecret, QByteArray::fromBase64(backupKey.toLatin1())));
        runTask(engine->_persist());
        return content;
    }
};

}  // namespace

TEST_F(PasswordRecoveryTest, EachKeyListGivesTheDataWithTheKeyThatWorkedAndLogsItsPath) {
    const RawPersoVaultContent content = writeVault(kKey3);
    struct Case {
        const char* name;
        QString keys;
        QStringList logs;
    };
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
        m_reporter->logs.clear();
        const RecoveredPersoVaultData recovered =
            runTask(PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(1, c.keys));
        EXPECT_EQ(recovered.passwordBackupKey, kKey3);
        const QByteArray clear = recovered.vaultData.toUtf8();
        EXPECT_EQ(RawPersoVaultContent::fromJsonString(std::string_view(clear.constData(), clear.size())), content);
        EXPECT_EQ(m_reporter->logs, c.logs);
        EXPECT_FALSE(recovered.toString().contains(kKey3));
    }
}

TEST_F(PasswordRecoveryTest, EveryDeadEndRaisesDecryptionExceptionWithItsLogLines) {
    struct Case {
        const char* name;
        QString backupKey;     // of the file's backup line (empty: no line)
        QString backupSecret;  // what the line holds
        QString keys;
        QStringList logs;
    };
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
        writeVault(c.backupKey, c.backupSecret);
        m_reporter->logs.clear();
        expectFailure<DecryptionException>(PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(1, c.keys));
        EXPECT_EQ(m_reporter->logs, c.logs);
    }

    m_reporter->logs.clear();
    expectFailure<EmptyVaultDataException>(PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(7, kKey3));
    EXPECT_EQ(m_reporter->logs, QStringList{kFirstLog});
}
