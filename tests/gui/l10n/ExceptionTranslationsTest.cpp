// The user messages of the exceptions, in both languages, against the table of
// messages written out below (no-break spaces as \u00A0), with the values the
// exceptions carry inserted.

#include "gui/l10n/TessarynCoreExceptionTranslations.h"

#include "business_logic/business_state/exceptions/Exceptions.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/stories/StoryRunner.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>

namespace {

// Compares the message of each exception kind with a table of expected sentences, then covers what
// a table cannot show: kinds without a message, failures told to a callback that does not receive
// them, reasons given by the system and the countdown of a blocked login. Messages are reached in
// two ways: t() gives an optional that is empty for an unknown kind, and errorMessageOf() always
// has some text to show. Both depend on the installed language, which the tests switch and the
// fixture resets. This fixed moment is handed in as the current time, so that no expectation
// depends on the real clock.
const DateTimeValue kNow = *DateTimeValue::fromUtcFields(2024, 5, 6, 10, 0, 0);

// One kind of exception with the sentence it must give in each language.
struct Row {
    // A label for the failure output and for the search for duplicates. It is typed by hand beside
    // the factory and nothing ties it to the type that make really builds, so the two have to be
    // kept in step.
    const char* kind;
    // A factory rather than a stored exception, so each language's pass gets one newly built.
    std::function<std::exception_ptr()> make;
    // UTF-16 literals ended by a zero, which is how QString::fromUtf16() finds their length. They
    // let the no-break spaces be written as visible escapes.
    const char16_t* english;
    const char16_t* french;
};

// Every kind that has a message, with sample values: outside texts holding
// "%1", "%2" or "&" must come out as they are.
const std::vector<Row>& rows() {
    // Built on the first call, which comes from a running test, when kNow is already set for the
    // AuthBlockedException row. Some rows carry a rule beyond their wording. Names of refused
    // vaults are joined with "; " because a name may hold a comma, as "Bank, Wiki (Team)" does. A
    // few kinds, such as FolderCycleException, show the text they carry in both languages.
    // StorageWriteException is given "No space left on device" and must show it with a small n,
    // inside its sentence.
    static const std::vector<Row> value = {
    {"ServerInternalErrorException", [] { return std::make_exception_ptr(ServerInternalErrorException(500, QStringLiteral("<html>"), QStringLiteral("https://api.example.test/x"))); },
     u"The server encountered an internal error.",
     u"Le serveur a produit une erreur interne."},
    {"TimeOutAPIException", [] { return std::make_exception_ptr(TimeOutAPIException()); },
     u"The server request timed out.",
     u"Le serveur a mis trop de temps à répondre."},
    {"DeprecatedAppException", [] { return std::make_exception_ptr(DeprecatedAppException()); },
     u"Your app is not up to date.",
     u"Votre application n'est pas à jour."},
    {"UnexpectedApiResult", [] { return std::make_exception_ptr(UnexpectedApiResult(QStringLiteral("https://api.example.test/x"), 502, QStringLiteral("Bad %2 Gateway"), QString())); },
     u"Network error: Bad %2 Gateway",
     u"Erreur réseau\u00A0: Bad %2 Gateway"},
    {"NoDataBackupForThisContact", [] { return std::make_exception_ptr(NoDataBackupForThisContact()); },
     u"No data backup for this contact.",
     u"Aucune sauvegarde de données pour ce contact."},
    {"CannotDecryptBackupData", [] { return std::make_exception_ptr(CannotDecryptBackupData()); },
     u"Cannot decrypt backup data. Please contact our support.",
     u"Impossible de déchiffrer la sauvegarde de données. Veuillez contacter notre support."},
    {"NoMasterPasswordBackupForThisContact", [] { return std::make_exception_ptr(NoMasterPasswordBackupForThisContact()); },
     u"No master password backup for this contact.",
     u"Aucune sauvegarde de mot de passe maître pour ce contact."},
    {"PasswordBackupFailedException", [] { return std::make_exception_ptr(PasswordBackupFailedException()); },
     u"The password backup failed.",
     u"La sauvegarde de votre mot de passe maître a échoué."},
    {"BiometryNotUsedException", [] { return std::make_exception_ptr(BiometryNotUsedException()); },
     u"Biometry not configured.",
     u"Biométrie non configurée."},
    {"BiometricCancelledByUserException", [] { return std::make_exception_ptr(BiometricCancelledByUserException()); },
     u"Biometric authentication cancelled.",
     u"Authentification biométrique annulée."},
    {"BiometrySetupException", [] { return std::make_exception_ptr(BiometrySetupException()); },
     u"Cannot setup biometry if master password is not set.",
     u"Impossible de configurer la biométrie si le mot de passe maître n'est pas défini."},
    {"ConnectorForbiddenException", [] { return std::make_exception_ptr(ConnectorForbiddenException(QStringLiteral("Partner says no"))); },
     u"Partner says no",
     u"Partner says no"},
    {"ConnectorAccountConnectionRefusedException", [] { return std::make_exception_ptr(ConnectorAccountConnectionRefusedException(403)); },
     u"Connection refused by partner: error 403.",
     u"Connexion refusée par le partenaire\u00A0: erreur 403."},
    {"BadCryptoFormatException", [] { return std::make_exception_ptr(BadCryptoFormatException()); },
     u"The format of the encrypted data was not the expected one. Please update your application.",
     u"Le format des données cryptées n'était pas celui attendu. Veuillez mettre à jour votre application."},
    {"CSVWrongFormatException", [] { return std::make_exception_ptr(CSVWrongFormatException(QStringLiteral("column 3 %1"))); },
     u"Wrong CSV format: column 3 %1",
     u"Format CSV incorrect\u00A0: column 3 %1"},
    {"CSVEmptyException", [] { return std::make_exception_ptr(CSVEmptyException()); },
     u"CSV file is empty.",
     u"Le fichier CSV est vide."},
    {"NotKeepassFileException", [] { return std::make_exception_ptr(NotKeepassFileException()); },
     u"This is not a standard KeePass XML export file.",
     u"Ceci n'est pas un fichier d'export XML KeePass standard."},
    {"ImportFileNotUtf8Exception", [] { return std::make_exception_ptr(ImportFileNotUtf8Exception(12)); },
     u"The file is not UTF-8 encoded.", u"Le fichier n'est pas encodé en UTF-8."},
    {"ImportFileUnreadableException",
     [] { return std::make_exception_ptr(ImportFileUnreadableException(QStringLiteral("row count over the limit"))); },
     u"The file cannot be imported: row count over the limit",
     u"Le fichier ne peut pas être importé\u00a0: row count over the limit"},
    {"ExportCellTooLongException",
     [] { return std::make_exception_ptr(ExportCellTooLongException(QStringLiteral("Bank"), QStringLiteral("note"))); },
     u"The note of the element \"Bank\" is too long for an XLSX file: export to CSV or JSON instead.",
     u"Le champ note de l'élément «\u00a0Bank\u00a0» est trop long pour un fichier XLSX\u00a0: exportez plutôt en CSV ou en JSON."},
    {"ReadFilesDirectoryException", [] { return std::make_exception_ptr(ReadFilesDirectoryException()); },
     u"Cannot read the data storage folder (type 3). Please contact our support.",
     u"Impossible d'accéder au dossier de stockage des données (type 3). Veuillez contacter notre support."},
    {"ProServerNotFoundException", [] { return std::make_exception_ptr(ProServerNotFoundException()); },
     u"Tessaryn PRO route not found.",
     u"Une route Tessaryn PRO n'a pas été trouvée."},
    {"UnauthorizedEmailAddressException", [] { return std::make_exception_ptr(UnauthorizedEmailAddressException()); },
     u"Unauthorized email address.",
     u"Adresse email non autorisée."},
    {"UserDeactivatedException", [] { return std::make_exception_ptr(UserDeactivatedException()); },
     u"User has been deactivated.",
     u"L'utilisateur a été désactivé."},
    {"UnauthorizedOSException", [] { return std::make_exception_ptr(UnauthorizedOSException()); },
     u"You are not authorized to use your PRO vault on this platform.",
     u"Vous n'êtes pas autorisés à utiliser votre coffre-fort PRO sur cette plateforme."},
    {"ProDeviceRevokedException", [] { return std::make_exception_ptr(ProDeviceRevokedException()); },
     u"Your device was revoked.",
     u"Votre appareil a été révoqué."},
    {"RevokedByAdminException", [] { return std::make_exception_ptr(RevokedByAdminException()); },
     u"Your device was deactivated by an administrator.",
     u"Votre appareil a été désactivé par un administrateur."},
    {"NewEmailAddressException", [] { return std::make_exception_ptr(NewEmailAddressException(QStringLiteral("new@example.test"))); },
     u"Your email address has changed.",
     u"Votre adresse électronique a changé."},
    {"PendingAuthorizationException", [] { return std::make_exception_ptr(PendingAuthorizationException()); },
     u"Pending authorization.",
     u"Autorisation en attente"},
    {"PendingAdminAuthorizationException", [] { return std::make_exception_ptr(PendingAdminAuthorizationException()); },
     u"Waiting for an administrator authorization.",
     u"En attente d'autorisation d'un administrateur."},
    {"WrongValidationCodeException", [] { return std::make_exception_ptr(WrongValidationCodeException()); },
     u"Wrong validation code.",
     u"Code de validation erroné"},
    {"ExpiredCodeException", [] { return std::make_exception_ptr(ExpiredCodeException()); },
     u"Your code has expired.",
     u"Votre code a expiré."},
    {"BadDeviceChallengeResponse", [] { return std::make_exception_ptr(BadDeviceChallengeResponse()); },
     u"The device authentication has failed (this error does not come from the password you typed).",
     u"L'authentification d'appareil a échouée (cette erreur ne vient pas du mot de passe que vous avez saisi)."},
    {"AuthBlockedException", [] { return std::make_exception_ptr(AuthBlockedException(kNow.addMicroseconds(90'600'000))); },
     u"Too many failed attempts. Please try again in 90s.",
     u"Trop de tentatives échouées. Veuillez réessayer dans 90s."},
    {"OutdatedDataException", [] { return std::make_exception_ptr(OutdatedDataException()); },
     u"The data is obsolete.",
     u"Les données sont obsolètes."},
    {"PasswordResetRequestNotYetAuthorizedException", [] { return std::make_exception_ptr(PasswordResetRequestNotYetAuthorizedException()); },
     u"Your admin needs to authorize your password reset request.",
     u"Votre administrateur doit autoriser votre demande de réinitialisation de mot de passe."},
    {"PasswordResetRequestNotFoundException", [] { return std::make_exception_ptr(PasswordResetRequestNotFoundException()); },
     u"The password reset request was not found on the server.",
     u"La demande de réinitialisation de mot de passe n'a pas été trouvée sur le serveur."},
    {"PasswordResetRequestBadTokenException", [] { return std::make_exception_ptr(PasswordResetRequestBadTokenException()); },
     u"Wrong code.",
     u"Code erroné."},
    {"PasswordResetRequestExpiredTokenException", [] { return std::make_exception_ptr(PasswordResetRequestExpiredTokenException()); },
     u"Code expired.",
     u"Code expiré."},
    {"LastOwnerException", [] { return std::make_exception_ptr(LastOwnerException()); },
     u"You are the last owner of this shared vault.",
     u"Vous êtes le dernier propriétaire de ce coffre-fort partagé."},
    {"ProSharedVaultEditsRefusedException", [] { return std::make_exception_ptr(ProSharedVaultEditsRefusedException(QStringList{QStringLiteral("Bank, Wiki (Team)"), QStringLiteral("Ops")})); },
     u"These changes were refused because you can no longer edit their shared vault: Bank, Wiki (Team); Ops",
     u"Ces modifications ont été refusées car vous ne pouvez plus modifier leur coffre-fort partagé\u00A0: Bank, Wiki (Team); Ops"},
    {"UnableToDecryptProSharedVaultException", [] { return std::make_exception_ptr(UnableToDecryptProSharedVaultException(7, QStringLiteral("Team & Co"))); },
     u"Unable to decrypt shared vault Team & Co.",
     u"Impossible de déchiffrer le coffre-fort partagé Team & Co."},
    {"SharedVaultSecretKeyDecryptionError", [] { return std::make_exception_ptr(SharedVaultSecretKeyDecryptionError(QStringLiteral("12"))); },
     u"Error on the shared vault 12. An unauthorized person may be trying to access it.",
     u"Erreur sur le coffre-fort partagé 12. Une personne non-autorisée tente peut-être d'y accéder."},
    {"ForbiddenOperationWhenOffline", [] { return std::make_exception_ptr(ForbiddenOperationWhenOffline()); },
     u"This operation is forbidden when offline to avoid inconsistencies.",
     u"Cette opération est interdite hors ligne pour éviter des incohérences."},
    {"RevokedContactException", [] { return std::make_exception_ptr(RevokedContactException()); },
     u"The contact has been revoked.",
     u"Le contact a été révoqué."},
    {"PendingInvitationException", [] { return std::make_exception_ptr(PendingInvitationException()); },
     u"Contact invitation is still pending.",
     u"L'invitation du contact est encore en attente."},
    {"SharedVaultAccessRevokedException", [] { return std::make_exception_ptr(SharedVaultAccessRevokedException()); },
     u"Your access to this shared vault has been revoked.",
     u"Votre accès à ce coffre-fort partagé a été révoqué."},
    {"SharedVaultMissingException", [] { return std::make_exception_ptr(SharedVaultMissingException()); },
     u"The shared vault was not found on server.",
     u"Le coffre-fort partagé n'a pas été trouvé sur le serveur."},
    {"ContactMessageDecryptionException", [] { return std::make_exception_ptr(ContactMessageDecryptionException(QStringLiteral("Alice %1"))); },
     u"Some objects sent by Alice %1 could not be decrypted",
     u"Certains objets envoyés par Alice %1 n'ont pas pu être déchiffrés."},
    {"SelfInvitationException", [] { return std::make_exception_ptr(SelfInvitationException()); },
     u"You cannot be a trusted contact for yourself.",
     u"Vous ne pouvez pas être un contact de confiance pour vous-même."},
    {"ContactInvitationRevokedException", [] { return std::make_exception_ptr(ContactInvitationRevokedException()); },
     u"This invitation has been cancelled.",
     u"Cette invitation a été annulée."},
    {"IncompleteServerUpdateException", [] { return std::make_exception_ptr(IncompleteServerUpdateException()); },
     u"Incomplete synchronization.",
     u"Synchronisation incomplète."},
    {"WrongMasterPasswordException", [] { return std::make_exception_ptr(WrongMasterPasswordException()); },
     u"Wrong master password.",
     u"Mot de passe maître erroné"},
    {"ProMasterPasswordChangedElsewhereException", [] { return std::make_exception_ptr(ProMasterPasswordChangedElsewhereException()); },
     u"The master password was changed on another device. Lock this vault and unlock it with the new master password: your changes on this device are kept.",
     u"Le mot de passe maître a été changé sur un autre appareil. Verrouillez ce coffre-fort et déverrouillez-le avec le nouveau mot de passe maître\u00A0: vos modifications sur cet appareil sont conservées."},
    {"ProUnsentEditsKeptAsideException", [] { return std::make_exception_ptr(ProUnsentEditsKeptAsideException()); },
     u"Changes made on this device could not be restored: they were kept aside on this computer and not sent.",
     u"Des modifications faites sur cet appareil n'ont pas pu être restaurées\u00A0: elles ont été mises de côté sur cet ordinateur et n'ont pas été envoyées."},
    {"CorruptedVaultDataException", [] { return std::make_exception_ptr(CorruptedVaultDataException()); },
     u"Your data cannot be decrypted, it might be corrupted. Please contact our support.",
     u"Impossible de déchiffrer vos données. Elles ont peut-être été corrompues. Veuillez contacter notre support."},
    {"EmptyVaultDataException", [] { return std::make_exception_ptr(EmptyVaultDataException()); },
     u"No data for this vault.",
     u"Aucune donnée pour ce coffre-fort."},
    {"VaultLockedException", [] { return std::make_exception_ptr(VaultLockedException()); },
     u"This vault is locked.",
     u"Ce coffre-fort est verrouillé."},
    {"DecryptionException", [] { return std::make_exception_ptr(DecryptionException()); },
     u"Cannot decrypt data.",
     u"Impossible de déchiffrer les données."},
    {"PersoDeviceRevokedException", [] { return std::make_exception_ptr(PersoDeviceRevokedException()); },
     u"Your device was revoked.",
     u"Votre appareil a été révoqué."},
    {"MissingVaultSyncIdException", [] { return std::make_exception_ptr(MissingVaultSyncIdException()); },
     u"Your vault misses a technical id, please unlock it again.",
     u"Il manque un identifiant technique dans votre coffre-fort, veuillez le déverrouiller à nouveau."},
    {"MoveSharedVaultInsideSharedVaultException", [] { return std::make_exception_ptr(MoveSharedVaultInsideSharedVaultException()); },
     u"Cannot move a shared folder to another shared folder",
     u"Impossible de déplacer un dossier partagé dans un autre dossier partagé"},
    {"MoveFinishedAtNextSynchronisationException", [] { return std::make_exception_ptr(MoveFinishedAtNextSynchronisationException()); },
     u"The server did not confirm the move: the element will be moved at the next synchronization.",
     u"Le serveur n'a pas confirmé le déplacement\u00a0: l'élément sera déplacé à la prochaine synchronisation."},
    {"MoveRefusedElementKeptException", [] { return std::make_exception_ptr(MoveRefusedElementKeptException()); },
     u"The move was refused: the element stays where it was.",
     u"Le déplacement a été refusé\u00a0: l'élément reste à sa place."},
    {"MoveNotSavedElementKeptException", [] { return std::make_exception_ptr(MoveNotSavedElementKeptException()); },
     u"The move could not be saved on this device: the element stays where it was.",
     u"Le déplacement n'a pas pu être enregistré sur cet appareil\u00a0: l'élément reste à sa place."},
    {"CannotShareAFolderAlreadyContainingASharedFolder", [] { return std::make_exception_ptr(CannotShareAFolderAlreadyContainingASharedFolder()); },
     u"A folder containing a shared folder cannot be shared.",
     u"Un dossier contenant un dossier partagé ne peut pas être partagé."},
    {"PasswordChangeAbortedForBackupError", [] { return std::make_exception_ptr(PasswordChangeAbortedForBackupError()); },
     u"The password was not set because your data backup could not be updated (maybe an internet connection error).",
     u"Le mot de passe n'a pas été configuré car votre sauvegarde de données n'a pas pu être mise-à-jour (peut-être un problème de connexion internet)."},
    {"PhysicalTransferBadId", [] { return std::make_exception_ptr(PhysicalTransferBadId()); },
     u"Incorrect code (first part)",
     u"Code incorrect (première partie)"},
    {"PhysicalTransferBadCode", [] { return std::make_exception_ptr(PhysicalTransferBadCode()); },
     u"Invalid code",
     u"Code erroné"},
    {"PhysicalTransferExpired", [] { return std::make_exception_ptr(PhysicalTransferExpired()); },
     u"Expired code",
     u"Code expiré"},
    {"PhysicalTransferAlreadyConsumed", [] { return std::make_exception_ptr(PhysicalTransferAlreadyConsumed()); },
     u"This code has already been consumed",
     u"Ce code a déjà été consommé"},
    {"CannotOpenBrowser", [] { return std::make_exception_ptr(CannotOpenBrowser(QStringLiteral("no display"), 1, QStringLiteral("Firefox"))); },
     u"Error opening Firefox",
     u"Erreur d'ouverture de Firefox"},
    {"UnknownError", [] { return std::make_exception_ptr(UnknownError(std::make_exception_ptr(std::runtime_error("boom")))); },
     u"An error occurred.",
     u"Une erreur est survenue"},
    {"SSOProgrammingError", [] { return std::make_exception_ptr(SSOProgrammingError(QStringLiteral("access_denied"))); },
     u"access_denied",
     u"access_denied"},
    {"SSOEmailMismatchException", [] { return std::make_exception_ptr(SSOEmailMismatchException()); },
     u"Your vault's email address does not match the SSO identifier you used.",
     u"L'adresse email de votre coffre-fort ne correspond pas à l'identifiant SSO que vous avez utilisé."},
    {"ShamirRecoveryAlreadyPendingException", [] { return std::make_exception_ptr(ShamirRecoveryAlreadyPendingException()); },
     u"The fallback recovery procedure has already been activated on another device.",
     u"La procédure de récupération de secours a déjà été activée sur un autre appareil."},
    {"ShamirConfigNotFoundException", [] { return std::make_exception_ptr(ShamirConfigNotFoundException()); },
     u"The fallback recovery procedure has not been configured for your vault.",
     u"La procédure de récupération de secours n'a pas été configurée pour votre coffre-fort."},
    {"SharingPublicKeyMismatchException", [] { return std::make_exception_ptr(SharingPublicKeyMismatchException()); },
     u"POTENTIAL HACK ATTEMPT! Sharing public key was changed on the server.",
     u"PROBABLE TENTATIVE DE HACK\u00A0! La clé publique de partage a été changée sur le serveur."},
    {"SigningPublicKeyMismatchException", [] { return std::make_exception_ptr(SigningPublicKeyMismatchException()); },
     u"POTENTIAL HACK ATTEMPT! Signing public key was changed on the server.",
     u"PROBABLE TENTATIVE DE HACK\u00A0! La clé publique de signature a été changée sur le serveur."},
    {"AlreadySignedException", [] { return std::make_exception_ptr(AlreadySignedException()); },
     u"You have already approved or refused this change.",
     u"Vous avez déjà accepté ou refusé ce changement."},
    {"IncorrectShamirConfigChainException", [] { return std::make_exception_ptr(IncorrectShamirConfigChainException(QStringLiteral("bad chain"))); },
     u"Security alert: The fallback protocole configuration seems to have been corrupted!",
     u"Alerte de sécurité\u00A0: La configuration du protocole de secours semble avoir été corrompue\u00A0!"},
    {"FolderCycleException", [] { return std::make_exception_ptr(FolderCycleException(QStringLiteral("Loop folder"))); },
     u"Loop folder",
     u"Loop folder"},
    {"KeychainUpsertException", [] { return std::make_exception_ptr(KeychainUpsertException(QStringLiteral("keyring locked"))); },
     u"keyring locked",
     u"keyring locked"},
    {"StorageWriteException", [] { return std::make_exception_ptr(StorageWriteException(QStringLiteral("v6-vault1.DATA.txt"), QStringLiteral("No space left on device"))); },
     u"Could not save on this device: no space left on device.",
     u"Enregistrement impossible sur cet appareil\u00A0: no space left on device."},
    };
    return value;
}

// Gives the tests a common starting language; they hold no other state in common.
class ExceptionTranslationsTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test early, so a failure during a French pass does
    // not leave French on for the tests after it.
    void TearDown() override { AppLocalizations::install(AppLanguage::english); }
};

// Three numbers are held together: the rows here, the kinds the translations know and the distinct
// labels. Adding a message to the app without a row raises kindCount() to 85 and fails, as does a
// row without a message. When a kind is added, change the figures along with the table.
TEST_F(ExceptionTranslationsTest, EveryKindOfTheTableHasItsMessageInBothLanguages) {
    ASSERT_EQ(rows().size(), 84U);
    EXPECT_EQ(TessarynCoreExceptionTranslations::kindCount(), 84);
    // A set drops repeats: a row pasted twice in place of another would still make 84 rows, but 83
    // labels.
    std::set<std::string> kinds;
    for (const Row& row : rows()) kinds.insert(row.kind);
    EXPECT_EQ(kinds.size(), 84U) << "a kind is listed twice";

    for (const AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        // install() returns the language really in use, which is English when the French catalogue
        // cannot be read. Stopping here gives one clear failure instead of one for nearly every
        // row.
        ASSERT_EQ(AppLocalizations::install(language), language);
        const AppLocalizations& l10n = AppLocalizations::current();
        for (const Row& row : rows()) {
            // The same exception goes through both calls below, so a difference between them comes
            // from the calls and not from the error.
            const std::exception_ptr error = row.make();
            const QString expected =
                QString::fromUtf16(language == AppLanguage::french ? row.french : row.english);
            // The expected text is wrapped in an optional, so an empty result fails the comparison
            // just as a wrong sentence does.
            EXPECT_EQ(TessarynCoreExceptionTranslations::t(error, l10n, kNow), std::optional<QString>(expected))
                << row.kind << " in " << l10n.localeName().toStdString();
            // For a kind that has a message, the text for the screen must be that very message,
            // not the generic one.
            EXPECT_EQ(errorMessageOf(error, l10n, kNow), expected) << row.kind;
        }
    }
}

// Separates the two answers for an error without a message: t() says so with an empty optional,
// and a caller can choose its own words, while errorMessageOf() falls back to the generic
// sentence.
TEST_F(ExceptionTranslationsTest, KindsOutsideTheTableGiveNoMessageAndTheGenericTextOnScreen) {
    // The cases move step by step away from the table: kinds of the app that have no row, a
    // standard exception, a thrown integer, which has no what() to read, and a null pointer. The
    // last one needs care in the code under test, since rethrowing a null exception_ptr is
    // undefined behaviour.
    const struct {
        const char* title;
        std::exception_ptr error;
    } cases[] = {
        {"a kind of the family without a row", std::make_exception_ptr(UrlSchemeNotAllowedException(QStringLiteral("ftp")))},
        {"a kind of the family without a row (2)", std::make_exception_ptr(ClipboardUnavailableException())},
        {"an exception outside the family", std::make_exception_ptr(std::runtime_error("disk full"))},
        {"something that is not an exception", std::make_exception_ptr(42)},
        {"no error at all", std::exception_ptr()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TessarynCoreExceptionTranslations::t(c.error, AppLocalizations::current(), kNow), std::nullopt)
            << c.title;
        // Called without a localisation or a time, unlike in the table's test, so the default
        // arguments are covered as well. The text is English because that is the language in force
        // between tests.
        EXPECT_EQ(errorMessageOf(c.error), QStringLiteral("An error occurred.")) << c.title;
    }
    // The fallback is translated too. The reason "x" of the runtime_error must not show up in it.
    AppLocalizations::install(AppLanguage::french);
    EXPECT_EQ(errorMessageOf(std::make_exception_ptr(std::runtime_error("x"))), QStringLiteral("Une erreur est survenue"));
}

// A screen's error callback that is not given its story's failure (onError())
// still tells a change that could not be saved on this device, with the
// system's reason, in place of its own words; any other failure, and any text
// shown outside such a callback, keeps those words.
TEST_F(ExceptionTranslationsTest, ACallbackWithoutTheErrorTellsWhyAChangeWasNotSaved) {
    // The file name given here is not part of the expected message; the system's reason is.
    const std::exception_ptr notSaved = std::make_exception_ptr(
        StorageWriteException(QStringLiteral("v6-vault1.DATA.txt"), QStringLiteral("Read-only file system")));
    // The counterpart: a failure that has a message of its own in the table, but which must not
    // replace the words of a callback that was not given it.
    const std::exception_ptr other = std::make_exception_ptr(VaultLockedException());
    QStringList shown;
    // The callback takes no argument, so it cannot know which failure it is called for. It records
    // the two texts such a callback may show, the generic one and a sentence of its own, so each
    // story ended through this route adds two entries to the list.
    const story::StoryFailureRoute route = story::plainError(QStringLiteral("storyEditIban"), [&shown] {
        shown << genericErrorMessage() << notSavedMessageOr(QStringLiteral("Cannot create folder"));
    });
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        AppLocalizations::install(language);
        // The list outlives the pass, so it is emptied before the second language; otherwise the
        // comparison would meet eight entries instead of four.
        shown.clear();
        // The order matters: the save failure goes first, so the second call also shows that its
        // message does not linger into the next failure.
        story::endStoryWithFailure(notSaved, route);
        story::endStoryWithFailure(other, route);
        // "Read-only file system" is expected as "read-only file system", because the reason
        // stands in the middle of the sentence. It stays in English in the French message, being
        // the system's own text.
        const QString message = language == AppLanguage::english
                                    ? QStringLiteral("Could not save on this device: read-only file system.")
                                    : QString::fromUtf16(u"Enregistrement impossible sur cet appareil\u00A0: read-only file system.");
        // The first two entries come from the save failure, which replaces both texts; the last
        // two come from the locked vault, which replaces neither. genericErrorMessage() is called
        // here outside a callback, so it gives the ordinary words to compare with. The extra
        // parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ(shown, (QStringList{message, message, genericErrorMessage(), QStringLiteral("Cannot create folder")}));
    }
    // The failure can be looked up only while its callback runs. If it stayed set afterwards, a
    // later call to genericErrorMessage() would give the text of an error long past.
    EXPECT_EQ(story::failureBeingTold(), nullptr);
}

// A request that got no answer (the server could not be reached) says so,
// given to the screen or told while a callback that is not given it runs;
// another failure of the transport is "An error occurred.".
TEST_F(ExceptionTranslationsTest, AServerThatCouldNotBeReachedIsToldAsSuch) {
    // Two ways of getting no answer, a refused connection here and a connection that timed out
    // below, must read the same to the user.
    const std::exception_ptr unreachable =
        std::make_exception_ptr(ServerUnreachableError(ServerUnreachableError::Reason::connectionRefused));
    const std::exception_ptr timedOut = std::make_exception_ptr(ConnectTimeoutError());
    // A failure of the secured connection is not an unreachable server, and advice to check the
    // internet connection would mislead; it keeps the generic text.
    const std::exception_ptr tls = std::make_exception_ptr(TlsError(true));
    QStringList shown;
    // As in the previous test, the callback is not given the error; it shows the generic text,
    // which the failure being told may replace.
    const story::StoryFailureRoute route =
        story::plainError(QStringLiteral("storyCreatePersoSharedVaultFolder"), [&shown] { shown << genericErrorMessage(); });
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        AppLocalizations::install(language);
        const QString message = language == AppLanguage::english
                                    ? QStringLiteral("The server could not be reached. Check your internet connection and try again.")
                                    : QStringLiteral("Le serveur n'a pas pu être joint. Vérifiez votre connexion internet et réessayez.");
        // Written out here instead of being read from genericErrorMessage(), since that function
        // is itself checked at the end of the loop.
        const QString generic = language == AppLanguage::english ? QStringLiteral("An error occurred.")
                                                                 : QStringLiteral("Une erreur est survenue");
        // First the direct way, where the screen holds the error and asks for its message.
        EXPECT_EQ(errorMessageOf(unreachable), message);
        EXPECT_EQ(errorMessageOf(timedOut), message);
        EXPECT_EQ(errorMessageOf(tls), generic);
        // Starts the list again for this language, so that exactly two entries are expected below.
        shown.clear();
        // Then the indirect way: the same failures told through the route. The TLS failure comes
        // second and must not inherit the message of the first.
        story::endStoryWithFailure(unreachable, route);
        story::endStoryWithFailure(tls, route);
        EXPECT_EQ(shown, (QStringList{message, generic}));
        // Once both stories have ended, the generic text is back to its own words, so the
        // unreachable server has left nothing behind.
        EXPECT_EQ(genericErrorMessage(), generic);
    }
}

// A move whose copy the machine refused to write gives the system's reason.
TEST_F(ExceptionTranslationsTest, AMoveNotSavedGivesTheSystemsReason) {
    // Built with a reason, whereas the table's row for this kind has none. The reason goes in
    // parentheses before the colon, and without one the parentheses are left out altogether.
    const MoveNotSavedElementKeptException refused(QStringLiteral("No space left on device"));
    // t() is given the exception itself here, not a pointer to it. The capital of "No space"
    // becomes small inside the sentence.
    EXPECT_EQ(TessarynCoreExceptionTranslations::t(refused, AppLocalizations::current(), kNow),
              std::optional<QString>(QStringLiteral(
                  "The move could not be saved on this device (no space left on device): the element stays where it was.")));
    AppLocalizations::install(AppLanguage::french);
    // The no-break space that French sets before a colon follows the closing parenthesis, so the
    // inserted reason does not disturb it.
    EXPECT_EQ(TessarynCoreExceptionTranslations::t(refused, AppLocalizations::current(), kNow),
              std::optional<QString>(QString::fromUtf16(u"Le déplacement n'a pas pu être enregistré sur cet appareil "
                                                        u"(no space left on device)\u00A0: l'élément reste à sa place.")));
}

// The system's reason reads as part of the sentence: a plain capitalised
// first word is lower-cased, in any language; an acronym or any other start
// is kept.
TEST_F(ExceptionTranslationsTest, TheSystemsReasonIsInTheSentencesCase) {
    // The cases turn on what follows the first capital. In "No space" and "Input/output error" a
    // small letter comes next, so the word is an ordinary one and loses its capital. In "I/O
    // error", "NFS" and "EROFS" it does not, so the start is kept. "A" has nothing after it and
    // stays, and the empty reason has no first character to look at. The French reasons hold
    // accented letters, which must survive the change of case.
    const std::pair<QString, QString> cases[] = {
        {"No space left on device", "no space left on device"},
        {"Read-only file system", "read-only file system"},
        {"Permission denied", "permission denied"},
        {"Disk quota exceeded", "disk quota exceeded"},
        {"Input/output error", "input/output error"},
        {"Aucun espace disponible sur le périphérique", "aucun espace disponible sur le périphérique"},
        {"Système de fichiers accessible en lecture seulement", "système de fichiers accessible en lecture seulement"},
        {"Opération non permise", "opération non permise"},
        {"I/O error", "I/O error"},
        {"NFS server not responding", "NFS server not responding"},
        {"EROFS", "EROFS"},
        {"already lower", "already lower"},
        {"A", "A"},
        {"", ""},
    };
    // Prints the reason on failure, since the pairs have no title to tell them apart.
    for (const auto& [reason, inSentence] : cases) EXPECT_EQ(reasonInSentence(reason), inSentence) << qPrintable(reason);
}

// The time left is the retry moment minus the time handed in, in microseconds, cut down to whole
// seconds. 90,600,000 gives 90 and not 91, and 999,999, a microsecond short of a second, gives 0.
TEST_F(ExceptionTranslationsTest, BlockedAuthenticationCountsWholeSecondsFromTheInjectedClockAndNeverBelowZero) {
    const struct {
        // Offset from kNow to the moment when trying again is allowed; a negative one means that
        // moment has passed.
        int64_t retryInMicroseconds;
        const char16_t* english;
    } cases[] = {
        {90'600'000, u"Too many failed attempts. Please try again in 90s."},
        {999'999, u"Too many failed attempts. Please try again in 0s."},
        {0, u"Too many failed attempts. Please try again in 0s."},
        {-5'400'000, u"Too many failed attempts. Please try again in 0s."},
    };
    // With -5,400,000 the plain calculation would announce -5 seconds. The expected 0 requires a
    // lower bound, which matters when the message is worked out after the block has already ended.
    for (const auto& c : cases) {
        const AuthBlockedException blocked(kNow.addMicroseconds(c.retryInMicroseconds));
        // kNow is passed in explicitly: with another time the difference would no longer be the
        // offset of the case.
        EXPECT_EQ(TessarynCoreExceptionTranslations::t(blocked, AppLocalizations::current(), kNow),
                  std::optional<QString>(QString::fromUtf16(c.english)))
            << c.retryInMicroseconds;
    }
}

// The two kinds are separate types with separate rows, so their sentences could drift apart in one
// of the languages when a text is edited. The comparison is made between the two messages, so
// rewording both alike needs no change here.
TEST_F(ExceptionTranslationsTest, BothRevokedDeviceKindsReadTheSame) {
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        AppLocalizations::install(language);
        // Leaves out the localisation and the time, and so follows the language installed just
        // above.
        const auto perso = TessarynCoreExceptionTranslations::t(PersoDeviceRevokedException());
        // Needed before the comparison, because two empty optionals are equal: if both messages
        // were lost, the next line alone would still pass.
        ASSERT_TRUE(perso.has_value());
        EXPECT_EQ(perso, TessarynCoreExceptionTranslations::t(ProDeviceRevokedException()));
    }
}

// A text from outside could otherwise turn the display order of the sentence around it, or carry
// characters that have no place in a label.
TEST_F(ExceptionTranslationsTest, InsertedOutsideTextsLoseTheirControlAndDirectionCharacters) {
    const UnexpectedApiResult error(QStringLiteral("https://x.test"), 500, QStringLiteral("Bad\u202E yaw\u0007etaG"),
                                    QString());
    // Both characters are dropped and nothing is put in their place: "yaw" and "etaG" close up
    // into "yawetaG", while the ordinary space after "Bad" remains.
    EXPECT_EQ(TessarynCoreExceptionTranslations::t(error), std::optional<QString>(QStringLiteral("Network error: Bad yawetaG")));
}

}  // namespace
