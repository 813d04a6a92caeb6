// The selection bar's stories on a personal vault of 10,000 accounts held by a
// local fake personal server (run in a thread of its own): deleting 1,000
// selected accounts, and moving 1,000 selected accounts into a personal
// shared vault of the vault. Counts the state rebuilds of each story (one for
// the deletion; the target's synchronisation and the final one for the move),
// and the longest gap of the UI event loop during the move (a 5 ms ticker).
// Targets: median under 1 s for the deletion, under 2 s for the move.

#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/items/SelectionStories.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/shared_vault/perso_shared_vault/PersoSharedVaultOrchestrator.h"

#include "support/FakePersonalServer.h"
#include "support/FakePersonalSharing.h"

#include "BenchUiLoop.h"
#include "QtBenchmarkMain.h"

#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Deletion must leave 10,000 − 1,000 = 9,000 accounts, and a move must keep all 10,000 with 1,000
// of them shared. Both benchmarks check their result against these constants.
constexpr int kBenchAccounts = 10'000;
constexpr int kBenchSelected = 1'000;
constexpr int kBenchVaults = 5;
// Only a prefix: vault v has the code "bench-code" followed by v. The server thread and
// benchEngine both build it this way and must agree.
const QString kBenchCode = QStringLiteral("bench-code");
// Standard base64 of 32 bytes of 0x02 and of 0x01.
const QString kBenchKey = QStringLiteral("AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=");
const QString kBenchSharedKey = QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=");
// Standard base64 of 32 bytes of 0x03: the vault's password backup key.
const QString kBenchBackupKey = QStringLiteral("AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM=");
// The accounts are numbered from "1_1", so this id does not collide with theirs.
const QString kBenchShared = QStringLiteral("1_0");

// The events of one vault: those of its making (its password backup key, this
// device), its shared vault "1_0", then the accounts.
std::vector<TessarynEvent> benchEvents(const QString& sharedServerId) {
    // Called once for the server's log and once for the engine's content. Both must get the same
    // events in the same order, which is why nothing here depends on the current time or on
    // chance.
    std::vector<TessarynEvent> events;
    const DateTimeValue date = *DateTimeValue::fromLocalFields(2024, 6, 1, 9);
    events.push_back(PasswordBackupKeyGenerationEvent{kBenchBackupKey});
    events.push_back(DeviceAdditionEvent{1, QStringLiteral("Bench device"), QStringLiteral("7.3.1"), date});
    events.push_back(SharedVaultCreationEvent{kBenchShared, sharedServerId, kBenchSharedKey});
    for (int i = 0; i < kBenchAccounts; ++i) {
        events.push_back(InternetAccountCreationEvent{
            QStringLiteral("1_%1").arg(i + 1), QStringLiteral("Account %1").arg(i), {QStringLiteral("https://a.test")},
            QStringLiteral("me"), QStringLiteral("pw%1").arg(i), std::nullopt, std::nullopt, QStringLiteral("0_0"),
            date});
    }
    return events;
}

// The shared vault's own log, apart from the personal one: it makes the vault its recipient and
// names it. Like benchEvents, it fills both the server and the local copy.
std::vector<TessarynEvent> sharedBenchEvents(const QString& vaultId) {
    return {SharedVaultRecipientAdditionEvent{1, vaultId, "Me"}, SharedVaultNameEditionEvent{"Team"}};
}

// The keys are kept as base64 text and decoded to their 32 raw bytes here. Personal events take
// kBenchKey and those of the shared vault kBenchSharedKey, the same keys benchEngine hands to the
// engine.
QString encryptedWith(const TessarynEvent& event, const QString& key) {
    return TessarynCryptographyV2::encryptWithSecretKey(QString::fromStdString(event.toJson().dump()),
                                                        QByteArray::fromBase64(key.toLatin1()));
}

// The fake server with kBenchVaults vaults of the same content, in its own thread.
class SelectionBenchServerThread : public QThread {
public:
    // The fakes are locals of run, so they are created, used and destroyed in this thread. exec
    // keeps them alive and serves their events until quit is called.
    void run() override {
        testsupport::FakePersonalServer fake;
        testsupport::FakePersonalSharing sharing(fake);
        for (int v = 0; v < kBenchVaults; ++v) {
            const QString vaultId = fake.state().createVault(kBenchCode + QString::number(v));
            // Has to come before the events are made, because the creation event in the personal
            // log carries the id the server gave to the shared vault.
            const QString sharedId = sharing.createSharedVault(vaultId);
            for (const TessarynEvent& event : benchEvents(sharedId)) {
                fake.state().appendEvent(vaultId, encryptedWith(event, kBenchKey), 1);
            }
            for (const TessarynEvent& event : sharedBenchEvents(vaultId)) {
                testsupport::FakeSharedVault& onServer = sharing.sharedVault(sharedId);
                // Writes straight into the fake's log, taking the next free index for each event
                // so that their order is kept.
                onServer.log.emplace(onServer.nextIndex(), testsupport::FakePersoEvent{encryptedWith(event, kBenchSharedKey),
                                                                                       fake.state().clock});
            }
            vaults.push_back({vaultId, sharedId});
        }
        origin = fake.origin();
        // Set last: once the other thread sees true, vaults and origin are complete, and they are
        // not written again. Moving this up would let the benchmark read them half filled.
        ready = true;
        exec();
    }
    struct Vault {
        QString id;
        QString sharedId;
    };
    std::vector<Vault> vaults;
    QString origin;
    // Atomic because one thread writes it while another polls it; it also makes the plain members
    // above visible to the reader.
    std::atomic<bool> ready{false};
};

// An unlocked engine of server vault v, in step with it, registered and current.
std::shared_ptr<PersoVaultEngine> benchEngine(const SelectionBenchServerThread::Vault& vault, int v) {
    // The engine is filled by hand with what the server already holds, so that the story starts
    // without a first download of 10,000 accounts.
    auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Bench")});
    RawPersoVaultContent content = RawPersoVaultContent::virgin();
    const std::vector<TessarynEvent> events = benchEvents(vault.sharedId);
    // Indexes start at 0. With the three events that precede the accounts, the list runs from 0 to
    // 10,002.
    for (std::size_t i = 0; i < events.size(); ++i) content.eventList.emplace(static_cast<int64_t>(i), events[i]);
    // Sync id, code and key must be those of the same server vault v. The last element index,
    // 10,001, lies above the highest account number, 10,000, so that new elements do not reuse an
    // id.
    content.metadata = content.metadata.withCurrentDeviceIndex(1)
                           .withSyncID(vault.id)
                           .withSyncAuthCode(kBenchCode + QString::number(v))
                           .withSyncKey(kBenchKey)
                           .withLastElementIndex(kBenchAccounts + 1);
    engine->rawContent = std::move(content);
    const QString password = QStringLiteral("bench password");
    engine->setMasterPassword(password);
    // The backup is encrypted with the very key that the first event of the log announces, so the
    // two match.
    engine->setEncryptedMasterPasswordBackup(
        TessarynCryptographyV2::encryptWithSecretKey(password, QByteArray::fromBase64(kBenchBackupKey.toLatin1())));
    auto shared = std::make_shared<PersoSharedVaultOrchestrator>(1, kBenchShared, vault.sharedId, kBenchSharedKey,
                                                                 vault.id, kBenchCode + QString::number(v), 1);
    EventList sharedLog;
    const std::vector<TessarynEvent> sharedEvents = sharedBenchEvents(vault.id);
    for (std::size_t i = 0; i < sharedEvents.size(); ++i) sharedLog.emplace(static_cast<int64_t>(i), sharedEvents[i]);
    // Gives the shared vault its log in advance, so its name and its recipient are known before
    // anything is synchronised.
    shared->setContent(RawPersoSharedVaultContent(std::move(sharedLog), {}, -1));
    engine->sharedVaults.set(kBenchShared, shared);
    // Comes after the content and the shared vault are in place, since the state is made from
    // both. It also runs before the benchmarks subscribe, so it does not add to their rebuild
    // count.
    engine->_rebuildFullState();
    // Each iteration uses the same index 1, so this replaces the engine of the iteration before.
    vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
    setCurrentVault(1, false);
    return engine;
}

// The first kBenchSelected accounts, selected.
void selectBenchAccounts(const PersoVaultEngine& engine) {
    // The selection holds the elements of the engine's present state, so it must be made after
    // benchEngine, on an unlocked engine. It takes the first 1,000 in the state's order.
    std::vector<CredentialElementStatePtr> selection;
    for (const auto& account : engine.unlockedState()->internetAccounts) {
        if (static_cast<int>(selection.size()) == kBenchSelected) break;
        selection.push_back(account);
    }
    selectedCredentials().selectAll(std::move(selection));
}

// Holds the surroundings of one run: the server thread, the HTTP set-up and the registered
// service. The constructor blocks until the server is ready, since both later steps need its
// origin.
class SelectionBench {
public:
    SelectionBench() {
        server.start();
        while (!server.ready) QThread::msleep(10);
        setUpBenchHttp(server.origin);
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), server.origin));
    }
    // Takes things down in reverse: the engine, the current vault and the service go while the
    // server still runs, and only then is it stopped. The wait is required, as Qt does not allow a
    // QThread to be destroyed while it is running.
    ~SelectionBench() {
        vaultListOrchestrator().persoVaultOrchestrators.erase(1);
        currentVault().setValue(std::nullopt);
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        ProxiedRequest::tearDownProxy();
        server.quit();
        server.wait();
    }
    SelectionBenchServerThread server;
};

void BM_DeleteSelected(benchmark::State& state) {
    SelectionBench bench;
    int v = 0;
    int rebuilds = 0;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration needs a vault not yet changed by a story, hence the growing v. The call
        // to at throws if there are more iterations than kBenchVaults.
        auto engine = benchEngine(bench.server.vaults.at(static_cast<std::size_t>(v)), v);
        ++v;
        selectBenchAccounts(*engine);
        rebuilds = 0;
        // Subscribed after the engine is set up and the counter cleared, so that it counts the
        // publications of the story and not those of the preparation.
        Subscription counting = engine->subscribe([&](const PersoVaultStatePtr&) { ++rebuilds; });
        state.ResumeTiming();
        bool done = false;
        // The lambda is called on the spot, so run is the task and not the lambda. It captures
        // nothing and takes references as parameters, because the lambda object is gone by the
        // time the coroutine resumes; done and failed outlive it.
        auto run = [](bool& flag, bool& error) -> QCoro::Task<> {
            // The first callback answers true at once, so no time is spent waiting for a user.
            // Partial failures are ignored here and show up in the size check after the story.
            co_await SelectionStories::storyDeleteSelected(
                []() -> QCoro::Task<bool> { co_return true; }, [] {}, [] {}, [](const DeletionFailures&) {},
                [&error] { error = true; });
            flag = true;
        }(done, failed);
        spinBenchUntil([&] { return done; });
        state.PauseTiming();
        if (engine->unlockedState()->internetAccounts.size() != kBenchAccounts - kBenchSelected) failed = true;
        state.ResumeTiming();
    }
    // The counter is cleared in each iteration, so this is the figure of the last one, whereas
    // failed stays set once any iteration fails.
    state.counters["rebuilds"] = rebuilds;
    state.counters["failed"] = failed ? 1 : 0;
}
// Real time is needed: the server works in another thread, and waiting for its answers would not
// show in the CPU time of this one. The repetitions give the library the runs from which it
// reports a median.
BENCHMARK(BM_DeleteSelected)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kBenchVaults);

// The shared vault's root, as the picker gives it.
std::shared_ptr<const FolderForDisplay> benchTarget;

void BM_MoveSelectedIntoSharedVault(benchmark::State& state) {
    SelectionBench bench;
    int v = 0;
    int rebuilds = 0;
    bool failed = false;
    UiGapMeter meter;
    // The id joins the shared vault's id and its root folder, giving "1_0/0_0".
    benchTarget = std::make_shared<const FolderForDisplay>(
        FolderForDisplay::Fields{kBenchShared + QStringLiteral("/0_0"), QStringLiteral("Team"), QStringLiteral("0_0"), true});
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = benchEngine(bench.server.vaults.at(static_cast<std::size_t>(v)), v);
        ++v;
        selectBenchAccounts(*engine);
        rebuilds = 0;
        Subscription counting = engine->subscribe([&](const PersoVaultStatePtr&) { ++rebuilds; });
        state.ResumeTiming();
        // The meter passes in the flag that the coroutine sets at its end. The task itself is not
        // kept; a QCoro coroutine goes on without it.
        meter.run([&](bool& done) {
            [](bool& flag, bool& error) -> QCoro::Task<> {
                co_await SelectionStories::storyMoveSelected(
                    [](std::vector<CredentialElementStatePtr>) -> QCoro::Task<std::shared_ptr<const FolderForDisplay>> {
                        // benchTarget is at namespace scope, so this lambda reaches it without a
                        // capture and nothing can dangle when the coroutine resumes.
                        co_return std::shared_ptr<const FolderForDisplay>(benchTarget);
                    },
                    [] {}, [&error] { error = true; });
                flag = true;
            }(done, failed);
        });
        state.PauseTiming();
        int shared = 0;
        for (const auto& account : engine->unlockedState()->internetAccounts) shared += account->isShared() ? 1 : 0;
        // Both conditions are needed: 1,000 shared accounts show that the selection arrived, and
        // an unchanged total of 10,000 shows that no account was lost or left behind as a
        // duplicate.
        if (shared != kBenchSelected ||
            engine->unlockedState()->internetAccounts.size() != static_cast<std::size_t>(kBenchAccounts)) {
            failed = true;
        }
        state.ResumeTiming();
    }
    // Released here, since a variable at namespace scope would otherwise keep the folder until the
    // program exits.
    benchTarget.reset();
    state.counters["rebuilds"] = rebuilds;
    // The meter is declared outside the loop and spans all iterations of the run, unlike the
    // rebuild count.
    state.counters["longest_ui_gap_ms"] = meter.longestMs;
    state.counters["failed"] = failed ? 1 : 0;
}
BENCHMARK(BM_MoveSelectedIntoSharedVault)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kBenchVaults);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // Set before the application starts, so that data written under the XDG data directory lands
    // in a temporary folder and not among the user's own files. The folder is removed when home
    // goes out of scope, after the benchmarks have returned.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    return runBenchmarksWithApplication(argc, argv);
}
