// A process that writes vault 1's data file through the persistor in a loop,
// for the crash test. Arguments: the application name (so that it uses the
// same application directory as the test program under the same
// XDG_DATA_HOME). Before each write it prints "writing <round>", after it
// "written <round>", and it never stops by itself.

#include "business_logic/platform_and_web_services/local_filesystem/PersoVaultPersistor.h"

#include "support/VaultWriterCrashText.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int kTexts = 4;

QCoro::Task<> writeForEver() {
    // The texts are made beforehand, so that each write starts right after its "writing" line.
    std::vector<QString> texts;
    for (int round = 1; round <= kTexts; ++round) {
        texts.push_back(QString::fromLatin1(vaultwritercrash::textOfRound(round)));
    }
    for (int count = 1;; ++count) {
        std::printf("writing %d\n", count);
        std::fflush(stdout);
        co_await PersoVaultPersistor::write(1, texts[static_cast<std::size_t>(count % kTexts)]);
        std::printf("written %d\n", count);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: tessaryn_vault_writer <application name>\n", stderr);
        return 2;
    }
    QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[1]));
    QTimer::singleShot(0, &app, [] {
        static QCoro::Task<> task = writeForEver();
    });
    return QCoreApplication::exec();
}
