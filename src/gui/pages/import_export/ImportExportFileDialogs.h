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
    // The path to save to, proposedName offered; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, QString title, QString proposedName) = 0;

    // The platform's dialogs: both open in startFolder(), in the detailed view
    // with the name column as wide as the others leave it.
    static std::shared_ptr<ImportExportFileDialogs> makeProduction();
    // The folder of the last file chosen in either dialog during this run while
    // it exists, else the user's home.
    static QString startFolder();
};
