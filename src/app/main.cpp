#include "app/MainWindow.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <memory>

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

    initAppVersionCache();
    if (sodium_init() < 0) {
        std::fputs("Tessaryn: the cryptography library could not start.\n", stderr);
        return 1;
    }
    // The one client of the personal server, for the whole run.
    ServiceRegistry::instance().registerService<TessarynApi>(std::make_shared<TessarynApi>(cachedAppVersion()));

    MainWindow window;
    window.show();
    return QApplication::exec();
}
