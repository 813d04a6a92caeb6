// Unsent edits kept on disk, put back when the vault opens with its server.

#include "business_logic/stories/pro_vault/ProUnlockTestFixture.h"

#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/stories/pro_vault/ProPendingEdits.h"

#include "business_logic/stories/pro_vault/ProSynchroTestEvents.h"

using namespace proenginetest;

namespace {

class ProUnlockRestoreTest : public ProUnlockTest {
protected:
    void SetUp() override {
        ProUnlockTest::SetUp();
        content = proContentOf({});
        content.applyEvent(synchroCreation(QStringLiteral("1"), QStringLiteral("A")));
        content.applyEvent(synchroCreation(QStringLiteral("2"), QStringLiteral("B")));
        content.lastElementIndex = 2;
        serverHolds(content);
        // This device's backup key in step, so that the unlock uploads only for the edits.
        wait(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, TessarynCryptographyV2::generateEncryptionKeyPair()));
        const std::optional<Base64KeyPair> stored = wait(ProDevicePasswordBackupKeyPairPersistor::get(kVaultIndex));
        content.devicePasswordBackupPublicKeyList = {{QStringLiteral("device-alice-1"), stored->publicKey}};
        serverHolds(content);
    }

    void writePending(std::vector<TessarynEvent> events) {
        ProPendingEditsContent pending;
        pending.eventQueue = std::move(events);
        const auto file = std::make_shared<ProPendingEdits>(kVaultIndex);
        wait(file->write(std::move(pending), SecretBuffer::copyOf(kMasterPassword.toUtf8())));
    }

    std::vector<QString> serverAccounts() {
        std::vector<QString> accounts;
        for (const InternetAccountDTO& a : serverContent().internetAccountList) accounts.push_back(a.id + u':' + a.name);
        return accounts;
    }

    RawProVaultContent content;
};

TEST_F(ProUnlockRestoreTest, EditsUploadedBeforeTheCrashAreNotDuplicatedAndTheOthersAreSent) {
    // "B" reached the server before the file could be cleared; "C" did not.
    writePending({synchroCreation(QStringLiteral("2"), QStringLiteral("B")),
                  synchroCreation(QStringLiteral("3"), QStringLiteral("C"))});
    EXPECT_TRUE(openOnline().empty());

    EXPECT_EQ(serverAccounts(),
              (std::vector<QString>{QStringLiteral("1:A"), QStringLiteral("2:B"), QStringLiteral("3:C")}));
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 1u);
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_EQ(engine->unlockedState()->internetAccounts.size(), 3u);
}

TEST_F(ProUnlockRestoreTest, AFileThatDoesNotOpenIsKeptAsideAndTheVaultOpens) {
    wait(TessarynFiles::writeTextInWorker(pathOf(ProPendingEdits::fileName(kVaultIndex)), QStringLiteral("formatP003-broken")));
    const std::vector<std::exception_ptr> warnings = openOnline();

    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(engine->unlockedState());
    EXPECT_FALSE(exists(ProPendingEdits::fileName(kVaultIndex)));
    QStringList aside;
    for (const QString& name : TessarynFiles::plainFileNames(directory())) {
        if (name.startsWith(QStringLiteral("v6-vault3.PRO_PENDING.txt.damaged-"))) aside << name;
    }
    EXPECT_EQ(aside.size(), 1);
    EXPECT_FALSE(m_reporter->reports.empty());
}

}  // namespace
