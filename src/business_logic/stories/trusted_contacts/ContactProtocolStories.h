#pragma once

// The links of the trusted-contact protocol: the invitation link shown as a QR
// code, the links that hand a contact's data or master-password backup back,
// the checks of a scanned or delivered invitation link, and the handling of an
// invitation link opened from the desktop.
//
// An invitation's code is "<invitation id>-<part 1>-<part 2>", three parts of
// exactly 8 user-perceived characters each. The builders percent-encode every
// query value (only letters, digits, "-", ".", "_" and "~" stay as they are),
// so that a name holding "&", "=", "#", "%" or a space can neither break the
// link nor replace the code a scanner reads. The readers take a link whose
// query holds exactly one "code" and no key twice.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/external_models/trusted_contact_data/TrustedContactData.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

// A callback slot of the application shell read before the shell set it.
class UnsetCallbackSlotError final : public ProgrammingError {
public:
    explicit UnsetCallbackSlotError(const QString& slotName)
        : ProgrammingError(QStringLiteral("UnsetCallbackSlotError: ") + slotName) {}
};

class ContactProtocolStories {
public:
    // ---- the shell's slots, set once before any link is handled -------------

    // Shows the page that chooses and unlocks a personal vault ("Choose the
    // vault in which to add this contact."); completes with the vault's index,
    // or none when the user closed it.
    using ChooseVault = std::function<QCoro::Task<std::optional<int64_t>>()>;
    // Completes when the screen that names the new contact has closed: the
    // link's handling lasts until then (a second invitation waits its turn).
    using OnContactData = std::function<QCoro::Task<>(TrustedContactData data)>;
    using Notice = std::function<void()>;

    // Opens the screen that asks the name to give the new contact.
    static inline ChooseVault contactProtocolRequestChooseVaultToUnlock;
    static inline OnContactData contactProtocolOnSuccess;
    // "Invalid format".
    static inline Notice contactProtocolOnBadFormat;
    // "You cannot be a trusted contact for yourself."
    static inline Notice contactProtocolOnSelfInvitationError;
    // "This invitation has been cancelled."
    static inline Notice contactProtocolOnInvitationRevokedError;
    // "Invalid code".
    static inline Notice contactProtocolBadCodeError;

    // ---- links -----------------------------------------------------------------

    // "tessaryn://contact-protocol?name=<name>&code=<code>".
    static QString storyBuildContactProtocolUrlForQRDisplay(const QString& code, const QString& name);
    // "tessaryn://backup-protocol?code=<code>".
    static QString buildDataBackupProtocolLink(const QString& code);
    // "tessaryn://password-backup-protocol?code=<code>".
    static QString buildPasswordBackupProtocolLink(const QString& code);

    // True for a scanned text that is an invitation link of the app's scheme
    // ("tessaryn", host "contact-protocol") with a "code" parameter, empty or
    // not; the code's form is not checked.
    static bool storyContactProtocolQRValidator(const std::optional<QString>& text);

    // True for an invitation link the desktop may hand over: the app's scheme
    // with host "contact-protocol", or "https" on the web application's host
    // (and port) with the single path segment "contact-protocol"; either with
    // a "code" parameter. The web application's origin is the deployment's
    // unless given.
    static bool isContactProcotol(const QUrl& uri);
    static bool isContactProcotol(const QUrl& uri, const QUrl& webApplicationOrigin);

    // Handles an invitation link (one isContactProcotol accepts): a code of
    // three well-formed parts goes, in the personal vault the user chooses
    // (none chosen: nothing more), to the engine that reads the invitation,
    // under the loader; the invitation goes to contactProtocolOnSuccess.
    // Another code: contactProtocolOnBadFormat. The user's own invitation
    // and a cancelled one go to their slots, unreported; any other failure (a
    // link without a single "code" included) is reported under
    // "handleContactProtocolLink" and goes to contactProtocolBadCodeError.
    // A slot read before it was set is reported. Never raises.
    static QCoro::Task<> handleContactProtocolLink(QUrl uri);

    // True when the code is three parts separated by "-", each of exactly 8
    // user-perceived characters (grapheme clusters).
    static bool isWellFormedInvitationCode(const QString& code);
};
