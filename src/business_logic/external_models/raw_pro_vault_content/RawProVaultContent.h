#pragma once

// The decrypted content of one Pro vault: its item lists, the password history
// of its accounts, the user's key pairs, the per-device password-backup public
// keys and where each Pro shared vault is shown in the folder tree.
//
// Reading repairs duplicate identifiers and sets the element counter so that it
// never hands out an identifier already used; writing merges the content's own
// map over the JSON it was read from, so that keys written by newer versions
// survive (rawProVaultContentMergeMaps). Events change the content in place
// through applyEvent.

#include "business_logic/external_models/item_records/ConnectorAccountDTO.h"
#include "business_logic/external_models/item_records/CreditCardDTO.h"
#include "business_logic/external_models/item_records/DevicePasswordBackupPublicKey.h"
#include "business_logic/external_models/item_records/FolderDTO.h"
#include "business_logic/external_models/item_records/IbanDTO.h"
#include "business_logic/external_models/item_records/InternetAccountDTO.h"
#include "business_logic/external_models/item_records/PasswordHistoryEntry.h"
#include "business_logic/external_models/item_records/SecureCodeDTO.h"
#include "business_logic/services/cryptography/Base64KeyPair.h"
#include "business_logic/services/foundation/OpaqueJson.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TessarynEvent;
struct ProItemLists;

// Identifier remapping used when queued events are replayed over a newer
// content: an identifier found in the map is replaced by its value.
using IdRemapping = QHash<QString, QString>;

// Texts of the events a Pro vault refuses.
namespace proVaultRefusal {
inline const QString kSharedVaultEvent = QStringLiteral("No shared vault event on a pro vault");
inline const QString kPersoSharedVaultEvent = QStringLiteral("No PERSO shared vault event on a PRO shared vault");
inline const QString kGeneratePasswordBackupKey = QStringLiteral("Cannot generate password backup key on a pro vault");
inline const QString kAddDevice = QStringLiteral("Cannot add a device on a pro vault");
inline const QString kUpdateMasterPassword = QStringLiteral("Cannot update master password on a pro vault");
inline const QString kRemoveDevice = QStringLiteral("Cannot remove a device on a pro vault");
inline const QString kTrustedContact = QStringLiteral("No trusted contact on a pro vault");
}  // namespace proVaultRefusal

class RawProVaultContent {
public:
    Base64KeyPair sharingKeyPair;
    std::optional<Base64KeyPair> signingKeyPair;
    std::optional<QString> shamirTrustedConfigFootprint;
    int64_t lastElementIndex = 0;
    std::vector<DevicePasswordBackupPublicKey> devicePasswordBackupPublicKeyList;
    std::vector<CreditCardDTO> creditCardList;
    std::vector<IbanDTO> ibanList;
    std::vector<FolderDTO> folderList;
    std::vector<SecureCodeDTO> secureCodeList;
    std::vector<InternetAccountDTO> internetAccountList;
    std::vector<ConnectorAccountDTO> connectorAccountList;
    std::vector<PasswordHistoryEntry> passwordHistory;
    // Pro shared vault server identifier (decimal text) -> folder of this vault showing it.
    std::optional<QMap<QString, QString>> sharedVaultParentMap;

    // Reads a stored content. Strict (JsonTypeError / JsonFormatError naming the
    // key) except for identifiers: duplicates among secure codes and among
    // internet accounts are repaired, and an identifier that is not a decimal
    // number is reported and takes no part in the counter. The counter is the
    // largest of 0, the stored "lastElementIndex" and every numeric identifier
    // of the six item lists, taken before the repair, so that the identifiers
    // the repair and later creations mint were never used (a repair that needs
    // one more identifier than the int64 range holds raises JsonFormatError).
    static RawProVaultContent fromJson(const Json& map);
    // The same, keeping the given map as the source map without copying it.
    static RawProVaultContent fromJson(Json&& map);
    // fromJson of the decrypted text: the map is built by the On-Demand walk
    // (faster than parseJson, same tree and rules). The same typed errors as
    // fromJson(parseJson(text)); a JsonSyntaxError may name another byte.
    static RawProVaultContent fromJsonString(std::string_view text);
    // Readable bytes fromPaddedJsonString needs after the text (their values
    // do not matter).
    static constexpr std::size_t kTextPadding = 64;
    // fromJsonString of a text followed by kTextPadding readable bytes, read
    // where it is instead of from a copy (the decrypted text stays in the
    // guarded buffer it was opened in).
    static RawProVaultContent fromPaddedJsonString(std::string_view text);

    // The content's map merged over the map it was read from.
    Json toJson() const;
    // compactJson(toJson()), written without building the merged map: the
    // text that is encrypted and stored or sent.
    std::string toCompactText() const;
    // The content's own map, the thirteen keys in writing order.
    Json ownJson() const;

    // A brand-new Pro vault's content.
    static RawProVaultContent empty(const QString& deviceId, const QString& devicePasswordBackupPublicKey,
                                    const Base64KeyPair& sharingKeyPair, const Base64KeyPair& signingKeyPair);

    // Advances the counter and returns its decimal text. Raises
    // CorruptedVaultDataException when the counter is at the int64 maximum.
    QString nextElementID();

    // Applies one event in place. A kind that a Pro vault refuses raises
    // EventRefusedException with its text and leaves the content untouched.
    void applyEvent(const TessarynEvent& event, const IdRemapping& remapping = {});
    // As applyEvent, but a refused event is reported and skipped (false), so
    // that one bad event never makes the vault unusable.
    bool applyEventOrSkip(const TessarynEvent& event, const IdRemapping& remapping = {});

    // Identifiers of every folder and item lying below a folder, at any depth
    // (not the folder itself). A cycle in the stored parents ends the walk.
    std::vector<QString> elementsBelowFolder(const QString& folderId) const;

    // The map the content was read from (empty for a content made here),
    // without what the writer always writes anew: the internet accounts keep
    // their keys in order but only "id" and the keys this version does not
    // know keep a value (the others are null), and "passwordHistory" (always
    // written whole) is an empty list.
    const Json& sourceMap() const { return m_sourceMap.json(); }

    // The fields (not the source map).
    bool operator==(const RawProVaultContent& other) const;

    // ---- Effects of event kinds carried by other event families -------------
    // Each takes the event's fields as they come; identifiers go through the
    // remapping where the event would. applyEvent's handler of each kind calls
    // the matching function.
    void createIban(const IdRemapping& r, const QString& elId, const QString& ibanTitle, const QString& ibanNumber,
                    const QString& bic, const QString& holderName);
    void editIban(const IdRemapping& r, const QString& elId, const std::function<void(IbanDTO&)>& change);
    void deleteIban(const IdRemapping& r, const QString& elId);
    void createCreditCard(const IdRemapping& r, const QString& elId, const QString& cardTitle,
                          const QString& cardNumber, const QString& nameOnCard, const DateTimeValue& expiryDate,
                          const QString& postalCode, const std::optional<QString>& cvv);
    void editCreditCard(const IdRemapping& r, const QString& elId, const std::function<void(CreditCardDTO&)>& change);
    void deleteCreditCard(const IdRemapping& r, const QString& elId);
    // "moveSharedVaultIntoFolder": neither identifier goes through the remapping.
    void moveSharedVaultIntoFolder(const QString& sharedVaultId, const QString& folderId);
    // Raises EventRefusedException with the text.
    [[noreturn]] static void refuse(const QString& message);

private:
    // Everything of fromJson but keeping the source map. With bigListsRead,
    // c already holds the internet accounts and the password history (read
    // straight from the text) and the map's values for them are not read.
    static void readInto(RawProVaultContent& c, const Json& map, bool bigListsRead);
    static RawProVaultContent readText(std::string_view text, bool padded);
    ProItemLists itemLists();

    OpaqueJson m_sourceMap{Json::object()};
    // Length of the text the content was read from (0 when not read from a
    // text): the writer reserves about that much.
    std::size_t m_sourceTextSize = 0;
};
