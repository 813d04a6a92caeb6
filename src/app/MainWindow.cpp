#include "app/MainWindow.h"

#include "gui/app/Assets.h"

#include <QIcon>
#include <QPixmap>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tessaryn"));
    setWindowIcon(QIcon(QPixmap::fromImage(AssetGenImage(QStringLiteral("assets/app_icon128.png")).image())));
    resize(960, 640);
}
