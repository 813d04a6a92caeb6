/*
 * Checks how the set of folded folders is switched, stored, read back and pruned for the current
 * vault. An in-memory store stands behind FoldedFolders and can delay reads or make reads and
 * writes fail. A change publishes a new set and then goes to the store under the current vault's
 * index, while initForCurrentVault() reads the stored set and drops folders that no longer exist.
 * The fixture publishes three folders first, since reading back depends on the folder list.
 */
#include "business_logic/business_state/search/FoldedFolders.h"

#include "VaultContentFixture.h"
#include "support/AsyncTestSupport.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace searchtest;
using testsupport::Gate;
using testsupport::runTask;

namespace {

// A vault's stored set kept in memory; every write recorded. A read waits for
// the gate when one is given, and fails when asked to.
struct FoldingStore {
    // Keyed by vault index. Reading an index that was never written creates and returns an empty
    // set through operator[].
    std::map<int64_t, QSet<QString>> stored;
    std::vector<std::pair<int64_t, QSet<QString>>> writes;
    Gate* readGate = nullptr;
    bool failReads = false;
    bool failWrites = false;

    FoldedFolders::Storage storage() {
        // Both lambdas capture this, so the store must neither move nor be destroyed while the
        // returned Storage is in use.
        return FoldedFolders::Storage{
            [this](int64_t index) -> QCoro::Task<QSet<QString>> {
                // The wait comes before the failure check and the lookup, so a delayed read sees
                // the store as it is when the gate opens.
                if (readGate) co_await *readGate;
                if (failReads) throw std::runtime_error("settings unreadable");
                co_return stored[index];
            },
            [this](int64_t index, QSet<QString> folded) -> QCoro::Task<> {
                // Recorded before the failure check, so a write that fails still counts as
                // attempted while the stored set stays unchanged.
                writes.emplace_back(index, folded);
                if (failWrites) throw std::runtime_error("disk full");
                stored[index] = std::move(folded);
                co_return;
            },
        };
    }
};

std::vector<QString> foldedIds(const FoldedFolders& folded) { return folded.valueNotifier.value()->ids(); }

class FoldedFoldersTest : public VaultContentFixture {
protected:
    void SetUp() override {
        VaultContentFixture::SetUp();
        publish(VaultContent{.folders = {folder(QStringLiteral("1_1"), QStringLiteral("B")),
                                         folder(QStringLiteral("1_2"), QStringLiteral("A")),
                                         folder(QStringLiteral("1_3"), QStringLiteral("C"))}});
    }

    // Has to be declared before folded, which keeps callbacks pointing at it: members are built in
    // this order and destroyed in reverse.
    FoldingStore store;
    FoldedFolders folded{store.storage()};
};

TEST_F(FoldedFoldersTest, SwitchingAFolderTwiceLeavesTheSetAsItWasAndWritesTwice) {
    folded.switchFolderState(QStringLiteral("1_3"));
    folded.switchFolderState(QStringLiteral("1_1"));
    // The ids come out in the order in which they were folded, not in folder list order.
    EXPECT_EQ(foldedIds(folded), (std::vector<QString>{QStringLiteral("1_3"), QStringLiteral("1_1")}));

    const FolderIdSetPtr before = folded.valueNotifier.value();
    store.writes.clear();
    folded.switchFolderState(QStringLiteral("1_2"));
    folded.switchFolderState(QStringLiteral("1_2"));
    EXPECT_EQ(*folded.valueNotifier.value(), *before);
    EXPECT_NE(folded.valueNotifier.value(), before) << "a new set at each change";
    ASSERT_EQ(store.writes.size(), 2u);
    // The first write holds all three folders and the second is back to two, so each switch saves
    // the full set and not just the difference.
    EXPECT_EQ(store.writes[0].second, (QSet<QString>{QStringLiteral("1_3"), QStringLiteral("1_1"), QStringLiteral("1_2")}));
    EXPECT_EQ(store.writes[1], (std::pair<int64_t, QSet<QString>>{2, {QStringLiteral("1_3"), QStringLiteral("1_1")}}));
}

TEST_F(FoldedFoldersTest, AStoredSetIsReadInFolderListOrderAndPrunedOfDeletedFolders) {
    // "9_9" is not among the published folders, so it is pruned and the shortened set is written
    // back once. A QSet has no order of its own; the order checked below comes from the folder
    // list.
    store.stored[2] = {QStringLiteral("1_3"), QStringLiteral("9_9"), QStringLiteral("1_1")};
    runTask(folded.initForCurrentVault());
    EXPECT_EQ(foldedIds(folded), (std::vector<QString>{QStringLiteral("1_1"), QStringLiteral("1_3")}));
    ASSERT_EQ(store.writes.size(), 1u);
    EXPECT_EQ(store.writes[0], (std::pair<int64_t, QSet<QString>>{2, {QStringLiteral("1_1"), QStringLiteral("1_3")}}));

    // Nothing pruned: nothing written.
    store.writes.clear();
    runTask(folded.initForCurrentVault());
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(FoldedFoldersTest, WithoutCurrentVaultTheSetEmptiesAndNothingIsWritten) {
    folded.bulkSetFoldingState(FolderIdSet({QStringLiteral("1_1"), QStringLiteral("1_2")}));
    // Two folders set in bulk cause a single write.
    ASSERT_EQ(store.writes.size(), 1u);
    currentVault().setValue(std::nullopt);
    runTask(folded.initForCurrentVault());
    EXPECT_TRUE(folded.valueNotifier.value()->empty());
    folded.switchFolderState(QStringLiteral("1_1"));
    EXPECT_EQ(store.writes.size(), 1u) << "no vault to write for";
}

TEST_F(FoldedFoldersTest, ASetReadForAVaultNoLongerCurrentIsNotPublished) {
    Gate gate;
    store.readGate = &gate;
    store.stored[2] = {QStringLiteral("1_1")};
    bool done = false;
    // The lambda takes references as parameters instead of capturing them: captures would live in
    // the temporary lambda, which is gone when the coroutine resumes after the gate, whereas
    // parameters are kept in the coroutine frame.
    auto init = [](FoldedFolders& f, bool& d) -> QCoro::Task<> {
        co_await f.initForCurrentVault();
        d = true;
    }(folded, done);

    auto other = vaultlisttest::FakePersoOrchestrator::make(5, QStringLiteral("Other"));
    vaultListOrchestrator().persoVaultOrchestrators[5] = other;
    // Vault 5 becomes current while the read for vault 2 is still waiting, so that read's result
    // is outdated when the gate opens.
    setCurrentVault(5, false);
    gate.open();
    ASSERT_TRUE(done);
    EXPECT_TRUE(folded.valueNotifier.value()->empty());
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(FoldedFoldersTest, FailuresOfTheStoreAreReportedOrPassedOn) {
    ScopedRecordingReporter reporter;
    store.failWrites = true;
    folded.switchFolderState(QStringLiteral("1_2"));
    EXPECT_EQ(foldedIds(folded), std::vector<QString>{QStringLiteral("1_2")}) << "kept despite the failed write";
    // The write is not awaited by switchFolderState(), so its error report is waited for here.
    testsupport::spinUntil([&] { return !reporter->reports.empty(); });
    EXPECT_EQ(reporter->reports.front().context, QStringLiteral("FoldedFolders.doPersist"));

    store.failReads = true;
    // Unlike a failed write, a failed read reaches the caller as an exception, and the set
    // published earlier stays in place.
    EXPECT_THROW(runTask(folded.initForCurrentVault()), std::runtime_error);
    EXPECT_EQ(foldedIds(folded), std::vector<QString>{QStringLiteral("1_2")});
}

}  // namespace
