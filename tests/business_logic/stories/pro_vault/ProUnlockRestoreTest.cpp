// Unsent edits kept on disk, put back when the vault opens with its server.

#include "business_logic/stories/pro_vault/ProUnlockTestFixture.h"

#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/stories/pro_vault/ProPendingEdits.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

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

    void TearDown() override {
        ProSynchroHooks::reset();
        ProUnlockTest::TearDown();
    }

    // The user's level on a shared vault, on the server and in its answer at unlock.
    void setMyLevel(int64_t sharedVaultId, const QString& level) {
        sharing->recipientOf(sharedVaultId, sharing->state().myUserId)->accessLevel = level;
        for (Json& entry : sharedEntries) {
            if (entry.at("id").get<int64_t>() == sharedVaultId) entry["accessLevel"] = level.toStdString();
        }
    }

    void writePending(std::vector<TessarynEvent> events) {
        ProPendingEditsContent pending;
        pending.eventQueue = std::move(events);
        const auto file = std::make_shared<ProPendingEdits>(kVaultIndex);
        wait(file->write(std::move(pending), ProPendingEdits::keyOf(content.sharingKeyPair)));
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

// An editor lowered to reader edits an account of the shared vault: the edit
// the server refuses (or would refuse: locked before it was sent) is dropped,
// never put back at the next unlock, the user is told once which change was
// refused, and every synchronisation after it succeeds.
TEST_F(ProUnlockRestoreTest, AnEditRefusedAfterBeingLoweredToReaderIsDroppedAndToldOnce) {
    std::vector<std::exception_ptr> messages;
    ProSynchroHooks::onSharedVaultEditsRefused = [&messages](std::exception_ptr refused) { messages.push_back(refused); };
    constexpr int64_t kShared = 12;
    addSharedVault(kShared, ProUnlockSharedKind::opens, content.sharingKeyPair);
    struct Case {
        const char* name;
        bool synchronisedBeforeLock;
    };
    for (const Case& c : {Case{"refused by the server", true}, Case{"locked before it was sent", false}}) {
        SCOPED_TRACE(c.name);
        messages.clear();
        setMyLevel(kShared, QStringLiteral("editor"));
        const auto unlock = [this] {
            engine->proApi()->setMasterPassword(kMasterPassword);
            return openOnline();
        };
        EXPECT_TRUE(unlock().empty());
        ASSERT_EQ(engine->sharedVaults.at(kShared)->accessLevel, EditorAccess);

        setMyLevel(kShared, QStringLiteral("reader"));
        wait(engine->editInternetAccountName(QStringLiteral("sv12/1"), QStringLiteral("Renamed")));
        if (c.synchronisedBeforeLock) {
            EXPECT_EQ(proapitest::outcomeOf(engine->launchFullSynchro()), "ok");
        }
        wait(engine->lock());
        EXPECT_TRUE(unlock().empty());
        EXPECT_EQ(proapitest::outcomeOf(engine->launchFullSynchro()), "ok");

        const ProSharedVaultOrchestrator& shared = *engine->sharedVaults.at(kShared);
        EXPECT_TRUE(shared.pendingEvents.empty());
        EXPECT_EQ(shared.accessLevel, ReaderAccess);
        ASSERT_EQ(shared.content.internetAccountList.size(), 1u);
        EXPECT_EQ(shared.content.internetAccountList[0].name, QStringLiteral("Account 1"));
        EXPECT_EQ(sharing->state().sharedVaults.at(kShared).version, 0);
        EXPECT_FALSE(exists(ProPendingEdits::fileName(kVaultIndex)));
        ASSERT_EQ(messages.size(), 1u);
        try {
            std::rethrow_exception(messages[0]);
        } catch (const ProSharedVaultEditsRefusedException& refused) {
            EXPECT_EQ(refused.changes(), QStringList{QStringLiteral("Account 1 (Team 12)")});
        } catch (...) {
            ADD_FAILURE() << proapitest::errorClassName(std::current_exception());
        }
        wait(engine->lock());
    }
}

TEST_F(ProUnlockRestoreTest, AFileThatDoesNotOpenIsKeptAsideAndTheVaultOpens) {
    std::vector<std::exception_ptr> told;
    ProSynchroHooks::onUnsentEditsKeptAside = [&told](std::exception_ptr keptAside) { told.push_back(keptAside); };
    wait(TessarynFiles::writeTextInWorker(pathOf(ProPendingEdits::fileName(kVaultIndex)), QStringLiteral("formatP003-broken")));
    const std::vector<std::exception_ptr> warnings = openOnline();

    // The user is told: never dropped silently.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(proapitest::errorClassName(told[0]), "ProUnsentEditsKeptAsideException");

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
