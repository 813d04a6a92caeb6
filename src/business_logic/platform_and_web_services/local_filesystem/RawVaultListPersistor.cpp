/*
 * Loads and saves the vault list under one lock, leaving parsing and repair to VaultListFileRules.
 * A remembered path links the two operations: once read or a write has succeeded for it, persist
 * overwrites without looking at the old text. Until then persist examines the file first and keeps
 * a copy of unreadable content.
 */
#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"

#include "business_logic/external_models/persistable_vault_list/VaultListFileRules.h"
#include "business_logic/platform_and_web_services/local_filesystem/AtomicFileWriter.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/foundation/AsyncLock.h"

#include <QDateTime>

#include <string>
#include <string_view>

namespace {

// The path whose content is known to be a readable list (or that this run wrote).
QString& checkedVaultListPath() {
    // Empty at start, so the first persist without an earlier read does the check. It holds a path
    // rather than a flag, so a changed application directory is checked afresh.
    static QString path;
    return path;
}

QString vaultListPath() { return TessarynFiles::getFile(QString::fromLatin1(RawVaultListPersistor::kFileName)); }

std::string_view viewOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

void writeVaultList(const QString& path, const PersistableVaultList& list) {
    const std::string text = VaultListFileRules::toText(list);
    AtomicFileWriter::write(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    // Reached only when the write did not throw; a failed write leaves the mark as it was.
    checkedVaultListPath() = path;
}

void copyAside(const QString& path, const QByteArray& damaged) {
    TessarynFiles::copyAside(path, damaged, QDateTime::currentDateTime());
}

}  // namespace

AsyncLock& RawVaultListPersistor::lock() {
    static AsyncLock instance;
    return instance;
}

QCoro::Task<PersistableVaultList> RawVaultListPersistor::read() {
    SyncScope scope = co_await lock().acquire();
    const QString path = vaultListPath();
    const std::vector<int64_t> indexesWithFiles = TessarynFiles::vaultIndexesWithFiles();
    const std::optional<QByteArray> bytes = TessarynFiles::readFile(path);
    VaultListReadOutcome outcome = bytes ? VaultListFileRules::readText(viewOf(*bytes), indexesWithFiles)
                                         : VaultListFileRules::readMissingFile(indexesWithFiles);
    if (outcome.logLine) LocalLogger::shared().tryWrite(*outcome.logLine);
    if (outcome.mustPersist) {
        // Written here, inside this lock (persist would wait for it for ever).
        if (outcome.damagedOriginal) {
            copyAside(path, QByteArray(outcome.damagedOriginal->data(),
                                       static_cast<qsizetype>(outcome.damagedOriginal->size())));
        }
        // Comes after the copy aside: if copying fails, the exception leaves the damaged file in
        // place instead of overwriting the only original.
        writeVaultList(path, outcome.list);
    }
    // Also covers a list that needed no rewrite. When readText throws, this is not reached, and a
    // later persist still examines the file.
    checkedVaultListPath() = path;
    co_return std::move(outcome.list);
}

QCoro::Task<> RawVaultListPersistor::persist(PersistableVaultList list) {
    SyncScope scope = co_await lock().acquire();
    const QString path = vaultListPath();
    if (checkedVaultListPath() != path) {
        // Never read in this run: keep the current text if it is not a readable list.
        if (const std::optional<QByteArray> bytes = TessarynFiles::readFile(path)) {
            bool readable = false;
            try {
                // Only damagedOriginal matters here, so no indexes are passed and the parsed list
                // is dropped. A text that makes readText throw leaves readable false and is copied
                // aside as well.
                readable = !VaultListFileRules::readText(viewOf(*bytes), {}).damagedOriginal;
            } catch (...) {
            }
            if (!readable) copyAside(path, *bytes);
        }
    }
    writeVaultList(path, list);
}
