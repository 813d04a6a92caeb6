#include "gui/pages/import_export/ImportExportFileDialogs.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace {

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
    co_return files.first();
}

class PlatformFileDialogs final : public ImportExportFileDialogs {
public:
    QCoro::Task<std::optional<QString>> openFile(QWidget* parent, QString title, QString nameFilter) override {
        auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(nameFilter);
        auto choosing = chosenFile(dialog);
        co_return co_await std::move(choosing);
    }
    QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, QString title, QString proposedName) override {
        auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        dialog->selectFile(proposedName);
        auto choosing = chosenFile(dialog);
        co_return co_await std::move(choosing);
    }
};

}  // namespace

std::shared_ptr<ImportExportFileDialogs> ImportExportFileDialogs::makeProduction() {
    return std::make_shared<PlatformFileDialogs>();
}
