// A personal vault's unlock through the whole unlock road (selectVaultToUnlock:
// the real unlock story, the real password dialog answered by a script as
// soon as it is shown, the vault's file read, derived, decrypted, parsed and
// replayed), while a 5-ms ticker runs on the UI thread: the longest gap
// between two ticks tells whether the road ever held the UI thread. The bare
// Argon2id derivation (2 passes, 64 MiB) is measured in the same run,
// alternating with the road, so that a shared machine's load hits both
// alike. A vault of n accounts holds n account creations, n/5 password
// changes and n/50 folders (10,000 accounts: 12,200 events).
//
// Counters: road_median_ms, bare_median_ms, road_over_bare (median of the
// per-iteration ratios), longest_tick_gap_ms (the worst over the run) and
// tick_gap_over_50ms (iterations where it passed 50 ms).

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoVaultPersistor.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/pages/vault_unlock/SelectVaultToUnlock.h"
#include "gui/widgets/TextFields.h"

#include "support/WaitForTask.h"

#include "UnlockBenchVault.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using testsupport::waitForTask;
using Clock = std::chrono::steady_clock;

constexpr int64_t kRoadVaultIndex = 1;
const QString kRoadPassword = QStringLiteral("Correct-Horse-Battery-9");

class SilentToasts final : public TessarynNotifications {
public:
    void show(Kind, const QString&) override {}
};

// Vault 1's file under its own password, and the vault list naming it.
void writeRoadVault(int64_t accounts) {
    static int64_t written = -1;
    if (written == accounts) return;
    auto writer = PersoVaultEngine::virgin({kRoadVaultIndex, QStringLiteral("Bench")});
    writer->rawContent = unlockBenchContent(accounts);
    writer->setMasterPassword(kRoadPassword);
    waitForTask(writer->_persist());
    PersistableVaultList list =
        vaultListOrchestrator().hasRawVaultList() ? vaultListOrchestrator().rawVaultList() : PersistableVaultList{};
    list.persoVaultList = {PersoVaultPublicDescription{kRoadVaultIndex, QStringLiteral("Bench")}};
    vaultListOrchestrator().setRawVaultList(list);
    written = accounts;
}

void bareArgon2id() {
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    unsigned char out[64];
    const QByteArray password = kRoadPassword.toUtf8();
    if (crypto_pwhash(out, sizeof out, password.constData(), static_cast<unsigned long long>(password.size()), salt,
                      crypto_pwhash_opslimit_interactive(), crypto_pwhash_memlimit_interactive(),
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        std::abort();
    benchmark::DoNotOptimize(out);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One road: a locked vault behind a new orchestrator, the dialog answered as
// soon as it shows, the ticker running. Gives the road's time and the longest
// gap between ticks.
struct RoadRun {
    double totalMs = 0;
    double longestGapMs = 0;
    bool unlocked = false;
};

RoadRun runRoad(Navigator& navigator) {
    auto engine = PersoVaultEngine::create({kRoadVaultIndex, QStringLiteral("Bench")});
    vaultListOrchestrator().persoVaultOrchestrators[kRoadVaultIndex] = engine;
    vaultListOrchestrator().recomputeState();

    RoadRun run;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    Clock::time_point lastTick = Clock::now();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestGapMs = std::max(run.longestGapMs, millisecondsSince(lastTick));
        lastTick = Clock::now();
    });
    // The user's part: the password typed and confirmed once the dialog is there.
    QTimer script;
    script.setInterval(0);
    QObject::connect(&script, &QTimer::timeout, [&] {
        PasswordDialog* dialog = PasswordDialog::shown();
        if (!dialog) return;
        script.stop();
        dialog->passwordField()->lineEdit()->setText(kRoadPassword);
        dialog->submit();
    });

    const Clock::time_point start = Clock::now();
    lastTick = start;
    ticker.start();
    script.start();
    waitForTask(selectVaultToUnlock(PersoVaultPublicDescription{kRoadVaultIndex, QStringLiteral("Bench")},
                                    [&] { run.unlocked = true; }));
    run.totalMs = millisecondsSince(start);
    run.longestGapMs = std::max(run.longestGapMs, millisecondsSince(lastTick));
    ticker.stop();
    script.stop();

    waitForTask(vaultListOrchestrator().lockAll());
    navigator.popToFirst();
    QCoreApplication::processEvents();
    vaultListOrchestrator().persoVaultOrchestrators.erase(kRoadVaultIndex);
    return run;
}

void BM_UnlockRoadAgainstBareDerivation(benchmark::State& state) {
    writeRoadVault(state.range(0));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* navigator = new Navigator(&window);
    navigator->makeCurrent();
    layout->addWidget(navigator);
    navigator->push(new Route(QStringLiteral("VaultListScreen")));
    window.resize(960, 640);
    window.show();
    QCoreApplication::processEvents();

    std::vector<double> bare, road, ratio;
    double longestGap = 0;
    int gapsOver50 = 0;
    int round = 0;
    for (auto _ : state) {
        double b = 0;
        RoadRun r;
        const auto runBare = [&] {
            const Clock::time_point start = Clock::now();
            bareArgon2id();
            b = millisecondsSince(start);
        };
        if (round++ % 2 == 0) {
            runBare();
            r = runRoad(*navigator);
        } else {
            r = runRoad(*navigator);
            runBare();
        }
        if (!r.unlocked) {
            state.SkipWithError("the road did not unlock the vault");
            break;
        }
        bare.push_back(b);
        road.push_back(r.totalMs);
        ratio.push_back(r.totalMs / b);
        longestGap = std::max(longestGap, r.longestGapMs);
        gapsOver50 += r.longestGapMs > 50 ? 1 : 0;
    }
    if (bare.empty()) return;
    state.counters["bare_median_ms"] = median(bare);
    state.counters["road_median_ms"] = median(road);
    state.counters["road_over_bare"] = median(ratio);
    state.counters["longest_tick_gap_ms"] = longestGap;
    state.counters["tick_gap_over_50ms"] = gapsOver50;
}

BENCHMARK(BM_UnlockRoadAgainstBareDerivation)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(11);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TessarynCryptographyV2::initSync();
    ServiceRegistry::instance().registerService<TessarynNotifications>(std::make_shared<SilentToasts>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
