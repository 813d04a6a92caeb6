#pragma once

// What a Pro vault's content and a Pro shared vault's content do alike to the
// four item lists they both hold (folders, secure codes, internet accounts,
// connector accounts) and to the password history of their accounts: the
// effect of the item events, and the identifier repair after reading. The two
// contents differ only in the rules they pass here.
//
// Only the two contents' sources include this header.

#include "business_logic/external_models/item_records/ConnectorAccountDTO.h"
#include "business_logic/external_models/item_records/FolderDTO.h"
#include "business_logic/external_models/item_records/InternetAccountDTO.h"
#include "business_logic/external_models/item_records/PasswordHistoryEntry.h"
#include "business_logic/external_models/item_records/SecureCodeDTO.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ProItemLists {
    std::vector<FolderDTO>& folderList;
    std::vector<SecureCodeDTO>& secureCodeList;
    std::vector<InternetAccountDTO>& internetAccountList;
    std::vector<ConnectorAccountDTO>& connectorAccountList;
    std::vector<PasswordHistoryEntry>& passwordHistory;
};

// ---- records of one list, by identifier -------------------------------------

template <class Record>
bool containsRecordWithId(const std::vector<Record>& list, const QString& id) {
    return std::any_of(list.begin(), list.end(), [&](const Record& r) { return r.id == id; });
}

// Appends the record unless its identifier is taken; true when appended.
template <class Record>
bool createRecord(std::vector<Record>& list, Record record) {
    if (containsRecordWithId(list, record.id)) return false;
    list.push_back(std::move(record));
    return true;
}

// Every record with the identifier takes the change.
template <class Record, class Change>
void editRecords(std::vector<Record>& list, const QString& id, Change&& change) {
    for (Record& r : list)
        if (r.id == id) change(r);
}

template <class Record>
void removeRecords(std::vector<Record>& list, const QString& id) {
    std::erase_if(list, [&](const Record& r) { return r.id == id; });
}

// ---- item events --------------------------------------------------------------

// How a content takes a password edition into its history.
enum class PasswordEditionHistory {
    // The entry is added unless an entry with the same account, password and
    // date is there (Pro vault).
    SkipEqualEntry,
    // The entry is always added (Pro shared vault).
    AlwaysAdd,
};

struct ItemEventRules {
    // The identifier inside the content of an event's identifier.
    QString (*contentId)(const IdRemapping& remapping, const QString& id);
    const IdRemapping& remapping;
    PasswordEditionHistory passwordEditionHistory;
    // When set, the creations of secure codes and internet accounts are written
    // to the local log with this prefix (applied, or skipped for a taken identifier).
    std::optional<QString> logPrefix;
};

// The handlers of the item event kinds, given to TessarynEvent::when beside
// the handlers of the content's other kinds. A creation whose identifier is
// taken changes nothing; an edition, move or deletion of a missing element
// changes nothing; deleting a folder removes it alone; a folder is never moved
// into itself or below itself (such a move changes nothing).
class ProItemEventHandlers {
public:
    ProItemEventHandlers(ProItemLists lists, const ItemEventRules& rules) : m_lists(lists), m_rules(rules) {}

    void operator()(const SecureCodeCreationEvent& e) const;
    void operator()(const SecureCodeDeletionEvent& e) const;
    void operator()(const SecureCodeNameEditionEvent& e) const;
    void operator()(const SecureCodeCodeEditionEvent& e) const;
    void operator()(const SecureCodeNoteEditionEvent& e) const;
    void operator()(const SecureCodeMoveEvent& e) const;

    void operator()(const InternetAccountCreationEvent& e) const;
    void operator()(const InternetAccountDeletionEvent& e) const;
    void operator()(const InternetAccountNameEditionEvent& e) const;
    void operator()(const InternetAccountLoginEditionEvent& e) const;
    void operator()(const InternetAccountPasswordEditionEvent& e) const;
    void operator()(const InternetAccountUrlsEditionEvent& e) const;
    void operator()(const InternetAccountNoteEditionEvent& e) const;
    void operator()(const InternetAccountTotpEditionEvent& e) const;
    void operator()(const InternetAccountMoveEvent& e) const;

    void operator()(const ConnectorAccountCreationEvent& e) const;
    void operator()(const ConnectorAccountDeletionEvent& e) const;
    void operator()(const ConnectorAccountNameEditionEvent& e) const;
    void operator()(const ConnectorAccountNoteEditionEvent& e) const;
    void operator()(const ConnectorAccountDataEditionEvent& e) const;
    void operator()(const ConnectorAccountMoveEvent& e) const;

    void operator()(const FolderCreationEvent& e) const;
    void operator()(const FolderDeletionEvent& e) const;
    void operator()(const FolderEditionEvent& e) const;
    void operator()(const FolderMoveEvent& e) const;

private:
    QString id(const QString& eventId) const { return m_rules.contentId(m_rules.remapping, eventId); }
    void log(const QString& line) const;

    ProItemLists m_lists;
    const ItemEventRules& m_rules;
};

// The texts with which a Pro content refuses the events of the personal world.
struct PersonalEventRefusalTexts {
    const QString& generatePasswordBackupKey;
    const QString& addDevice;
    const QString& updateMasterPassword;
    const QString& removeDevice;
    const QString& trustedContact;          // the twelve trusted-contact and backup kinds
    const QString& sharedVaultEvent;        // creation, name, recipients and drop of a shared vault
    const QString& persoSharedVaultEvent;   // giving and removing the ownership of a shared vault
};

// The handlers that refuse the personal world's events (EventRefusedException
// with the content's text), given to TessarynEvent::when like the above.
class PersonalEventRefusals {
public:
    explicit PersonalEventRefusals(const PersonalEventRefusalTexts& texts) : m_texts(texts) {}

    void operator()(const PasswordBackupKeyGenerationEvent&) const;
    void operator()(const DeviceAdditionEvent&) const;
    void operator()(const MasterPasswordUpdate&) const;
    void operator()(const DeviceRemovalEvent&) const;

    void operator()(const TrustedContactAdditionEvent&) const;
    void operator()(const TrustedContactNameEditionEvent&) const;
    void operator()(const TrustedContactConfirmationEvent&) const;
    void operator()(const TrustedContactDropEvent&) const;
    void operator()(const MyDataBackup&) const;
    void operator()(const MyDataBackupCancellation&) const;
    void operator()(const ContactDataBackup&) const;
    void operator()(const ContactDataBackupCancellation&) const;
    void operator()(const MyPasswordBackup&) const;
    void operator()(const MyPasswordBackupCancellation&) const;
    void operator()(const ContactPasswordBackup&) const;
    void operator()(const ContactPasswordBackupCancellation&) const;

    void operator()(const SharedVaultCreationEvent&) const;
    void operator()(const SharedVaultNameEditionEvent&) const;
    void operator()(const SharedVaultRecipientAdditionEvent&) const;
    void operator()(const SharedVaultRecipientRemovalEvent&) const;
    void operator()(const SharedVaultDropEvent&) const;
    void operator()(const GiveSharedVaultOwnershipEvent&) const;
    void operator()(const RemoveSharedVaultOwnershipEvent&) const;

private:
    const PersonalEventRefusalTexts& m_texts;
};

// True when the folder `folderId` is `ancestorId` or lies below it. Walks up the
// stored parents once each, so a cycle in stored data ends the walk.
bool folderIsWithin(const std::vector<FolderDTO>& folders, const QString& folderId, const QString& ancestorId);

// ---- reading ------------------------------------------------------------------

// The records of a required array of objects; JsonTypeError naming the key
// when an element is not an object.
template <class Record>
std::vector<Record> readRecordList(const Json& map, std::string_view key) {
    const Json& array = jsonread::requiredArray(map, key);
    std::vector<Record> list;
    list.reserve(array.size());
    for (const Json& item : array) list.push_back(Record::fromJson(jsonread::object(item, key)));
    return list;
}

template <class Record>
Json writeRecordList(const std::vector<Record>& list) {
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(list.size());
    for (const Record& r : list) array.push_back(r.toJson());
    return array;
}

// The largest decimal identifier of the lists scanned (0 when none); the
// identifiers that are not decimal numbers are counted, not used.
class ElementIdScan {
public:
    template <class Record>
    void scan(const std::vector<Record>& list, std::string_view key) {
        for (const Record& r : list) take(r.id, key);
    }
    // Secure codes, internet accounts, connector accounts, folders, in that order.
    void scanItems(const ProItemLists& lists);

    std::int64_t largest() const { return m_largest; }
    int notDecimal() const { return m_notDecimal; }
    // The key of the first list holding an identifier that is not decimal.
    const std::string& firstListWithNotDecimal() const { return m_firstListWithNotDecimal; }

private:
    void take(const QString& id, std::string_view key);

    std::int64_t m_largest = 0;
    int m_notDecimal = 0;
    std::string m_firstListWithNotDecimal;
};

// The readers' last step. The counter becomes the largest of 0, storedCounter
// and every identifier in use (ids, scanned before any repair), so that no
// identifier it hands out was ever used; then items that share an identifier
// with an earlier one (secure codes, then internet accounts) are dropped when
// they hold the same data, or get a fresh identifier from the counter. Returns
// the counter. Raises JsonFormatError naming counterKey when a fresh
// identifier is needed and the counter is at the int64 maximum.
std::int64_t repairItemIdentifiers(ProItemLists lists, std::int64_t storedCounter, const ElementIdScan& ids,
                                   std::string_view counterKey);

// The next element identifier: the counter advanced by one, as decimal text.
// Raises CorruptedVaultDataException when the counter is at the int64 maximum
// (only absurd stored data gets there), instead of overflowing.
QString advanceElementCounter(std::int64_t& counter);
