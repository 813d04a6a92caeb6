// Cost of the password texts over the bare Argon2 derivation they are built on:
// one formatP003 encryption and one decryption (normal setting: 2 passes,
// 64 MiB) against crypto_pwhash with the same limits. The class adds a worker
// hand-off, base64, secretbox and the guarded-memory copies; the derivation
// should dominate (overhead expected under 5%). Times are wall-clock: the work
// runs on a background thread.

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

#include "QtBenchmarkMain.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include "support/WaitForTask.h"

#include <sodium.h>

#include <algorithm>
#include <memory>
#include <chrono>
#include <ctime>
#include <optional>
#include <vector>

namespace {

using testsupport::waitForTask;

// A typical small secret (1 KiB of JSON-like text).
const QString kMessage = QString(1024, u'x');
const QString kPassword = QStringLiteral("Correct-Horse-Battery-9");

void BM_BarePwhash(benchmark::State& state) {
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    unsigned char out[64];
    const QByteArray password = kPassword.toUtf8();
    for (auto _ : state) {
        if (crypto_pwhash(out, sizeof out, password.constData(), password.size(), salt,
                          crypto_pwhash_opslimit_interactive(), crypto_pwhash_memlimit_interactive(),
                          crypto_pwhash_ALG_ARGON2ID13) != 0) {
            state.SkipWithError("crypto_pwhash failed");
        }
        benchmark::DoNotOptimize(out);
    }
}

void BM_P003Encrypt(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(waitForTask(TessarynCryptographyV2::encryptWithPassword(kMessage, kPassword, false)));
    }
}

void BM_P003Decrypt(benchmark::State& state) {
    const QString text = waitForTask(TessarynCryptographyV2::encryptWithPassword(kMessage, kPassword, false));
    for (auto _ : state) {
        const DecryptionResult result = waitForTask(TessarynCryptographyV2::decryptWithPassword(text, kPassword));
        if (!result.isSuccess) state.SkipWithError("decryption failed");
    }
}

// Process CPU time (all threads), in ms.
double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The three operations interleaved in every iteration (in rotating order), so
// that the load of a shared machine hits them alike. Counters: wall-clock mean
// of each (ms); the class's overhead over the bare derivation (%) by the median
// of the per-iteration ratios (the steadiest figure on a loaded machine), by
// mean wall-clock time and by process CPU time.
void BM_Interleaved(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    unsigned char out[64];
    const QByteArray password = kPassword.toUtf8();
    const QString text = waitForTask(TessarynCryptographyV2::encryptWithPassword(kMessage, kPassword, false));
    struct Timing {
        double wall = 0, cpu = 0;
    };
    auto timed = [&](auto&& work) {
        const auto t0 = Clock::now();
        const double c0 = processCpuMs();
        work();
        return Timing{ms(Clock::now() - t0), processCpuMs() - c0};
    };
    auto bareOnce = [&] {
        if (crypto_pwhash(out, sizeof out, password.constData(), password.size(), salt,
                          crypto_pwhash_opslimit_interactive(), crypto_pwhash_memlimit_interactive(),
                          crypto_pwhash_ALG_ARGON2ID13) != 0) {
            state.SkipWithError("crypto_pwhash failed");
        }
        benchmark::DoNotOptimize(out);
    };
    auto encOnce = [&] {
        benchmark::DoNotOptimize(waitForTask(TessarynCryptographyV2::encryptWithPassword(kMessage, kPassword, false)));
    };
    auto decOnce = [&] {
        benchmark::DoNotOptimize(waitForTask(TessarynCryptographyV2::decryptWithPassword(text, kPassword)));
    };
    Timing sumBare, sumEnc, sumDec;
    std::vector<double> encRatios, decRatios;
    int round = 0;
    for (auto _ : state) {
        Timing bare, enc, dec;
        switch (round++ % 3) {
        case 0: bare = timed(bareOnce); enc = timed(encOnce); dec = timed(decOnce); break;
        case 1: enc = timed(encOnce); dec = timed(decOnce); bare = timed(bareOnce); break;
        default: dec = timed(decOnce); bare = timed(bareOnce); enc = timed(encOnce); break;
        }
        sumBare.wall += bare.wall, sumBare.cpu += bare.cpu;
        sumEnc.wall += enc.wall, sumEnc.cpu += enc.cpu;
        sumDec.wall += dec.wall, sumDec.cpu += dec.cpu;
        encRatios.push_back(enc.wall / bare.wall);
        decRatios.push_back(dec.wall / bare.wall);
    }
    auto medianPct = [](std::vector<double> r) {
        std::sort(r.begin(), r.end());
        const double m = r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
        return 100.0 * (m - 1.0);
    };
    auto pct = [](double cls, double base) { return 100.0 * (cls - base) / base; };
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_mean_ms"] = sumBare.wall / n;
    state.counters["enc_mean_ms"] = sumEnc.wall / n;
    state.counters["dec_mean_ms"] = sumDec.wall / n;
    state.counters["enc_over_median_pct"] = medianPct(encRatios);
    state.counters["dec_over_median_pct"] = medianPct(decRatios);
    state.counters["enc_over_mean_pct"] = pct(sumEnc.wall, sumBare.wall);
    state.counters["dec_over_mean_pct"] = pct(sumDec.wall, sumBare.wall);
    state.counters["enc_over_cpu_pct"] = pct(sumEnc.cpu, sumBare.cpu);
    state.counters["dec_over_cpu_pct"] = pct(sumDec.cpu, sumBare.cpu);
}

// Everything the class does around the derivation except secretbox: the worker
// hand-off, the parsing and base64 decoding of a full text, and the report of a
// refused text (its Argon2 limits are below the accepted floor, so it stops
// before deriving). Microseconds against the derivation's milliseconds.
class SilentReporter : public ErrorReporter {
public:
    void addLog(const QString&) override {}
    void reportException(std::exception_ptr, const QString&, const QString&, const QVariantMap&) override {}
};

void BM_P003DecryptWithoutDerivation(benchmark::State& state) {
    ServiceRegistry::instance().registerService<ErrorReporter>(std::make_shared<SilentReporter>());
    QStringList fields = waitForTask(TessarynCryptographyV2::encryptWithPassword(kMessage, kPassword, true)).split(u'-');
    fields[2] = QStringLiteral("1");
    const QString text = fields.join(u'-');
    for (auto _ : state) {
        if (waitForTask(TessarynCryptographyV2::decryptWithPassword(text, kPassword)).isSuccess) {
            state.SkipWithError("a refused text decrypted");
        }
    }
    ServiceRegistry::instance().unregisterService<ErrorReporter>();
}
BENCHMARK(BM_P003DecryptWithoutDerivation)->Unit(benchmark::kMicrosecond)->UseRealTime();

#define CRYPTO_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(3)

CRYPTO_BENCH(BM_BarePwhash);
CRYPTO_BENCH(BM_P003Encrypt);
CRYPTO_BENCH(BM_P003Decrypt);
BENCHMARK(BM_Interleaved)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(45);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithApplication(argc, argv); }
