#include "app/MainWindow.h"

#include <QApplication>
#include <QCommandLineParser>

#include <sodium.h>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaryn"));
    QApplication::setOrganizationName(QStringLiteral("Tessaryn"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARYN_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tessaryn password manager"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    if (sodium_init() < 0) {
        std::fputs("Tessaryn: the cryptography library could not start.\n", stderr);
        return 1;
    }

    MainWindow window;
    window.show();
    return QApplication::exec();
}
