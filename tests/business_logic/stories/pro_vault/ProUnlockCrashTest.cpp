// A process killed with Pro edits not yet confirmed by the server: the next
// unlock sends what the server lacks, once, and nothing twice.

#include "business_logic/stories/pro_vault/ProUnlockTestFixture.h"

#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"

#include "business_logic/stories/pro_vault/ProSynchroTestEvents.h"
#include "support/CrashChild.h"
#include "support/FakeProBodies.h"

#include <QCoreApplication>

using namespace proenginetest;
namespace fakepro = testsupport::fakepro;

namespace {

class ProUnlockCrashTest : public ProUnlockTest {
protected:
    void SetUp() override {
        ProUnlockTest::SetUp();
        RawProVaultContent content = proContentOf({});
        content.applyEvent(synchroCreation(QStringLiteral("1"), QStringLiteral("A")));
        content.lastElementIndex = 1;
        const Base64KeyPair backupKey = TessarynCryptographyV2::generateEncryptionKeyPair();
        wait(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, backupKey));
        content.devicePasswordBackupPublicKeyList = {{QStringLiteral("device-alice-1"), backupKey.publicKey}};
        serverHolds(content);
        // The usual upload, which can kill the child once it stored the data.
        pro->handle(QStringLiteral("update-vault-data"),
                    pro->withFullSession([this](const Json& body, testsupport::FakeProServerState& s) {
                        if (fakepro::stringOf(body, "lastUpdatedAt") != s.lastUpdatedAt) {
                            return fakepro::error(200, "outdated");
                        }
                        s.encryptedData = fakepro::stringOf(body, "newEncryptedData");
                        ++s.dataVersion;
                        s.lastUpdatedAt = QStringLiteral("2024-03-01T00:00:%1.000Z").arg(s.dataVersion, 2, 10, QChar(u'0'));
                        if (m_killOnUpload) m_killOnUpload->kill();
                        return fakepro::ok(Json{{"lastUpdatedAt", s.lastUpdatedAt.toStdString()}});
                    }));
    }

    void runChild(const QString& mode, bool killOnUpload) {
        testsupport::CrashChild child(QStringLiteral(TESSARYN_CRASH_CHILD_ENGINE), qEnvironmentVariable("XDG_DATA_HOME"),
                                      QCoreApplication::applicationName(), pro->serverUrl(),
                                      QStringLiteral("pro-queue-edits"), {mode, kMasterPassword});
        if (killOnUpload) m_killOnUpload = &child;
        child.start();
        child.waitForExit();
        m_killOnUpload = nullptr;
        ASSERT_TRUE(child.crashed()) << child.otherOutput().join(u'\n').toStdString();
        EXPECT_TRUE(child.markers().contains(QStringLiteral("queued")));
        EXPECT_FALSE(child.markers().contains(QStringLiteral("synced")));
    }

    // The restart: the vault opened again with its password.
    void reopen() {
        engine->proApi()->setMasterPassword(kMasterPassword);
        EXPECT_TRUE(openOnline().empty());
        EXPECT_TRUE(engine->eventQueue.empty());
    }

    std::vector<QString> serverAccounts() {
        std::vector<QString> accounts;
        for (const InternetAccountDTO& a : serverContent().internetAccountList) accounts.push_back(a.id + u':' + a.name);
        return accounts;
    }

    const std::vector<QString> m_expected{QStringLiteral("1:A"), QStringLiteral("2:Queued 1 renamed"),
                                          QStringLiteral("3:Queued 2")};
    testsupport::CrashChild* m_killOnUpload = nullptr;
};

TEST_F(ProUnlockCrashTest, KilledBeforeTheUploadTheEditsAreSentOnceAtTheNextUnlock) {
    runChild(QStringLiteral("hold"), false);
    ASSERT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 0u);

    reopen();

    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 1u);
    EXPECT_EQ(serverAccounts(), m_expected);
}

TEST_F(ProUnlockCrashTest, KilledAfterTheServerStoredTheUploadNothingIsDuplicatedOrLost) {
    runChild(QStringLiteral("upload"), true);
    ASSERT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 1u);
    ASSERT_EQ(serverAccounts(), m_expected);

    reopen();

    EXPECT_EQ(serverAccounts(), m_expected);
    EXPECT_EQ(engine->unlockedState()->internetAccounts.size(), 3u);
}

}  // namespace
