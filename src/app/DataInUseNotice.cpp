/*
 * Writes the notice to the error output first and then, unless the platform name is one of three
 * headless ones, opens a modal box whose own event loop holds tell until it is closed.
 */
#include "app/DataInUseNotice.h"

#include "app/SingleInstance.h"

#include <QMessageBox>

#include <cstdio>

namespace DataInUseNotice {

bool showsWindows(const QString& platformName) {
    return platformName != QStringLiteral("offscreen") && platformName != QStringLiteral("minimal") &&
           platformName != QStringLiteral("minimalegl");
}

std::unique_ptr<QMessageBox> makeWindow() {
    auto window = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Tessaryn"),
                                                SingleInstance::dataInUseText(), QMessageBox::Ok);
    // Without this the box would guess from the text whether to render it as rich text.
    window->setTextFormat(Qt::PlainText);
    return window;
}

void tell(const QString& platformName) {
    std::fprintf(stderr, "%s\n", SingleInstance::dataInUseText().toLocal8Bit().constData());
    if (!showsWindows(platformName)) return;
    makeWindow()->exec();
}

}  // namespace DataInUseNotice
