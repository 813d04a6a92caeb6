// The import and export stories: the file read and the export written in
// workers, the engines reached through the current vault.

#include "business_logic/stories/import/ImportExportStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/platform_and_web_services/file_formats/GeneratePdf.h"
#include "business_logic/platform_and_web_services/file_formats/GenerateXlsx.h"
#include "business_logic/platform_and_web_services/local_filesystem/AtomicFileWriter.h"
#include "business_logic/services/DateFormatter.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/import/ImportLimits.h"
#include "business_logic/services/import/ImportType.h"
#include "business_logic/stories/StoryRunner.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

// Each name serves twice: as the line its story logs and as the context its failures are reported
// under.
const QString kImportStory = QStringLiteral("storyOnImportPressed");
const QString kExportStory = QStringLiteral("storyExportVault");

// The imported file could not be opened or read. Never leaves this file.
class ImportFileReadFailure final : public std::exception {
public:
    const char* what() const noexcept override { return "the imported file cannot be read"; }
};

// The outcome of a worker: its value or its failure.
template <typename T>
struct WorkerOutcome {
    T value{};
    // Null when the work succeeded; when it is set, value is still the default one and must not be
    // used.
    std::exception_ptr failure;
};

// The whole file, its size checked against the import limit before it is read.
QByteArray readImportFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw ImportFileReadFailure();
    if (file.size() > importlimits::kMaxFileBytes) importlimits::throwLimitPassed(importlimits::kFileBytesName);
    // A file that grows while it is read is still cut at the limit.
    QByteArray bytes = file.read(importlimits::kMaxFileBytes + 1);
    // A failed read gives an empty or shortened array, which by itself looks like a small file;
    // only the error state tells the two apart.
    if (file.error() != QFileDevice::NoError) throw ImportFileReadFailure();
    // The read asks for one byte more than the limit, so a file of exactly the limit passes, while
    // one that grew past it comes back as limit + 1 bytes and is refused.
    if (bytes.size() > importlimits::kMaxFileBytes) importlimits::throwLimitPassed(importlimits::kFileBytesName);
    return bytes;
}

// Runs work in a worker thread and gives its result or rethrows its failure.
QCoro::Task<QByteArray> inWorker(std::function<QByteArray()> work) {
    // The failure is caught inside the worker and carried as a value, because QtConcurrent would
    // hand an exception that is not a QException back as QUnhandledException, and
    // importFailureKind and callWithError depend on the original type.
    auto running = QtConcurrent::run([work = std::move(work)]() {
        auto outcome = std::make_shared<WorkerOutcome<QByteArray>>();
        try {
            outcome->value = work();
        } catch (...) {
            outcome->failure = std::current_exception();
        }
        return outcome;
    });
    // Only the shared pointer travels through the future, so the bytes can be moved out of the
    // outcome below.
    const std::shared_ptr<WorkerOutcome<QByteArray>> outcome = co_await running;
    if (outcome->failure) std::rethrow_exception(outcome->failure);
    co_return std::move(outcome->value);
}

// The system's own error, or null.
void callWithError(const std::exception_ptr& error, const std::function<void(const TessarynException*)>& callback) {
    if (!callback) return;
    try {
        // An exception_ptr cannot be inspected directly; rethrowing it here lets the handlers sort
        // it by type.
        std::rethrow_exception(error);
    } catch (const TessarynException& typed) {
        callback(&typed);
    } catch (...) {
        callback(nullptr);
    }
}

// A failure of an import that the user's file explains and that is no fault
// of the system: told to the user, never reported.
enum class ImportFailureKind { fileSystem, notUtf8, fileTooLarge, other };
// Classifies by rethrowing, so it needs a non-null error. Whatever no handler names falls to
// other, the one kind that the import story reports.
ImportFailureKind importFailureKind(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ImportFileReadFailure&) {
        return ImportFailureKind::fileSystem;
    } catch (const ImportFileNotUtf8Exception&) {
        return ImportFailureKind::notUtf8;
    } catch (const ImportFileUnreadableException& unreadable) {
        // The same exception type also covers files that are unreadable for other reasons, so the
        // start of the reason decides. It has to stay in step with the name readImportFile passes
        // to throwLimitPassed: a reason that starts differently would be reported as an unexpected
        // failure.
        if (unreadable.reason().startsWith(QLatin1String(importlimits::kFileBytesName))) {
            return ImportFailureKind::fileTooLarge;
        }
        return ImportFailureKind::other;
    } catch (...) {
        return ImportFailureKind::other;
    }
}

// Without a loaderText callback the loader is still shown, only without a message of its own.
void setLoaderText(const ImportStoryCallbacks& callbacks, const ImportStoryProgress& progress) {
    if (callbacks.loaderText) {
        showLoader(callbacks.loaderText(progress));
    } else {
        showLoader();
    }
}

}  // namespace

// The callbacks are taken by value so that they live in the coroutine's frame across every
// suspension; the progress sink below refers to them there.
QCoro::Task<> ImportExportStories::storyOnImportPressed(ImportStoryCallbacks callbacks) {
    // True only between syncLoaderStart() and the matching success or failure, so the failure path
    // knows whether an indicator is left to close.
    bool indicatorStarted = false;
    std::exception_ptr failure;
    try {
        showLoader();
        std::optional<PickFileResult> picked;
        try {
            auto picking = callbacks.pickFile();
            picked = co_await std::move(picking);
        } catch (...) {
            // A dialog that fails chose nothing.
            picked.reset();
        }
        hideLoader();
        // An empty path counts as no choice. This exit comes before the log line and the
        // indicator, so a cancelled dialog leaves neither behind.
        if (!picked || picked->path.isEmpty()) {
            if (callbacks.onNoFileSelected) callbacks.onNoFileSelected();
            co_return;
        }
        const QString path = picked->path;

        addLog(kImportStory);
        setLoaderText(callbacks, {ImportStage::reading, 0, 0});
        auto reading = inWorker([path] { return readImportFile(path); });
        QByteArray bytes = co_await std::move(reading);
        // Taken after the file is read, so the import goes to the vault that is current at that
        // moment. The same engine is then kept for the synchronisation, even if another vault
        // becomes current in between.
        const story::Engine engine = story::currentEngine();
        const ImportType type = importTypeFromFilename(path);

        // Started only once the bytes are there: a file that cannot be read, or is too large,
        // closes the loader without marking the synchronisation as failed.
        syncLoaderStart();
        indicatorStarted = true;
        // Row counts are passed on only while elements are created; the reading phase shows zeros.
        // The reference to callbacks holds because the import is awaited in this same frame.
        const ImportProgressSink progress = [&callbacks](const ImportProgress& p) {
            if (p.phase == ImportPhase::reading) {
                setLoaderText(callbacks, {ImportStage::reading, 0, 0});
            } else {
                setLoaderText(callbacks, {ImportStage::creating, p.rowsDone, p.rowsInAll});
            }
        };
        int64_t count = 0;
        if (story::isPro(engine)) {
            auto importing = std::get<0>(engine)->importDataFromFile(std::move(bytes), type, progress);
            count = co_await std::move(importing);
        } else {
            auto importing = std::get<1>(engine)->importDataFromFile(std::move(bytes), type, progress);
            count = co_await std::move(importing);
        }
        // Called before the synchronisation, so the user learns the count even when the next step
        // fails.
        if (callbacks.onSuccess) callbacks.onSuccess(count);

        setLoaderText(callbacks, {ImportStage::synchronizing, 0, 0});
        // A personal vault's synchronisation gives no result to test, so for it only an exception
        // turns this to false; a Pro vault can also answer false.
        bool synchronised = true;
        try {
            if (story::isPro(engine)) {
                auto syncing = std::get<0>(engine)->syncAfterImport();
                synchronised = co_await std::move(syncing);
            } else {
                auto syncing = std::get<1>(engine)->syncAfterImport();
                co_await std::move(syncing);
            }
        } catch (...) {
            // Caught here rather than by the outer handler: the elements are already queued and
            // onSuccess has run, so this must not reach onError as a failed import.
            reportException(std::current_exception(), kImportStory);
            synchronised = false;
        }
        if (synchronised) {
            syncLoaderSuccess();
        } else {
            syncLoaderFailure();
        }
        // Cleared as soon as the indicator is closed, since a confirmation dialog that throws
        // further down would otherwise make the outer path mark a finished synchronisation as
        // failed.
        indicatorStarted = false;
        hideLoader();

        // Leaves before the question about deletion, so the file is kept. A personal vault whose
        // synchronisation failed still goes on to the question.
        if (!synchronised && story::isPro(engine)) {
            if (callbacks.onProSyncFailed) callbacks.onProSyncFailed();
            co_return;
        }
        // Stays false without a confirmation callback, so the file is never deleted unasked.
        bool remove = false;
        if (callbacks.confirmDeleteImportedFile) {
            auto asking = callbacks.confirmDeleteImportedFile();
            remove = co_await std::move(asking);
        }
        if (remove && !QFile::remove(path)) {
            if (callbacks.onFileSystemError) callbacks.onFileSystemError(ImportFileFailure::notDeleted);
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    // Reached only through the catch above, since every successful path has already returned.
    hideLoader();
    if (indicatorStarted) syncLoaderFailure();
    switch (importFailureKind(failure)) {
    case ImportFailureKind::fileSystem:
        if (callbacks.onFileSystemError) callbacks.onFileSystemError(ImportFileFailure::unreadable);
        break;
    case ImportFailureKind::notUtf8:
        if (callbacks.onFileSystemError) callbacks.onFileSystemError(ImportFileFailure::notUtf8);
        break;
    case ImportFailureKind::fileTooLarge:
        // Same callback as an unexpected failure, but without the report.
        callWithError(failure, callbacks.onError);
        break;
    case ImportFailureKind::other:
        reportException(failure, kImportStory);
        callWithError(failure, callbacks.onError);
        break;
    }
}

// Sorts small keys instead of the rows: the lower-cased texts are computed once per row rather
// than at each comparison, and the rows are then moved into place by index.
void ImportExportStories::sortExportRows(std::vector<ExportStructure>& rows) {
    struct Keyed {
        QString folder, name, username;
        size_t index;
    };
    std::vector<Keyed> keys;
    keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        keys.push_back({rows[i].folder.toLower(), rows[i].name.toLower(), rows[i].username.toLower(), i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        // Code-unit comparison, not the alphabet of a language: "Work" and "bank" become "work"
        // and "bank", so bank comes first, while "école" comes after "zoo" because é has a higher
        // code than z.
        if (const int c = QString::compare(a.folder, b.folder); c != 0) return c < 0;
        if (const int c = QString::compare(a.name, b.name); c != 0) return c < 0;
        return QString::compare(a.username, b.username) < 0;
    });
    std::vector<ExportStructure> sorted;
    sorted.reserve(rows.size());
    // Each index occurs once among the keys, so no row is moved from twice.
    for (const Keyed& key : keys) sorted.push_back(std::move(rows[key.index]));
    rows = std::move(sorted);
}

QString ImportExportStories::exportFileName(ExportFormat format, const DateTimeValue& today) {
    return QStringLiteral("Tessaryn-export-") + getYMDDashDateString(today) + QStringLiteral(".") +
           exportFormatExtension(format);
}

// The clock must be set, as calling an empty std::function throws. It is called before the worker
// starts, and only the PDF uses the date.
QCoro::Task<QByteArray> ImportExportStories::encodeExport(std::vector<ExportStructure> rows, ExportFormat format,
                                                          std::function<DateTimeValue()> clock) {
    // A large vault takes a while to sort and encode in any format: all of it
    // runs in a worker, the rows moved there.
    const DateTimeValue today = clock();
    // The lambda is mutable because sorting changes the rows it has captured.
    auto encoding = inWorker([rows = std::move(rows), format, today]() mutable {
        sortExportRows(rows);
        switch (format) {
        case ExportFormat::csv: return encodeCSV(ExportStructure::toCsvRows(rows)).toUtf8();
        case ExportFormat::json: return ExportStructure::toJsonText(rows);
        case ExportFormat::xlsx: return generateXlsx(rows);
        case ExportFormat::pdf: return generatePdfBytes(rows, today);
        }
        return QByteArray();
    });
    co_return co_await std::move(encoding);
}

QCoro::Task<> ImportExportStories::storyExportVault(ExportStoryCallbacks callbacks) {
    // Set once the loader and the indicator are both up; a failure before that must not close what
    // was never opened.
    bool begun = false;
    std::exception_ptr failure;
    try {
        addLog(kExportStory);
        const story::Engine engine = story::currentEngine();
        // The Pro test has to come first: std::get<0> throws when the variant holds the personal
        // engine.
        if (story::isPro(engine) && !std::get<0>(engine)->allowedToExport) {
            if (callbacks.onExportNotAllowed) callbacks.onExportNotAllowed();
            co_return;
        }
        std::optional<ExportFormat> format;
        if (callbacks.chooseExportFormat) {
            auto choosing = callbacks.chooseExportFormat();
            format = co_await std::move(choosing);
        }
        if (!format) co_return;

        showLoader();
        syncLoaderStart();
        begun = true;
        // The rows are gathered here on the calling thread; only the sorting and encoding move to
        // the worker.
        std::vector<ExportStructure> rows =
            std::visit([](const auto& vaultEngine) { return vaultEngine->generateExport(); }, engine);
        auto encoding = encodeExport(std::move(rows), *format, callbacks.clock);
        QByteArray bytes = co_await std::move(encoding);

        const QString proposed = exportFileName(*format, callbacks.clock());
        std::optional<QString> path;
        if (callbacks.saveFile) {
            auto saving = callbacks.saveFile(callbacks.dialogTitle, proposed);
            path = co_await std::move(saving);
        }
        if (!path || path->isEmpty()) {
            if (callbacks.onNoFileSelected) callbacks.onNoFileSelected();
        } else {
            // Every password in clear: written owner-only beside the target and
            // renamed over it once complete.
            auto writing = inWorker([path = *path, bytes = std::move(bytes)]() {
                AtomicFileWriter::write(path, bytes);
                // inWorker expects bytes, so an empty array is returned and dropped; a failed
                // write comes back as an exception from the await, before success is signalled.
                return QByteArray();
            });
            co_await std::move(writing);
        }
        hideLoader();
        syncLoaderSuccess();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (begun) {
        hideLoader();
        syncLoaderFailure();
    }
    reportException(failure, kExportStory);
    callWithError(failure, callbacks.onError);
}
