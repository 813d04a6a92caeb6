/*
 * Checks the registry of vaults: adding personal and Pro vaults, choosing the next index, looking
 * vaults up by index and kind, naming the current one and locking all. The fixture replaces the
 * file functions, so writes land in a vector and existing files are a list of names. Tests set the
 * raw list first and call recomputeState to bring it into the published descriptions. Adding a
 * vault writes the changed list before memory is touched, which is why a failed write must leave
 * everything as it was.
 */
#include "FakeVaultOrchestrators.h"

#include "business_logic/business_state/vault_list/VaultHooks.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "support/RecordingErrorReporter.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vaultlisttest;
using testsupport::waitForTask;

namespace {

class VaultListOrchestratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetVaultListValues();
        vaultListOrchestrator().setFileFunctionsForTests(
            [this](PersistableVaultList list) -> QCoro::Task<> {
                // Fails before recording, so written holds only lists whose write succeeded. The
                // exception leaves through the task and reaches the test at waitForTask.
                if (failWrites) throw std::runtime_error("disk full");
                written.push_back(std::move(list));
                co_return;
            },
            [this](const QString& prefix) {
                // Matches by the start of the name, so a prefix ending in a number also matches
                // longer numbers: "vault1" is found in "v6-vault12.data".
                for (const QString& name : filesInDirectory)
                    if (name.startsWith(QStringLiteral("v6-") + prefix)) return true;
                return false;
            });
    }
    void TearDown() override { resetVaultListValues(); }

    VaultListOrchestrator& list() { return vaultListOrchestrator(); }

    ScopedRecordingReporter reporter;
    std::vector<PersistableVaultList> written;
    QStringList filesInDirectory;
    bool failWrites = false;
};

TEST_F(VaultListOrchestratorTest, EmptyListHasNoDescriptionAndAnEmptyName) {
    EXPECT_TRUE(list().value()->empty());
    EXPECT_EQ(currentVaultNameState().value(), QString());
    EXPECT_FALSE(currentVaultDescriptionState().value().has_value());
}

TEST_F(VaultListOrchestratorTest, RawListReadBeforeStartUpIsALateInitialisation) {
    // Drops the raw list that SetUp put in place. Reading it before it is set again must throw
    // rather than give an empty list.
    list().resetForTests();
    EXPECT_THROW(list().rawVaultList(), LateInitializationError);
}

TEST_F(VaultListOrchestratorTest, ValueHoldsPersonalThenProDescriptionsAndEveryRecomputeNotifies) {
    list().setRawVaultList(PersistableVaultList{
        6, {{1, "Perso"}, {4, "Famille"}}, {FakeProOrchestrator::describe(3, "Bank", "a@bank.example")}});
    int notified = 0;
    Subscription s = list().subscribe([&](const VaultDescriptionList&) { ++notified; });
    list().recomputeState();
    list().recomputeState();
    // The raw list doesn't change between the two calls, yet both notify: a recompute isn't
    // compared with the value before it.
    EXPECT_EQ(notified, 2);
    ASSERT_EQ(list().value()->size(), 3u);
    // The order is 1, 4, 3: personal vaults first, then Pro, each in list order and not sorted by
    // index across the kinds.
    EXPECT_EQ(vaultIndexOf((*list().value())[0]), 1);
    EXPECT_EQ(vaultIndexOf((*list().value())[1]), 4);
    EXPECT_EQ(vaultIndexOf((*list().value())[2]), 3);
    ASSERT_TRUE(vaultDTOWithId(3).has_value());
    EXPECT_FALSE(vaultDTOWithId(9).has_value());
}

TEST_F(VaultListOrchestratorTest, NextIndexSkipsAnyIndexThatPrefixesExistingFilesAndIsNotUsedUp) {
    filesInDirectory = {"v6-vault12.data", "v6-vaults.json", "v6-settings.json"};
    // Index 1 is passed over because "v6-vault12.data" starts with "v6-vault1", though no file
    // belongs to vault 1 itself. No name starts with "v6-vault2", so the answer is 2.
    EXPECT_EQ(waitForTask(list().getNextVaultIndex()), 2);
    // Asking doesn't reserve the index. It moves on only when a vault is added or files with that
    // index appear.
    EXPECT_EQ(waitForTask(list().getNextVaultIndex()), 2);
    EXPECT_EQ(list().rawVaultList().nextVaultIndex, 2);
    EXPECT_TRUE(written.empty());  // memory only
}

TEST_F(VaultListOrchestratorTest, NextIndexSkipsEveryIndexWithFiles) {
    filesInDirectory = {"v6-vault1.data", "v6-vault2.meta", "v6-vault3.data"};
    EXPECT_EQ(waitForTask(list().getNextVaultIndex()), 4);
}

TEST_F(VaultListOrchestratorTest, AddPersoVaultWritesThenRegistersAndSetsNextIndexAfterIt) {
    list().setRawVaultList(PersistableVaultList{7, {{1, "Perso"}}, {}});
    auto orchestrator = FakePersoOrchestrator::make(4, "Famille");
    waitForTask(list().addPersoVault(orchestrator));
    // The next index is the added index plus one, 4 + 1 = 5, even though the list stood at 7
    // before.
    EXPECT_EQ(list().rawVaultList().nextVaultIndex, 5);
    ASSERT_EQ(written.size(), 1u);
    // The file and memory must hold the same list once the add is done.
    EXPECT_EQ(written[0], list().rawVaultList());
    EXPECT_EQ(written[0].persoVaultList.back(), (PersoVaultPublicDescription{4, "Famille"}));
    EXPECT_EQ(personalVault(4), orchestrator);
    EXPECT_EQ(list().value()->size(), 2u);
}

TEST_F(VaultListOrchestratorTest, FailedWriteOfAnAddedVaultLeavesMemoryAsItWas) {
    const PersistableVaultList before{7, {{1, "Perso"}}, {}};
    list().setRawVaultList(before);
    list().recomputeState();
    failWrites = true;
    // The write comes first, so its failure ends the add before the raw list, the orchestrator map
    // or the published descriptions change.
    EXPECT_THROW(waitForTask(list().addPersoVault(FakePersoOrchestrator::make(7, "New"))), std::runtime_error);
    EXPECT_EQ(list().rawVaultList(), before);
    EXPECT_EQ(personalVault(7), nullptr);
    EXPECT_EQ(list().value()->size(), 1u);
}

TEST_F(VaultListOrchestratorTest, AddProVaultWritesFirstThenRegistersKeepingAChangeMadeMeanwhile) {
    list().setRawVaultList(PersistableVaultList{4, {{1, "Perso"}}, {FakeProOrchestrator::describe(2, "Bank", "a@bank.example")}});
    list().recomputeState();
    // While the file is written, a personal vault is renamed in memory.
    std::vector<VaultDescriptionList> seenDuringWrite;
    list().setFileFunctionsForTests(
        [this, &seenDuringWrite](PersistableVaultList changed) -> QCoro::Task<> {
            // Runs in the middle of addProVault and notes what readers can see at that moment.
            seenDuringWrite.push_back(list().value());
            // Recorded before the rename, so the written list still has the old name while memory
            // has the new one.
            written.push_back(changed);
            PersistableVaultList renamed = list().rawVaultList();
            renamed.persoVaultList[0].name = QStringLiteral("Renamed");
            list().setRawVaultList(renamed);
            co_return;
        },
        {});
    auto orchestrator = FakeProOrchestrator::make(4, "Company", "bob@company.example");
    waitForTask(list().addProVault(orchestrator));

    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].nextVaultIndex, 5);
    ASSERT_EQ(written[0].proVaultList.size(), 2u);
    EXPECT_EQ(written[0].proVaultList[1], orchestrator->description());
    // Nothing of the new vault showed before the file held it.
    ASSERT_EQ(seenDuringWrite.size(), 1u);
    EXPECT_EQ(seenDuringWrite[0]->size(), 2u);
    // After the write the new vault is added to the list as it now stands, not to the copy that
    // was written. Putting that copy back would undo the rename.
    EXPECT_EQ(list().rawVaultList().nextVaultIndex, 5);
    EXPECT_EQ(list().rawVaultList().persoVaultList[0].name, QStringLiteral("Renamed"));
    ASSERT_EQ(list().rawVaultList().proVaultList.size(), 2u);
    EXPECT_EQ(proVault(4), orchestrator);
    EXPECT_EQ(list().value()->size(), 3u);

    // An index below the counter (another vault was added meanwhile) never lowers it.
    list().setRawVaultList(list().rawVaultList().copyWith(9));
    waitForTask(list().addProVault(FakeProOrchestrator::make(6, "Company", "carol@company.example")));
    EXPECT_EQ(list().rawVaultList().nextVaultIndex, 9);
}

TEST_F(VaultListOrchestratorTest, FailedWriteOfAnAddedProVaultLeavesMemoryAsItWas) {
    const PersistableVaultList before{3, {{1, "Perso"}}, {FakeProOrchestrator::describe(2, "Bank", "a@bank.example")}};
    list().setRawVaultList(before);
    list().recomputeState();
    failWrites = true;
    EXPECT_THROW(waitForTask(list().addProVault(FakeProOrchestrator::make(3, "Company", "b@company.example"))),
                 std::runtime_error);
    // Same rule as for personal vaults: after a failed write the raw list equals the earlier one
    // and the Pro vault can't be looked up.
    EXPECT_EQ(list().rawVaultList(), before);
    EXPECT_EQ(proVault(3), nullptr);
    EXPECT_EQ(list().value()->size(), 2u);
}

TEST_F(VaultListOrchestratorTest, NameTakenOnlyByAPersonalVaultWithTheExactName) {
    list().setRawVaultList(
        PersistableVaultList{3, {{1, "Perso"}}, {FakeProOrchestrator::describe(2, "Banque", "b@bank.example")}});
    // The comparison is case-sensitive and covers personal vaults only, so "perso" and the Pro
    // vault's name both count as free.
    EXPECT_TRUE(list().isVaultNameTaken("Perso"));
    EXPECT_FALSE(list().isVaultNameTaken("perso"));
    EXPECT_FALSE(list().isVaultNameTaken("Banque"));
    EXPECT_FALSE(list().isVaultNameTaken(""));
}

TEST_F(VaultListOrchestratorTest, CounterRunsThroughOneHundredAndTwoValues) {
    // Starts near the end of the range: 100 goes to 101, then back to 0, then 1. The values 0 to
    // 101 make 102, and two successive values always differ, so each update can be seen as a
    // change.
    vaultStateUpdateCounter().setValue(100);
    vaultStateDidUpdate();
    EXPECT_EQ(vaultStateUpdateCounter().value(), 101);
    vaultStateDidUpdate();
    EXPECT_EQ(vaultStateUpdateCounter().value(), 0);
    vaultStateDidUpdate();
    EXPECT_EQ(vaultStateUpdateCounter().value(), 1);
}

TEST_F(VaultListOrchestratorTest, SettingTheCurrentVaultAgainChangesNothing) {
    int notified = 0;
    Subscription s = currentVault().subscribe([&](const std::optional<CurrentVault>&) { ++notified; });
    setCurrentVault(2, false);
    setCurrentVault(2, false);
    EXPECT_EQ(notified, 1);
    // The index is the same but the kind differs, and index and kind together identify the current
    // vault, so this is a change.
    setCurrentVault(2, true);
    EXPECT_EQ(notified, 2);
    EXPECT_NE(std::hash<CurrentVault>()({2, false}), std::hash<CurrentVault>()({2, true}));
}

TEST_F(VaultListOrchestratorTest, CurrentDescriptionIsLookedUpAmongItsKindAndNamedByKind) {
    list().setRawVaultList(
        PersistableVaultList{4, {{1, "Perso"}}, {FakeProOrchestrator::describe(2, " Bank ", "alice@bank.example")}});
    list().recomputeState();
    setCurrentVault(2, true);
    // A Pro name is the vault name, " - " and the email. The name isn't trimmed, so its trailing
    // space gives two spaces before the dash.
    EXPECT_EQ(currentVaultNameState().value(), " Bank  - alice@bank.example");
    setCurrentVault(1, false);
    EXPECT_EQ(currentVaultNameState().value(), "Perso");
    // The lookup goes only through the personal vaults, which have no index 2. The Pro vault with
    // that index isn't used in its place.
    setCurrentVault(2, false);  // index 2 is a Pro vault
    EXPECT_FALSE(currentVaultDescriptionState().value().has_value());
    EXPECT_EQ(currentVaultNameState().value(), "");
}

TEST_F(VaultListOrchestratorTest, RenamedVaultReachesTheNameHooks) {
    list().setRawVaultList(PersistableVaultList{2, {{1, "Perso"}}, {}});
    list().recomputeState();
    setCurrentVault(1, false);
    UseVaultNameWithId hook(1);
    int changes = 0;
    QObject::connect(&hook, &UseVaultNameWithId::changed, [&] { ++changes; });
    EXPECT_EQ(hook.name(), "Perso");
    list().setRawVaultList(PersistableVaultList{2, {{1, "Maison"}}, {}});
    list().recomputeState();
    EXPECT_EQ(hook.name(), "Maison");
    // Setting the raw list and recomputing it count as one change for the hook.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(currentVaultNameState().value(), "Maison");
    EXPECT_EQ(UseVaultNameWithId(9).name(), "");
}

TEST_F(VaultListOrchestratorTest, LockAllWithNothingUnlockedOnlyLogs) {
    auto perso = FakePersoOrchestrator::make(1, "Perso");
    auto pro = FakeProOrchestrator::make(2, "Bank", "a@bank.example");
    list().persoVaultOrchestrators[1] = perso;
    list().proVaultOrchestrators[2] = pro;
    waitForTask(list().lockAll());
    // Exactly one log entry, and neither vault is asked to lock, since both fakes are still in
    // their initial locked state.
    EXPECT_EQ(reporter->logs, QStringList{"lockAll"});
    EXPECT_EQ(perso->lockCalls, 0);
    EXPECT_EQ(pro->lockCalls, 0);
}

TEST_F(VaultListOrchestratorTest, LockAllLocksEveryUnlockedVaultProInIndexOrder) {
    auto perso = FakePersoOrchestrator::make(1, "Perso");
    auto lockedPerso = FakePersoOrchestrator::make(6, "Other");
    auto proA = FakeProOrchestrator::make(5, "A", "a@a.example");
    auto proB = FakeProOrchestrator::make(3, "B", "b@b.example");
    // Built with new because std::make_shared can't deduce types for bare {} arguments.
    perso->publish(PersoVaultStateUnlockedPtr(new PersoVaultStateUnlocked({}, {}, {}, {}, {}, {}, {}, {}, {})));
    proA->publish(std::make_shared<const ProVaultStateUnlocked>());
    proB->publish(std::make_shared<const ProVaultStateUnlocked>());
    list().persoVaultOrchestrators = {{1, perso}, {6, lockedPerso}};
    // Given as 5 then 3, so that the expected order 3, 5 can only come from the indexes.
    list().proVaultOrchestrators = {{5, proA}, {3, proB}};
    setCurrentVault(5, true);
    waitForTask(list().lockAll());
    EXPECT_EQ(perso->lockCalls, 1);
    EXPECT_EQ(lockedPerso->lockCalls, 0);
    // lockOrder is shared by the Pro fakes, which lets it show the order between two vaults. The
    // comparison is exact, so entries left by an earlier test would break it.
    EXPECT_EQ(FakeProOrchestrator::lockOrder, (std::vector<int64_t>{3, 5}));
    EXPECT_FALSE(perso->unlockedState());
    EXPECT_FALSE(currentVault().value().has_value());
}

TEST_F(VaultListOrchestratorTest, LookupsByIndexGiveNoneForAnUnknownIndex) {
    auto perso = FakePersoOrchestrator::make(1, "Perso");
    list().persoVaultOrchestrators[1] = perso;
    EXPECT_EQ(personalVault(1), perso);
    EXPECT_EQ(personalVault(2), nullptr);
    // Personal and Pro vaults are kept in separate maps: index 1 exists, but only as a personal
    // vault.
    EXPECT_EQ(proVault(1), nullptr);
}

}  // namespace
