// Reading every event of a personal vault from the personal server: a
// "get-all-perso-vault-events" answer of 100,000 events (about 40 MB) from a
// local fake server running in its own thread, through the HTTP layer and the
// personal server client. Reports the total time and the longest gap of the
// UI event loop, measured with a 5 ms ticker on the UI thread. Target: no gap
// over 50 ms (the answer is parsed in a worker thread).

#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"

#include "BenchUiLoop.h"
#include "QtBenchmarkMain.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

constexpr int kEventCount = 100'000;

QByteArray allEventsBody() {
    const QByteArray data = "k002$" + QByteArray(315, 'A');  // the size of a small encrypted event
    QByteArray body;
    body.reserve(kEventCount * 420);
    body += R"({"allEvents":[)";
    for (int i = 0; i < kEventCount; ++i) {
        if (i) body += ',';
        body += R"({"eventIndex":)" + QByteArray::number(i) + R"(,"encryptedData":")" + data +
                R"(","createdAt":"2024-03-05T14:07:09.123Z"})";
    }
    body += "]}";
    return body;
}

// A personal server answering every request with the same body, in a thread
// of its own so that sending the answer costs the UI thread nothing.
class FakeServerThread : public QThread {
public:
    explicit FakeServerThread(QByteArray body) : m_body(std::move(body)) {}

    quint16 waitForPort() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_port != 0; });
        return m_port;
    }

protected:
    void run() override {
        QHttpServer server;
        server.setMissingHandler([this](const QHttpServerRequest&, QHttpServerResponder&& responder) {
            responder.write(m_body, "application/json");
        });
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        {
            std::lock_guard lock(m_mutex);
            m_port = port;
        }
        m_ready.notify_all();
        exec();
    }

private:
    QByteArray m_body;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    quint16 m_port = 0;
};

QCoro::Task<> readAllEvents(const TessarynApi& api, std::size_t& count, bool& done) {
    const std::vector<ServerEventResponse> events =
        co_await api.getAllPersoVaultEvents(QStringLiteral("vs-1"), QStringLiteral("code-1"));
    count = events.size();
    done = true;
}

void BM_ReadAllPersoVaultEvents(benchmark::State& state) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());

    FakeServerThread server(allEventsBody());
    server.start();
    const QString origin = QStringLiteral("http://127.0.0.1:") + QString::number(server.waitForPort());
    setUpBenchHttp(origin);
    const TessarynApi api(QStringLiteral("7.3.1"), origin);

    UiGapMeter meter;
    for (auto _ : state) {
        std::size_t count = 0;
        std::optional<QCoro::Task<>> reading;
        meter.run([&](bool& done) { reading.emplace(readAllEvents(api, count, done)); });
        state.SetIterationTime(meter.totalMs / 1e3);
        if (count != static_cast<std::size_t>(kEventCount)) state.SkipWithError("wrong event count");
    }
    state.counters["longest_ui_gap_ms"] = meter.longestMs;
    state.counters["events"] = kEventCount;

    ProxiedRequest::tearDownProxy();
    server.quit();
    server.wait();
}
BENCHMARK(BM_ReadAllPersoVaultEvents)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithApplication(argc, argv); }
