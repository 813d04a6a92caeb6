#pragma once

// Pairing a new device with a personal vault: the receiving side
// (checkCode), the inviting side's exit from its code screen
// (onQuitPairingFromInviter), the pairing link and its QR code, and the
// deep-link entry for pairing links.
//
// A pairing code is a one-time transfer code (PhysicalTransferStories.h)
// whose payload is the inviting vault's content under that vault's master
// password. The receiving device tries the built-in master password first and
// asks for the vault's password only when that fails.
//
// Pairing link: "tessaryn://device-protocol?code=<transfer code>".
//
// Callbacks run on the UI thread; every way out of a story hides the loader.

#include "business_logic/business_to_ui_model/PairingCodeState.h"
#include "business_logic/external_models/device_pairing_data_to_transfer/DevicePairingDataToTransfer.h"
#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/stories/vault_unlock/VaultUnlockCallbacks.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

class PersoPairingStories {
public:
    using Callback = std::function<void()>;
    // Shows the password dialog ("Type vault password") with that check;
    // completes with the accepted password, or none when the user closed it.
    using AskPasswordWithCheck = std::function<QCoro::Task<std::optional<QString>>(OnCheckPassword onCheckPassword)>;
    using OnName = std::function<void(const QString& name)>;
    using OnPaired = std::function<void(const PersoVaultPublicDescription& description)>;
    // A TessarynException.
    using OnException = std::function<void(std::exception_ptr exception)>;
    using Confirm = std::function<QCoro::Task<bool>()>;

    static inline const QString kPairingLinkHost = QStringLiteral("device-protocol");

    // Set by the application shell at start: opens the pairing screen with the code.
    static std::function<void(const QString& code)>& goToPairing();

    // Logs "PersoPairingStories.checkCode". A name some personal vault bears
    // (exact comparison): onNameAlreadyUsed(name), nothing sent. Otherwise the
    // transfer is fetched and opened (a part 2 that does not open it:
    // onBadCode(), and the same code can be typed again without a new fetch),
    // the pairing data opened with the built-in master password or else with
    // the password the dialog accepts (a wrong one keeps the dialog open:
    // CheckPasswordFailed; closed: the story ends quietly), then the vault is
    // created under the next vault index, added to the vault list and made
    // current: onPaired(description). Failures: reported under
    // "PersoPairingStories.checkCode" (fetching and opening) or
    // "PersoPairingStories._attemptDecryptingVaultData" (creating), then
    // onError(the TessarynException) or onUnexpectedError(). A malformed code
    // is a PhysicalTransferBadCode, a payload that holds no pairing data an
    // InvalidPhysicalTransferPayloadException.
    static QCoro::Task<> checkCode(QString code, QString name, AskPasswordWithCheck askPassword, Callback onBadCode,
                                   OnName onNameAlreadyUsed, OnPaired onPaired, OnException onError,
                                   Callback onUnexpectedError);

    // The vault of the pairing data created with that master password (none:
    // the built-in one) under the next vault index, added to the vault list,
    // made current, then onPaired(description). Failures as above, under
    // "PersoPairingStories._attemptDecryptingVaultData".
    static QCoro::Task<> _finishVaultCreationFromPairingData(DevicePairingDataToTransfer pairingData,
                                                             std::optional<QString> password, QString name,
                                                             OnPaired onPaired, OnException onError,
                                                             Callback onUnexpectedError);

    // "tessaryn://device-protocol?code=" and the code (percent-encoded where needed).
    static QString buildPairingLink(const QString& code);
    // A text that reads as a pairing link: scheme "tessaryn", host
    // "device-protocol", a "code" parameter.
    static bool validateScannedCode(const QString& text);
    // The "code" parameter of a scanned text; "" when the text does not read
    // as a link or has none.
    static QString getCodeFromScannedUri(const QString& text);

    // For the deep-link dispatcher: a link of scheme "tessaryn", host
    // "device-protocol", with a "code" parameter.
    static bool isDevicePairingLink(const QUrl& uri);
    // goToPairing(the link's code), when the shell has set it.
    static void handlePersoDevicePairingLink(const QUrl& uri);

    // Logs "onQuitPairingFromInviter"; the user leaves the screen showing a
    // pairing code. No code shown: onQuit(). Otherwise by the transfer's state
    // on the server: pending: after confirmCancel() answers true the transfer
    // is cancelled, onCancelled() (anything else: nothing more happens);
    // complete: a full synchronisation of the current personal vault with the
    // synchronisation indicator, then onQuit(); expired: onQuit(). A
    // TessarynException asking the status goes to onStatusError, one
    // cancelling to onCancelError; any other failure to onUnexpectedError
    // (the indicator set to failure). Failures are reported under
    // "PersoPairingStories.onQuitPairingFromInviter".
    static QCoro::Task<> onQuitPairingFromInviter(PairingCodeState codeState, Confirm confirmCancel, Callback onQuit,
                                                  Callback onCancelled, OnException onStatusError,
                                                  OnException onCancelError, Callback onUnexpectedError);
};
