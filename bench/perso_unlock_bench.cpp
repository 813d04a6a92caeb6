// The unlock path of a personal vault against the bare Argon2id derivation it
// is built on (2 passes, 64 MiB), measured in the same run: from the vault
// file's bytes and the master password to the parsed content. A vault of n
// accounts holds n account creations, n/2 password changes and n/20 folders.
//
//  - BM_UnlockThroughText: the path through texts (file bytes to a QString,
//    decryption to a QString, its UTF-8 bytes, then the content reader);
//  - BM_UnlockFromBytes: the file's bytes decrypted and read in one worker
//    (PersoVaultFileUnlock), when this version has it;
//  - BM_UnlockInterleaved: the bare derivation and each path in every
//    iteration, in rotating order, so that a shared machine's load hits them
//    alike; counters give each path's median ratio to the derivation.
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"

#if __has_include("business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h")
#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"
#define UNLOCK_BENCH_HAS_BYTES_PATH 1
#endif

#include "QtBenchmarkMain.h"
#include "UnlockBenchVault.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include "support/WaitForTask.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace {

using testsupport::waitForTask;

const QString kUnlockPassword = QStringLiteral("Correct-Horse-Battery-9");

// Half of the accounts with a password change, one folder for twenty accounts, no device addition.
std::string unlockContentText(int64_t accounts) {
    return unlockBenchContent(accounts, std::nullopt, UnlockBenchShape{2, 20, false}).toJsonString();
}

// The vault file: the encrypted content, a line feed, the password backup part.
const QByteArray& unlockVaultFile(int64_t accounts) {
    static std::map<int64_t, QByteArray> files;
    auto found = files.find(accounts);
    if (found == files.end()) {
        const std::string text = unlockContentText(accounts);
        const QString encrypted = waitForTask(TessarynCryptographyV2::encryptWithPassword(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), kUnlockPassword, false));
        found = files.emplace(accounts, (encrypted + QStringLiteral("\nformatK002-backup")).toUtf8()).first;
    }
    return found->second;
}

void bareArgon2id() {
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    unsigned char out[64];
    const QByteArray password = kUnlockPassword.toUtf8();
    if (crypto_pwhash(out, sizeof out, password.constData(), static_cast<unsigned long long>(password.size()), salt,
                      crypto_pwhash_opslimit_interactive(), crypto_pwhash_memlimit_interactive(),
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        std::abort();
    benchmark::DoNotOptimize(out);
}

bool unlockThroughText(const QByteArray& file) {
    const QString fileText = QString::fromUtf8(file);
    const qsizetype feed = fileText.indexOf(u'\n');
    const DecryptionResult clear =
        waitForTask(TessarynCryptographyV2::decryptWithPassword(fileText.left(feed), kUnlockPassword));
    if (!clear.isSuccess) return false;
    const QByteArray utf8 = clear.decryptedText->toUtf8();
    const RawPersoVaultContent content =
        RawPersoVaultContent::fromJsonString(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    benchmark::DoNotOptimize(content);
    return true;
}

#ifdef UNLOCK_BENCH_HAS_BYTES_PATH
bool unlockFromBytes(const QByteArray& file) {
    const PersoVaultFileUnlockResult result = waitForTask(PersoVaultFileUnlock::unlock(file, kUnlockPassword));
    benchmark::DoNotOptimize(result);
    return result.isSuccess;
}
#endif

void BM_BareArgon2id(benchmark::State& state) {
    for (auto _ : state) bareArgon2id();
}

void BM_UnlockThroughText(benchmark::State& state) {
    const QByteArray& file = unlockVaultFile(state.range(0));
    for (auto _ : state)
        if (!unlockThroughText(file)) state.SkipWithError("decryption failed");
}

#ifdef UNLOCK_BENCH_HAS_BYTES_PATH
void BM_UnlockFromBytes(benchmark::State& state) {
    const QByteArray& file = unlockVaultFile(state.range(0));
    for (auto _ : state)
        if (!unlockFromBytes(file)) state.SkipWithError("decryption failed");
}
#endif

double unlockMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_UnlockInterleaved(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const QByteArray& file = unlockVaultFile(state.range(0));
    auto timed = [](auto&& work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> bare, text, textRatio;
#ifdef UNLOCK_BENCH_HAS_BYTES_PATH
    std::vector<double> bytes, bytesRatio;
#endif
    int round = 0;
    for (auto _ : state) {
        double b = 0, t = 0;
        [[maybe_unused]] double y = 0;
        auto runBare = [&] { b = timed(bareArgon2id); };
        auto runText = [&] { t = timed([&] { unlockThroughText(file); }); };
#ifdef UNLOCK_BENCH_HAS_BYTES_PATH
        auto runBytes = [&] { y = timed([&] { unlockFromBytes(file); }); };
#else
        auto runBytes = [] {};
#endif
        switch (round++ % 3) {
            case 0: runBare(); runText(); runBytes(); break;
            case 1: runText(); runBytes(); runBare(); break;
            default: runBytes(); runBare(); runText(); break;
        }
        bare.push_back(b);
        text.push_back(t);
        textRatio.push_back(t / b);
#ifdef UNLOCK_BENCH_HAS_BYTES_PATH
        bytes.push_back(y);
        bytesRatio.push_back(y / b);
#endif
    }
    state.counters["bare_median_ms"] = unlockMedian(bare);
    state.counters["text_median_ms"] = unlockMedian(text);
    state.counters["text_over_bare"] = unlockMedian(textRatio);
#ifdef UNLOCK_BENCH_HAS_BYTES_PATH
    state.counters["bytes_median_ms"] = unlockMedian(bytes);
    state.counters["bytes_over_bare"] = unlockMedian(bytesRatio);
#endif
}

#define UNLOCK_BENCH(fn) \
    BENCHMARK(fn)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)

BENCHMARK(BM_BareArgon2id)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
UNLOCK_BENCH(BM_UnlockThroughText);
#ifdef UNLOCK_BENCH_HAS_BYTES_PATH
UNLOCK_BENCH(BM_UnlockFromBytes);
#endif
BENCHMARK(BM_UnlockInterleaved)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithApplication(argc, argv); }
