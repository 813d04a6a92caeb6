// The removal of a Pro vault from this machine and the clearing of a vault
// index's local data, with the real files, settings and vault list file.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"

#include <stdexcept>

using namespace proenginetest;

namespace {

// "vault3" is a prefix of "vault30", so deleting by that prefix alone would also take the
// neighbour's files.
constexpr int64_t kNeighbourIndex = 30;  // its files start like the removed vault's index

// Gives vault 3 and vault 30 the same kinds of local data, so that a test can check both that
// everything of the removed index goes and that nothing of the other does. The list is written to
// its real file as well as held in memory, because removal has to keep the two in step.
class VaultRemovalSubStoriesTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        vaultListOrchestrator().resetForTests();
        neighbour = ProVaultEngine::create(descriptionOfIndex(kNeighbourIndex));

        PersistableVaultList list = PersistableVaultList::empty();
        // One above the highest index in use, 30.
        list.nextVaultIndex = 31;
        list.persoVaultList.push_back(PersoVaultPublicDescription{1, QStringLiteral("Perso")});
        list.proVaultList = {engine->description(), neighbour->description()};
        vaultListOrchestrator().setRawVaultList(list);
        // Tests compare the file with the memory state, so the file must exist before the removal.
        wait(vaultListOrchestrator().persist());
        vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
        vaultListOrchestrator().proVaultOrchestrators[kNeighbourIndex] = neighbour;
        // The maps were filled directly, so the published list, which snapshot() and the size
        // checks read, has to be recomputed.
        vaultListOrchestrator().recomputeState();

        for (const int64_t index : {kVaultIndex, kNeighbourIndex}) {
            writeFile(QStringLiteral("vault%1.OFFLINE_CACHE.json").arg(index));
            writeFile(QStringLiteral("vault%1.devicePasswordBackupKeyPair.txt").arg(index));
            wait(SimpleStorage::set<bool>(SimpleStorage::buildKeyForVault(index, QStringLiteral("AUTOLOCK_WITH_SESSION")),
                                          true));
        }
        writeFile(QStringLiteral("vaults.json.note"));  // not a vault's file
    }

    void TearDown() override {
        // The hook is global and a test's version captures that test's local variables by
        // reference, so it must not outlive the test.
        setBeforeLocalVaultDataClearedForTests({});
        // The map shares ownership of the neighbour. Emptying it and then resetting the member
        // releases both references before the base fixture is torn down.
        vaultListOrchestrator().resetForTests();
        neighbour.reset();
        ProEngineTest::TearDown();
    }

    ProVaultPublicDescription descriptionOfIndex(int64_t index) const {
        const ProVaultPublicDescription base = descriptionAt(pro->serverUrl());
        return ProVaultPublicDescription(index, base.deviceId(), base.email(), base.config(), base.serverUrl(),
                                         base.deviceMetadata());
    }

    // The content is irrelevant; the tests look at whether the file exists.
    void writeFile(const QString& name) { wait(TessarynFiles::writeTextInWorker(pathOf(name), QStringLiteral("x"))); }

    // Empty when the setting is absent, which keeps a deleted setting apart from one stored as
    // false.
    std::optional<bool> setting(int64_t index) {
        return wait(SimpleStorage::get<bool>(SimpleStorage::buildKeyForVault(index, QStringLiteral("AUTOLOCK_WITH_SESSION"))));
    }

    // Files, settings, list file, maps and published list, as one comparable text.
    QString snapshot() {
        QStringList parts = TessarynFiles::plainFileNames(directory());
        // Sorted so that two snapshots of the same directory are equal whatever order the names
        // are listed in.
        parts.sort();
        parts << QStringLiteral("setting3=%1").arg(setting(kVaultIndex).has_value())
              << QStringLiteral("setting30=%1").arg(setting(kNeighbourIndex).has_value())
              << QString::fromStdString(wait(RawVaultListPersistor::read()).toMap().dump());
        for (const auto& [index, orchestrator] : vaultListOrchestrator().proVaultOrchestrators) {
            parts << QStringLiteral("pro %1").arg(index);
        }
        for (const VaultPublicDescription& d : *vaultListOrchestrator().value()) {
            parts << QStringLiteral("shown %1").arg(vaultIndexOf(d));
        }
        return parts.join(u'\n');
    }

    // The vault list file as it is now.
    PersistableVaultList listFile() const {
        // Reads the file directly, without awaiting the persistor, so that it can also be called
        // from the clearing hook, which is an ordinary function.
        return PersistableVaultList::fromJson(parseJson(readBytes(QStringLiteral("vaults.json")).toStdString()));
    }

    std::shared_ptr<ProVaultEngine> neighbour;
};

// Removes an unlocked, current vault, which exercises the most steps: locking, disconnecting,
// leaving the current vault, updating the list and deleting local data. A second removal then has
// to change nothing.
TEST_F(VaultRemovalSubStoriesTest, removingAProVaultLeavesNothingOfItAndIsIdempotent) {
    unlockEngine(proContentOf({proAccount("1", "pw")}));
    currentVault().setValue(CurrentVault{kVaultIndex, true});

    wait(subStoryDeleteProVaultFromVaultListAndLocalData(kVaultIndex));

    // Locked first (the server told), then everything of index 3 gone.
    EXPECT_FALSE(engine->value()->isUnlocked());
    EXPECT_FALSE(engine->proApi()->hasMasterPassword());
    EXPECT_EQ(pro->countOf(QStringLiteral("disconnect")), 1u);
    EXPECT_EQ(currentVault().value(), std::nullopt);
    EXPECT_FALSE(exists(QStringLiteral("vault3.OFFLINE_CACHE.json")));
    EXPECT_FALSE(exists(QStringLiteral("vault3.devicePasswordBackupKeyPair.txt")));
    EXPECT_FALSE(exists(QStringLiteral("vault3.deviceAuthenticationKeyPair.txt")));
    EXPECT_EQ(setting(kVaultIndex), std::nullopt);
    EXPECT_EQ(wait(SimpleStorage::get<bool>(SimpleStorage::buildKeyForVault(kVaultIndex, QStringLiteral("USES_BIOMETRY")))),
              std::nullopt);
    // Vault 30's files and settings, the personal vault and other files stay.
    EXPECT_TRUE(exists(QStringLiteral("vault30.OFFLINE_CACHE.json")));
    EXPECT_TRUE(exists(QStringLiteral("vault30.devicePasswordBackupKeyPair.txt")));
    EXPECT_TRUE(exists(QStringLiteral("vaults.json.note")));
    EXPECT_EQ(setting(kNeighbourIndex), true);

    const PersistableVaultList stored = wait(RawVaultListPersistor::read());
    ASSERT_EQ(stored.proVaultList.size(), 1u);
    EXPECT_EQ(stored.proVaultList[0].index(), kNeighbourIndex);
    EXPECT_EQ(stored.persoVaultList.size(), 1u);
    // The counter does not go back after a removal.
    EXPECT_EQ(stored.nextVaultIndex, 31);
    EXPECT_EQ(stored, vaultListOrchestrator().rawVaultList());
    EXPECT_FALSE(vaultListOrchestrator().proVaultOrchestrators.contains(kVaultIndex));
    // The personal vault and vault 30 remain.
    EXPECT_EQ(vaultListOrchestrator().value()->size(), 2u);

    // Taken after the first removal, so the comparison below shows what the second one changed, in
    // files, settings, list and maps together.
    const QString once = snapshot();
    wait(subStoryDeleteProVaultFromVaultListAndLocalData(kVaultIndex));
    EXPECT_EQ(snapshot(), once);
    EXPECT_EQ(pro->countOf(QStringLiteral("disconnect")), 1u);  // no orchestrator left to lock
}

TEST_F(VaultRemovalSubStoriesTest, fromInsideASynchronisationTheLockIsNestedInItsSection) {
    unlockEngine(proContentOf({}));
    const auto removeInsideSection = []() -> QCoro::Task<> {
        // The section is already held when the removal begins. Passing the scope on lets the
        // locking of the vault nest inside it; waiting for a section of its own would mean waiting
        // for the one this coroutine holds.
        SyncScope scope = co_await syncLock().acquire();
        co_await subStoryDeleteProVaultFromVaultListAndLocalData(kVaultIndex, scope);
    };
    wait(removeInsideSection());
    EXPECT_FALSE(engine->value()->isUnlocked());
    EXPECT_FALSE(vaultListOrchestrator().proVaultOrchestrators.contains(kVaultIndex));
    // The scope is released when the coroutine ends, so a lock still held here would come from the
    // nested use.
    EXPECT_FALSE(syncLock().isLocked());
}

TEST_F(VaultRemovalSubStoriesTest, clearingAnIndexLeavesTheIndexesItPrefixes) {
    // Called directly, this step deletes the files and settings of one index and leaves the vault
    // list alone.
    wait(subStoryClearAllLocalVaultData(kVaultIndex));
    EXPECT_FALSE(exists(QStringLiteral("vault3.OFFLINE_CACHE.json")));
    EXPECT_EQ(setting(kVaultIndex), std::nullopt);
    EXPECT_TRUE(exists(QStringLiteral("vault30.OFFLINE_CACHE.json")));
    EXPECT_EQ(setting(kNeighbourIndex), true);
    // The vault list itself is not touched.
    EXPECT_EQ(wait(RawVaultListPersistor::read()).proVaultList.size(), 2u);
}

TEST_F(VaultRemovalSubStoriesTest, aLockedProVaultWithoutSessionIsRemovedWithoutARequest) {
    wait(subStoryDeleteProVaultFromVaultListAndLocalData(kVaultIndex));
    // With no session to end, locking has nothing to tell the server, unlike the unlocked removal
    // above, which sends one disconnect.
    EXPECT_TRUE(pro->http().requests().empty());
    EXPECT_FALSE(vaultListOrchestrator().proVaultOrchestrators.contains(kVaultIndex));
    EXPECT_FALSE(exists(QStringLiteral("vault3.OFFLINE_CACHE.json")));
}

// Checks the order of a removal through a hook that runs just before the data is deleted. The list
// goes first: if the process stopped in between, leftover files would be harmless, whereas a
// listed vault without its data could not be opened.
TEST_F(VaultRemovalSubStoriesTest, theListIsWrittenWithoutTheVaultBeforeAnyOfItsDataIsDeleted) {
    // A personal vault, unlocked, with a write of its file given just before the removal.
    auto perso = PersoVaultEngine::virgin({1, QStringLiteral("Perso")});
    perso->setMasterPassword(QStringLiteral("correct horse"));
    perso->_rebuildFullState();
    vaultListOrchestrator().persoVaultOrchestrators[1] = perso;
    // Started but not awaited, so the write may still be under way when the removal begins. The
    // removal has to let it finish before clearing, or it could create the file again afterwards.
    auto pendingWrite = perso->_persist();

    // What held at the moment the clearing began, recorded by the hook and checked once the
    // removal has returned.
    struct AtClearing {
        bool listed = true;
        bool hasFile = false;
        bool hasOrchestrator = true;
    };
    std::vector<AtClearing> seen;
    // The index is 1, the personal vault's. The hook reads the list from disk, not from memory,
    // because what counts is that the shortened list was already written.
    setBeforeLocalVaultDataClearedForTests([&](int64_t index) {
        EXPECT_EQ(index, 1);
        const PersistableVaultList stored = listFile();
        seen.push_back({!stored.persoVaultList.empty(), exists(QStringLiteral("vault1.DATA.txt")),
                        vaultListOrchestrator().persoVaultOrchestrators.contains(1)});
    });

    wait(subStoryDeletePersoVaultFromVaultListAndLocalData(1));
    // Awaiting the write and then draining events gives a late write every chance to recreate the
    // file before its absence is checked.
    wait(std::move(pendingWrite));
    testsupport::drainEvents();

    // Exactly one clearing, which also makes seen[0] valid.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].listed);
    EXPECT_FALSE(seen[0].hasOrchestrator);
    // The write had landed: the clearing deleted it, and nothing wrote it again.
    EXPECT_TRUE(seen[0].hasFile);
    EXPECT_FALSE(exists(QStringLiteral("vault1.DATA.txt")));
    EXPECT_FALSE(perso->unlockedState());
    EXPECT_TRUE(vaultListOrchestrator().rawVaultList().persoVaultList.empty());
    // Vaults 3 and 30 are still shown.
    EXPECT_EQ(vaultListOrchestrator().value()->size(), 2u);
}

// A failed write of the list must stop the removal before its irreversible part, the deletion of
// files and settings.
TEST_F(VaultRemovalSubStoriesTest, whenTheListCannotBeWrittenTheVaultStaysWithItsData) {
    const PersistableVaultList before = vaultListOrchestrator().rawVaultList();
    vaultListOrchestrator().setFileFunctionsForTests(
        [](PersistableVaultList) -> QCoro::Task<> {
            throw std::runtime_error("disk full");
            // Never reached, but its presence makes the lambda a coroutine: the exception is then
            // held in the task and raised where it is awaited, as with a real failed write.
            co_return;
        },
        nullptr);

    EXPECT_NE(failureOf(subStoryDeleteProVaultFromVaultListAndLocalData(kVaultIndex)), nullptr);

    // The list in memory must again hold the vault, matching the file, which still has both Pro
    // vaults.
    EXPECT_EQ(vaultListOrchestrator().rawVaultList(), before);
    EXPECT_TRUE(vaultListOrchestrator().proVaultOrchestrators.contains(kVaultIndex));
    EXPECT_TRUE(exists(QStringLiteral("vault3.OFFLINE_CACHE.json")));
    EXPECT_EQ(setting(kVaultIndex), true);
    EXPECT_EQ(listFile().proVaultList.size(), 2u);
}

}  // namespace
