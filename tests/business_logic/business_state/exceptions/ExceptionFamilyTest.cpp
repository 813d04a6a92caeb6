/*
 * Fixes the texts, branches, fields and wrapping of the application's exceptions. A table holds
 * one instance of each of 77 classes; a loop rethrows each one, catches it by the common base and
 * compares its text and its branch. A second test covers stored fields and computed values that
 * the table cannot show. The third covers asTessarynException, which wraps a foreign error in
 * UnknownError and hands a member of the family back as it is. A class added to the family needs
 * its own row and a higher count.
 */
#include "business_logic/business_state/exceptions/Exceptions.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace {

// User stands for classes derived from UserException, Programming for those derived from
// ProgrammingError.
enum class Branch { User, Programming };

// The exception pointer hides the class, so exceptions with quite different constructors fit in
// one array. The text is both the expected message and the label shown when a row fails.
struct Case {
    std::exception_ptr error;
    const char* text;
    Branch branch;
};

// Names the class explicitly and forwards the rest to its constructor. The pointer holds an object
// of exactly that class, so nothing is sliced away when it is rethrown and caught by its base.
template <class E, class... Args>
std::exception_ptr make(Args&&... args) {
    return std::make_exception_ptr(E(std::forward<Args>(args)...));
}

}  // namespace

TEST(ExceptionFamily, EveryClassHasItsTextAndExactlyOneBranch) {
    using B = Branch;
    // Any fixed date will do: the text of AuthBlockedException does not show it.
    const auto retry = *DateTimeValue::fromUtcFields(2030, 1, 2, 3, 4, 5);
    // Rows with arguments show how a text is put together. CannotOpenBrowser takes the error
    // output, the exit code and the browser but prints the browser first: ("not found", 2,
    // "Firefox") gives "Firefox, exitCode: 2, stderr: not found".
    // SharedVaultSecretKeyDecryptionError("12") and ContactMessageDecryptionException("Ann") leave
    // their argument out of the text, and BiometrySetupException without a cause prints "null".
    const Case cases[] = {
        {make<WrongMasterPasswordException>(), "WrongMasterPasswordException", B::User},
        {make<CorruptedVaultDataException>(), "CorruptedVaultDataException", B::Programming},
        {make<VaultLockedException>(), "VaultLockedException", B::Programming},
        {make<SSOProgrammingError>("invalid_grant"), "SSOProgrammingError: invalid_grant", B::Programming},
        {make<UnknownError>(std::make_exception_ptr(std::runtime_error("boom"))), "UnknownError: boom", B::Programming},
        {make<CannotDecryptBackupData>(), "CannotDecryptBackupData", B::Programming},
        {make<NoDataBackupForThisContact>(), "NoDataBackupForThisContact", B::Programming},
        {make<NoMasterPasswordBackupForThisContact>(), "NoMasterPasswordBackupForThisContact", B::Programming},
        {make<PasswordBackupFailedException>(), "PasswordBackupFailedException", B::Programming},
        {make<PasswordChangeAbortedForBackupError>(), "PasswordChangeAbortedForBackupError", B::Programming},
        {make<BiometryNotUsedException>(), "BiometryNotUsedException", B::User},
        {make<BiometricCancelledByUserException>(), "BiometricCancelledByUserException", B::User},
        {make<BiometrySetupException>(), "BiometrySetupException null", B::Programming},
        {make<KeychainUpsertException>("no item"), "KeychainUpsertException no item", B::Programming},
        {make<CannotOpenBrowser>("not found", 2, "Firefox"), "CannotOpenBrowser Firefox, exitCode: 2, stderr: not found",
         B::Programming},
        {make<ConnectorForbiddenException>("refused"), "ConnectorForbiddenException refused", B::User},
        {make<ConnectorAccountConnectionRefusedException>(403), "ConnectorAccountConnectionRefusedException 403", B::User},
        {make<BadCryptoFormatException>(), "BadCryptoFormatException", B::User},
        {make<DecryptionException>(), "DecryptionException", B::Programming},
        {make<UnableToDecryptProSharedVaultException>(12, "Team"), "UnableToDecryptProSharedVaultException 12, Team",
         B::Programming},
        {make<CSVEmptyException>(), "CSVEmptyException", B::User},
        {make<CSVWrongFormatException>("line 3"), "CSVWrongFormatException line 3", B::Programming},
        {make<NotKeepassFileException>(), "NotKeepassFileException", B::User},
        {make<ImportFileNotUtf8Exception>(17), "ImportFileNotUtf8Exception at byte 17", B::User},
        {make<ImportFileUnreadableException>("row count over the limit"),
         "ImportFileUnreadableException row count over the limit", B::User},
        {make<ExportCellTooLongException>("Bank", "note"), "ExportCellTooLongException Bank, note", B::User},
        {make<ReadFilesDirectoryException>(), "ReadFilesDirectoryException", B::Programming},
        {make<ServerInternalErrorException>(502, "bad gateway", "https://x.example/api2/get"),
         "ServerInternalErrorException: https://x.example/api2/get returned 502, bad gateway", B::Programming},
        {make<UnexpectedApiResult>("https://x.example/a", 400, "Bad Request", "{}", QString("when trying to sync")),
         "UnexpectedApiResult: https://x.example/a returned 400, Bad Request, {}, when trying to sync", B::Programming},
        {make<ProServerNotFoundException>(), "ProServerNotFoundException", B::Programming},
        {make<TimeOutAPIException>(), "TimeOutAPIException", B::User},
        {make<DeprecatedAppException>(), "DeprecatedAppException", B::User},
        {make<PersoDeviceRevokedException>(), "PersoDeviceRevokedException", B::User},
        {make<MissingVaultSyncIdException>(), "MissingVaultSyncIdException", B::User},
        {make<EmptyVaultDataException>(), "EmptyVaultDataException", B::Programming},
        {make<IncompleteServerUpdateException>(), "IncompleteServerUpdateException", B::Programming},
        {make<PhysicalTransferBadId>(), "PhysicalTransferBadId", B::User},
        {make<PhysicalTransferBadCode>(), "PhysicalTransferBadCode", B::User},
        {make<PhysicalTransferExpired>(), "PhysicalTransferExpired", B::User},
        {make<PhysicalTransferAlreadyConsumed>(), "PhysicalTransferAlreadyConsumed", B::User},
        {make<ProDeviceRevokedException>(), "ProDeviceRevokedException", B::User},
        {make<RevokedByAdminException>(), "RevokedByAdminException", B::User},
        {make<NewEmailAddressException>("new@x.example"), "NewEmailAddressException new@x.example", B::User},
        {make<AuthBlockedException>(retry), "AuthBlockedException", B::User},
        {make<OutdatedDataException>(), "OutdatedDataException", B::User},
        {make<PasswordResetRequestNotYetAuthorizedException>(), "PasswordResetRequestNotYetAuthorizedException", B::User},
        {make<PasswordResetRequestNotFoundException>(), "PasswordResetRequestNotFoundException", B::User},
        {make<PasswordResetRequestBadTokenException>(), "PasswordResetRequestBadTokenException", B::User},
        {make<PasswordResetRequestExpiredTokenException>(), "PasswordResetRequestExpiredTokenException", B::User},
        {make<ForbiddenOperationWhenOffline>(), "ForbiddenOperationWhenOffline", B::User},
        {make<SSOEmailMismatchException>(), "SSOEmailMismatchException", B::User},
        {make<SharingPublicKeyMismatchException>(), "SharingPublicKeyMismatchException", B::User},
        {make<BadDeviceChallengeResponse>(), "BadDeviceChallengeResponse", B::Programming},
        {make<ShamirRecoveryAlreadyPendingException>(), "ShamirRecoveryAlreadyPendingException", B::User},
        {make<ShamirConfigNotFoundException>(), "ShamirConfigNotFoundException", B::User},
        {make<SigningPublicKeyMismatchException>(), "SigningPublicKeyMismatchException", B::User},
        {make<AlreadySignedException>(), "AlreadySignedException", B::User},
        {make<IncorrectShamirConfigChainException>("gap"), "IncorrectShamirConfigChainException: gap", B::User},
        {make<RevokedContactException>(), "RevokedContactException", B::User},
        {make<PendingInvitationException>(), "PendingInvitationException", B::User},
        {make<SharedVaultAccessRevokedException>(), "SharedVaultAccessRevokedException", B::User},
        {make<SharedVaultMissingException>(), "SharedVaultMissingException", B::User},
        {make<SelfInvitationException>(), "SelfInvitationException", B::User},
        {make<ContactInvitationRevokedException>(), "ContactInvitationRevokedException", B::User},
        {make<MoveSharedVaultInsideSharedVaultException>(), "MoveSharedVaultInsideSharedVaultException", B::User},
        {make<CannotShareAFolderAlreadyContainingASharedFolder>(), "CannotShareAFolderAlreadyContainingASharedFolder",
         B::User},
        {make<LastOwnerException>(), "LastOwnerException", B::User},
        {make<SharedVaultSecretKeyDecryptionError>("12"), "SharedVaultSecretKeyDecryptionError", B::User},
        {make<ContactMessageDecryptionException>("Ann"), "ContactMessageDecryptionException", B::Programming},
        {make<UnauthorizedEmailAddressException>(), "UnauthorizedEmailAddressException", B::User},
        {make<UserDeactivatedException>(), "UserDeactivatedException", B::User},
        {make<UnauthorizedOSException>(), "UnauthorizedOSException", B::User},
        {make<PendingAuthorizationException>(), "PendingAuthorizationException", B::User},
        {make<PendingAdminAuthorizationException>(), "PendingAdminAuthorizationException", B::User},
        {make<WrongValidationCodeException>(), "WrongValidationCodeException", B::User},
        {make<ExpiredCodeException>(), "ExpiredCodeException", B::User},
        {make<FolderCycleException>("Work"), "FolderCycleException with folder Work", B::User},
    };
    // Has to be changed together with the table, so a row cannot be dropped or added unnoticed.
    EXPECT_EQ(std::size(cases), 77u);
    // Collects the texts without duplicates, to be compared with the number of rows after the
    // loop.
    std::set<std::string> texts;
    for (const auto& c : cases) {
        try {
            // An exception pointer gives no direct access to its object, so it is thrown again and
            // caught by reference, which keeps its real class for the casts below.
            std::rethrow_exception(c.error);
        } catch (const TessarynException& e) {
            // The message exists as bytes in what() and as a QString in text(); both are checked,
            // as callers may use either.
            EXPECT_STREQ(e.what(), c.text);
            EXPECT_EQ(e.text(), QString::fromUtf8(c.text));
            // A cast of a pointer gives null on a mismatch instead of throwing, so each branch can
            // be asked for in turn.
            const bool user = dynamic_cast<const UserException*>(&e) != nullptr;
            const bool programming = dynamic_cast<const ProgrammingError*>(&e) != nullptr;
            // Two flags that differ mean exactly one branch: the check fails for a class in both
            // and for a class in neither.
            EXPECT_NE(user, programming) << c.text;
            // Exactly one branch is certain by now, so testing the user flag alone settles which
            // one.
            EXPECT_EQ(user, c.branch == Branch::User) << c.text;
        } catch (...) {
            // A class outside the family fails its own row, and the loop goes on with the others
            // instead of ending the test.
            ADD_FAILURE() << c.text << " is not a TessarynException";
        }
        texts.insert(c.text);
    }
    EXPECT_EQ(texts.size(), std::size(cases));  // no two classes share a text
}

TEST(ExceptionFamily, FieldsAndEdgeCases) {
    // Without context the text ends with ", -".
    const UnexpectedApiResult noContext("u", 500, "r", "b");
    EXPECT_TRUE(QString::fromUtf8(noContext.what()).endsWith(", -"));
    // The dash exists in the text alone; the field itself stays unset.
    EXPECT_FALSE(noContext.context());

    // A local type is accepted because fromResponse is a template that reads the members it needs
    // by name, so these names must match the ones it uses.
    struct Response {
        QString url;
        QString body;
        int64_t statusCode;
        QString reasonPhrase;
    };
    // The values are given as address, body, status and reason, while the text puts them as
    // address, status, reason and body: "oops" comes first here but ends up just before "ctx".
    const auto fromResponse = UnexpectedApiResult::fromResponse(Response{"https://x/a", "oops", 418, "Teapot"}, "ctx");
    EXPECT_STREQ(fromResponse.what(), "UnexpectedApiResult: https://x/a returned 418, Teapot, oops, ctx");
    EXPECT_EQ(fromResponse.statusCode(), 418);

    // Server bodies are cut in texts, kept whole in fields.
    const QString longBody(2000, QLatin1Char('x'));
    // The body has 2000 characters, far over the limit checked below, so a text that held it whole
    // would fail.
    const ServerInternalErrorException internal(500, longBody, "https://x");
    EXPECT_EQ(internal.body(), longBody);
    // The bound covers the whole text, so it leaves room for the class name, address and status
    // beside the shortened body.
    EXPECT_LT(internal.text().size(), 600);
    EXPECT_LT(UnexpectedApiResult("u", 400, "r", longBody).text().size(), 600);

    // Retry delay in whole seconds, cut toward zero.
    const auto now = DateTimeValue::fromMicroseconds(1'700'000'000'000'000);
    // 1,900,000 microseconds are 1.9 seconds, which gives 1 and not 2.
    EXPECT_EQ(AuthBlockedException(now.addMicroseconds(1'900'000)).seconds(now), 1);
    // Half a second in the past gives 0, where rounding down would give -1.
    EXPECT_EQ(AuthBlockedException(now.addMicroseconds(-500'000)).seconds(now), 0);
    // A date in the past is not raised to zero: -2.5 seconds gives -2, so callers can get a
    // negative delay.
    EXPECT_EQ(AuthBlockedException(now.addMicroseconds(-2'500'000)).seconds(now), -2);

    const CannotOpenBrowser browser("err", 1, "Brave");
    // The constructor takes three values in a row; reading each back by name shows that none were
    // swapped.
    EXPECT_EQ(browser.standardError(), "err");
    EXPECT_EQ(browser.exitCode(), 1);
    EXPECT_EQ(browser.browserName(), "Brave");
    EXPECT_EQ(BiometrySetupException("empty").text(), "BiometrySetupException empty");
    // The missing cause is an empty string in the field, and only the text turns it into "null".
    EXPECT_TRUE(BiometrySetupException().cause().isEmpty());
}

TEST(ExceptionFamily, ForeignErrorsAreWrappedOnce) {
    // A standard exception, so it lies outside the family and has to be wrapped.
    const auto foreign = std::make_exception_ptr(std::invalid_argument("bad input"));
    // The second argument is kept as the stack trace of the wrapper and does not appear in its
    // text.
    const auto wrapped = asTessarynException(foreign, "trace");
    try {
        // If the wrapper were of another class, the handler below would not match and the
        // exception would leave the test body, which GoogleTest counts as a failure.
        std::rethrow_exception(wrapped);
    } catch (const UnknownError& e) {
        EXPECT_STREQ(e.what(), "UnknownError: bad input");
        // Equal exception pointers refer to the same exception object, so this shows that the
        // original is kept and can still be rethrown as its own class.
        EXPECT_EQ(e.cause().error(), foreign);
        EXPECT_EQ(e.stackTrace(), "trace");
    }
    // A member of the family is handed on unchanged.
    const auto own = std::make_exception_ptr(VaultLockedException());
    // The very same pointer comes back, so the class and its fields stay as they were; the trace
    // argument may be left out.
    EXPECT_EQ(asTessarynException(own), own);
    // The wrapper is itself a member of the family, so a second pass does not nest one
    // UnknownError in another.
    EXPECT_EQ(asTessarynException(wrapped), wrapped);
    // A foreign error that is no std::exception shows a fixed text.
    EXPECT_STREQ(UnknownError(std::make_exception_ptr(42)).what(), "UnknownError: unknown error");
}
