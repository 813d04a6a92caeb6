// A personal vault's unlock with its master password, whole (authWithPassword:
// the file read, the derivation, decryption and parse in a worker, the
// contacts, the replay, the publication and both listeners), against the bare
// Argon2id derivation it is built on (2 passes, 64 MiB), measured in the same
// run, alternating, so that a shared machine's load hits both alike. A vault
// of n accounts holds n account creations, n/5 password changes and n/50
// folders (10,000 accounts: 12,200 events).
//
//  - BM_AuthWithPasswordInterleaved: per iteration the bare derivation and an
//    unlock of a new locked orchestrator; counters give the medians and the
//    median ratio;
//  - BM_AuthSplit: the unlock's stages measured apart (derivation, decryption
//    and parse from the file's bytes, replay with publication and listeners),
//    and the work beyond the derivation without one (the box opened under the
//    key the first opening kept, then the content read from the clear bytes),
//    which a shared machine's load blurs far less than a difference of two
//    derivations.

#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"
#include "business_logic/external_models/raw_perso_vault_content/PersoContentReader.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoVaultPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include "support/WaitForTask.h"

#include "QtBenchmarkMain.h"
#include "UnlockBenchVault.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using testsupport::waitForTask;

const QString kAuthBenchPassword = QStringLiteral("Correct-Horse-Battery-9");
// Standard base64 of 32 bytes of 0x04.
const QString kAuthBenchBackupKey = QStringLiteral("BAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ=");

// Vault 1's file and flag, written once per size in the benchmark's own directory.
void authBenchWriteVault(int64_t accounts) {
    static int64_t written = -1;
    if (written == accounts) return;
    auto writer = PersoVaultEngine::virgin({1, QStringLiteral("Bench")});
    writer->rawContent = unlockBenchContent(accounts, kAuthBenchBackupKey);
    writer->setMasterPassword(kAuthBenchPassword);
    writer->setEncryptedMasterPasswordBackup(TessarynCryptographyV2::encryptWithSecretKey(
        kAuthBenchPassword, QByteArray::fromBase64(kAuthBenchBackupKey.toLatin1())));
    waitForTask(writer->_persist());
    written = accounts;
}

void authBenchBareArgon2id() {
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    unsigned char out[64];
    const QByteArray password = kAuthBenchPassword.toUtf8();
    if (crypto_pwhash(out, sizeof out, password.constData(), static_cast<unsigned long long>(password.size()), salt,
                      crypto_pwhash_opslimit_interactive(), crypto_pwhash_memlimit_interactive(),
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        std::abort();
    benchmark::DoNotOptimize(out);
}

double authBenchMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <class Work>
double authBenchTimed(Work&& work) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_AuthWithPasswordInterleaved(benchmark::State& state) {
    authBenchWriteVault(state.range(0));
    std::vector<double> bare, unlock, ratio;
    int round = 0;
    for (auto _ : state) {
        auto engine = PersoVaultEngine::create({1, QStringLiteral("Bench")});
        double b = 0, u = 0;
        const auto runBare = [&] { b = authBenchTimed(authBenchBareArgon2id); };
        const auto runUnlock = [&] { u = authBenchTimed([&] { waitForTask(engine->authWithPassword(kAuthBenchPassword)); }); };
        if (round++ % 2 == 0) {
            runBare();
            runUnlock();
        } else {
            runUnlock();
            runBare();
        }
        if (!engine->value()->isUnlocked()) state.SkipWithError("not unlocked");
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
        bare.push_back(b);
        unlock.push_back(u);
        ratio.push_back(u / b);
    }
    state.counters["bare_median_ms"] = authBenchMedian(bare);
    state.counters["unlock_median_ms"] = authBenchMedian(unlock);
    state.counters["unlock_over_bare"] = authBenchMedian(ratio);
}

// The stages apart: the file's decryption and parse (which includes one
// derivation) and the replay with publication and listeners.
void BM_AuthSplit(benchmark::State& state) {
    authBenchWriteVault(state.range(0));
    const QByteArray file = waitForTask(PersoVaultPersistor::read(1))->toUtf8();
    const QByteArrayView encrypted = QByteArrayView(file).first(file.indexOf('\n'));
    const SecretBuffer password = SecretBuffer::fromUtf8(kAuthBenchPassword);
    PasswordDerivedKey kept;
    std::vector<double> bare, open, replay, openKept, parse;
    for (auto _ : state) {
        bare.push_back(authBenchTimed(authBenchBareArgon2id));
        std::optional<RawPersoVaultContent> content;
        open.push_back(authBenchTimed([&] {
            PersoVaultFileUnlockResult result = waitForTask(PersoVaultFileUnlock::unlock(file, kAuthBenchPassword));
            content = std::move(result.content);
        }));
        PasswordDecryptedBytes clear;
        openKept.push_back(authBenchTimed([&] {
            clear = TessarynCryptographyV2::decryptBytesWithPassword(encrypted, password, JsonOnDemand::kPadding, kept);
        }));
        if (!clear.isSuccess) state.SkipWithError("not opened");
        parse.push_back(authBenchTimed([&] {
            JsonOnDemand json(clear.bytes(), JsonOnDemand::InPlace{});
            benchmark::DoNotOptimize(PersoContentReader::readVault(json));
        }));
        auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Bench")});
        engine->rawContent = std::move(content);
        engine->setMasterPassword(kAuthBenchPassword);
        replay.push_back(authBenchTimed([&] {
            engine->_refreshTrustedContactList();
            engine->_rebuildFullState();
        }));
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    const double b = authBenchMedian(bare);
    state.counters["derivation_ms"] = b;
    state.counters["decrypt_parse_beyond_derivation_ms"] = authBenchMedian(open) - b;
    state.counters["replay_publish_listeners_ms"] = authBenchMedian(replay);
    // openKept's first iteration derived (nothing was kept yet).
    openKept.erase(openKept.begin());
    if (!openKept.empty()) state.counters["open_without_derivation_ms"] = authBenchMedian(openKept);
    state.counters["parse_ms"] = authBenchMedian(parse);
}

BENCHMARK(BM_AuthWithPasswordInterleaved)
    ->Arg(10'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(21);
BENCHMARK(BM_AuthSplit)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(11);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    return runBenchmarksWithApplication(argc, argv);
}
