#pragma once

// The client of a company's Pro server for one Pro vault. The Pro vault engine
// creates one per Pro vault (owned by a std::shared_ptr: every call keeps the
// client alive until it ends) and keeps it for the whole run. UI thread only.
//
// Every call is a POST of a JSON object to <server address>/api2/<route>
// through ProxiedRequest::postForJSON, sent in one of four ways:
//   - plain (_post): no session; authentication, enrolment and the calls that
//     prove the device by signing a challenge;
//   - with the full session (_postWithReauth): the body carries "deviceSession";
//     an answer 401 runs one full re-authentication (master password and
//     device key), then the call is sent once more with the new session;
//   - with the device-only session (_postWithDeviceOnlyAuth): for a user who no
//     longer knows the master password; the session is obtained with the device
//     key alone and sent last as "deviceOnlySession";
//   - at an address given by the caller (postRequest): the company configuration
//     and the OpenID Connect login.
//
// Bodies list their keys in a fixed order: "userEmail" and "deviceId" first
// (unless a call says otherwise), then "deviceSession" (null before any
// session) for full-session calls, then "appVersion" where the call sends it.
//
// Pro server addresses are https; plain http is accepted for loopback hosts
// only (local test servers). Anything else is refused before sending
// (UnsafeAddressError).
//
// Re-authentications are single-flight: any number of calls answered 401 at
// once cause one "get-authentication-challenges" and one "authenticate", and
// each call then sends its own retry with the new session.
//
// Secrets: the master password is held in guarded memory and dropped by
// disconnect(); sessions, challenge responses and the password never reach a
// log line or an error text (answer bodies in error texts have their session
// values masked).
//
// Answers are read strictly: a body that is not a JSON object, or a key of the
// wrong type, fails the call with JsonTypeError; an answer that matches no rule
// of the call fails it with UnexpectedApiResult. Transport failures and
// ServerInternalErrorException pass through unchanged, also out of a
// re-authentication.

#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/external_models/add_pro_data_response/AddProVaultDataResult.h"
#include "business_logic/external_models/authentication_challenges/PasswordChallenge.h"
#include "business_logic/external_models/browser_setup_preferences/BrowserSetupPreferences.h"
#include "business_logic/external_models/device_access_request_result/DeviceAccessRequestResult.h"
#include "business_logic/external_models/password_reset_request_status/PasswordResetRequestStatus.h"
#include "business_logic/external_models/pro_authorized_devices/ProAuthorizedDevice.h"
#include "business_logic/external_models/pro_data_response/ProDataResponse.h"
#include "business_logic/external_models/pro_password_backup/ProPasswordBackup.h"
#include "business_logic/external_models/pro_public_keys_response/ProPublicKeysResponse.h"
#include "business_logic/external_models/pro_shared_vault_recipient/ProSharedVaultRecipient.h"
#include "business_logic/external_models/pro_vault_config/ProVaultConfig.h"
#include "business_logic/external_models/raw_pro_shared_vault_content/ProSharedVaultRemoteData.h"
#include "business_logic/external_models/raw_pro_shared_vault_content/SharedVaultContentDetails.h"
#include "business_logic/external_models/shamir/DeviceWithBackup.h"
#include "business_logic/external_models/shamir/ShamirConfigChangeToApprove.h"
#include "business_logic/external_models/shamir/ShamirConfigForEndUser.h"
#include "business_logic/external_models/shamir/ShamirHolderShare.h"
#include "business_logic/external_models/shamir/ShamirRecoveryStatus.h"
#include "business_logic/external_models/shamir/ShamirRecoveryToApprove.h"
#include "business_logic/external_models/tessaryn_api_response/TessarynApiResponse.h"
#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/external_models/vault_stats/VaultStats.h"
#include "business_logic/external_models/website_config/WebsiteConfig.h"
#include "business_logic/platform_and_web_services/api/pro/CreatedProSharedVault.h"
#include "business_logic/platform_and_web_services/api/pro/SSOAuthenticatedResult.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/SecretBuffer.h"
#include "business_logic/services/foundation/SingleFlight.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TessarynProApi : public std::enable_shared_from_this<TessarynProApi> {
public:
    // Signed challenges a call sends at most, after its first request, before it
    // gives up with UnexpectedApiResult (a server that keeps asking for a new
    // proof would otherwise hold the client for ever).
    static constexpr int kMaxChallengeRepeats = 3;

    // Create it with std::make_shared: every call keeps the client alive through it.
    explicit TessarynProApi(ProVaultPublicDescription description);
    TessarynProApi(const TessarynProApi&) = delete;
    TessarynProApi& operator=(const TessarynProApi&) = delete;
    ~TessarynProApi();

    const ProVaultPublicDescription& description() const { return m_description; }
    // Replaces the server address of the description (the company configuration
    // named a new one). UnsafeAddressError, nothing changed, for an address that
    // is not https (http only for loopback hosts).
    void setNewServerUrl(const QString& url);

    // ---- sessions and master password ----
    const std::optional<QString>& deviceSession() const { return m_deviceSession; }
    const std::optional<QString>& deviceOnlySession() const { return m_deviceOnlySession; }
    const std::optional<QString>& searchSession() const { return m_searchSession; }

    // Written by the Pro vault engine at unlock and when a new master password is set.
    void setMasterPassword(const QString& password);
    // The same from the password's UTF-8 bytes, taken over without a copy in
    // ordinary memory (a password recovered from Shamir shares).
    void setMasterPassword(SecretBuffer passwordUtf8);
    // Drops the master password held (its guarded memory wiped); the sessions
    // are kept. For a candidate that did not open the vault, and a reset or
    // recovery that stops short.
    void clearMasterPassword() { m_masterPassword.reset(); }
    // The password's UTF-8 bytes in guarded memory; none when not held.
    const std::optional<SecretBuffer>& masterPassword() const { return m_masterPassword; }
    bool hasMasterPassword() const { return m_masterPassword.has_value(); }

    // ---- ways of sending (for the calls of this client) ----

    // Sends body to urlWithCleanEnd(serverUrl) + "/api2/" + route and returns the
    // answer. UnsafeAddressError, before sending, for an address that is not https
    // (http only for loopback hosts).
    static QCoro::Task<TessarynApiResponse> postRequest(QString serverUrl, QString route, Json body);
    // postRequest to the description's server.
    QCoro::Task<TessarynApiResponse> _post(QString route, Json body);
    // 404 raises ProServerNotFoundException; 401 runs fullReauth() (its failure is
    // raised), puts the new session in place of the body's "deviceSession" (when the
    // body has that key) and sends once more, returning that answer unchecked.
    QCoro::Task<TessarynApiResponse> _postWithReauth(QString route, Json body);
    // The same with a body made by makeBody, once for each sending (the second
    // one after the re-authentication, so it carries the new session): a body
    // of megabytes is never copied to be kept for a second sending.
    QCoro::Task<TessarynApiResponse> _postMadeWithReauth(QString route, std::function<Json()> makeBody);
    // Gets a device-only session first when none is held and puts it last in the
    // body as "deviceOnlySession". 404 raises ProServerNotFoundException; a first
    // answer 401 whose body is a JSON object with "error" "badDeviceSession" renews
    // the session and sends once more (a 401 body that is not a JSON object raises
    // UnexpectedApiResult); every other answer is returned.
    QCoro::Task<TessarynApiResponse> _postWithDeviceOnlyAuth(QString route, Json body, bool isRetry = false);

    // Completes when a new full session is held: challenges (a DeviceChallenge
    // alone fails with ReauthenticationWithDeviceChallengeError), the password
    // challenge response, the signed device challenge, "authenticate". Without a
    // master password it fails at once with WrongMasterPasswordException and sends
    // nothing (a wrong answer would count toward a block on the server). Callers
    // that arrive while one runs wait for it and share its outcome.
    QCoro::Task<> fullReauth();
    // Completes when a new device-only session is held. While a full
    // re-authentication runs, waits for it and takes its session; otherwise signs
    // the device challenge of either kind of challenge answer and calls
    // "authenticate-device-only". Single-flight like fullReauth().
    QCoro::Task<> _deviceOnlyReauth();
    // "" when no master password is held; else the response computed in a
    // background worker with the challenge's (bounded) Argon2 costs.
    QCoro::Task<QString> _getPasswordChallengeResponse(PasswordChallenge passwordChallenge);

    // ---- authentication ----

    // "get-authentication-challenges" {userEmail, deviceId}.
    QCoro::Task<AuthenticationChallenges> getAuthenticationChallenges();
    // "authenticate" {deviceId, userEmail, passwordChallengeResponse,
    // deviceChallengeResponse}; stores the new full session.
    QCoro::Task<> authenticate(QString deviceChallengeResponse, QString passwordChallengeResponse);
    // "authenticate-device-only"; stores the new device-only session.
    QCoro::Task<> authenticateDeviceOnly(QString deviceChallengeResponse);
    // "disconnect" {deviceSession}; then the full session, the search session and
    // the master password are dropped (the device-only session is kept). Failures
    // are reported under "TessarProApiAuthentication.disconnect", never raised,
    // except faults of the program itself (std::logic_error).
    QCoro::Task<> disconnect();

    // ---- vault data ----

    QCoro::Task<ProDataResponse> getVaultData();
    // Returns the server's new "lastUpdatedAt"; OutdatedDataException when the
    // server holds newer data.
    QCoro::Task<QString> updateVaultData(QString lastUpdatedAt, QString newEncryptedData, VaultStats vaultStats);
    // The first upload of a newly enrolled device's vault data (plain, proved by
    // the signed challenge the caller got with "empty_data"); the answer's session
    // becomes this client's full session. An expired challenge is replaced by a
    // fresh one and the data sent again (at most kMaxChallengeRepeats times).
    QCoro::Task<AddProVaultDataResult> addProVaultData(QString deviceChallengeResponse, QString newEncryptedData,
                                                       QString sharingPublicKey, QString signingPublicKey);
    QCoro::Task<ProPublicKeysResponse> checkMyPublicKeys(QString sharingPublicKey, QString signingPublicKey);

    // ---- authorised devices ----

    QCoro::Task<std::vector<ProAuthorizedDevice>> getAuthorizedDevices();
    QCoro::Task<> renameDevice(QString deviceToRename, QString newName);
    // Tells the server the device's current name and system. Never raises: a
    // failure is reported under "TessarProApiAuthentication.updateDeviceMetadata"
    // and the result is false; true when the server accepted the metadata (so the
    // caller stores it only then).
    QCoro::Task<bool> updateDeviceMetadata(QString deviceName, QString osNameAndVersion);
    // The same call for a caller that acts on the outcome: true when the server
    // accepted the metadata, false when it answered the signed request with
    // another challenge (logged); other failures raised, not reported
    // (ProDeviceRevokedException when the server deleted the device).
    QCoro::Task<bool> sendDeviceMetadata(QString deviceName, QString osNameAndVersion);

    // ---- device authorisation ----

    QCoro::Task<DeviceAccessRequestResult> requestDeviceAccess(QString deviceName, QString devicePublicKey,
                                                               std::optional<QString> openidSession,
                                                               QString osNameAndVersion);
    QCoro::Task<> checkDevice(QString deviceValidationCode);
    QCoro::Task<> revokeAnyDeviceWhithFullAuthentication(QString deviceToDelete);
    QCoro::Task<> selfRevokeDeviceWhithoutFullAuthentication(
        QString deviceToDelete, std::optional<QString> deviceChallengeResponse = std::nullopt);

    // ---- password reset ----

    QCoro::Task<> backupPassword(std::vector<ProPasswordBackup> backups);
    QCoro::Task<QString> getPasswordBackup(std::optional<QString> deviceChallengeResponse = std::nullopt,
                                           std::optional<QString> openidSession = std::nullopt,
                                           std::optional<QString> resetToken = std::nullopt);
    QCoro::Task<PasswordResetRequestStatus> requestPasswordReset(
        std::optional<QString> deviceChallengeResponse = std::nullopt);

    // ---- company configuration ----

    // "bank-config" at url, before or outside any session.
    static QCoro::Task<ProConfigResponse> getProConfig(QString url);
    QCoro::Task<std::vector<WebsiteConfig>> getUrlList();

    // ---- OpenID Connect ----

    // Redeems an authorisation code at serverUrl. On the server's
    // "authentication_failed", calls failure("authentication_failed") (when given)
    // and returns none.
    static QCoro::Task<std::optional<SSOAuthenticatedResult>> authenticateWithOpenidAuthCode(
        QString authCode, QString serverUrl, QString codeVerifier, QString nonce,
        std::function<void(const QString&)> failure, QString openidConfigurationUrl);

    // ---- browser set-up preference ----

    QCoro::Task<BrowserSetupPreferences> getBrowserSetupPreference();
    QCoro::Task<> setBrowserSetupPreference(bool forceUseSafeBrowserSetup);

    // ---- shared vaults (TessarynProApiSharedVaultData.cpp) ----
    // Full session; bodies "userEmail", "deviceId", "deviceSession", "appVersion",
    // then the call's keys. Every text handed in is already encrypted or sealed.

    // The new shared vault's number (a JSON integer) and version stamp.
    QCoro::Task<CreatedProSharedVault> createProSharedVault(QString encryptedData, QString encryptedSharedVaultKey,
                                                            QString sharedVaultName);
    // SharedVaultAccessRevokedException when the server still answers 401 after
    // the re-authentication (the user no longer has access).
    QCoro::Task<ProSharedVaultRemoteData> getSharedVaultData(int64_t sharedVaultId);
    // Logs the answer (cut and masked) first. Returns the new "lastUpdatedAt";
    // OutdatedDataException when the server holds a newer version.
    // lastUpdatedAt: the stamp last received for this shared vault (null when none).
    QCoro::Task<QString> updateSharedVaultData(SharedVaultContentDetails contentDetails,
                                               std::optional<QString> lastUpdatedAt, QString newEncryptedData,
                                               int64_t sharedVaultId, VaultStats vaultStats);
    QCoro::Task<> renameSharedVaultData(QString newName, int64_t sharedVaultId);
    QCoro::Task<> deleteSharedVaultData(int64_t sharedVaultId);

    // ---- shared vault recipients (TessarynProApiSharedVaultRecipient.cpp) ----

    QCoro::Task<std::vector<ProSharedVaultRecipientWithEmail>> getRecipientsForSharedVaults(int64_t sharedVaultId);
    // Sends the search session held (null for the first search); an answer's
    // "searchSession" replaces it, an answer without one keeps it.
    QCoro::Task<std::vector<QString>> getMatchingEmailAddressesForSharing(QString emailAddressSearch);
    // An error status (an address the company does not know) or an empty
    // body: UnexpectedApiResult.
    QCoro::Task<ProSharedVaultRecipientWithPublicKey> getRecipientPublicKey(QString emailAddress);
    // The access level travels as its name ("blind", "reader", "editor", "owner").
    QCoro::Task<> addRecipientToSharedVault(AccessLevel accessLevel, QString encryptedSharedVaultKey,
                                            int64_t recipientId, int64_t sharedVaultId);
    QCoro::Task<> removeRecipientsFromSharedVault(std::vector<int64_t> recipientIds, int64_t sharedVaultId);
    // LastOwnerException when the change would leave the shared vault without an owner.
    QCoro::Task<> updateRecipientsRightsOnSharedVault(std::vector<int64_t> recipientIds, int64_t sharedVaultId,
                                                      AccessLevel updatedAccessLevel);

    // ---- Shamir backup and recovery (TessarynProApiShamir.cpp) ----
    // Every answer 301 or 404 raises ProServerNotFoundException.
    // Shareholder and backup owner: full session, bodies "userEmail", "deviceId",
    // "deviceSession", then the call's keys (no "appVersion").

    // Elements that cannot be read (other than by a JsonTypeError, which fails
    // the call) are reported under "TessarynProApiShamir.getShamirConfigs" with
    // their position only, and left out.
    QCoro::Task<std::vector<ShamirConfigForEndUser>> getShamirConfigs();
    QCoro::Task<std::vector<ShamirConfigChangeToApprove>> retrieveShamirConfigChangesToApprove();
    QCoro::Task<ShamirRecoveryToApproveResponse> retrieveShamirRecoveriesToApprove();
    // Also sends the company name of the description's configuration and the server address.
    QCoro::Task<> sendSecurityAlertForBrokenChainIntegrity(QString brokenShamirChain);
    QCoro::Task<> updateShamirBackup(std::vector<ShamirHolderShare> holderShares, int64_t shamirConfigId);
    // AlreadySignedException on 403 "already_signed".
    QCoro::Task<> signShamirConfigChange(bool approved, int64_t shamirConfigId, QString signature, QString signedAt);
    QCoro::Task<> denyShamirRequestApproval(int64_t shamirConfigId, int64_t targetVaultId);
    QCoro::Task<> openShamirShares(std::vector<QString> openShares, int64_t shamirConfigId, int64_t targetVaultId);
    QCoro::Task<> finishShamirRecovery();

    // A user who is recovering: device-only session, bodies "userEmail",
    // "deviceId", the call's keys, then "deviceOnlySession".

    QCoro::Task<std::vector<DeviceWithBackup>> getDevicesWithStandardBackup();
    // ShamirRecoveryAlreadyPendingException / ShamirConfigNotFoundException on the server's 403.
    QCoro::Task<> requestShamirRecovery(QString protectedKeyPair, QString publicKey);
    QCoro::Task<ShamirRecoveryStatus> getShamirRecoveryStatus();
    // The challenge's Argon2 costs are checked (JsonFormatError outside the bounds).
    QCoro::Task<PasswordChallenge> getRecoveryPasswordChallenge();
    // The "protectedRecoveryKey" text; WrongMasterPasswordException when the
    // server refuses the response (401 once the device-only session was renewed).
    QCoro::Task<QString> getRecoveryKeyPair(QString passwordChallengeResponse);
    QCoro::Task<> abortShamirRecovery();

private:
    // {userEmail, deviceId}.
    Json plainBody() const;
    // {userEmail, deviceId, deviceSession, appVersion (when withAppVersion)}.
    Json fullSessionBody(bool withAppVersion = true) const;
    // {userEmail, deviceId, deviceName, deviceType "Linux", osFamily "linux",
    // osNameAndVersion, installType "store", appVersion}: how this device describes itself.
    Json deviceDescriptionBody(const QString& deviceName, const QString& osNameAndVersion) const;
    // The device challenge signed with this vault's device authentication key.
    QCoro::Task<QString> signDeviceChallenge(QString deviceChallenge);
    // A plain call that proves the device by a signed challenge: sends body; 404
    // raises ProServerNotFoundException; an answer that `settles` accepts ends
    // the exchange; an answer holding "deviceChallenge" has it signed and the
    // call sent again with the signature in "deviceChallengeResponse" (in place
    // when the body has the key, else last), at most kMaxChallengeRepeats times,
    // then UnexpectedApiResult. Returns the first answer that settles or holds
    // no challenge (a body that is neither empty nor a JSON object: JsonTypeError).
    QCoro::Task<TessarynApiResponse> postProvingDevice(QString route, Json body,
                                                       std::function<bool(const TessarynApiResponse&)> settles = {});

    QCoro::Task<> runFullReauth();
    QCoro::Task<> runDeviceOnlyReauth();
    // One request of "update-device-metadata": the challenge to sign, or none.
    QCoro::Task<std::optional<QString>> _updateDeviceMetadata(std::optional<QString> deviceChallengeResponse,
                                                              QString deviceName, QString osNameAndVersion);

    ProVaultPublicDescription m_description;
    std::optional<QString> m_deviceSession;
    std::optional<QString> m_deviceOnlySession;
    std::optional<QString> m_searchSession;
    // Counts the disconnections, so that an answer to a call sent before one is recognised.
    std::uint64_t m_disconnectCount = 0;
    std::optional<SecretBuffer> m_masterPassword;
    SingleFlight m_fullReauth;
    SingleFlight m_deviceOnlyReauth;
};
