#include "gui/pages/import_export/ImportExportFileDialogs.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QTreeView>

#include <algorithm>

namespace {

// The folder of the last file chosen in either dialog during this run.
QString& lastFolder() {
    static QString folder;
    return folder;
}

// The toolkit's own dialog (no platform one): wide enough for file names, the
// name column taking the room the others leave.
void fitColumns(QFileDialog* dialog, QWidget* parent) {
    const QSize window = parent ? parent->window()->size() : QSize();
    dialog->resize(std::max(720, window.width() * 3 / 4), std::max(480, window.height() * 3 / 4));
    if (auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

// Opens on the folder used last, else the user's home, never the program's working directory.
void prepare(QFileDialog* dialog, QWidget* parent) {
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setDirectory(ImportExportFileDialogs::startFolder());
    fitColumns(dialog, parent);
}

// Shows the dialog window-modal and gives its one chosen file, or none.
QCoro::Task<std::optional<QString>> chosenFile(QFileDialog* dialog) {
    QPointer<QFileDialog> guard(dialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int outcome = co_await qCoro(dialog, &QDialog::finished);
    if (!guard) co_return std::nullopt;
    const QStringList files = guard->selectedFiles();
    guard->deleteLater();
    if (outcome != QDialog::Accepted || files.size() != 1 || files.first().isEmpty()) co_return std::nullopt;
    lastFolder() = QFileInfo(files.first()).absolutePath();
    co_return files.first();
}

class PlatformFileDialogs final : public ImportExportFileDialogs {
public:
    QCoro::Task<std::optional<QString>> openFile(QWidget* parent, QString title, QString nameFilter) override {
        auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(nameFilter);
        prepare(dialog, parent);
        auto choosing = chosenFile(dialog);
        co_return co_await std::move(choosing);
    }
    QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, QString title, QString proposedName) override {
        auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        prepare(dialog, parent);
        dialog->selectFile(proposedName);
        auto choosing = chosenFile(dialog);
        co_return co_await std::move(choosing);
    }
};

}  // namespace

QString ImportExportFileDialogs::startFolder() {
    const QString& last = lastFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return QDir::homePath();
}

std::shared_ptr<ImportExportFileDialogs> ImportExportFileDialogs::makeProduction() {
    return std::make_shared<PlatformFileDialogs>();
}
