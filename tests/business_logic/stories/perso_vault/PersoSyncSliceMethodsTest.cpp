// The vault file and the state of a large log, made in slices inside a
// synchronisation's section: the same file content and the same state as at
// once, published once; a state published meanwhile is not overwritten by an
// older one.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"

#include <QTimer>

using namespace enginetest;
using testsupport::runTask;

namespace {

class PersoSyncSliceTest : public EngineTest {
protected:
    // A log large enough to be cut into several slices, and one queued edit.
    static RawPersoVaultContent largeContent() {
        RawPersoVaultContent content = RawPersoVaultContent::virgin();
        for (int i = 0; i < 3000; ++i) {
            content.eventList.emplace(i, account(QStringLiteral("2_%1").arg(i), QStringLiteral("p%1").arg(i % 7)));
        }
        content.eventQueue = {account(QStringLiteral("1_0"), QStringLiteral("queued"))};
        return content;
    }

    static std::vector<QString> accountIds(const PersoVaultStateUnlockedPtr& state) {
        std::vector<QString> ids;
        for (const InternetAccountStatePtr& account : state->internetAccounts) ids.push_back(account->id());
        return ids;
    }
};

}  // namespace

TEST_F(PersoSyncSliceTest, TheFileAndTheStateAreThoseOfTheWholeContentAndTheStateIsPublishedOnce) {
    auto engine = unlocked(largeContent());
    const PersoVaultStateUnlockedPtr atOnce = engine->unlockedState();
    const int extensionCalls = bridgeCalls();
    int publications = 0;
    const Subscription counting = engine->subscribe([&publications](const PersoVaultStatePtr&) { ++publications; });

    runTask([](std::shared_ptr<PersoVaultEngine> e) -> QCoro::Task<> {
        SyncScope scope = co_await syncLock().acquire();
        auto writing = e->_persistInSlices(scope);
        co_await std::move(writing);
        auto rebuilding = e->_rebuildFullStateInSlices(scope);
        co_await std::move(rebuilding);
    }(engine));

    std::exception_ptr toReport;
    const PersoVaultFileUnlockResult file = PersoVaultFileUnlock::decryptAndRead(
        readBytes(QStringLiteral("vault1.DATA.txt")), QStringLiteral("correct horse"), toReport);
    ASSERT_TRUE(file.isSuccess && file.content);
    EXPECT_EQ(PersoVaultFileWriter::serialise(*file.content), PersoVaultFileWriter::serialise(*engine->rawContent));

    EXPECT_EQ(publications, 1);
    EXPECT_EQ(bridgeCalls(), extensionCalls + 1);
    const PersoVaultStateUnlockedPtr sliced = engine->unlockedState();
    ASSERT_TRUE(sliced);
    EXPECT_NE(sliced, atOnce);
    EXPECT_EQ(accountIds(sliced), accountIds(atOnce));
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("p3")), 429);  // i % 7 == 3 below 3000
}

// A replay after a synchronisation that brought one edit keeps the objects of
// every element it did not change, so that lists following elements by
// identity see that edit only.
TEST_F(PersoSyncSliceTest, TheWholeReplayKeepsTheObjectsOfTheElementsThatDidNotChange) {
    auto engine = unlocked(largeContent());
    const PersoVaultStateUnlockedPtr before = engine->unlockedState();
    engine->rawContent->eventList.emplace(
        3000, InternetAccountPasswordEditionEvent{QStringLiteral("2_5"), QStringLiteral("fetched"), kEngineTestDate});

    runTask([](std::shared_ptr<PersoVaultEngine> e) -> QCoro::Task<> {
        SyncScope scope = co_await syncLock().acquire();
        auto rebuilding = e->_rebuildFullStateInSlices(scope);
        co_await std::move(rebuilding);
    }(engine));

    const PersoVaultStateUnlockedPtr after = engine->unlockedState();
    ASSERT_EQ(accountIds(after), accountIds(before));
    std::size_t sameObjects = 0;
    for (std::size_t i = 0; i < after->internetAccounts.size(); ++i) {
        const bool edited = after->internetAccounts[i]->id() == QStringLiteral("2_5");
        EXPECT_EQ(after->internetAccounts[i] == before->internetAccounts[i], !edited) << i;
        if (edited) {
            EXPECT_EQ(after->internetAccounts[i]->password(), QStringLiteral("fetched"));
        }
        sameObjects += after->internetAccounts[i] == before->internetAccounts[i] ? 1 : 0;
    }
    EXPECT_EQ(sameObjects, before->internetAccounts.size() - 1);
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("fetched")), 1);
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("p5")), 427);  // i % 7 == 5 below 3000, less 2_5
}

TEST_F(PersoSyncSliceTest, AnEditPublishedWhileTheReplayRunsIsKept) {
    auto engine = unlocked(largeContent());
    const TessarynEvent edit = account(QStringLiteral("1_1"), QStringLiteral("meanwhile"));
    runTask([](std::shared_ptr<PersoVaultEngine> e, TessarynEvent added) -> QCoro::Task<> {
        SyncScope scope = co_await syncLock().acquire();
        // A user's edit, queued and shown while the section waits on its worker.
        QTimer::singleShot(0, [e, added] {
            e->addEvent(added);
            e->_rebuildFullState();
        });
        auto rebuilding = e->_rebuildFullStateInSlices(scope);
        co_await std::move(rebuilding);
    }(engine, edit));
    const std::vector<QString> ids = accountIds(engine->unlockedState());
    EXPECT_NE(std::find(ids.begin(), ids.end(), QStringLiteral("1_1")), ids.end());
    EXPECT_EQ(ids.size(), 3002u);
}

// The write-ahead snapshot is taken when the write is asked for: the log and
// queue changed while its worker runs (the queued edit acknowledged into the
// stored log, a stored event replaced, one erased, a later edit queued) do not
// reach that write, which leaves a readable file with what was asked for, and
// the write asked for next lands after it with the changes.
TEST_F(PersoSyncSliceTest, AWriteKeepsTheContentOfItsRequestAndTheLaterChangeIsWrittenNext) {
    auto engine = unlocked(largeContent());
    const std::string asked = PersoVaultFileWriter::serialise(*engine->rawContent);
    std::vector<std::string> landed;
    engine->fileWriter()->setAfterFileWritten([this, &landed] {
        std::exception_ptr toReport;
        const PersoVaultFileUnlockResult file = PersoVaultFileUnlock::decryptAndRead(
            readBytes(QStringLiteral("vault1.DATA.txt")), QStringLiteral("correct horse"), toReport);
        landed.push_back(file.isSuccess && file.content ? PersoVaultFileWriter::serialise(*file.content) : "unreadable");
    });

    runTask([](std::shared_ptr<PersoVaultEngine> e) -> QCoro::Task<> {
        SyncScope scope = co_await syncLock().acquire();
        auto first = e->_persistInSlices(scope);
        RawPersoVaultContent& content = *e->rawContent;
        content.eventList.emplace(3000, content.eventQueue.front());
        content.eventQueue = {account(QStringLiteral("1_1"), QStringLiteral("later"))};
        content.eventList.insert_or_assign(5, account(QStringLiteral("2_5"), QStringLiteral("replaced")));
        content.eventList.erase(1000);
        auto second = e->_persistInSlices(scope);
        co_await std::move(first);
        co_await std::move(second);
    }(engine));

    ASSERT_EQ(landed.size(), 2u);
    EXPECT_EQ(landed[0], asked);
    EXPECT_EQ(landed[1], PersoVaultFileWriter::serialise(*engine->rawContent));
    EXPECT_NE(landed[1], asked);
    EXPECT_EQ(engine->fileWriter()->lastLandedSnapshot(), engine->fileWriter()->lastSnapshotNumber());
}
