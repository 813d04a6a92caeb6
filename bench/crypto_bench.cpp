// Cost of the password texts over the bare Argon2 derivation they are built on:
// one formatP003 encryption and one decryption (normal setting: 2 passes,
// 64 MiB) against crypto_pwhash with the same limits. The class adds a worker
// hand-off, base64, secretbox and the guarded-memory copies; the derivation
// should dominate (overhead expected under 5%). Times are wall-clock: the work
// runs on a background thread.

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>

namespace {

template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& out, QEventLoop& loop) {
    out.emplace(co_await std::move(task));
    loop.quit();
}

template <class T>
T run(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> out;
    capture(std::move(task), out, loop);
    if (!out) loop.exec();
    return std::move(*out);
}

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
        benchmark::DoNotOptimize(run(TessarynCryptographyV2::encryptWithPassword(kMessage, kPassword, false)));
    }
}

void BM_P003Decrypt(benchmark::State& state) {
    const QString text = run(TessarynCryptographyV2::encryptWithPassword(kMessage, kPassword, false));
    for (auto _ : state) {
        const DecryptionResult result = run(TessarynCryptographyV2::decryptWithPassword(text, kPassword));
        if (!result.isSuccess) state.SkipWithError("decryption failed");
    }
}

// The three operations interleaved in every iteration, so that the load of a
// shared machine hits them alike. Counters: the fastest and the mean time of
// each (ms) and the overhead of the class over the bare derivation (%), by
// fastest run (the intrinsic cost) and by mean.
// Process CPU time (all threads), in ms: less sensitive than wall-clock time
// to other programs running on a shared machine.
double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The three operations interleaved in every iteration, so that the load of a
// shared machine hits them alike. Counters: wall-clock mean of each (ms), and
// the class's overhead over the bare derivation (%) by mean wall-clock time,
// by fastest wall-clock run, and by process CPU time (the steadiest figure).
void BM_Interleaved(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    unsigned char out[64];
    const QByteArray password = kPassword.toUtf8();
    const QString text = run(TessarynCryptographyV2::encryptWithPassword(kMessage, kPassword, false));
    struct Sample {
        double wallMin = 1e300, wallSum = 0, cpuSum = 0;
        void add(double wall, double cpu) {
            wallMin = std::min(wallMin, wall);
            wallSum += wall;
            cpuSum += cpu;
        }
    } bare, enc, dec;
    for (auto _ : state) {
        auto t0 = Clock::now();
        double c0 = processCpuMs();
        if (crypto_pwhash(out, sizeof out, password.constData(), password.size(), salt,
                          crypto_pwhash_opslimit_interactive(), crypto_pwhash_memlimit_interactive(),
                          crypto_pwhash_ALG_ARGON2ID13) != 0) {
            state.SkipWithError("crypto_pwhash failed");
        }
        benchmark::DoNotOptimize(out);
        auto t1 = Clock::now();
        double c1 = processCpuMs();
        benchmark::DoNotOptimize(run(TessarynCryptographyV2::encryptWithPassword(kMessage, kPassword, false)));
        auto t2 = Clock::now();
        double c2 = processCpuMs();
        benchmark::DoNotOptimize(run(TessarynCryptographyV2::decryptWithPassword(text, kPassword)));
        auto t3 = Clock::now();
        double c3 = processCpuMs();
        bare.add(ms(t1 - t0), c1 - c0);
        enc.add(ms(t2 - t1), c2 - c1);
        dec.add(ms(t3 - t2), c3 - c2);
    }
    const double n = static_cast<double>(state.iterations());
    auto pct = [](double cls, double base) { return 100.0 * (cls - base) / base; };
    state.counters["bare_mean_ms"] = bare.wallSum / n;
    state.counters["enc_mean_ms"] = enc.wallSum / n;
    state.counters["dec_mean_ms"] = dec.wallSum / n;
    state.counters["enc_over_mean_pct"] = pct(enc.wallSum, bare.wallSum);
    state.counters["dec_over_mean_pct"] = pct(dec.wallSum, bare.wallSum);
    state.counters["enc_over_min_pct"] = pct(enc.wallMin, bare.wallMin);
    state.counters["dec_over_min_pct"] = pct(dec.wallMin, bare.wallMin);
    state.counters["enc_over_cpu_pct"] = pct(enc.cpuSum, bare.cpuSum);
    state.counters["dec_over_cpu_pct"] = pct(dec.cpuSum, bare.cpuSum);
}

#define CRYPTO_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(3)

CRYPTO_BENCH(BM_BarePwhash);
CRYPTO_BENCH(BM_P003Encrypt);
CRYPTO_BENCH(BM_P003Decrypt);
BENCHMARK(BM_Interleaved)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TessarynCryptographyV2::initSync();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
