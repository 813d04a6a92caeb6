// A support request carrying the local logs: storySendContactSupport over 7
// daily log files of 1 MiB (the request takes the newest 6 MiB), posted to a
// local fake personal server running in its own thread, through the HTTP layer
// and the personal server client. Reports the total time and the longest gap
// of the UI event loop, measured with a 5 ms ticker on the UI thread. Target:
// no gap over 30 ms.

#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/contact_support/send_contact_support/SendContactSupportStory.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include "BenchUiLoop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

constexpr int kLogFiles = 7;
constexpr qsizetype kLogFileBytes = 1024 * 1024;

// One day's log: lines as the logger writes them, with quotes and accented
// text here and there (escaped or multi-byte in the request's JSON).
QByteArray dayLog(int day) {
    QByteArray text;
    text.reserve(kLogFileBytes + 200);
    int n = 0;
    while (text.size() < kLogFileBytes) {
        const QByteArray time = QTime(0, 0).addMSecs((n * 997) % 86'400'000).toString(u"HH:mm:ss.zzz").toLatin1();
        switch (n % 4) {
            case 0:
                text += "0.1.0 - " + time + " - POST https://api.tessaryn.invalid/api2/get-perso-vault-events -> 200\n";
                break;
            case 1:
                text += "0.1.0 - " + time + " - storyAddInternetAccount: name=\"Caf\xc3\xa9 d" + QByteArray::number(day) +
                        "\", folder=0_0\n";
                break;
            case 2:
                text += "0.1.0 - " + time + " - - getAutolockDelayInSeconds 300\n";
                break;
            default:
                text += "0.1.0 - " + time + " - Exception in PersoSynchroMethods.launchDeviceSynchro\n\tat frame 1\n\tat frame 2\n";
                break;
        }
        ++n;
    }
    return text;
}

// A personal server that reads each request whole and answers 200 {}, in a
// thread of its own so that receiving the body costs the UI thread nothing.
class SupportServerThread : public QThread {
public:
    quint16 waitForPort() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_port != 0; });
        return m_port;
    }
    std::atomic<qsizetype> lastBodySize{0};

protected:
    void run() override {
        QHttpServer server;
        server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            lastBodySize = request.body().size();
            responder.write(QByteArrayLiteral("{}"), "application/json");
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
    std::mutex m_mutex;
    std::condition_variable m_ready;
    quint16 m_port = 0;
};

void BM_SendContactSupportWithLogs(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "contact_support_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());

    const QString directory = TessarynFiles::applicationDirectory();
    const QDate today = QDate::currentDate();
    for (int day = 0; day < kLogFiles; ++day) {
        QFile file(directory + QStringLiteral("/v6-") + LocalLogger::fileNameForDate(today.addDays(-day)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(dayLog(day)) < 0) {
            state.SkipWithError("cannot write the logs");
            return;
        }
    }

    SupportServerThread server;
    server.start();
    const QString origin = QStringLiteral("http://127.0.0.1:") + QString::number(server.waitForPort());
    setUpBenchHttp(origin);
    ServiceRegistry::instance().registerService<TessarynApi>(std::make_shared<TessarynApi>(QStringLiteral("0.1.0"), origin));

    UiGapMeter meter;
    int failures = 0;
    for (auto _ : state) {
        std::optional<QCoro::Task<>> sending;
        meter.run([&](bool& done) {
            sending.emplace(storySendContactSupport(
                QStringLiteral("me@home.example"), QStringLiteral("Nothing syncs since Monday."), QStringLiteral("Sync"),
                [&] {
                    ++failures;
                    done = true;
                },
                [&] { done = true; }, std::nullopt));
        });
        state.SetIterationTime(meter.totalMs / 1e3);
    }
    if (failures) state.SkipWithError("the support request failed");
    state.counters["longest_ui_gap_ms"] = meter.longestMs;
    state.counters["body_mib"] = static_cast<double>(server.lastBodySize.load()) / (1024.0 * 1024.0);

    ServiceRegistry::instance().unregisterService<TessarynApi>();
    ProxiedRequest::tearDownProxy();
    server.quit();
    server.wait();
}
BENCHMARK(BM_SendContactSupportWithLogs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
