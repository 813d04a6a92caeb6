#pragma once

// The file dialogs of the import and the export (window-modal, never a nested
// event loop), through StoryInterface.h so that tests answer them.

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

class ImportExportFileDialogs {
public:
    virtual ~ImportExportFileDialogs() = default;

    // One existing file matching nameFilter ("Files (*.csv *.xml)"); none when cancelled or failed.
    virtual QCoro::Task<std::optional<QString>> openFile(QWidget* parent, QString title, QString nameFilter) = 0;
    // The path to save to, proposedName offered in the user's documents; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, QString title, QString proposedName) = 0;

    // The platform's dialogs.
    static std::shared_ptr<ImportExportFileDialogs> makeProduction();
};
