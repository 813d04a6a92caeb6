#pragma once

// Enrolling a Pro vault on this machine once the company's server and its
// configuration are known: the user's professional e-mail address (or the
// identity a single sign-on vouched for) is sent with a new device key, and
// the e-mail validation code the server may ask for is handled. Also the
// set-up links the desktop hands over, and the stored server address shown
// for setting up another device.
//
// An enrolment lists the vault only once the server answered the access
// request. The identity the request carries (device id and the two key
// pairs) is kept before it is sent: the key-pair files of the vault's index
// and a note of the server, address and device id
// (UnansweredProDeviceAccessPersistor). When the request gets no answer that
// settles it (the program killed, the connection lost, a server error), the
// next enrolment of that address on that server sends the same identity
// again, so the server lists the machine once; a refusal removes both. Files
// of an index that is not listed are never handed out to another vault.
// Enrolments run one at a time, so two of them never take the same index nor
// miss each other's vault.
//
// The screens' callbacks run on the UI thread; onError receives a
// TessarynException, onUnexpectedError anything else (an invalid server
// address, a transport failure). Codes and sessions never reach a log line or
// a report.

#include "business_logic/external_models/device_access_request_result/DeviceAccessRequestResult.h"
#include "business_logic/external_models/pro_vault_config/ProVaultConfig.h"
#include "business_logic/stories/pro_vault/ProSetupLinks.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class ProSetupStory {
public:
    using OnLinkParseSuccess = std::function<void(const QString& serverUrl)>;
    using OnVaultIndex = std::function<void(int64_t vaultIndex)>;
    using OnVaultCreated = std::function<void(DeviceAccessRequestResult result, int64_t vaultIndex)>;
    // A TessarynException.
    using OnError = std::function<void(std::exception_ptr exception)>;
    using OnUnexpectedError = std::function<void()>;
    using OnSuccess = std::function<void()>;

    // The shell's handler of set-up links (it opens the Pro vault creation
    // screen with the address); empty until the shell sets it.
    static OnLinkParseSuccess& onLinkParseSuccess();

    // ---- links and addresses ----
    static bool isProSetupLink(const QUrl& uri) { return ProSetupLinks::isProSetupLink(uri); }
    // Hands the link's "url" parameter (decoded) to onLinkParseSuccess. A link
    // without it, with no handler set, or whose address is not https (http
    // only for a loopback host) is reported under "handleProSetupLink" and
    // dropped: nothing else happens, and no server is ever contacted here.
    static void handleProSetupLink(const QUrl& uri);
    static QString extractServerUrlFromSetupUrl(const QString& text) {
        return ProSetupLinks::extractServerUrlFromSetupUrl(text);
    }
    // InvalidServerUrlError ("Not a valid server url"), not a TessarynException.
    static QUrl _serverUriWithDefaultBankId(const QString& serverUrl) {
        return ProSetupLinks::serverUriWithDefaultBankId(serverUrl);
    }

    // ---- enrolment ----

    // Enrols this device for the e-mail address (lower-cased) on the server
    // (normalised first: InvalidServerUrlError before anything is sent).
    // A vault of the list for the same server and address: with an
    // openidSession the access is asked again for it with its stored device
    // key (the answer unused); then onVaultAlreadyExists(its index), nothing
    // created. Otherwise, the identity an earlier attempt for that server and
    // address sent without a settling answer, or a new one: the device id of
    // the first Pro vault on that server (or of an unanswered attempt there;
    // else a new UUID), new device authentication (signing) and password
    // backup (encryption) key pairs and the next index, kept (key files, then
    // the note) before a new orchestrator's client sends
    // "request-device-access"; once answered, the list entry
    // (VaultListOrchestrator::addProVault) and the note forgotten; then
    // onVaultCreated(answer, index). Failures pass on, nothing listed; a
    // refusal (any answer but a server error) also removes the key files and
    // the note.
    static QCoro::Task<> createProVaultWithEmailSubStory(ProVaultConfig config, QString email, QString serverUrl,
                                                         std::optional<QString> openidSession,
                                                         OnVaultCreated onVaultCreated,
                                                         OnVaultIndex onVaultAlreadyExists);

    // createProVaultWithEmailSubStory with the loader hidden once the server
    // answered: authorised or already enrolled, onVaultReady(index); a code
    // sent or pending, onEmailConfirmationNeeded(index).
    static QCoro::Task<> enrolWithEmailSubStory(ProVaultConfig config, QString email, QString serverUrl,
                                                std::optional<QString> openidSession,
                                                OnVaultIndex onEmailConfirmationNeeded, OnVaultIndex onVaultReady);

    // Logs "ProSetupStory.proSetupSubmitEmail", shows the loader, enrols.
    // Authorised or already enrolled: onVaultReady(index); a code sent or
    // pending: onEmailConfirmationNeeded(index). A failure hides the loader,
    // is reported under "proSetupSubmitEmail" and goes to onError or
    // onUnexpectedError.
    static QCoro::Task<> proSetupSubmitEmail(ProVaultConfig config, QString email, QString serverUrl,
                                             OnVaultIndex onEmailConfirmationNeeded, OnVaultIndex onVaultReady,
                                             OnError onError, OnUnexpectedError onUnexpectedError);

    // Logs "ProSetupStory.onValidateEmail", shows the loader, sends the code
    // ("check-device", the server's challenge signed with the device key).
    // Accepted: loader hidden, the vault named as the one to open first,
    // onSuccess(). A revoked device: onDeviceRevoked(exception), then the
    // vault revoked with its device key and removed from this machine, then
    // the loader hidden. Other failures: loader hidden, reported under
    // "onValidateEmail", onError (WrongValidationCodeException,
    // ExpiredCodeException, ...) or onUnexpectedError.
    static QCoro::Task<> onValidateEmail(QString code, int64_t vaultIndex, OnSuccess onSuccess,
                                         OnError onDeviceRevoked, OnError onError,
                                         OnUnexpectedError onUnexpectedError);

    // Logs "ProSetupStory.onResendEmail", shows the loader, asks for the
    // access again with the vault's stored device key (the server sends a new
    // code); loader hidden, onSuccess(). Failures as above, under "onResendEmail".
    static QCoro::Task<> onResendEmail(int64_t vaultIndex, OnSuccess onSuccess, OnError onError,
                                       OnUnexpectedError onUnexpectedError);

    // The server address stored for that Pro vault, unchanged. StateError when
    // the index names no Pro vault.
    static QString getProSetupUrl(int64_t vaultIndex);
};
