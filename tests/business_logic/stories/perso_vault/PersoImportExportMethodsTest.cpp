// The password history, the export rows and the import of a file (through a
// fake import routine) of the personal engine.

#include "business_logic/stories/perso_vault/PersoItemTestFixture.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/import/ImportDataRoutine.h"

#include <QCoroFuture>
#include <QPromise>
#include <QSemaphore>
#include <QThreadPool>

#include <optional>

#include <functional>
#include <stdexcept>
#include <vector>

using namespace itemtest;
using testsupport::FaultTiming;
using testsupport::runTask;

namespace {

// Parent id of an item that lies in no folder. A personal item placed here is exported with an
// empty folder column, as the first row of the shared vault export test shows.
const QString kPortRoot = QStringLiteral("0_0");

// Runs the test's function as the import routine and keeps what it was given.
class PortFakeRoutine final : public ImportDataRoutine {
public:
    explicit PortFakeRoutine(std::function<int64_t(const ImportDataRequest&)> body) : m_body(std::move(body)) {}
    // The arguments are recorded before the body runs, so they can be read even when the body
    // throws. The body's result is passed back unchanged and ends up as the count that
    // importDataFromFile returns.
    int64_t importData(const ImportDataRequest& request) override {
        bytes = request.bytes;
        importType = request.importType;
        accounts = request.internetAccounts.size();
        codes = request.secureCodes.size();
        return m_body(request);
    }
    QByteArray bytes;
    // Starts as csv while the test that reads it imports json, so a routine that was not called
    // would fail the check instead of passing by luck.
    ImportType importType = ImportType::csv;
    std::size_t accounts = 0;
    std::size_t codes = 0;

private:
    std::function<int64_t(const ImportDataRequest&)> m_body;
};

TessarynEvent portAccount(const QString& id, const QString& parent, const QString& password,
                          std::optional<QString> note = std::nullopt) {
    return InternetAccountCreationEvent{id,
                                        QStringLiteral("Account ") + id,
                                        {QStringLiteral("https://a.example"), QString()},
                                        QStringLiteral("ann"),
                                        password,
                                        std::move(note),
                                        TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV")),
                                        parent,
                                        kEngineTestDate};
}

// Reads "the file" only when the test opens the gate, then queues one folder.
class PortGatedRoutine final : public ImportDataRoutine {
public:
    PortGatedRoutine() { promise.start(); }
    int64_t importData(const ImportDataRequest&) override { return 0; }
    // The request is taken by value so that the coroutine's frame owns it while suspended at the
    // gate; a reference could outlive the caller's object. beforeQueuing may be empty, hence the
    // test, and it runs before the event is added.
    QCoro::Task<int64_t> importDataInWorker(ImportDataRequest request) override {
        co_await gate;
        if (request.beforeQueuing) request.beforeQueuing(request);
        request.addEvent(FolderCreationEvent{request.newId(), "Late", "0_0"});
        co_return 1;
    }
    // Must stay declared before gate: members are initialised in declaration order, and gate is
    // taken from promise. The test opens the gate with promise.finish().
    QPromise<void> promise;
    QFuture<void> gate = promise.future();
};

// Hands the test's accounts over at once (addEvents) when the test opens the gate.
class PortBatchRoutine final : public ImportDataRoutine {
public:
    explicit PortBatchRoutine(int count) : m_count(count) { promise.start(); }
    int64_t importData(const ImportDataRequest&) override { return 0; }
    QCoro::Task<int64_t> importDataInWorker(ImportDataRequest request) override {
        co_await gate;
        if (request.beforeQueuing) request.beforeQueuing(request);
        std::vector<TessarynEvent> events;
        // The password of account i is the number i, which lets the test check the order of the
        // whole batch: with 300 accounts the passwords run from "0" to "299".
        for (int i = 0; i < m_count; ++i) events.push_back(portAccount(request.newId(), kPortRoot, QString::number(i)));
        request.addEvents(std::move(events));
        // Set once addEvents has returned, so a test that spins on this flag knows that the events
        // were handed over, whatever the engine still has to do with them.
        handedOver = true;
        co_return m_count;
    }
    QPromise<void> promise;
    QFuture<void> gate = promise.future();
    bool handedOver = false;

private:
    int m_count;
};

// Keeps every thread of the global pool busy until destroyed: a worker
// started meanwhile waits for it.
class PortPoolHold {
public:
    // Starts as many blocking tasks as the pool has threads, then waits until all of them have
    // begun. With 4 threads, each task releases m_started once and blocks on m_release, and
    // acquire(4) returns when the fourth is running. Without that wait, a worker started by the
    // test could still find a free thread.
    PortPoolHold() : m_threads(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < m_threads; ++i) {
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_release.acquire();
            });
        }
        m_started.acquire(m_threads);
    }
    // One permit per task: with 4 threads, release(4) lets the 4 blocked tasks return, and work
    // that queued up meanwhile gets its threads.
    ~PortPoolHold() { m_release.release(m_threads); }
    // The running tasks point at this very object and its semaphores, so it cannot be copied.
    PortPoolHold(const PortPoolHold&) = delete;
    PortPoolHold& operator=(const PortPoolHold&) = delete;

private:
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_release;
};

}  // namespace

class PersoImportExportTest : public PersoItemTest {
protected:
    // The registry is a singleton that outlives the test, so a routine left in it would be found
    // by the next one. This also runs after the history and export tests, which register none.
    void TearDown() override {
        ServiceRegistry::instance().unregisterService<ImportDataRoutine>();
        PersoItemTest::TearDown();
    }
    // Gives back the same object the registry holds, so a test can read the recorded arguments
    // after the import.
    std::shared_ptr<PortFakeRoutine> registerRoutine(std::function<int64_t(const ImportDataRequest&)> body) {
        auto routine = std::make_shared<PortFakeRoutine>(std::move(body));
        ServiceRegistry::instance().registerService<ImportDataRoutine>(routine);
        return routine;
    }
};

// ---- password history ---------------------------------------------------------------

TEST_F(PersoImportExportTest, TheHistoryHoldsTheCreationAndTheEditsWithAPassword) {
    // The second account shows that the history is filtered by id. Account 3_1 gets four password
    // events, "first", "second", an empty one and "third", and three entries are expected because
    // the edit to an empty password is left out.
    auto engine = itemEngine({portAccount(QStringLiteral("3_1"), kPortRoot, "first"),
                              portAccount(QStringLiteral("3_9"), kPortRoot, "other")});
    runTask(engine->editInternetAccountPassword(QStringLiteral("3_1"), "second"));
    runTask(engine->editInternetAccountPassword(QStringLiteral("3_1"), QString()));
    // The last argument asks for a synchronisation, which the two edits above do not. The history
    // must therefore also find edits that have already left the queue.
    runTask(engine->editInternetAccountPassword(QStringLiteral("3_1"), "third", true));
    const std::vector<PasswordHistoryEntry> history = engine->getPasswordEditionHistory(QStringLiteral("3_1"));
    ASSERT_EQ(history.size(), 3u);
    // Entries run from oldest to newest. The creation keeps the date of its own event, while the
    // edits carry the engine's clock.
    EXPECT_EQ(history[0], (PasswordHistoryEntry{"3_1", "first", kEngineTestDate}));
    EXPECT_EQ(history[1], (PasswordHistoryEntry{"3_1", "second", kItemClock}));
    EXPECT_EQ(history[2], (PasswordHistoryEntry{"3_1", "third", kItemClock}));
}

TEST_F(PersoImportExportTest, ASharedAccountsHistoryComesFromItsSharedVault) {
    // Both vaults hold an account with the bare id 1_3_0, so a lookup that ignored the "3_2/"
    // prefix would return "personal namesake". The entries themselves carry the bare id.
    auto engine = itemEngine({portAccount(QStringLiteral("1_3_0"), kPortRoot, "personal namesake")},
                             std::vector<TessarynEvent>{portAccount(QStringLiteral("1_3_0"), kPortRoot, "shared")});
    runTask(engine->editInternetAccountPassword(QStringLiteral("3_2/1_3_0"), "shared 2"));
    const std::vector<PasswordHistoryEntry> history = engine->getPasswordEditionHistory(QStringLiteral("3_2/1_3_0"));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].password, QStringLiteral("shared"));
    EXPECT_EQ(history[1], (PasswordHistoryEntry{"1_3_0", "shared 2", kItemClock}));
    EXPECT_THROW((void)engine->getPasswordEditionHistory(QStringLiteral("9_9/1_3_0")), UnknownSharedVaultException);
}

// ---- export ---------------------------------------------------------------------------

TEST_F(PersoImportExportTest, PaymentItemsAreNotExportedAndAnAccountGivesItsRow) {
    // The folder column joins folder names with "/", so a slash inside a name is turned into a
    // backslash: "Inbox" inside "Web/Mail" becomes "Web\Mail/Inbox", two levels and not three.
    auto engine = itemEngine({FolderCreationEvent{"3_5", "Web/Mail", "0_0"}, FolderCreationEvent{"3_6", "Inbox", "3_5"},
                              CreditCardCreationEvent{"3_7", "Card", "4111", "ANN", kEngineTestDate, "75001", "123"},
                              IbanCreationEvent{"3_8", "Bank", "FR76", "BIC", "Ann"},
                              portAccount(QStringLiteral("3_1"), QStringLiteral("3_6"), "pw")});
    const std::vector<ExportStructure> rows = engine->generateExport();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (ExportStructure{"Account 3_1", {"https://a.example"}, "ann", "pw", "", "Web\\Mail/Inbox",
                                        "otpauth://totp/?secret=JBFHX9CSUMMI2IFV"}));
}

TEST_F(PersoImportExportTest, AnOwnedSharedVaultIsExportedWholeAfterTheVaultsOwnRows) {
    const std::vector<TessarynEvent> sharedEvents{
        portAccount(QStringLiteral("1_3_0"), kPortRoot, "s-pw", QStringLiteral("s-note")),
        SecureCodeCreationEvent{"1_3_1", "Code", "4321", "0_0", std::nullopt},
        ConnectorAccountCreationEvent{"1_3_2", "Shop", "https://shop.example", "user-7", "c-pw", std::nullopt, "0_0",
                                      kEngineTestDate, {}}};
    auto engine = itemEngine({portAccount(QStringLiteral("3_1"), kPortRoot, "pw")}, sharedEvents);
    const std::vector<ExportStructure> rows = engine->generateExport();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Account 3_1"));
    EXPECT_EQ(rows[0].folder, QString());
    // An item at the shared vault's root gets the folder "Team", whereas one at the personal root
    // gets an empty folder.
    EXPECT_EQ(rows[1], (ExportStructure{"Account 1_3_0", {"https://a.example"}, "ann", "s-pw", "s-note", "Team",
                                        "otpauth://totp/?secret=JBFHX9CSUMMI2IFV"}));
    // A secure code has no column of its own: the code goes into the password column, and the
    // address, login and one-time-password columns stay empty.
    EXPECT_EQ(rows[2], (ExportStructure{"Code", {}, "", "4321", "", "Team", ""}));
    EXPECT_EQ(rows[3], (ExportStructure{"Shop", {"https://shop.example"}, "user-7", "c-pw", "", "Team", ""}));
}

TEST_F(PersoImportExportTest, AReadersSharedVaultGivesNoRow) {
    auto engine = itemEngine({portAccount(QStringLiteral("3_1"), kPortRoot, "pw")},
                             std::vector<TessarynEvent>{portAccount(QStringLiteral("1_3_0"), kPortRoot, "s-pw")},
                             /*myIndex*/ 2);
    // Both accounts are in the unlocked state, so the single row below comes from the export
    // leaving the reader's shared vault out, not from that vault having failed to load.
    ASSERT_EQ(engine->unlockedState()->internetAccounts.size(), 2u);
    const std::vector<ExportStructure> rows = engine->generateExport();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Account 3_1"));
}

// ---- import ---------------------------------------------------------------------------

TEST_F(PersoImportExportTest, TheImportQueuesThroughTheRoutineRebuildsAndReturnsItsCount) {
    auto engine = itemEngine({FolderCreationEvent{"3_5", "Work", "0_0"}, portAccount(QStringLiteral("3_1"), kPortRoot, "pw")},
                             std::vector<TessarynEvent>{portAccount(QStringLiteral("1_3_0"), kPortRoot, "s-pw")});
    std::size_t foldersSeen = 0;
    auto routine = registerRoutine([&foldersSeen](const ImportDataRequest& request) -> int64_t {
        foldersSeen = request.folders().size();
        // Kept in a local because the account created next must name the same id as its parent. It
        // is 3_41, since the id counter of the test engine stands at 40.
        const QString folder = request.newId();
        request.addEvent(FolderCreationEvent{folder, "Mail", "3_5"});
        request.addEvent(InternetAccountCreationEvent{request.newId(), "Imported", {}, "me", "imp", std::nullopt,
                                                      std::nullopt, folder, kItemClock});
        return 1;
    });
    EXPECT_EQ(runTask(engine->importDataFromFile(QByteArray("file bytes"), ImportType::json)), 1);
    EXPECT_EQ(routine->bytes, QByteArray("file bytes"));
    EXPECT_EQ(routine->importType, ImportType::json);
    EXPECT_EQ(routine->accounts, 2u) << "own and shared accounts";
    EXPECT_EQ(foldersSeen, 2u) << "the folder and the shared vault's root";

    ASSERT_EQ(queueOf(*engine).size(), 2u);
    EXPECT_EQ(queueOf(*engine)[0], TessarynEvent(FolderCreationEvent{"3_41", "Mail", "3_5"}));
    // Two accounts from the start, one personal and one shared, plus the imported one.
    EXPECT_EQ(engine->unlockedState()->internetAccounts.size(), 3u) << "rebuilt";
    EXPECT_EQ(fake.http().requestCount(), 0u) << "no synchronisation";

    runTask(engine->syncAfterImport());
    EXPECT_TRUE(queueOf(*engine).empty());
    // Counts the folder and the account just uploaded; the items that itemEngine started with are
    // not among them.
    EXPECT_EQ(serverEvents().size(), 2u);
}

TEST_F(PersoImportExportTest, ALargeImportIsQueuedInItsOrderAfterWhatWasQueuedBeforeItsStateWasSet) {
    constexpr int kImported = 300;  // past the batch that is followed on the UI thread
    const TessarynEvent meanwhile = FolderCreationEvent{"3_99", "Meanwhile", "0_0"};
    for (const bool editMeanwhile : {false, true}) {
        SCOPED_TRACE(editMeanwhile ? "an edit while the state is made" : "nothing else");
        auto engine = itemEngine({portAccount(QStringLiteral("3_1"), kPortRoot, "pw")});
        // Leaves one event in the queue before the import. The imported ones therefore start at
        // index 1, or at index 2 in the pass with the extra edit, and the final queue holds 301 or
        // 302 events.
        engine->addEvent(FolderCreationEvent{"3_50", "Queued before", "0_0"});
        engine->_rebuildFullState();
        auto routine = std::make_shared<PortBatchRoutine>(kImported);
        ServiceRegistry::instance().registerService<ImportDataRoutine>(routine);
        const std::vector<TessarynEvent> before = queueOf(*engine);
        const std::size_t followed = engine->followedStateCount();

        auto importing = engine->importDataFromFile(QByteArray("file"), ImportType::csv);
        {
            // The pool is filled before the gate opens, so the worker that makes the new state
            // cannot start until this block ends. That leaves a window after the handover in which
            // the extra edit can be placed. The import must be awaited outside the block, because
            // inside it the worker would wait for a thread that is not released.
            PortPoolHold hold;
            routine->promise.finish();
            testsupport::spinUntil([&] { return routine->handedOver; });
            if (editMeanwhile) {
                engine->addEvent(meanwhile);
                engine->_rebuildFullState();
            }
        }
        EXPECT_EQ(runTask(std::move(importing)), kImported);

        const std::vector<TessarynEvent>& queue = queueOf(*engine);
        const std::size_t first = before.size() + (editMeanwhile ? 1 : 0);
        ASSERT_EQ(queue.size(), first + kImported);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), queue.begin()));
        if (editMeanwhile) {
            EXPECT_EQ(queue[before.size()], meanwhile);
        }
        for (int i = 0; i < kImported; ++i) {
            const auto* account = queue[first + std::size_t(i)].getIf<InternetAccountCreationEvent>();
            ASSERT_NE(account, nullptr);
            EXPECT_EQ(account->pwd, QString::number(i));
        }
        const PersoVaultStateUnlockedPtr shown = engine->unlockedState();
        EXPECT_EQ(shown->internetAccounts.size(), std::size_t(kImported) + 1);
        // The baseline was read before the extra edit and its rebuild, and yet one more is
        // expected in both passes.
        EXPECT_EQ(engine->followedStateCount(), followed + 1) << "the import's events applied to the state shown";

        // The basis noted with it: the next edit follows from it too.
        engine->addEvent(FolderCreationEvent{"3_98", "After", "0_0"});
        engine->_rebuildFullState();
        EXPECT_EQ(engine->followedStateCount(), followed + 2);
        const PersoVaultStateUnlockedPtr followedState = engine->unlockedState();
        // A state made by applying events to an earlier one must equal the state made by replaying
        // them all; this comparison would show a drift between the two ways.
        EXPECT_TRUE(samePersoVaultStateValues(*followedState, *engine->initWithAllEventsReplayed()));
        // The next pass registers a routine of its own, and TearDown runs only after both passes.
        ServiceRegistry::instance().unregisterService<ImportDataRoutine>();
    }
}

TEST_F(PersoImportExportTest, AFailingRoutineQueuesNothingAndRebuildsNothing) {
    auto engine = itemEngine();
    // The event is added before the throw, so the test shows that what a routine handed over is
    // discarded when it fails afterwards.
    registerRoutine([](const ImportDataRequest& request) -> int64_t {
        request.addEvent(FolderCreationEvent{request.newId(), "Half", "0_0"});
        throw JsonFormatError("folder", "unreadable");
    });
    const auto before = engine->value();
    EXPECT_THROW(runTask(engine->importDataFromFile(QByteArray("bad"), ImportType::csv)), JsonFormatError);
    EXPECT_TRUE(queueOf(*engine).empty());
    EXPECT_EQ(engine->value(), before);
}

TEST_F(PersoImportExportTest, ASyncAfterImportThatFailsKeepsTheEventsAndDoesNotRebuild) {
    auto engine = itemEngine();
    // Goes straight into the queue without a rebuild, so the state noted next does not show the
    // folder. Finding that same state after the failed synchronisation proves that no rebuild took
    // place.
    engine->addEvent(FolderCreationEvent{"3_41", "Imported", "0_0"});
    const auto before = engine->value();
    fake.serverErrorNext(QStringLiteral("update-perso-vault-events"), FaultTiming::beforeEffect);
    EXPECT_ANY_THROW(runTask(engine->syncAfterImport()));
    EXPECT_EQ(queueOf(*engine).size(), 1u);
    EXPECT_EQ(engine->value(), before);
}

TEST_F(PersoImportExportTest, AVaultLockedWhileTheFileIsReadQueuesNothing) {
    auto engine = itemEngine();
    auto routine = std::make_shared<PortGatedRoutine>();
    ServiceRegistry::instance().registerService<ImportDataRoutine>(routine);
    auto importing = engine->importDataFromFile(QByteArray("file"), ImportType::csv);
    // The order matters: the import has already started and waits at the gate, the vault is
    // locked, and only then is the file "read". The error surfaces when the import is awaited.
    runTask(engine->lock());
    routine->promise.finish();
    EXPECT_THROW(runTask(std::move(importing)), VaultLockedException);
}
