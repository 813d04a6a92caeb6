/*
 * Opens a personal vault file: splits its bytes at the line feed, decrypts the first part with the
 * password and parses the clear bytes into a content. decryptAndRead does this synchronously in
 * the calling thread. unlock runs it in a password worker and brings the result, the failure to
 * report and any error back through one shared Outcome, which it handles after the wait.
 */
#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"

#include "business_logic/external_models/raw_perso_vault_content/PersoContentReader.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/StateError.h"

#include <QCoroFuture>
#include <QScopeGuard>

#include <cstring>
#include <memory>

PersoVaultFileUnlockResult PersoVaultFileUnlock::decryptAndRead(QByteArrayView fileBytes, const QString& password,
                                                                std::exception_ptr& toReport,
                                                                PersoVaultContentErrors contentErrors,
                                                                PersoVaultElementCounter counter) {
    const std::string_view file(fileBytes.data(), static_cast<std::size_t>(fileBytes.size()));
    // The bytes can be searched before decoding because in UTF-8 the byte of a line feed is never
    // part of a longer character.
    const std::size_t feed = file.find('\n');
    if (feed == std::string_view::npos || file.find('\n', feed + 1) != std::string_view::npos) {
        throw StateError("Pattern matching error");
    }
    PersoVaultFileUnlockResult result;
    // Filled in before decryption, so the backup is in the result even when the password is wrong.
    result.encryptedMasterPasswordBackup = jsoninput::decodeUtf8(file.substr(feed + 1));

    PasswordDerivedKey fileKey;
    // The parser's padding is asked for here because the clear bytes are later parsed in place,
    // not copied into a larger buffer.
    PasswordDecryptedBytes clear = TessarynCryptographyV2::decryptBytesWithPassword(
        QByteArrayView(file.data(), static_cast<qsizetype>(feed)), SecretBuffer::fromUtf8(password),
        JsonOnDemand::kPadding, fileKey);
    // Handed over before the success check, so the caller also gets it when decryption failed.
    toReport = clear.toReport;
    if (!clear.isSuccess) return result;
    result.isSuccess = true;
    if (clear.keptKeyReplaced) result.fileKey.emplace(std::move(fileKey));
    // Once read, the clear bytes (megabytes of a large vault) are wiped and
    // freed in another worker: the unlock does not wait for it.
    const auto releaseClear = qScopeGuard(
        [&clear] { releaseInWorker(std::make_shared<const SecretBuffer>(std::move(clear.buffer))); });
    try {
        // The parser works on the buffer of clear and ends with this block, before the scope guard
        // moves that buffer away. The guard also runs when the error is rethrown.
        JsonOnDemand json(clear.bytes(), JsonOnDemand::InPlace{});
        result.content.emplace(PersoContentReader::readVault(json));
        if (counter == PersoVaultElementCounter::RaisedToOwnIdentifiers) result.content->raiseElementCounterToOwnIdentifiers();
    } catch (...) {
        if (contentErrors == PersoVaultContentErrors::Raise) throw;
        // The content may already be set if raising the counter threw; clearing it keeps the rule
        // that contentError comes with no content.
        result.content.reset();
        result.contentError = std::current_exception();
    }
    return result;
}

QCoro::Task<PersoVaultFileUnlockResult> PersoVaultFileUnlock::unlock(QByteArray fileBytes, QString password,
                                                                     PersoVaultContentErrors contentErrors,
                                                                     PersoVaultElementCounter counter) {
    struct Outcome {
        std::optional<PersoVaultFileUnlockResult> result;
        std::exception_ptr toReport;
        std::exception_ptr error;
    };
    // Owned by both the coroutine and the worker's lambda, so the worker can still write to it if
    // the coroutine is destroyed while waiting.
    auto outcome = std::make_shared<Outcome>();
    // Named first: GCC 12 destroys a capturing lambda that is a temporary of a
    // co_await expression twice.
    auto future = TessarynCryptographyV2::runInPasswordWorker([outcome, fileBytes, password, contentErrors, counter] {
        try {
            outcome->result.emplace(decryptAndRead(fileBytes, password, outcome->toReport, contentErrors, counter));
        } catch (...) {
            // Caught here instead of leaving through the future, so that the coroutine can report
            // a decryption failure before it rethrows.
            outcome->error = std::current_exception();
        }
    });
    co_await future;
    if (outcome->toReport)
        reportException(outcome->toReport, QString::fromLatin1(TessarynCryptographyV2::kDecryptContext));
    if (outcome->error) std::rethrow_exception(outcome->error);
    // With no error the worker's emplace has completed, so result holds a value. A wrong password
    // also arrives here, as a result with isSuccess false.
    co_return std::move(*outcome->result);
}
