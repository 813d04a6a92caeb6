// A Pro vault's unlock with 20,000 internet accounts (100 folders, a
// password history entry on one account in five).
//
//  - BM_ProOfflineUnlockInterleaved: the offline unlock, whole
//    (initVaultDataOffline: decryption with its derivation, parse, shared
//    vaults, the unsent-edits file check, state publication and listeners),
//    against the bare Argon2id derivation it is built on (2 passes, 64 MiB),
//    alternating in the same run; counters give the medians and the median of
//    unlock minus derivation.
//  - BM_ProOnlineUnlockSplit: the online unlock against a fake Pro server on
//    127.0.0.1 (its own thread), each request measured apart: the session
//    ("get-authentication-challenges" + "authenticate", with the password
//    response's derivation), "get-vault-data" alone, the data's decryption and
//    parse, "check-user-public-keys", and initVaultData whole with the session held.

#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDeviceAuthenticationKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "support/AliceProDescription.h"
#include "support/FakeProServer.h"
#include "support/WaitForTask.h"

#include "BenchUiLoop.h"
#include "QtBenchmarkMain.h"

#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace {

using testsupport::waitForTask;

// The same index names this vault in the description, the offline cache and both key-pair
// persistors, so what a benchmark stores before its loop is what the engine looks up.
constexpr int64_t kProBenchIndex = 3;
constexpr int kProBenchAccounts = 20'000;
const QString kProBenchPassword = QStringLiteral("Correct-Horse-Battery-9");

// Both benchmarks build their engine from this, so they differ only in the server URL.
ProVaultPublicDescription proBenchDescription(const QString& serverUrl) {
    return testsupport::aliceProDescription(kProBenchIndex, serverUrl, QStringLiteral("Bench"));
}

// Plain content beside its encrypted form: the offline benchmark stores the text as it stands,
// while the online one copies the content and encrypts that copy again.
struct ProBenchVault {
    RawProVaultContent content;
    QString encrypted;
};

// Made once: the content and its encrypted text under the password.
const ProBenchVault& proBenchVault() {
    // A function-local static, so the 20,000 accounts and the derivation are paid for at the first
    // call, which each benchmark makes before its timed loop. Later callers share the same const
    // object and must copy it to change it.
    static const ProBenchVault vault = [] {
        ProBenchVault v;
        v.content = RawProVaultContent::empty(QStringLiteral("device-alice-1"),
                                              TessarynCryptographyV2::generateEncryptionKeyPair().publicKey,
                                              TessarynCryptographyV2::generateEncryptionKeyPair(),
                                              TessarynCryptographyV2::generateSigningKeyPair());
        const DateTimeValue date = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9);
        // 20,000 / 200 gives 100 folders. Folders and accounts all carry "0_0", so no account
        // refers to one of these folders.
        for (int i = 0; i < kProBenchAccounts / 200; ++i) {
            v.content.applyEvent(FolderCreationEvent{v.content.nextElementID(), QStringLiteral("Folder %1").arg(i), "0_0"});
        }
        for (int i = 0; i < kProBenchAccounts; ++i) {
            // Kept in a variable because the password edition below must name the account just
            // created.
            const QString id = v.content.nextElementID();
            v.content.applyEvent(InternetAccountCreationEvent{
                id, QStringLiteral("Account %1").arg(i), {QStringLiteral("https://site%1.example").arg(i)},
                QStringLiteral("user%1@example.org").arg(i), QStringLiteral("pw-%1-correct-horse").arg(i), std::nullopt,
                std::nullopt, "0_0", date});
            // Runs for i = 0, 5, 10 up to 19,995, which makes 4,000 password changes, each applied
            // after the creation of its account.
            if (i % 5 == 0) v.content.applyEvent(InternetAccountPasswordEditionEvent{id, QStringLiteral("new-pw-%1").arg(i), date});
        }
        v.encrypted = waitForTask(TessarynCryptographyV2::encryptWithPassword(
            QString::fromStdString(compactJson(v.content.toJson())), kProBenchPassword, true));
        return v;
    }();
    return vault;
}

// The baseline: one Argon2id run over the same password with a fresh random salt and a 32-byte
// result. A non-zero return, such as when the 64 MiB cannot be allocated, aborts the program,
// since a failed run would count as a very short derivation.
void proBenchBareArgon2id() {
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    unsigned char out[32];
    const QByteArray password = kProBenchPassword.toUtf8();
    if (crypto_pwhash(out, sizeof out, password.constData(), static_cast<unsigned long long>(password.size()), salt, 2,
                      64ull * 1024 * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
        std::abort();
    benchmark::DoNotOptimize(out);
}

// Takes its values by copy, so sorting leaves the caller's samples in order. An odd count gives
// the middle value: 9, 4, 6 gives 6. An even count gives the mean of the two middle ones: 1, 2, 3,
// 10 gives 2.5. No samples gives 0.
double proBenchMedian(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Returns the wall-clock milliseconds one call takes, on a clock that never steps back. The work
// must wait for its own tasks, as the callers do with waitForTask, or only their launch would be
// measured.
template <class Work>
double proBenchTimed(Work&& work) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A directory of its own for the application's files.
void proBenchUseOwnDirectory() {
    // Static, so both benchmarks share one directory and it lasts until the program exits. Each
    // benchmark calls this before it writes a cache or a key pair.
    static QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
}

void BM_ProOfflineUnlockInterleaved(benchmark::State& state) {
    proBenchUseOwnDirectory();
    const ProBenchVault& vault = proBenchVault();
    // The cache is written and read back once, before the loop, so this reading of the file is in
    // no sample.
    waitForTask(ProVaultOfflineCache::updateFullOfflineCache(true, true, QStringLiteral("stamp"), vault.encrypted, {},
                                                             kProBenchIndex));
    const RawProVaultOfflineCacheContent cache = *waitForTask(ProVaultOfflineCache::readOfflineCache(kProBenchIndex));
    std::vector<double> bare, unlock, rest;
    int round = 0;
    for (auto _ : state) {
        // A new engine each round, because the unlock has to start from a locked vault.
        auto engine = ProVaultEngine::create(proBenchDescription(QStringLiteral("http://127.0.0.1:9")));
        engine->proApi()->setMasterPassword(kProBenchPassword);
        double b = 0, u = 0;
        const auto runBare = [&] { b = proBenchTimed(proBenchBareArgon2id); };
        const auto runUnlock = [&] { u = proBenchTimed([&] { waitForTask(engine->initVaultDataOffline(cache)); }); };
        // With seven rounds, 0, 2, 4 and 6 run the derivation first and 1, 3 and 5 the unlock
        // first, so neither side always gains from running second.
        if (round++ % 2 == 0) {
            runBare();
            runUnlock();
        } else {
            runUnlock();
            runBare();
        }
        if (!engine->unlockedState()) state.SkipWithError("not unlocked");
        // Releasing an engine that holds 20,000 accounts is kept out of the iteration's time.
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
        bare.push_back(b);
        unlock.push_back(u);
        // Subtracted within the round, since the median of differences is not the difference of
        // medians. Derivations of 10, 20, 30 ms and unlocks of 15, 22, 40 ms differ by 5, 2 and
        // 10, median 5, while their medians differ by only 2.
        rest.push_back(u - b);
    }
    state.counters["bare_median_ms"] = proBenchMedian(bare);
    state.counters["unlock_median_ms"] = proBenchMedian(unlock);
    state.counters["unlock_minus_bare_median_ms"] = proBenchMedian(rest);
}
BENCHMARK(BM_ProOfflineUnlockInterleaved)->Unit(benchmark::kMillisecond)->Iterations(7);

// The fake Pro server in a thread of its own, holding the vault.
class ProBenchServerThread : public QThread {
public:
    // The fake server is a local of run(), so it is created, served by exec() and destroyed in
    // this thread. It reads the fields below without a lock, so they must be filled in before
    // start().
    void run() override {
        testsupport::FakeProAccount account;
        account.devicePublicKey = devicePublicKey;
        account.masterPassword = kProBenchPassword;
        testsupport::FakeProServer fake(account);
        fake.state().encryptedData = encrypted;
        fake.state().sharingPublicKey = sharingPublicKey;
        fake.state().signingPublicKey = signingPublicKey;
        origin = fake.serverUrl();
        // Set after origin is written: a thread that has seen ready as true can read origin.
        ready = true;
        exec();
    }
    QString devicePublicKey;
    QString encrypted;
    QString sharingPublicKey;
    QString signingPublicKey;
    QString origin;
    std::atomic<bool> ready{false};
};

void BM_ProOnlineUnlockSplit(benchmark::State& state) {
    proBenchUseOwnDirectory();
    const ProBenchVault& vault = proBenchVault();
    const Base64KeyPair deviceKey = TessarynCryptographyV2::generateSigningKeyPair();
    waitForTask(ProDeviceAuthenticationKeyPairPersistor::set(kProBenchIndex, deviceKey));
    // This device's backup key in step: no registration at unlock.
    const Base64KeyPair backupKey = TessarynCryptographyV2::generateEncryptionKeyPair();
    waitForTask(ProDevicePasswordBackupKeyPairPersistor::set(kProBenchIndex, backupKey));
    // A copy, since the shared vault is const. Adding the backup key changes the content, so it is
    // encrypted again below instead of reusing the shared text.
    RawProVaultContent content = vault.content;
    content.devicePasswordBackupPublicKeyList = {{QStringLiteral("device-alice-1"), backupKey.publicKey}};

    ProBenchServerThread server;
    server.devicePublicKey = deviceKey.publicKey;
    server.encrypted = waitForTask(TessarynCryptographyV2::encryptWithPassword(
        QString::fromStdString(compactJson(content.toJson())), kProBenchPassword, true));
    // The server is given the public keys of the very content it serves, the same two that
    // checkMyPublicKeys sends in the loop.
    server.sharingPublicKey = content.sharingKeyPair.publicKey;
    server.signingPublicKey = content.signingKeyPair->publicKey;
    server.start();
    while (!server.ready) QThread::msleep(10);
    setUpBenchHttp(server.origin);

    std::vector<double> session, fetch, open, check, whole;
    for (auto _ : state) {
        auto engine = ProVaultEngine::create(proBenchDescription(server.origin));
        const std::shared_ptr<TessarynProApi> api = engine->proApi();
        api->setMasterPassword(kProBenchPassword);
        // The session comes first, so the requests timed after it do not include its cost.
        session.push_back(proBenchTimed([&] { waitForTask(api->fullReauth()); }));
        ProDataResponse answer;
        fetch.push_back(proBenchTimed([&] { answer = waitForTask(api->getVaultData()); }));
        // Works on the answer fetched just above, with no request in the sample. The UTF-8 bytes
        // stay in a local because the parser is handed a view of them.
        open.push_back(proBenchTimed([&] {
            const DecryptionResult clear =
                waitForTask(TessarynCryptographyV2::decryptWithPassword(answer.encryptedData, kProBenchPassword));
            const QByteArray utf8 = clear.decryptedText->toUtf8();
            benchmark::DoNotOptimize(
                RawProVaultContent::fromJsonString(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
        }));
        check.push_back(proBenchTimed([&] {
            waitForTask(api->checkMyPublicKeys(content.sharingKeyPair.publicKey, content.signingKeyPair->publicKey));
        }));
        // Goes through the unlock as a whole on the same engine, so its time overlaps the separate
        // steps and must not be added to them.
        whole.push_back(proBenchTimed([&] { waitForTask(engine->initVaultData(false)); }));
        if (!engine->unlockedState()) state.SkipWithError("not unlocked");
        // Locking and releasing the engine are left out of the iteration's time, and the next
        // round starts with a new engine and a new session.
        state.PauseTiming();
        waitForTask(engine->lock());
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["session_median_ms"] = proBenchMedian(session);
    state.counters["get_vault_data_median_ms"] = proBenchMedian(fetch);
    state.counters["decrypt_parse_median_ms"] = proBenchMedian(open);
    state.counters["check_keys_median_ms"] = proBenchMedian(check);
    state.counters["init_vault_data_median_ms"] = proBenchMedian(whole);
    // quit() ends exec() so that run() can return, and wait() holds until it has. Both must come
    // before the thread object goes out of scope, as a QThread must not be destroyed while
    // running.
    server.quit();
    server.wait();
}
BENCHMARK(BM_ProOnlineUnlockSplit)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// No clean-up step is passed, because each engine is released within its own iteration.
int main(int argc, char** argv) { return runBenchmarksWithApplication(argc, argv); }
