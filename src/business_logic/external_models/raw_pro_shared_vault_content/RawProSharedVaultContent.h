#pragma once

// The decrypted content of one Pro shared vault: its items with their password
// history, and the counter from which the identifiers of new elements are
// drawn. Identifiers stored here are bare (no shared-vault prefix).
//
// Reading seeds the password history with each account's current password and
// repairs duplicate identifiers; writing merges the content's own map over the
// JSON it was read from, so that keys written by newer versions survive.

#include "business_logic/external_models/item_records/ConnectorAccountDTO.h"
#include "business_logic/external_models/item_records/FolderDTO.h"
#include "business_logic/external_models/item_records/InternetAccountDTO.h"
#include "business_logic/external_models/item_records/PasswordHistoryEntry.h"
#include "business_logic/external_models/item_records/SecureCodeDTO.h"
#include "business_logic/external_models/raw_pro_shared_vault_content/SharedVaultContentDetails.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/external_models/vault_stats/VaultStats.h"
#include "business_logic/services/foundation/OpaqueJson.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class TessarynEvent;

// Texts of the events a Pro shared vault refuses.
namespace proSharedVaultRefusal {
inline const QString kIban = QStringLiteral("No iban on a shared vault");
inline const QString kCreditCard = QStringLiteral("No credit card on a shared vault");
inline const QString kMoveSharedVaultIntoFolder = QStringLiteral("Cannot move a shared vault inside a shared vault");
inline const QString kSharedVaultEvent = QStringLiteral("No shared vault event on a shared vault");
inline const QString kPersoSharedVaultEvent = QStringLiteral("No PERSO shared vault event on a PRO shared vault");
inline const QString kGeneratePasswordBackupKey =
    QStringLiteral("Cannot generate password backup key on a shared vault");
inline const QString kAddDevice = QStringLiteral("Cannot add a device on a shared vault");
inline const QString kUpdateMasterPassword = QStringLiteral("Cannot update master password on a shared vault");
inline const QString kRemoveDevice = QStringLiteral("Cannot remove a device on a shared vault");
inline const QString kTrustedContact = QStringLiteral("No trusted contact on a shared vault");
} // namespace proSharedVaultRefusal

class RawProSharedVaultContent {
public:
    std::int64_t lastElementID = 0;
    std::vector<FolderDTO> folderList;
    std::vector<InternetAccountDTO> internetAccountList;
    std::vector<ConnectorAccountDTO> connectorAccountList;
    std::vector<SecureCodeDTO> secureCodeList;
    std::vector<PasswordHistoryEntry> passwordHistory; // in the order entries were added
    std::optional<bool> isOneElementVault;             // one shared element (true) or a folder (false)

    RawProSharedVaultContent() = default;
    RawProSharedVaultContent(std::vector<ConnectorAccountDTO> connectorAccountList, std::vector<FolderDTO> folderList,
                             std::vector<InternetAccountDTO> internetAccountList,
                             std::optional<bool> isOneElementVault, std::int64_t lastElementID,
                             std::vector<PasswordHistoryEntry> passwordHistory,
                             std::vector<SecureCodeDTO> secureCodeList);

    // Reads a decrypted content. Strict (JsonTypeError naming the key), then:
    // the history gets an entry (dated 12 July 2023, local midnight, at the
    // front) for every account whose current password it lacks; duplicate
    // identifiers among codes, then accounts, are repaired with fresh
    // identifiers. The counter is the largest of 0, the stored "lastElementID"
    // and every numeric identifier of the four item lists, taken before the
    // repair, so that no identifier it hands out is already in use (a repair
    // that needs one more identifier than the int64 range holds raises
    // JsonFormatError naming "lastElementID").
    static RawProSharedVaultContent fromJson(const Json& map);

    // The content's map merged over the map it was read from.
    Json toJson() const;
    // The content's own map, the seven keys in writing order.
    Json ownJson() const;

    // A new shared vault's content.
    static RawProSharedVaultContent empty(bool isOneElementVault);

    // Advances the counter and returns its decimal text. Raises
    // CorruptedVaultDataException when the counter is at the int64 maximum.
    QString nextElementID();

    // Applies one event in place. A kind that a shared vault refuses raises
    // EventRefusedException with its text and leaves the content untouched.
    void applyEvent(const TessarynEvent& event, const IdRemapping& remapping = {});
    // As applyEvent, but a refused event is reported and skipped (false), so
    // that one bad event never makes the shared vault unusable.
    bool applyEventOrSkip(const TessarynEvent& event, const IdRemapping& remapping = {});

    // The identifier inside this shared vault: the part after the last "/",
    // then through the remapping when it holds that part.
    static QString remappedUnprefixedId(const IdRemapping& remapping, const QString& id);

    // True when the folder `folderId` is `ancestorId` or lies below it. Walks up
    // the stored parents once each, so a cycle in stored data ends the walk.
    bool folderIsWithin(const QString& folderId, const QString& ancestorId) const;

    // What the Pro server is told about the items, in clear.
    SharedVaultContentDetails getContentDetailsForServerView() const;
    // Statistics of the internet accounts and secure codes; ratings are kept
    // for the shared vault named vaultKey (see computeVaultStats).
    VaultStats getStats(const PasswordOccurrences& passwordOccurrences, const QString& vaultKey) const;

    // The map the content was read from (empty for a content made here).
    const Json& sourceMap() const { return m_sourceMap.json(); }

    // The fields (not the source map).
    bool operator==(const RawProSharedVaultContent& other) const;
    // Counts only: no secret.
    QString toString() const;

    // Raises EventRefusedException with the text.
    [[noreturn]] static void refuse(const QString& message);

private:
    OpaqueJson m_sourceMap{Json::object()};
};
