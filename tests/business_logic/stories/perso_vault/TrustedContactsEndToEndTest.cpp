// Three vaults in one process through the fake personal server: A and B
// become trusted contacts, A entrusts both backups to B, a new device of A
// restores A's vault with B's data recovery code, A's device recovers its
// forgotten password with B's password recovery code, and A ends the
// relationship. Then the check that none of the secrets involved reaches a
// log line, a report or a text form.

#include "business_logic/stories/perso_vault/TrustedContactTestFixture.h"

#include "business_logic/external_models/data_backup/DataBackupToEncrypt.h"
#include "business_logic/stories/perso_vault/methods/PasswordRecoveryStories.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultCreateMethod.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"

using namespace contactstest;

namespace {

const QString kNewPassword = QStringLiteral("battery staple");
// Standard base64 of 32 bytes of 0x07: a key no relationship uses.
const QString kCanaryStrangerKey = QStringLiteral("BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwc=");

class TrustedContactsEndToEndTest : public TrustedContactTest {
protected:
    void SetUp() override {
        TrustedContactTest::SetUp();
        secrets << kContactPassword << kNewPassword << kOwnerBackupKey << kSyncKey;
    }

    // The clear payload of a one-time transfer fetched as the receiving device does.
    QString fetchTransfer(const PhysicalDataTransferDTO& code, PhysicalDataTransferType type) {
        const QStringList parts = partsOf(code);
        const QString data = runTask(
            ServiceRegistry::instance().get<TessarynApi>()->getPhysicalTransferEncryptedData(parts[0], parts[1], type));
        const std::optional<QString> clear = runTask(PersoVaultSecrets::openPasswordText(data, parts[1] + parts[2]));
        if (!clear) throw std::runtime_error("the transfer does not open");
        return *clear;
    }
    // The code and both its secret parts are secrets.
    void keepSecret(const PhysicalDataTransferDTO& code) {
        const QStringList parts = partsOf(code);
        secrets << code.physicalTransferCodes << parts[1] << parts[2];
        texts << code.toString();
    }

    // Every log line, report and text form gathered holds none of the secrets.
    void expectNoSecretLeaked() {
        QStringList seen = texts + m_reporter->logs;
        for (const auto& report : m_reporter->reports) {
            seen << report.context << report.message;
            for (auto it = report.hints.begin(); it != report.hints.end(); ++it) seen << it.value().toString();
        }
        ASSERT_FALSE(secrets.isEmpty());
        for (const QString& secret : secrets) {
            ASSERT_FALSE(secret.isEmpty());
            for (const QString& text : seen) {
                EXPECT_FALSE(text.contains(secret)) << "a secret appears in: " << text.toStdString();
            }
        }
    }

    QStringList secrets;
    QStringList texts;
};

TEST_F(TrustedContactsEndToEndTest, TwoVaultsBecomeContactsAndTheBackupsRestoreAVaultAndAPassword) {
    // A invites B: the fake sees the first part, never the second.
    const PhysicalDataTransferDTO invitation =
        runTask(alice->generateTrustedContactInvitation(QStringLiteral("Alice"), QStringLiteral("Bob"), false));
    keepSecret(invitation);
    const QStringList parts = partsOf(invitation);
    ASSERT_EQ(contacts.invitations.size(), 1u);
    EXPECT_EQ(contacts.invitations.begin()->second.invitationAuthCode, parts[1]);
    EXPECT_FALSE(anyRequestHolds(parts[2]));
    const QString relationship = alice->trustedContacts().at(0).id;
    const QString relationshipKey = alice->trustedContacts().at(0).secretKey;
    secrets << relationshipKey;

    expectFails<SelfInvitationException>(alice->retrieveContactDataFromPairingCode(invitation.physicalTransferCodes));

    const TrustedContactData data = runTask(bob->retrieveContactDataFromPairingCode(invitation.physicalTransferCodes));
    texts << data.toString();
    runTask(bob->acceptTrustedContactRelationship(data, QStringLiteral("Alice")));
    EXPECT_EQ(reportsUnder(QStringLiteral("TrustedContactMethods.acceptTrustedContactRelationship")), 0u);
    ASSERT_EQ(bob->trustedContacts().size(), 1u);
    EXPECT_EQ(bob->trustedContacts()[0].serverVaultID, vaultA);

    // A's full synchronisation confirms B; A renames B.
    EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
    EXPECT_EQ(alice->trustedContacts().at(0).serverVaultID, vaultB);
    runTask(alice->editTrustedContact(relationship, QStringLiteral("Bobby")));
    EXPECT_EQ(alice->unlockedState()->trustedContacts.at(0).name, QStringLiteral("Bobby"));
    EXPECT_FALSE(alice->unlockedState()->trustedContacts.at(0).invitationPending);

    // A gives B both backups; B's pull records them.
    runTask(alice->initDataBackupWithTrustedContact(relationship));
    runTask(alice->initMasterPasswordBackupWithTrustedContact(relationship));
    EXPECT_TRUE(runTask(bob->launchFullSynchro()).empty());
    const TrustedContactDTO& aliceForBob = bob->unlockedState()->trustedContacts.at(0);
    EXPECT_TRUE(aliceForBob.iHaveHisDataBackup);
    EXPECT_TRUE(aliceForBob.iHaveHisMasterPasswordBackup);

    // B's data recovery code restores A's vault on a fresh device with A's password.
    const PhysicalDataTransferDTO dataCode = runTask(bob->sendContactDataBackupToRestore(relationship));
    keepSecret(dataCode);
    const DataBackupToRestore toRestore =
        DataBackupToRestore::fromJson(parseJson(fetchTransfer(dataCode, PhysicalDataTransferType::dataRecovery).toStdString()));
    EXPECT_EQ(toRestore.contactSyncID, vaultA);
    texts << toRestore.toString();
    const Json elements = parseJson(toRestore.encryptedDataBackup.toStdString());
    ASSERT_EQ(elements.size(), 1u);
    const std::optional<QString> opened = runTask(
        PersoVaultSecrets::openPasswordText(QString::fromStdString(elements[0].get<std::string>()), kContactPassword));
    ASSERT_TRUE(opened.has_value());
    const DataBackupToEncrypt credentials = DataBackupToEncrypt::fromJson(parseJson(opened->toStdString()));
    EXPECT_EQ(credentials.syncKey, kSyncKey);
    const auto restored = runTask(PersoVaultCreateMethod::restorePersoVault(
        {3, QStringLiteral("Restored")}, credentials.syncKey, credentials.authCode, toRestore, kContactPassword));
    const auto idsAndPasswords = [](const PersoVaultOrchestrator& vault) {
        std::vector<std::pair<QString, QString>> accounts;
        for (const InternetAccountStatePtr& item : vault.unlockedState()->internetAccounts) {
            accounts.emplace_back(item->id(), item->password());
        }
        return accounts;
    };
    EXPECT_EQ(idsAndPasswords(*restored), idsAndPasswords(*alice));
    EXPECT_EQ(idsAndPasswords(*restored).size(), 2u);

    // B's password recovery code gives A's locked device its password back.
    const PhysicalDataTransferDTO passwordCode = runTask(bob->sendContactMasterPasswordBackup(relationship, true));
    keepSecret(passwordCode);
    runTask(alice->lock());
    waitForLocks();
    const QString keys = fetchTransfer(passwordCode, PhysicalDataTransferType::passwordRecovery);
    EXPECT_EQ(keys, QStringLiteral("[\"%1\"]").arg(kOwnerBackupKey));
    const RecoveredPersoVaultData recovered =
        runTask(PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(1, keys));
    texts << recovered.toString();
    runTask(PasswordRecoveryStories::encryptDataWithNewPassword(1, recovered.vaultData, recovered.passwordBackupKey,
                                                                kNewPassword));
    ASSERT_TRUE(alice->unlockedState());
    EXPECT_TRUE(alice->checkPassword(kNewPassword));
    EXPECT_EQ(idsAndPasswords(*alice).size(), 2u);
    // The backup B holds now opens with the new password.
    const auto entrusted = testsupport::rawsodium::rawOpenK002(
        contacts.dataBackupOf(relationship, vaultA)->toLatin1(),
        testsupport::rawsodium::rawBase64Decode(relationshipKey.toLatin1()));
    ASSERT_TRUE(entrusted.has_value());
    const Json newElements = parseJson(entrusted->toStdString());
    ASSERT_EQ(newElements.size(), 1u);
    EXPECT_TRUE(testsupport::rawsodium::rawOpen(QByteArray::fromStdString(newElements[0].get<std::string>()),
                                                kNewPassword.toUtf8())
                    .has_value());

    // A ends the relationship; B's next pull drops A.
    runTask(alice->revokeTrustedContact(relationship));
    EXPECT_TRUE(alice->trustedContacts().empty());
    const std::vector<std::exception_ptr> failures = runTask(bob->launchFullSynchro());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_THROW(std::rethrow_exception(failures[0]), RevokedContactException);
    EXPECT_TRUE(bob->trustedContacts().empty());
    EXPECT_TRUE(bob->unlockedState()->trustedContacts.empty());
    EXPECT_EQ(sharing.relationships.at(relationship).cleanedUpBy, std::vector<QString>{vaultB});

    expectNoSecretLeaked();
}

TEST_F(TrustedContactsEndToEndTest, CodesKeysAndPasswordsStayOutOfLogsReportsAndTexts) {
    const PhysicalDataTransferDTO invitation =
        runTask(alice->generateTrustedContactInvitation(QStringLiteral("Alice"), QStringLiteral("Bob"), false));
    keepSecret(invitation);
    const TrustedContactCache contact = alice->trustedContacts().at(0);
    secrets << contact.secretKey;
    texts << contact.toString();
    const QStringList parts = partsOf(invitation);

    // Failures whose texts and reports must not quote what they were given.
    const auto failureText = [this](QCoro::Task<TrustedContactData> task) {
        try {
            runTask(std::move(task));
        } catch (...) {
            texts << describeException(std::current_exception());
        }
    };
    failureText(bob->retrieveContactDataFromPairingCode(parts[0] + u'-' + parts[1] + QStringLiteral("-zzzzzzzz")));
    failureText(bob->retrieveContactDataFromPairingCode(parts[1] + u'-' + parts[2]));
    failureText(alice->retrieveContactDataFromPairingCode(invitation.physicalTransferCodes));

    // The acceptance's confirmation fails and is reported; a message that
    // does not open is skipped by the next pull.
    const TrustedContactData data = runTask(bob->retrieveContactDataFromPairingCode(invitation.physicalTransferCodes));
    fake.serverErrorNext(QStringLiteral("get-contact-vault-id"), FaultTiming::afterEffect);
    runTask(bob->acceptTrustedContactRelationship(data, QStringLiteral("Alice")));
    EXPECT_EQ(reportsUnder(QStringLiteral("TrustedContactMethods.acceptTrustedContactRelationship")), 1u);
    sharing.plantMessage(contact.id, vaultA, contactMessage(MasterPasswordBackupMessage{kOwnerBackupKey}, kCanaryStrangerKey));
    runTask(bob->launchFullSynchro());
    for (const std::exception_ptr& failure : runTask(alice->launchFullSynchro())) texts << describeException(failure);

    // Recovery codes whose transfers fail.
    runTask(alice->initMasterPasswordBackupWithTrustedContact(contact.id));
    runTask(alice->initDataBackupWithTrustedContact(contact.id));
    runTask(bob->launchFullSynchro());
    fake.serverErrorNext(QStringLiteral("sendEncryptedDataForOneTimeSync"), FaultTiming::beforeEffect, 2);
    try {
        runTask(bob->sendContactMasterPasswordBackup(contact.id, true));
    } catch (...) {
        texts << describeException(std::current_exception());
    }
    try {
        runTask(bob->sendContactDataBackupToRestore(contact.id));
    } catch (...) {
        texts << describeException(std::current_exception());
    }
    keepSecret(runTask(bob->sendContactMasterPasswordBackup(contact.id, false)));
    texts << bob->trustedContacts().at(0).toString();

    ASSERT_FALSE(m_reporter->reports.empty());
    expectNoSecretLeaked();
}

}  // namespace
