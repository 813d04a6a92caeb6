#pragma once

// The import of a file into the open vault and the export of the open vault
// to a file, as the import screen and the vault settings run them.
//
// Neither story ever raises to its screen: every outcome reaches one of its
// callbacks, and the loader and the synchronisation indicator are always
// closed when the story ends. UI thread only; the file is read, parsed and
// encoded in workers so that the window keeps drawing.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/services/export/ExportFormat.h"
#include "business_logic/services/export/ExportStructure.h"
#include "business_logic/services/foundation/DateTimeValue.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The file the user chose to import.
struct PickFileResult {
    QString path;
};

// Why an imported file could not be used, as the screen tells it: its bytes
// are not UTF-8, it cannot be read, or it could not be deleted afterwards.
enum class ImportFileFailure { notUtf8, unreadable, notDeleted };

// Where an import stands, for the loader's message: reading the file,
// creating the elements (done of inAll), synchronising the vault.
enum class ImportStage { reading, creating, synchronizing };
struct ImportStoryProgress {
    ImportStage stage = ImportStage::reading;
    int64_t done = 0;
    int64_t inAll = 0;
};

struct ImportStoryCallbacks {
    // Shows the file-open dialog; none when nothing was chosen.
    std::function<QCoro::Task<std::optional<PickFileResult>>()> pickFile;
    std::function<void()> onNoFileSelected;
    // Not reported.
    std::function<void(ImportFileFailure failure)> onFileSystemError;
    // Any other failure: the system's own error, or null for an unexpected one.
    // The pointer lives for the call only.
    std::function<void(const TessarynException* error)> onError;
    // The number of accounts and codes created.
    std::function<void(int64_t count)> onSuccess;
    // A Pro vault's synchronisation after the import failed: its new elements
    // are not on the server yet.
    std::function<void()> onProSyncFailed;
    // True to delete the imported file.
    std::function<QCoro::Task<bool>()> confirmDeleteImportedFile;
    // Optional: the loader's message for a stage (at most every 100 ms).
    std::function<QString(const ImportStoryProgress& progress)> loaderText;
};

struct ExportStoryCallbacks {
    // The title of the save dialog.
    QString dialogTitle;
    std::function<void()> onNoFileSelected;
    // The system's own error, or null for an unexpected one. The pointer lives
    // for the call only.
    std::function<void(const TessarynException* error)> onError;
    std::function<void()> onExportNotAllowed;
    // None when the user chose no format.
    std::function<QCoro::Task<std::optional<ExportFormat>>()> chooseExportFormat;
    // The save dialog, given its title and the proposed file name; the chosen
    // path, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString title, QString proposedName)> saveFile;
    // Today, for the proposed file name (and the PDF footer).
    std::function<DateTimeValue()> clock = [] { return DateTimeValue::now(); };
};

class ImportExportStories {
public:
    // The loader around the file dialog; no file: onNoFileSelected() and
    // nothing else. Then logs "storyOnImportPressed", reads the file in a
    // worker (ImportFileUnreadableException past the size limit, before it is
    // read), queues its elements in the current vault (onSuccess(count)) and
    // synchronises it: a failure there is reported, sets the indicator to
    // failure and, for a Pro vault, calls onProSyncFailed() and ends the story
    // (the file is kept); otherwise the user is asked whether to delete the
    // file. A file that cannot be read or deleted, or is not UTF-8, goes to
    // onFileSystemError (not reported); a file over the size limit to onError
    // (not reported); any other failure is reported under
    // "storyOnImportPressed" and goes to onError.
    static QCoro::Task<> storyOnImportPressed(ImportStoryCallbacks callbacks);

    // Logs "storyExportVault"; a Pro vault whose company forbids exports calls
    // onExportNotAllowed() before any loader. Then the format (none: the story
    // ends quietly), the rows of the current engine sorted by folder, name and
    // username lower-cased (UTF-16 code-unit order), encoded (workbook and PDF
    // in a worker), and the save dialog proposing
    // "Tessaryn-export-<yyyy-MM-dd>.<extension>": no path calls
    // onNoFileSelected() and the indicator ends at success; a path gets the
    // whole file at once, owner-only (0600), replacing any previous one only
    // when complete. Failures are reported under "storyExportVault" and go to
    // onError.
    static QCoro::Task<> storyExportVault(ExportStoryCallbacks callbacks);

    // The export order (stable).
    static void sortExportRows(std::vector<ExportStructure>& rows);
    // "Tessaryn-export-" + the local date of today as yyyy-MM-dd + "." + extension.
    static QString exportFileName(ExportFormat format, const DateTimeValue& today);
    // The bytes of the export in that format, its rows put in the export order
    // first (sorting and encoding in a worker).
    static QCoro::Task<QByteArray> encodeExport(std::vector<ExportStructure> rows, ExportFormat format,
                                                std::function<DateTimeValue()> clock);
};
