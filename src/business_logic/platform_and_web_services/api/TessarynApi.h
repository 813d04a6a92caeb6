#pragma once

// The client of the personal synchronisation service (the personal server).
//
// One instance lives in the service registry for the whole run. It holds
// nothing but the application version it sends and the service's origin, both
// fixed at construction: no session, no cache, no retry, no lock. Every
// operation is one JSON POST through ProxiedRequest::postForJSON to
// origin + "/api/" + route (the four first-version routes) or
// origin + "/api2/" + route (every other one), whose body starts with
// "appVersion"; the reply is then checked and read. Operations may run side by
// side, and the client may be dropped while some are under way (nothing of it
// is used once a request has gone out).
//
// Reply checks (each operation names its own):
//   Always       the body is read as a JSON object whatever the status; an
//                "error" key raises (see below), else the keys are read.
//   On failure   the body is read only for a status outside 200-299 (above
//                299 for revokeDevice); an "error" key raises; an object
//                without one counts as done and leaves one log line naming
//                the route and the status.
//   If not empty an empty body is done; otherwise the body is read as a JSON
//                object and an "error" key raises.
//   Status       the status alone decides.
// An "error" value "deprecated_app" raises DeprecatedAppException,
// "device_revoked" PersoDeviceRevokedException, then the operation's own codes
// are tried in their order, and any other value raises UnexpectedApiResult.
//
// Failures: every key read must be present with its JSON type (integers must
// be JSON integers) unless the operation says it may be missing or null:
// JsonTypeError / JsonFormatError naming the key, never the value; a body that
// is not a JSON object is a JsonFormatError (or JsonTypeError for another JSON
// value). Transport failures and server errors of the HTTP layer
// (HttpTransportError, ServerInternalErrorException) pass through unchanged.
// Replies of more than a million characters (a vault's whole event log) are
// read in a worker thread, so the UI thread never waits on them.

#include "business_logic/external_models/app_version_informations_dto/AppVersionInformationsDto.h"
#include "business_logic/external_models/device_sync_status/DeviceSyncStatusResponse.h"
#include "business_logic/external_models/emergency_message/EmergencyMessage.h"
#include "business_logic/external_models/encrypted_event/EncryptedEvent.h"
#include "business_logic/external_models/encrypted_event_queue_item/EncryptedEventQueueItem.h"
#include "business_logic/external_models/install_type/InstallType.h"
#include "business_logic/external_models/perso_vault_events_response/PersoVaultEventsResponse.h"
#include "business_logic/external_models/physical_data_transfer/PhysicalDataTransfer.h"
#include "business_logic/external_models/tessaryn_api_response/TessarynApiResponse.h"
#include "business_logic/external_models/trusted_contact_data/TrustedContactData.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The personal vault on whose behalf a shared-vault or trusted-contact call is
// made: its server identifier ("vaultId"), its authentication code
// ("vaultAuthCode") and this device's index in it ("deviceIndex"). These three
// keys come first in those calls' bodies, right after "appVersion".
struct PersoVaultServerAccess {
    QString vaultId;
    QString vaultAuthCode;
    int64_t deviceIndex = 0;
};

// What a support request carries, in the order it is sent. "osFamily" is always
// "linux" and "deviceType" always "Linux".
struct ContactSupportRequest {
    bool isPro = false;
    std::optional<QString> bankName;   // null when absent
    std::optional<QString> serverUrl;  // null when absent
    QString osNameAndVersion;
    QString deviceName;
    InstallType installType = InstallType::store;
    // Sent as "appVersion" in place of the client's plain version.
    QString appVersionWithBuildNumber = getAppVersionWithBuildNumber();
    QString deviceUUID;
    QString emailObject;
    QString emailAddress;
    QString emailMessage;
    // Log file name to content, in this order.
    std::vector<LogFileContent> logs;
};

class TessarynApi {
public:
    // appVersion: the version without build number (cachedAppVersion()).
    // personalServiceOrigin: scheme, host and port of the personal server.
    explicit TessarynApi(QString appVersion,
                         QString personalServiceOrigin = DeploymentSettings::fromBuild().personalServiceOrigin);

    const QString& appVersion() const { return m_appVersion; }
    const QString& personalServiceOrigin() const { return m_origin; }

    // ---- PersoVaultSyncAPI: a personal vault's events ("/api2/") ----

    // "create-perso-vault" {syncAuthCode} → "vaultSyncId" (text). Always.
    QCoro::Task<QString> getVaultSyncID(QString syncAuthCode) const;
    // "get-perso-vault-events" {vaultSyncId, syncAuthCode, deviceIndex,
    // lastEventIndex (-1 when none held)} → the whole reply. Always.
    QCoro::Task<PersoVaultEventsResponse> getPersoVaultEvents(QString vaultSyncId, QString syncAuthCode,
                                                              int64_t deviceIndex, int64_t lastEventIndex) const;
    // "update-perso-vault-events" {vaultSyncId, syncAuthCode, deviceIndex,
    // encryptedEventsQueue, encryptedMissingEvents} → "insertedEventIdsMap":
    // tempId to server index. Always. The map must name each tempId sent
    // exactly once (as its decimal text) and give distinct indexes of 0 or
    // more: a key that names no tempId sent, a repeated or negative index is
    // UnexpectedApiResult; a map that leaves out some tempIds is
    // IncompleteServerUpdateException. Nothing is returned from a refused map.
    QCoro::Task<std::map<int64_t, int64_t>> updatePersoVaultEvents(
        QString vaultSyncId, QString syncAuthCode, int64_t deviceIndex,
        std::vector<EncryptedEventQueueItem> encryptedEventsQueue,
        std::vector<EncryptedEvent> encryptedMissingEvents) const;
    // "update-device-sync-status" {vaultSyncId, syncAuthCode, deviceIndex,
    // lastEventIndex, missingEventIds}. If not empty.
    QCoro::Task<> updateDeviceSyncStatus(QString vaultSyncId, QString syncAuthCode, int64_t deviceIndex,
                                         int64_t lastEventIndex, std::vector<int64_t> missingEventIds) const;
    // "get-device-sync-statuses" {vaultSyncId, syncAuthCode, deviceIndex} → "devices". Always.
    QCoro::Task<std::vector<DeviceSyncStatusResponse>> listDeviceSyncStatuses(QString vaultSyncId,
                                                                               QString syncAuthCode,
                                                                               int64_t deviceIndex) const;
    // "get-all-perso-vault-events" {vaultSyncId, syncAuthCode} → "allEvents". Always.
    QCoro::Task<std::vector<ServerEventResponse>> getAllPersoVaultEvents(QString vaultSyncId,
                                                                         QString syncAuthCode) const;
    // "revoke-device" {vaultId, syncAuthCode, deviceIndex, deviceToRevokeIndex}.
    // On failure, a status above 299 being the failure.
    QCoro::Task<> revokeDevice(QString vaultId, QString syncAuthCode, int64_t deviceIndex,
                               int64_t deviceToRevokeIndex) const;

    // ---- PersoSharedVaultAPI: personal shared vaults ("/api2/") ----
    // Each body: appVersion, vaultId, vaultAuthCode, deviceIndex, then the keys named.

    // "create-shared-vault" → "sharedVaultId" (text). Status 408 raises
    // TimeOutAPIException before anything else; then Always.
    QCoro::Task<QString> createSharedVault(PersoVaultServerAccess access) const;
    // "get-shared-vault-events" {lastSharedEventIndex, sharedVaultId} → the
    // whole reply. Always; "revoked" RevokedContactException,
    // "shared_vault_access_revoked" SharedVaultAccessRevokedException,
    // "shared_vault_missing_error" SharedVaultMissingException.
    QCoro::Task<PersoVaultEventsResponse> getSharedVaultEvents(PersoVaultServerAccess access,
                                                               int64_t lastSharedEventIndex,
                                                               QString sharedVaultId) const;
    // "update-shared-vault-events" {sharedVaultId, encryptedEventsQueue,
    // encryptedMissingEvents} → "insertedEventIdsMap", checked as for the
    // personal vault. Always; "shared_vault_access_revoked".
    QCoro::Task<std::map<int64_t, int64_t>> updateSharedVaultEvents(
        PersoVaultServerAccess access, QString sharedVaultId, std::vector<EncryptedEventQueueItem> encryptedEventsQueue,
        std::vector<EncryptedEvent> encryptedMissingEvents) const;
    // "update-shared-vault-device-sync-status" {sharedVaultId, lastEventIndex,
    // missingEventIds}. On failure; "shared_vault_access_revoked".
    QCoro::Task<> updateSharedVaultDeviceSyncStatus(PersoVaultServerAccess access, QString sharedVaultId,
                                                    int64_t lastEventIndex, std::vector<int64_t> missingEventIds) const;
    // "invite-contact-to-shared-vault" {sharedVaultId, contactRelationshipId,
    // allVaultEvents}. On failure; "contact_relationship_revoked"
    // RevokedContactException, "pending_invitation" PendingInvitationException,
    // "shared_vault_access_revoked".
    QCoro::Task<> inviteContactToSharedVault(PersoVaultServerAccess access, QString sharedVaultId,
                                             QString contactRelationshipId,
                                             std::vector<EncryptedEvent> allVaultEvents) const;
    // "remove-recipient-from-shared-vault" {sharedVaultId, recipientVaultId}. On failure;
    // "shared_vault_access_revoked" raises SharedVaultAccessRevokedException.
    QCoro::Task<> removeRecipientFromSharedVault(PersoVaultServerAccess access, QString sharedVaultId,
                                                 QString recipientVaultId) const;
    // "acknowledge-shared-vault-revocation" {sharedVaultId}. On failure.
    QCoro::Task<> acknowledgeSharedVaultRevocation(PersoVaultServerAccess access, QString sharedVaultId) const;

    // ---- Trusted contacts ("/api2/") ----
    // Each body: appVersion, vaultId, vaultAuthCode, deviceIndex, then the keys
    // named. "revoked" raises RevokedContactException and "pending_invitation"
    // PendingInvitationException where an operation lists them.

    // TrustedContactRelationshipAPI
    // "create-trusted-contact-relationship" → "contactRelationshipId". Always.
    QCoro::Task<QString> createTrustedContactRelationship(PersoVaultServerAccess access) const;
    // "revoke-contact-relationship" {contactRelationshipId}. On failure.
    QCoro::Task<> revokeContactRelationship(PersoVaultServerAccess access, QString contactRelationshipId) const;
    // "clean-up-contact-relationship" {contactRelationshipId}. On failure.
    QCoro::Task<> cleanupContactRelationship(PersoVaultServerAccess access, QString contactRelationshipId) const;

    // TrustedContactInvitationAPI
    // "generate-contact-invitation" {encryptedContactData, invitationAuthCode,
    // contactRelationshipId} → "invitationId", "expirationDate". Always.
    QCoro::Task<TrustedContactInvitationResponse> generateContactInvitation(PersoVaultServerAccess access,
                                                                            QString encryptedContactData,
                                                                            QString invitationAuthCode,
                                                                            QString contactRelationshipId) const;
    // "get-contact-invitation-data" {invitationId, invitationAuthCode} →
    // "encryptedContactData". Always; "cannot_self_accept_invitation"
    // SelfInvitationException, "bad_sync_id" ContactInvitationRevokedException.
    QCoro::Task<QString> getContactInvitationData(PersoVaultServerAccess access, QString invitationId,
                                                  QString invitationAuthCode) const;
    // "get-contact-vault-id" {contactRelationshipId} → "contactVaultId".
    // Always; revoked, pending_invitation.
    QCoro::Task<QString> getContactVaultId(PersoVaultServerAccess access, QString contactRelationshipId) const;

    // TrustedContactSyncAPI
    // "send-message-to-trusted-contact" {contactRelationshipId, encryptedMessage}. On failure; revoked.
    QCoro::Task<> sendMessageToTrustedContact(PersoVaultServerAccess access, QString contactRelationshipId,
                                              QString encryptedMessage) const;
    // "get-contact-messages" {contactRelationshipId} → "messages" (texts).
    // Always; revoked, pending_invitation.
    QCoro::Task<std::vector<QString>> getContactMessages(PersoVaultServerAccess access,
                                                         QString contactRelationshipId) const;
    // "clean-up-contact-messages" {contactRelationshipId}. On failure; revoked.
    QCoro::Task<> cleanUpContactMessages(PersoVaultServerAccess access, QString contactRelationshipId) const;

    // TrustedContactDataBackupAPI
    // "entrust-contact-with-data-backups" {contactRelationshipId,
    // encryptedDeviceBackups}. On failure; revoked, pending_invitation.
    QCoro::Task<> entrustContactWithDataBackups(PersoVaultServerAccess access, QString contactRelationshipId,
                                                QString encryptedDeviceBackups) const;
    // "get-contact-data-backups" {contactRelationshipId} → "backups" (text;
    // none when null or missing). Always; revoked, pending_invitation.
    QCoro::Task<std::optional<QString>> getContactDataBackups(PersoVaultServerAccess access,
                                                              QString contactRelationshipId) const;
    // "stop-trusting-contact-with-data-backups" {contactRelationshipId}. On
    // failure; revoked, pending_invitation.
    QCoro::Task<> stopTrustingContactWithDataBackups(PersoVaultServerAccess access,
                                                     QString contactRelationshipId) const;

    // ---- PhysicalDataTransfer: one-time transfers between devices ----
    // "syncType": "DATA_RECOVERY", "PASSWORD_RECOVERY" or "NEW_DEVICE".

    // "/api2/sendEncryptedDataForOneTimeSync" {encryptedData, syncCode,
    // syncType, vaultSyncId, vaultAuthCode, deviceIndex}: status 201 gives the
    // transfer's identifier and expiry; any other status UnexpectedApiResult.
    QCoro::Task<PhysicalDataTransferServerMetadata> sendPhysicalTransferEncryptedData(
        QString encryptedData, QString syncCode, PhysicalDataTransferType syncType, QString vaultSyncId,
        QString vaultAuthCode, int64_t deviceIndex) const;
    // "/api/getEncryptedDataForOneTimeSync" {syncId, syncCode, syncType} →
    // "data". "bad_sync_id" PhysicalTransferBadId, "expired"
    // PhysicalTransferExpired, "already_consumed" PhysicalTransferAlreadyConsumed,
    // "bad_sync_code" PhysicalTransferBadCode.
    QCoro::Task<QString> getPhysicalTransferEncryptedData(QString syncId, QString syncCode,
                                                          PhysicalDataTransferType syncType) const;
    // "/api/getOneTimeSyncStatus" {syncId, syncCode, syncType "NEW_DEVICE"} →
    // "syncStatus" "PENDING", "COMPLETE" or "EXPIRED"; any other text raises
    // NotImplementedError "Unknown TransferStatus " + the text.
    QCoro::Task<PhysicalDataTransferStatus> getPhysicalTransferStatus(QString syncId, QString syncCode) const;
    // "/api/cancelOneTimeSync" {syncId, syncCode, syncType "NEW_DEVICE"}. If not empty.
    QCoro::Task<> cancelPhysicalTransfer(QString syncId, QString syncCode) const;

    // ---- Application-wide services ("/api2/" unless said) ----

    // DeviceSocketPortAPI: "set-device-socket-port" {deviceUuid, socketPort}.
    // 200 done, 404 ProServerNotFoundException, 408 TimeOutAPIException, any
    // other status UnexpectedApiResult; the body is not read.
    QCoro::Task<> setDeviceSocketPort(QString deviceUuid, int64_t socketPort) const;
    // ProServerRedirection: "get-pro-server-redirection" {url} → on 200
    // "redirectionUrl" (none when null or missing); 404
    // ProServerNotFoundException, 408 TimeOutAPIException, else
    // UnexpectedApiResult. An address that is not https (plain http only for
    // this machine) is UnexpectedApiResult: it would become a Pro server address.
    QCoro::Task<std::optional<QString>> getProServerRedirection(QString url) const;
    // CheckIsPartnerAPI: "/api/checkPartner" {dataReceiverUrl, baseVersion (the
    // client's version)} → true exactly for status 204; the body is not read.
    QCoro::Task<bool> checkIsPartner(QString dataReceiverUrl) const;
    // ContactSupportAPI: "contact-support" with the request's keys (its
    // version with build number first, as "appVersion"). 200-299 done, any
    // other status UnexpectedApiResult.
    QCoro::Task<> contactSupport(ContactSupportRequest request) const;
    // FetchAppVersionInformationsAPI: "get-app-versions" → the body read as
    // AppVersionInformationsDto; neither status nor "error" is looked at.
    QCoro::Task<AppVersionInformationsDto> fetchAppVersionInformations() const;
    // GetEmergencyMessageAPI: "get-emergency-message" → the body read as
    // EmergencyMessageResponseDto; neither status nor "error" is looked at.
    QCoro::Task<EmergencyMessageResponseDto> getEmergencyMessage() const;

private:
    enum class ApiVersion { v1, v2 };

    // One call: origin + "/api" ("2" for v2) + "/" + route, body = {"appVersion"}
    // then body's entries in order (an entry "appVersion" replaces the value).
    QCoro::Task<TessarynApiResponse> post(QString route, Json body, ApiVersion version) const;
    // A body starting with vaultId, vaultAuthCode and deviceIndex.
    static Json accessBody(const PersoVaultServerAccess& access);

    QString m_appVersion;
    QString m_origin;
};
