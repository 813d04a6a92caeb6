/*
 * Turns exceptions into sentences for the user. A table built on first use maps each exact
 * exception type to a function that translates a fixed English source and, where needed, inserts
 * details taken from the exception. t() looks a type up there and gives nothing for an unknown
 * one. errorMessageOf() then tries the unreachable-server text, and last genericErrorMessage(),
 * which looks at the failure that the story runner is currently telling before it settles for a
 * general sentence.
 */
#include "gui/l10n/TessarynCoreExceptionTranslations.h"

#include "business_logic/business_state/exceptions/Exceptions.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/stories/StoryRunner.h"
#include "gui/l10n/ExternalText.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <typeindex>
#include <unordered_map>

namespace {

// The lookup uses this constant, while QT_TRANSLATE_NOOP needs the same name written as a literal
// for lupdate to find it. The two must stay identical: with a different context the catalogue
// finds no translation and French users see the English source.
constexpr const char* kExceptionContext = "TessarynCoreExceptionTranslations";

using Formatter = std::function<QString(const std::exception&, const AppLocalizations&, const DateTimeValue&)>;
using Table = std::unordered_map<std::type_index, Formatter>;

// Names, causes and reasons that an exception carries may come from a server or another user, so
// the formatters pass them through here before they enter a message.
QString external(const QString& text) { return externalDisplayText(text); }

// Registers a fixed sentence for E. The function keeps the source pointer and not a copy of the
// text, so source must be a string literal or live as long as the table. emplace() leaves an
// existing entry alone: if a type is registered twice, the first sentence wins.
template <class E>
void plain(Table& table, const char* source) {
    table.emplace(typeid(E), [source](const std::exception&, const AppLocalizations& language, const DateTimeValue&) {
        return language.textOf(kExceptionContext, source);
    });
}

// Registers a sentence with one placeholder, filled by value(exception, now) each time a message
// is asked for. The cast to E has no check of its own: it relies on t() choosing the entry by the
// exception's dynamic type, which is then exactly E.
template <class E, class Value>
void inserted(Table& table, const char* source, Value value) {
    table.emplace(typeid(E), [source, value](const std::exception& error, const AppLocalizations& language,
                                             const DateTimeValue& now) {
        // The source is translated before the value goes in, so the French sentence may place %1
        // elsewhere. The inserted text is not scanned again: a value that itself contains "%1"
        // appears as written.
        return language.textOf(kExceptionContext, source).arg(value(static_cast<const E&>(error), now));
    });
}

// A message that is the exception's own cause, the same in both languages.
template <class E, class Value>
void causeOnly(Table& table, Value value) {
    // The language is ignored here, as no catalogue entry exists for a text that is only known
    // when the exception is thrown.
    table.emplace(typeid(E), [value](const std::exception& error, const AppLocalizations&, const DateTimeValue& now) {
        return value(static_cast<const E&>(error), now);
    });
}

// Entries are found by type, so their order has no effect and a base class need not come after its
// derived classes. A new exception type needs its own line here, even when its base class already
// has one. The source text is also the key in the catalogue: rewording it without updating the
// translation makes French fall back to English for that message.
Table buildTable() {
    Table table;
    plain<ServerInternalErrorException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The server encountered an internal error."));
    plain<TimeOutAPIException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The server request timed out."));
    plain<DeprecatedAppException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Your app is not up to date."));
    // The reason phrase is part of the reply, so it is filtered before it is shown.
    inserted<UnexpectedApiResult>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Network error: %1"),
                  [](const UnexpectedApiResult& e, const DateTimeValue&) { return external(e.reasonPhrase()); });
    plain<NoDataBackupForThisContact>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "No data backup for this contact."));
    plain<CannotDecryptBackupData>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Cannot decrypt backup data. Please contact our support."));
    plain<NoMasterPasswordBackupForThisContact>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "No master password backup for this contact."));
    plain<PasswordBackupFailedException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The password backup failed."));
    plain<BiometryNotUsedException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Biometry not configured."));
    plain<BiometricCancelledByUserException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Biometric authentication cancelled."));
    plain<BiometrySetupException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Cannot setup biometry if master password is not set."));
    causeOnly<ConnectorForbiddenException>(table, [](const ConnectorForbiddenException& e, const DateTimeValue&) { return external(e.cause().toString()); });
    // A number holds only digits and perhaps a sign, so it needs no filtering: status 403 gives
    // "error 403."
    inserted<ConnectorAccountConnectionRefusedException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Connection refused by partner: error %1."),
                  [](const ConnectorAccountConnectionRefusedException& e, const DateTimeValue&) { return QString::number(e.statusCode()); });
    plain<BadCryptoFormatException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The format of the encrypted data was not the expected one. Please update your application."));
    inserted<CSVWrongFormatException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Wrong CSV format: %1"),
                  [](const CSVWrongFormatException& e, const DateTimeValue&) { return external(e.cause().toString()); });
    plain<CSVEmptyException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "CSV file is empty."));
    plain<NotKeepassFileException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "This is not a standard KeePass XML export file."));
    plain<ImportFileNotUtf8Exception>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The file is not UTF-8 encoded."));
    inserted<ImportFileUnreadableException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The file cannot be imported: %1"),
                  [](const ImportFileUnreadableException& e, const DateTimeValue&) { return external(e.reason()); });
    // Written out by hand because inserted() fills one placeholder only. The numbers, not the
    // positions, tie the values to the sentence: %1 is the element and %2 the column, so "Bank"
    // and "notes" give: The notes of the element "Bank" is too long.
    table.emplace(typeid(ExportCellTooLongException), [](const std::exception& error, const AppLocalizations& language,
                                                         const DateTimeValue&) {
        const auto& tooLong = static_cast<const ExportCellTooLongException&>(error);
        // Both values go into a single arg() call, which replaces the two placeholders in one
        // pass. With two chained calls, an element named "%2" would have its name replaced by the
        // column.
        return language
            .textOf(kExceptionContext, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations",
                                                         "The %2 of the element \"%1\" is too long for an XLSX file: export to CSV or JSON instead."))
            .arg(external(tooLong.elementName()), external(tooLong.column()));
    });
    // The reason follows a colon in the middle of the sentence, so its first capital is lowered:
    // "Permission denied" gives "Could not save on this device: permission denied."
    inserted<StorageWriteException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Could not save on this device: %1."),
                  [](const StorageWriteException& e, const DateTimeValue&) { return reasonInSentence(e.reason()); });
    plain<ReadFilesDirectoryException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Cannot read the data storage folder (type 3). Please contact our support."));
    plain<ProServerNotFoundException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Tessaryn PRO route not found."));
    plain<UnauthorizedEmailAddressException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Unauthorized email address."));
    plain<UserDeactivatedException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "User has been deactivated."));
    plain<UnauthorizedOSException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "You are not authorized to use your PRO vault on this platform."));
    plain<ProDeviceRevokedException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Your device was revoked."));
    plain<RevokedByAdminException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Your device was deactivated by an administrator."));
    plain<NewEmailAddressException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Your email address has changed."));
    plain<PendingAuthorizationException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Pending authorization."));
    plain<PendingAdminAuthorizationException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Waiting for an administrator authorization."));
    plain<WrongValidationCodeException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Wrong validation code."));
    plain<ExpiredCodeException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Your code has expired."));
    plain<BadDeviceChallengeResponse>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The device authentication has failed (this error does not come from the password you typed)."));
    // The wait is worked out against now, so the same exception gives a smaller number when it is
    // shown later. A negative result, once the delay has passed, is shown as 0.
    inserted<AuthBlockedException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Too many failed attempts. Please try again in %1s."),
                  [](const AuthBlockedException& e, const DateTimeValue& now) { return QString::number(std::max<int64_t>(0, e.seconds(now))); });
    plain<OutdatedDataException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The data is obsolete."));
    plain<PasswordResetRequestNotYetAuthorizedException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Your admin needs to authorize your password reset request."));
    plain<PasswordResetRequestNotFoundException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The password reset request was not found on the server."));
    plain<PasswordResetRequestBadTokenException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Wrong code."));
    plain<PasswordResetRequestExpiredTokenException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Code expired."));
    plain<LastOwnerException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "You are the last owner of this shared vault."));
    // Each change is filtered on its own, then all are joined on one line: two changes A and B
    // read "A; B".
    inserted<ProSharedVaultEditsRefusedException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "These changes were refused because you can no longer edit their shared vault: %1"),
                  [](const ProSharedVaultEditsRefusedException& e, const DateTimeValue&) {
                      QStringList shown;
                      for (const QString& change : e.changes()) shown << external(change);
                      return shown.join(QStringLiteral("; "));
                  });
    inserted<UnableToDecryptProSharedVaultException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Unable to decrypt shared vault %1."),
                  [](const UnableToDecryptProSharedVaultException& e, const DateTimeValue&) { return external(e.sharedVaultName()); });
    // The id stands in this message, not the name that the previous entry shows.
    inserted<SharedVaultSecretKeyDecryptionError>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Error on the shared vault %1. An unauthorized person may be trying to access it."),
                  [](const SharedVaultSecretKeyDecryptionError& e, const DateTimeValue&) { return external(e.sharedVaultId()); });
    plain<ForbiddenOperationWhenOffline>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "This operation is forbidden when offline to avoid inconsistencies."));
    plain<RevokedContactException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The contact has been revoked."));
    plain<PendingInvitationException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Contact invitation is still pending."));
    plain<SharedVaultAccessRevokedException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Your access to this shared vault has been revoked."));
    plain<SharedVaultMissingException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The shared vault was not found on server."));
    inserted<ContactMessageDecryptionException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Some objects sent by %1 could not be decrypted"),
                  [](const ContactMessageDecryptionException& e, const DateTimeValue&) { return external(e.contactName()); });
    plain<SelfInvitationException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "You cannot be a trusted contact for yourself."));
    plain<ContactInvitationRevokedException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "This invitation has been cancelled."));
    plain<IncompleteServerUpdateException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Incomplete synchronization."));
    plain<WrongMasterPasswordException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Wrong master password."));
    plain<ProMasterPasswordChangedElsewhereException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The master password was changed on another device. Lock this vault and unlock it with the new master password: your changes on this device are kept."));
    plain<ProUnsentEditsKeptAsideException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Changes made on this device could not be restored: they were kept aside on this computer and not sent."));
    plain<CorruptedVaultDataException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Your data cannot be decrypted, it might be corrupted. Please contact our support."));
    plain<EmptyVaultDataException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "No data for this vault."));
    plain<VaultLockedException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "This vault is locked."));
    plain<DecryptionException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Cannot decrypt data."));
    // Same sentence as for ProDeviceRevokedException. The two types need separate table entries,
    // but they share one translation because context and source are equal.
    plain<PersoDeviceRevokedException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Your device was revoked."));
    plain<MissingVaultSyncIdException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Your vault misses a technical id, please unlock it again."));
    plain<MoveSharedVaultInsideSharedVaultException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Cannot move a shared folder to another shared folder"));
    plain<MoveFinishedAtNextSynchronisationException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The server did not confirm the move: the element will be moved at the next synchronization."));
    plain<MoveRefusedElementKeptException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The move was refused: the element stays where it was."));
    // Two complete sentences instead of one with an optional part: without a reason, the second
    // would show empty parentheses, and a translator can word each of them freely.
    table.emplace(typeid(MoveNotSavedElementKeptException), [](const std::exception& error,
                                                                const AppLocalizations& language, const DateTimeValue&) {
        const auto& notSaved = static_cast<const MoveNotSavedElementKeptException&>(error);
        if (!notSaved.reason()) {
            return language.textOf(kExceptionContext, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The move could not be saved on this device: the element stays where it was."));
        }
        // Reached only when a reason is present, which is what allows the dereference below. It
        // stands inside the sentence, so it goes through reasonInSentence() like the one of
        // StorageWriteException.
        return language
            .textOf(kExceptionContext, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations",
                                                         "The move could not be saved on this device (%1): the element stays where it was."))
            .arg(reasonInSentence(*notSaved.reason()));
    });
    plain<CannotShareAFolderAlreadyContainingASharedFolder>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "A folder containing a shared folder cannot be shared."));
    plain<PasswordChangeAbortedForBackupError>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The password was not set because your data backup could not be updated (maybe an internet connection error)."));
    plain<PhysicalTransferBadId>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Incorrect code (first part)"));
    plain<PhysicalTransferBadCode>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Invalid code"));
    plain<PhysicalTransferExpired>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Expired code"));
    plain<PhysicalTransferAlreadyConsumed>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "This code has already been consumed"));
    inserted<CannotOpenBrowser>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Error opening %1"),
                  [](const CannotOpenBrowser& e, const DateTimeValue&) { return external(e.browserName()); });
    // This type has an entry of its own, so errorMessageOf() returns this text at once and does
    // not go on to the unreachable-server or not-saved messages, although genericErrorMessage()
    // ends with the same words.
    plain<UnknownError>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "An error occurred."));
    causeOnly<SSOProgrammingError>(table, [](const SSOProgrammingError& e, const DateTimeValue&) { return external(e.cause().toString()); });
    plain<SSOEmailMismatchException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Your vault's email address does not match the SSO identifier you used."));
    plain<ShamirRecoveryAlreadyPendingException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The fallback recovery procedure has already been activated on another device."));
    plain<ShamirConfigNotFoundException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "The fallback recovery procedure has not been configured for your vault."));
    plain<SharingPublicKeyMismatchException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "POTENTIAL HACK ATTEMPT! Sharing public key was changed on the server."));
    plain<SigningPublicKeyMismatchException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "POTENTIAL HACK ATTEMPT! Signing public key was changed on the server."));
    plain<AlreadySignedException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "You have already approved or refused this change."));
    plain<IncorrectShamirConfigChainException>(table, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "Security alert: The fallback protocole configuration seems to have been corrupted!"));
    // The whole message is the folder text held by the exception, with no sentence around it.
    causeOnly<FolderCycleException>(table, [](const FolderCycleException& e, const DateTimeValue&) { return external(e.folder()); });
    causeOnly<KeychainUpsertException>(table, [](const KeychainUpsertException& e, const DateTimeValue&) { return external(e.cause().toString()); });
    return table;
}

// Built at the first call and constant afterwards. C++ runs this initialisation once even if
// several threads arrive together, and later calls only read the table.
const Table& table() {
    static const Table value = buildTable();
    return value;
}

}  // namespace

std::optional<QString> TessarynCoreExceptionTranslations::t(const std::exception& error,
                                                             const AppLocalizations& language,
                                                             const DateTimeValue& now) {
    // typeid on a reference to a polymorphic object gives the type that was really thrown, not
    // std::exception. The match is exact: an exception derived from a registered type, but not
    // registered itself, is not found and gives no message.
    const auto it = table().find(std::type_index(typeid(error)));
    if (it == table().end()) return std::nullopt;
    // The key equals the dynamic type of error, which is the condition for the static_cast inside
    // the formatters.
    return it->second(error, language, now);
}

// An exception_ptr gives no direct access to its object, so it is rethrown here and caught again
// to reach the overload above. The message is built while the handler still holds the exception,
// and returned by value.
std::optional<QString> TessarynCoreExceptionTranslations::t(const std::exception_ptr& error,
                                                             const AppLocalizations& language,
                                                             const DateTimeValue& now) {
    // Rethrowing a null exception_ptr is undefined behaviour, so null is answered first, with no
    // message.
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // Something thrown that does not derive from std::exception has no entry in the table: it
        // ends in the handler below and gives nullopt.
        return t(e, language, now);
    } catch (...) {
    }
    return std::nullopt;
}

// Counts distinct exception types, not sentences: types that share a text count separately, and a
// type registered twice counts once.
int TessarynCoreExceptionTranslations::kindCount() { return static_cast<int>(table().size()); }

// Replaces a general message by the storage one when the failure now being told is a
// StorageWriteException. With no such failure, or one of another type, the caller's fallback comes
// back unchanged.
QString notSavedMessageOr(const QString& fallback, const AppLocalizations& language) {
    if (const std::exception_ptr told = story::failureBeingTold()) {
        try {
            // Rethrown only to learn its type. The catch-all below stops every other exception, so
            // asking for a message does not throw the old failure at the caller again.
            std::rethrow_exception(told);
        } catch (const StorageWriteException& notSaved) {
            return *TessarynCoreExceptionTranslations::t(notSaved, language);
        } catch (...) {
        }
    }
    return fallback;
}

// Lowers the first letter of a reason that will stand inside a sentence, but only if its first
// word looks like an ordinary one. "Permission denied" becomes "permission denied", while "NFS
// error", "I/O error" and "QFile error" stay as they are, since lowering would spoil an
// abbreviation or a name.
QString reasonInSentence(const QString& reason) {
    // The first word: up to the first space; its letters after the first one
    // all lower case (a hyphen or a slash may join two words: "Read-only",
    // "Input/output").
    const qsizetype end = reason.indexOf(u' ') < 0 ? reason.size() : reason.indexOf(u' ');
    // end is 0 for an empty reason and for one that begins with a space. It must be tested first,
    // because at(0) is not allowed on an empty string.
    if (end == 0 || !reason.at(0).isUpper()) return reason;
    bool letters = false;
    // Starts after the capital. In "Read-only file system", end is 9: the lower case letters and
    // the hyphen pass, and the word is accepted. In "NFS error" the F at index 1 stops the loop.
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = reason.at(i);
        if (c.isLetter()) {
            if (!c.isLower()) return reason;
            letters = true;
        } else if (c != u'-' && c != u'/' && c != u'\'') {
            // A digit or other punctuation means that the word is not plain: "Error: disk full"
            // keeps its capital because of the colon.
            return reason;
        }
    }
    // A capital letter alone ("I/O", "A") is no plain word.
    if (!letters) return reason;
    // Only the first character changes, so capitals later in the reason, such as a name, are kept.
    return reason.at(0).toLower() + reason.mid(1);
}

namespace {

// A request that got no answer at all (refused, host not found, timed out):
// the server could not be reached.
bool serverNotReached(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const HttpTransportError& transport) {
        // A transport error that did get some answer returns false here, so the callers go on to
        // their other messages instead of blaming the connection.
        return transport.isNoAnswer();
    } catch (...) {
    }
    return false;
}

// Shared by the two functions below, so that an unreachable server reads the same whichever of
// them finds it.
QString serverNotReachedMessage(const AppLocalizations& language) {
    return language.textOf(kExceptionContext,
                           QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations",
                                             "The server could not be reached. Check your internet connection and try again."));
}

}  // namespace

// Takes no exception: it asks the story runner which failure is being told. An unreachable server
// comes first, then a failed save, then the general sentence. With no failure being told, both
// checks find nothing and the result is "An error occurred."
QString genericErrorMessage(const AppLocalizations& language) {
    if (serverNotReached(story::failureBeingTold())) return serverNotReachedMessage(language);
    return notSavedMessageOr(
        language.textOf(kExceptionContext, QT_TRANSLATE_NOOP("TessarynCoreExceptionTranslations", "An error occurred.")),
        language);
}

// Goes from the most precise message to the least. A type in the table keeps its own sentence, so
// TimeOutAPIException says that the request timed out. HttpTransportError has no entry, so one
// without an answer gets the unreachable-server text. A null error passes both steps and ends in
// the general message.
QString errorMessageOf(const std::exception_ptr& error, const AppLocalizations& language, const DateTimeValue& now) {
    if (std::optional<QString> message = TessarynCoreExceptionTranslations::t(error, language, now)) return *message;
    if (serverNotReached(error)) return serverNotReachedMessage(language);
    // This last step looks at the failure being told and no longer at error, so the two can
    // differ: an unknown error met while a failed save is being told gives the not-saved message.
    return genericErrorMessage(language);
}
