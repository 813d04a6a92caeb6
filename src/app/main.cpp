#include "app/MainWindow.h"
#include "business_logic/business_state/app_indicators/AppVisibilityListener.h"
#include "business_logic/business_state/app_indicators/DeviceUUID.h"
#include "business_logic/business_state/app_indicators/Jailbroken.h"
#include "business_logic/services/foundation/FireAndForget.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <sodium.h>

#include <cstdio>
#include <cstring>

namespace {

void describeApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Tessaryn"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaryn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARYN_VERSION));
}

void processCommandLine(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tessaryn password manager"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);  // prints and exits for --help and --version
}

// The business logic's start, each step awaited in order.
QCoro::Task<> startBusinessLogic() {
    co_await DeviceUUID::init();
    // Next, with the platform facade: fetchIsChromeOS, then checkIOS16OrLess.
    co_await Jailbroken::init();
}

// --help and --version answer without a display.
bool asksForInformationOnly(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        for (const char* opt : {"-h", "--help", "--help-all", "-v", "--version", "-?"}) {
            if (std::strcmp(argv[i], opt) == 0) return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (asksForInformationOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        describeApplication();
        processCommandLine(app);
        return 0;
    }

    QApplication app(argc, argv);
    describeApplication();
    processCommandLine(app);

    if (sodium_init() < 0) {
        std::fputs("Tessaryn: the cryptography library could not start.\n", stderr);
        return 1;
    }

    MainWindow window;
    appVisibilityListener().start(&window);
    fireAndForget(startBusinessLogic(), QStringLiteral("bootstrap"));
    window.show();
    return QApplication::exec();
}
