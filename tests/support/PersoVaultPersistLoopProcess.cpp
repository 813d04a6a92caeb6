// A process that persists a personal vault of 50,000 events through the
// engine in a loop, for the crash test of the vault file. Argument: the
// application name (so that it uses the test program's application directory
// under the same XDG_DATA_HOME). Before each write it prints "persisting
// <round>", after it "persisted <round>"; round r writes the content with
// lastElementIndex r. It never stops by itself.

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include "support/PersoVaultSampleLog.h"
#include "support/TestArgon2Costs.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <random>

namespace {

QCoro::Task<> persistForEver() {
    auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Crash")});
    std::mt19937 random(7);
    const std::vector<TessarynEvent> events = samplelog::makeLog(50'000, QStringLiteral("1_"), true, random);
    for (std::size_t i = 0; i < events.size(); ++i) {
        engine->rawContent->eventList.emplace_hint(engine->rawContent->eventList.end(), static_cast<int64_t>(i),
                                                   events[i]);
    }
    engine->setMasterPassword(QStringLiteral("crash test password"));
    for (int64_t round = 1;; ++round) {
        engine->rawContent->metadata = engine->rawContent->metadata.withLastElementIndex(round);
        std::printf("persisting %lld\n", static_cast<long long>(round));
        std::fflush(stdout);
        auto writing = engine->_persist();
        co_await std::move(writing);
        std::printf("persisted %lld\n", static_cast<long long>(round));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: tessaryn_perso_vault_persist_loop <application name>\n", stderr);
        return 2;
    }
    QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[1]));
    TessarynCryptographyV2::initSync();
    testsupport::followParentArgon2Costs();
    QTimer::singleShot(0, &app, [] {
        static QCoro::Task<> task = persistForEver();
    });
    return QCoreApplication::exec();
}
