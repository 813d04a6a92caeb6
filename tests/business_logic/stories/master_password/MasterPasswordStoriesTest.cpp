// The master-password stories of a personal vault against the fake personal
// server: defining, proving and removing the current vault's password, and
// reopening a locked vault whose password was forgotten with the password
// backup keys a trusted contact hands over.

#include "business_logic/stories/perso_vault_creation/PersoStoriesTestFixture.h"

#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/stories/master_password/MasterPasswordStories.h"

using namespace persostorytest;
using testsupport::runTask;

namespace {

const QString kPersoOwnPassword = QStringLiteral("my own password");

class MasterPasswordStoriesTest : public PersoStoriesTest {
protected:
    MasterPasswordStories::AskNewPasswordWithRule newPassword(std::optional<QString> chosen) {
        return [this, chosen](bool special) -> QCoro::Task<std::optional<QString>> {
            trail << QStringLiteral("askNewPassword special=%1").arg(special);
            co_return chosen;
        };
    }
    void define(std::optional<QString> chosen) {
        runTask(MasterPasswordStories::storyDefineMasterPassword(
            [this](std::exception_ptr e) { trail << QStringLiteral("error ") + errorName(e); },
            [this] { trail << QStringLiteral("success"); }, newPassword(std::move(chosen)),
            [this] { trail << QStringLiteral("suggestBiometry"); }));
    }
    void removePassword() {
        runTask(MasterPasswordStories::storyRemoveMasterPassword(
            [this](std::exception_ptr e) { trail << QStringLiteral("error ") + errorName(e); },
            [this] { trail << QStringLiteral("removed"); }));
    }
    bool authenticate(std::vector<QString> typed) {
        return runTask(MasterPasswordStories::storyAuthenticateToUpdateMasterPassword(dialog(std::move(typed))));
    }

    // The owner's vault (index 1, current) with its own password, then locked:
    // the vault whose password was forgotten. The contact holds its password
    // backup key.
    void ownerForgetsItsPassword() {
        owner = createDeviceA(QStringLiteral("Forgetful"));
        runTask(owner->registerPassword(QStringLiteral("forgotten password")));
        backupKey = owner->_getLastPasswordBackupKey();
        runTask(owner->lockAndWait());
        fileBefore = readBytes(QStringLiteral("vault1.DATA.txt"));
        trail.clear();
    }
    // The contact's transfer of these keys (a JSON list); its code.
    QString keysTransfer(const QStringList& keys) {
        Json list = Json::array();
        for (const QString& key : keys) list.push_back(key.toStdString());
        return leaveTransfer(QString::fromStdString(compactJson(list)), PhysicalDataTransferType::passwordRecovery);
    }
    void submitForgotten(const QString& code, std::optional<QString> chosen) {
        runTask(MasterPasswordStories::storySubmitPersoPasswordForgottenCode(
            code, 1,
            [this, chosen]() -> QCoro::Task<std::optional<QString>> {
                trail << QStringLiteral("askNewPassword");
                EXPECT_FALSE(loadingStateNotifier().value().shown);
                co_return chosen;
            },
            [this] { trail << QStringLiteral("passwordUpdated"); }, [this] { trail << QStringLiteral("openVault"); },
            [this](std::exception_ptr e) { trail << QStringLiteral("error ") + errorName(e); },
            [this] { trail << QStringLiteral("unexpectedError"); }));
    }

    std::shared_ptr<PersoVaultEngine> owner;
    QString backupKey;
    QByteArray fileBefore;
};

// Standard base64 of 32 bytes of 0x03: a key that opens nothing here.
const QString kPersoOtherBackupKey = QStringLiteral("AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM=");

}  // namespace

// A personal vault's password is asked for without special characters;
// closing that screen changes nothing; the vault file then opens with the
// new password, which the dialog of the next change accepts, until the
// vault goes back to the built-in password.
TEST_F(MasterPasswordStoriesTest, APersonalVaultDefinesProvesAndRemovesItsPassword) {
    const auto vault = createDeviceA();
    const QByteArray fileAtStart = readBytes(QStringLiteral("vault1.DATA.txt"));
    trail.clear();
    define(std::nullopt);
    EXPECT_EQ(trail, QStringList{QStringLiteral("askNewPassword special=0")});
    EXPECT_EQ(readBytes(QStringLiteral("vault1.DATA.txt")), fileAtStart);

    trail.clear();
    define(kPersoOwnPassword);
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askNewPassword special=0"), QStringLiteral("success")}));
    EXPECT_NO_THROW(fileOf(1, kPersoOwnPassword));
    EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(1)));
    EXPECT_TRUE(vault->hasPassword());

    trail.clear();
    EXPECT_FALSE(authenticate({QStringLiteral("5826"), QStringLiteral("wrong")}));
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askPassword"), QStringLiteral("check failed"),
                                  QStringLiteral("check failed")}));
    trail.clear();
    EXPECT_TRUE(authenticate({QStringLiteral("wrong"), kPersoOwnPassword}));
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askPassword"), QStringLiteral("check failed"),
                                  QStringLiteral("check success")}));

    trail.clear();
    removePassword();
    EXPECT_EQ(trail, QStringList{QStringLiteral("removed")});
    EXPECT_NO_THROW(fileOf(1, QStringLiteral("5826")));
    EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(1)));
    EXPECT_EQ(runTask(MasterPasswordStories::checkPassword(QStringLiteral("5826"))), CheckPasswordResult{CheckPasswordSuccess{}});

    for (const QString& line : m_reporter->logs) EXPECT_FALSE(line.contains(kPersoOwnPassword)) << line.toStdString();
    EXPECT_TRUE(m_reporter->reports.empty());
}

// A password defined or removed while the personal server cannot be reached
// is in force on this device once its file is written: the story tells
// success (a user told otherwise might type another password later and be
// locked out), and the next synchronisation that reaches the server sends the
// queued changes, once each.
TEST_F(MasterPasswordStoriesTest, APasswordDefinedOrRemovedOfflineIsToldAsMadeAndSentLater) {
    const auto vault = createDeviceA();
    const auto storedChanges = [&vault] {
        int count = 0;
        for (const auto& entry : vault->rawContent->eventList) count += entry.second.is<MasterPasswordUpdate>() ? 1 : 0;
        return count;
    };
    const int storedBefore = storedChanges();
    const std::size_t uploadsBefore = fake.countOf(QStringLiteral("update-perso-vault-events"));
    // Each change's synchronisation gets no answer.
    fake.http().injectFault("POST", testsupport::FakePersonalServer::pathOf(QStringLiteral("get-perso-vault-events")),
                            testsupport::FakeReply::dropConnection(), testsupport::FaultTiming::beforeEffect, 2);
    trail.clear();
    define(kPersoOwnPassword);
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askNewPassword special=0"), QStringLiteral("success")}));
    EXPECT_NO_THROW(fileOf(1, kPersoOwnPassword));
    EXPECT_TRUE(vault->hasPassword());

    trail.clear();
    removePassword();
    EXPECT_EQ(trail, QStringList{QStringLiteral("removed")});
    EXPECT_NO_THROW(fileOf(1, QStringLiteral("5826")));
    EXPECT_EQ(fake.countOf(QStringLiteral("update-perso-vault-events")), uploadsBefore);

    runTask(vault->launchDeviceSynchro());
    EXPECT_TRUE(vault->rawContent->eventQueue.empty());
    EXPECT_EQ(storedChanges(), storedBefore + 2);
}

// Without a current vault the stories do nothing: no screen, no callback.
TEST_F(MasterPasswordStoriesTest, WithoutACurrentVaultNothingIsAsked) {
    define(QStringLiteral("x"));
    runTask(MasterPasswordStories::storyRemoveMasterPassword([this](std::exception_ptr) { trail << QStringLiteral("error"); },
                                                             [this] { trail << QStringLiteral("removed"); }));
    EXPECT_FALSE(authenticate({QStringLiteral("x")}));
    EXPECT_TRUE(trail.isEmpty());
    EXPECT_EQ(runTask(MasterPasswordStories::checkPassword(QStringLiteral("5826"))), CheckPasswordResult{CheckPasswordFailed{}});
}

// Keys that do not open the backup, and a new-password prompt given up,
// leave the vault file as it was; the right key then reopens the vault under
// a new password, and it becomes current.
TEST_F(MasterPasswordStoriesTest, AForgottenPasswordIsReplacedWithTheContactsBackupKey) {
    ownerForgetsItsPassword();

    submitForgotten(keysTransfer({kPersoOtherBackupKey, QStringLiteral("not base64 !")}), QStringLiteral("never asked"));
    EXPECT_EQ(trail, QStringList{QStringLiteral("error DecryptionException")});
    EXPECT_EQ(readBytes(QStringLiteral("vault1.DATA.txt")), fileBefore);

    trail.clear();
    submitForgotten(keysTransfer({kPersoOtherBackupKey, backupKey}), std::nullopt);
    EXPECT_EQ(trail, QStringList{QStringLiteral("askNewPassword")});
    EXPECT_EQ(readBytes(QStringLiteral("vault1.DATA.txt")), fileBefore);
    EXPECT_FALSE(owner->unlockedState());
    EXPECT_EQ(currentVault().value(), std::nullopt);

    trail.clear();
    const std::size_t before = requestCount();
    submitForgotten(QStringLiteral("t1-abcdefgh-ABCDEFG"), QStringLiteral("never asked"));
    EXPECT_EQ(trail, QStringList{QStringLiteral("error PhysicalTransferBadCode")});
    EXPECT_EQ(requestCount(), before);

    trail.clear();
    const QString code = keysTransfer({kPersoOtherBackupKey, backupKey});
    submitForgotten(code, QStringLiteral("brand new password"));
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askNewPassword"), QStringLiteral("passwordUpdated"),
                                  QStringLiteral("openVault")}));
    EXPECT_NO_THROW(fileOf(1, QStringLiteral("brand new password")));
    EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(1)));
    EXPECT_TRUE(owner->unlockedState());
    EXPECT_EQ(currentVault().value(), (CurrentVault{1, false}));
    EXPECT_EQ(reportsUnder(QStringLiteral("storySubmitPersoPasswordForgottenCode")), 2u);

    const QStringList secrets{code, PhysicalTransferCode::parse(code).part2, backupKey,
                              QStringLiteral("brand new password"), QStringLiteral("forgotten password")};
    for (const QString& line : m_reporter->logs) {
        for (const QString& secret : secrets) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
    for (const auto& report : m_reporter->reports) {
        for (const QString& secret : secrets) EXPECT_FALSE(report.message.contains(secret));
    }
}

// A vault without a file to open is a typed error.
TEST_F(MasterPasswordStoriesTest, AForgottenPasswordOfAVaultWithoutFileIsATypedError) {
    submitForgotten(keysTransfer({kPersoOtherBackupKey}), QStringLiteral("never asked"));
    EXPECT_EQ(trail, QStringList{QStringLiteral("error EmptyVaultDataException")});
}
