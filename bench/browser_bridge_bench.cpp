// The browser-extension bridge on an unlocked personal vault of 10,000
// accounts (in 200 folders), each benchmark after a first listing of the vault
// (an extension lists the vault before it fills a form; the strength ratings
// are then cached):
// - a "getAccountCredentials" round trip of an extension's session over a
//   loopback WebSocket (the request encrypted, sent, decrypted by the server,
//   served by the dispatcher, the reply encrypted, sent back and decrypted);
// - "getVaultListContent" of that vault, by the dispatcher alone, and over the
//   same connection (a reply of a few megabytes encrypted, sent, decrypted and
//   parsed by the bench's client, which decodes as an extension does: the
//   frame's bytes read in place, the box opened from its base64, the clear
//   JSON parsed once into a tree). Its counter "arrived_ms" is the share up to
//   the reply's arrival as text (the server's part, the transport and Qt's
//   decoding of the frame); the rest is this client's decrypting and parsing.
//   Its counters "longest_ui_gap_ms" (the longest gap of the UI event loop, where
//   the server runs, until a reply arrives: a 5 ms ticker), and those of the
//   first listing, which rates every password: "first_arrived_ms" and
//   "first_longest_ui_gap_ms".
// Targets: median at most 2 ms for the round trip, 100 ms for the listing.

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/stories/browser_extension/HandleBrowserExtensionMessages.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include "BenchUiLoop.h"
#include "QtBenchmarkMain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebSocket>

#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <sodium.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kBridgeAccounts = 10'000;
constexpr int kBridgeFolders = 200;
const QString kBridgeSession = QStringLiteral("bench-session");

// Vault 1, unlocked, registered in the vault list: the folders "1_1".. at the
// top, the accounts spread over them, each with its own password.
std::shared_ptr<PersoVaultEngine> bridgeBenchVault() {
    RawPersoVaultContent content = RawPersoVaultContent::virgin();
    const DateTimeValue date = *DateTimeValue::fromLocalFields(2024, 6, 1, 9);
    int64_t index = 0;
    for (int f = 0; f < kBridgeFolders; ++f) {
        content.eventList.emplace(index++, FolderCreationEvent{QStringLiteral("1_%1").arg(f + 1),
                                                               QStringLiteral("Folder %1").arg(f), QStringLiteral("0_0")});
    }
    for (int i = 0; i < kBridgeAccounts; ++i) {
        content.eventList.emplace(
            index++, InternetAccountCreationEvent{QStringLiteral("1_%1").arg(kBridgeFolders + i + 1),
                                                  QStringLiteral("Account %1").arg(i),
                                                  {QStringLiteral("https://site%1.example/login").arg(i)},
                                                  QStringLiteral("me%1@mail.example").arg(i),
                                                  QStringLiteral("Pw-%1-correct-horse").arg(i * 7919),
                                                  std::nullopt,
                                                  std::nullopt,
                                                  QStringLiteral("1_%1").arg(i % kBridgeFolders + 1),
                                                  date});
    }
    content.metadata = content.metadata.withCurrentDeviceIndex(1).withLastElementIndex(kBridgeFolders + kBridgeAccounts);
    auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Bench")});
    engine->rawContent = std::move(content);
    engine->setMasterPassword(QStringLiteral("bench password"));
    engine->_rebuildFullState();
    vaultListOrchestrator().resetForTests();
    PersistableVaultList list = PersistableVaultList::empty();
    list.persoVaultList = {{1, QStringLiteral("Bench")}};
    list.nextVaultIndex = 2;
    vaultListOrchestrator().setRawVaultList(list);
    vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
    vaultListOrchestrator().recomputeState();
    return engine;
}

// The bridge's server with the dispatcher, a keyed session, and an
// extension's connection to it.
class BridgeBench {
public:
    BridgeBench() : key(QByteArray(32, '\x05')) {
        engine = bridgeBenchVault();
        server = std::make_unique<SocketServer>(QStringList{QStringLiteral("chrome-extension")});
        auto init = server->initOnMainThread([](Json request) { return handleBrowserExtensionMessages(std::move(request)); },
                                             [](int) -> QCoro::Task<> { co_return; }, [](const QString&) {});
        bool started = false;
        auto starting = [](QCoro::Task<> t, bool& flag) -> QCoro::Task<> {
            co_await std::move(t);
            flag = true;
        }(std::move(init), started);
        spinBenchUntil([&] { return started; });
        server->authorizeSessionDirectly(key, kBridgeSession);
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) { last = text; });
        QObject::connect(&socket, &QWebSocket::connected, [this] { connected = true; });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/%2").arg(server->port().value_or(0)).arg(kBridgeSession)));
        spinBenchUntil([this] { return connected; });
    }
    ~BridgeBench() {
        socket.abort();
        server.reset();
        vaultListOrchestrator().resetForTests();
    }

    // One request over the connection, its reply's clear JSON text (empty when
    // the frame holds no encrypted reply or its box does not open).
    std::string callForText(const Json& request) {
        const QString sealed =
            TessarynCryptographyV2::encryptWithSecretKey(QString::fromStdString(compactJson(request)), key);
        last.reset();
        const QString message = QString::fromStdString(compactJson(
            Json{{"sessionId", kBridgeSession.toStdString()}, {"requestId", ++requestId}, {"encryptedRequest", sealed.toStdString()}}));
        gaps.runUntil([&] { socket.sendTextMessage(message); }, [this] { return last.has_value(); });
        arrivedMs += gaps.totalMs;
        const QByteArray frameUtf8 = last->toUtf8();
        const simdjson::padded_string frameText(frameUtf8.constData(), static_cast<std::size_t>(frameUtf8.size()));
        simdjson::ondemand::document frame;
        std::string_view sealedReply;
        if (frameParser.iterate(frameText).get(frame) ||
            frame["encryptedResponse"].get_string().get(sealedReply)) {
            return {};
        }
        return openReply(sealedReply);
    }

    // The reply's decrypted JSON, parsed into a tree.
    Json call(const Json& request) {
        const std::string text = callForText(request);
        return text.empty() ? Json() : parseJson(text);
    }

    // "formatK002-" nonce "-" box, each in base64: the box opened into its clear text.
    std::string openReply(std::string_view sealed) const {
        static constexpr std::string_view kTag = "formatK002-";
        if (!sealed.starts_with(kTag)) return {};
        sealed.remove_prefix(kTag.size());
        const std::size_t dash = sealed.find('-');
        if (dash == std::string_view::npos) return {};
        unsigned char nonce[crypto_secretbox_NONCEBYTES];
        std::size_t nonceSize = 0;
        std::string box(sealed.size() / 4 * 3 + 3, '\0');
        std::size_t boxSize = 0;
        if (sodium_base642bin(nonce, sizeof nonce, sealed.data(), dash, nullptr, &nonceSize, nullptr,
                              sodium_base64_VARIANT_ORIGINAL) != 0 ||
            nonceSize != sizeof nonce ||
            sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), sealed.data() + dash + 1,
                              sealed.size() - dash - 1, nullptr, &boxSize, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
            boxSize < crypto_secretbox_MACBYTES) {
            return {};
        }
        std::string clear(boxSize - crypto_secretbox_MACBYTES, '\0');
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                       reinterpret_cast<const unsigned char*>(box.data()), boxSize, nonce,
                                       reinterpret_cast<const unsigned char*>(key.constData())) != 0) {
            return {};
        }
        return clear;
    }

    QByteArray key;
    std::shared_ptr<PersoVaultEngine> engine;
    std::unique_ptr<SocketServer> server;
    QWebSocket socket;
    bool connected = false;
    std::optional<QString> last;
    simdjson::ondemand::parser frameParser;
    int64_t requestId = 0;
    // Time from sending a request to its reply's arrival, summed over calls.
    double arrivedMs = 0;
    // The longest gap of the UI event loop (where the server runs) until a
    // reply arrives, over the calls.
    UiGapMeter gaps;
};

void BM_GetAccountCredentialsRoundTrip(benchmark::State& state) {
    BridgeBench bench;
    // An extension lists the vault before it asks for an account: the ratings
    // of the reply's "passwordShield" are then cached.
    bench.call(Json{{"request", "getVaultListContent"}});
    int i = 0;
    bool failed = false;
    for (auto _ : state) {
        const QString accountId = QStringLiteral("1_%1").arg(kBridgeFolders + 1 + (i++ * 37) % kBridgeAccounts);
        const Json reply = bench.call(Json{{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", accountId.toStdString()}});
        if (!reply.contains("password")) failed = true;
    }
    state.counters["failed"] = failed ? 1 : 0;
}
BENCHMARK(BM_GetAccountCredentialsRoundTrip)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_GetVaultListContentRatingsCached(benchmark::State& state) {
    BridgeBench bench;
    // The first listing rates every password; the timed ones find them rated.
    bool failed = !bench.call(Json{{"request", "getVaultListContent"}}).contains("persoVaults");
    state.counters["first_arrived_ms"] = bench.arrivedMs;
    state.counters["first_longest_ui_gap_ms"] = bench.gaps.longestMs;
    bench.arrivedMs = 0;
    bench.gaps = UiGapMeter();
    // The whole reply parsed into a tree, as an extension's JSON.parse does.
    simdjson::dom::parser replyParser;
    for (auto _ : state) {
        const std::string text = bench.callForText(Json{{"request", "getVaultListContent"}});
        simdjson::dom::element reply;
        simdjson::dom::array vaults;
        simdjson::dom::array children;
        if (replyParser.parse(text).get(reply) || reply["persoVaults"].get_array().get(vaults) || vaults.size() != 1 ||
            vaults.at(0)["children"].get_array().get(children) || children.size() != static_cast<std::size_t>(kBridgeFolders)) {
            failed = true;
        }
    }
    state.counters["failed"] = failed ? 1 : 0;
    state.counters["arrived_ms"] = bench.arrivedMs / static_cast<double>(state.iterations());
    state.counters["longest_ui_gap_ms"] = bench.gaps.longestMs;
}
// The share of the dispatcher alone in the listing (no encryption, no transport).
void BM_GetVaultListContentDispatcherOnly(benchmark::State& state) {
    BridgeBench bench;
    bench.call(Json{{"request", "getVaultListContent"}});
    bool failed = false;
    for (auto _ : state) {
        bool done = false;
        Json reply;
        auto run = [](Json request, Json& out, bool& flag) -> QCoro::Task<> {
            out = co_await handleBrowserExtensionMessages(std::move(request));
            flag = true;
        }(Json{{"request", "getVaultListContent"}}, reply, done);
        spinBenchUntil([&] { return done; });
        if (!reply.contains("persoVaults")) failed = true;
    }
    state.counters["failed"] = failed ? 1 : 0;
}
BENCHMARK(BM_GetVaultListContentDispatcherOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Beside the median, the worst of the five rounds ("max"): no round may stop
// the window 50 ms.
BENCHMARK(BM_GetVaultListContentRatingsCached)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ComputeStatistics("max", [](const std::vector<double>& rounds) { return *std::max_element(rounds.begin(), rounds.end()); })
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    return runBenchmarksWithApplication(argc, argv);
}
