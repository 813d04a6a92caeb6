/*
 * Applies events to a content's lists in place and keeps the element counter ahead of the
 * identifiers in use. An item event reaches its overload, which first turns the event's
 * identifiers into the content's own through id() and then changes the caller's vectors through
 * the references in ProItemLists. Personal events take the other path and end in an exception
 * before any list is touched. On reading, the lists go through ElementIdScan first, then
 * repairItemIdentifiers sets the counter from that scan, and advanceElementCounter continues from
 * the value it returned.
 */
#include "business_logic/external_models/raw_pro_vault_content/ProItemLists.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/foundation/DecimalInt.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/remove_duplicates_in_list/RemoveDuplicatesInList.h"

#include <QHash>
#include <QSet>

#include <limits>

// ---- item events --------------------------------------------------------------

void ProItemEventHandlers::log(const QString& line) const {
    // Without a prefix nothing is written, so the callers log without testing the rule themselves.
    if (m_rules.logPrefix) addLog(*m_rules.logPrefix + line);
}

// Secure codes.

void ProItemEventHandlers::operator()(const SecureCodeCreationEvent& e) const {
    // Translated once, so that the record and the log line name the same identifier, the content's
    // and not the event's.
    const QString elId = id(e.elId);
    if (!createRecord(m_lists.secureCodeList, SecureCodeDTO{elId, id(e.parentID), e.name, e.code, e.note})) {
        log(QStringLiteral("createSecureCode ") + e.name + QStringLiteral(" skipped because element with id ") + elId +
            QStringLiteral(" already exists"));
    }
}
void ProItemEventHandlers::operator()(const SecureCodeDeletionEvent& e) const {
    removeRecords(m_lists.secureCodeList, id(e.elId));
}
void ProItemEventHandlers::operator()(const SecureCodeNameEditionEvent& e) const {
    // The lambda runs inside editRecords, once per matching record, so capturing the event by
    // reference is enough. With no match it never runs. The other editions work the same way.
    editRecords(m_lists.secureCodeList, id(e.elId), [&](SecureCodeDTO& c) { c.name = e.name; });
}
void ProItemEventHandlers::operator()(const SecureCodeCodeEditionEvent& e) const {
    editRecords(m_lists.secureCodeList, id(e.elId), [&](SecureCodeDTO& c) { c.code = e.code; });
}
void ProItemEventHandlers::operator()(const SecureCodeNoteEditionEvent& e) const {
    editRecords(m_lists.secureCodeList, id(e.elId), [&](SecureCodeDTO& c) { c.note = e.note; });
}
void ProItemEventHandlers::operator()(const SecureCodeMoveEvent& e) const {
    // The new parent is an event identifier too and needs the same translation; stored raw, it
    // would not match the folder's identifier in this content when the two differ.
    const QString parentID = id(e.parentID);
    editRecords(m_lists.secureCodeList, id(e.elId), [&](SecureCodeDTO& c) { c.parentID = parentID; });
}

// Internet accounts.

void ProItemEventHandlers::operator()(const InternetAccountCreationEvent& e) const {
    const QString elId = id(e.elId);
    if (!createRecord(m_lists.internetAccountList,
                      InternetAccountDTO{elId, id(e.parentID), e.name, e.urls, e.login, e.pwd, e.note, e.totp})) {
        log(QStringLiteral("createInternetAccount skipped because element with id ") + elId +
            QStringLiteral(" already exists"));
        // Leaving here keeps the refused password out of the history, where it would otherwise be
        // listed under the account that already holds this identifier.
        return;
    }
    // The history starts with the password given at creation. This entry is added without the
    // equality test that password editions may go through.
    m_lists.passwordHistory.push_back(PasswordHistoryEntry{elId, e.pwd, e.date});
    log(QStringLiteral("createInternetAccount applied with id ") + elId);
}
void ProItemEventHandlers::operator()(const InternetAccountDeletionEvent& e) const {
    const QString elId = id(e.elId);
    // The account and its history go together, both matched on the translated identifier. Entries
    // left behind would still carry passwords of a deleted account.
    removeRecords(m_lists.internetAccountList, elId);
    std::erase_if(m_lists.passwordHistory, [&](const PasswordHistoryEntry& h) { return h.elementID == elId; });
}
void ProItemEventHandlers::operator()(const InternetAccountNameEditionEvent& e) const {
    editRecords(m_lists.internetAccountList, id(e.elId), [&](InternetAccountDTO& a) { a.name = e.name; });
}
void ProItemEventHandlers::operator()(const InternetAccountLoginEditionEvent& e) const {
    editRecords(m_lists.internetAccountList, id(e.elId), [&](InternetAccountDTO& a) { a.login = e.login; });
}
void ProItemEventHandlers::operator()(const InternetAccountPasswordEditionEvent& e) const {
    const QString elId = id(e.elId);
    editRecords(m_lists.internetAccountList, elId, [&](InternetAccountDTO& a) { a.password = e.pwd; });
    // Added also when no account matched.
    PasswordHistoryEntry entry{elId, e.pwd, e.date};
    std::vector<PasswordHistoryEntry>& history = m_lists.passwordHistory;
    // The whole history is searched, not just its last entry. Under SkipEqualEntry, applying one
    // edition twice leaves one entry, while the same password with another date adds a second.
    // Under AlwaysAdd both cases give two entries.
    if (m_rules.passwordEditionHistory == PasswordEditionHistory::SkipEqualEntry &&
        std::find(history.begin(), history.end(), entry) != history.end())
        return;
    // The entry is moved from only here, after the search above has compared it.
    history.push_back(std::move(entry));
}
void ProItemEventHandlers::operator()(const InternetAccountUrlsEditionEvent& e) const {
    editRecords(m_lists.internetAccountList, id(e.elId), [&](InternetAccountDTO& a) { a.urls = e.urls; });
}
void ProItemEventHandlers::operator()(const InternetAccountNoteEditionEvent& e) const {
    editRecords(m_lists.internetAccountList, id(e.elId), [&](InternetAccountDTO& a) { a.note = e.note; });
}
void ProItemEventHandlers::operator()(const InternetAccountTotpEditionEvent& e) const {
    editRecords(m_lists.internetAccountList, id(e.elId), [&](InternetAccountDTO& a) { a.totpV2 = e.totp; });
}
void ProItemEventHandlers::operator()(const InternetAccountMoveEvent& e) const {
    const QString parentID = id(e.parentID);
    editRecords(m_lists.internetAccountList, id(e.elId), [&](InternetAccountDTO& a) { a.parentID = parentID; });
}

// Connector accounts (no history).

void ProItemEventHandlers::operator()(const ConnectorAccountCreationEvent& e) const {
    // The result is dropped on purpose of the rules: a taken identifier leaves the existing record
    // as it is, and no log line is written for this kind.
    createRecord(m_lists.connectorAccountList, ConnectorAccountDTO{id(e.elId), id(e.parentID), e.name, e.url, e.login,
                                                                   e.pwd, e.note, e.accountData});
}
void ProItemEventHandlers::operator()(const ConnectorAccountDeletionEvent& e) const {
    removeRecords(m_lists.connectorAccountList, id(e.elId));
}
void ProItemEventHandlers::operator()(const ConnectorAccountNameEditionEvent& e) const {
    editRecords(m_lists.connectorAccountList, id(e.elId), [&](ConnectorAccountDTO& a) { a.name = e.name; });
}
void ProItemEventHandlers::operator()(const ConnectorAccountNoteEditionEvent& e) const {
    editRecords(m_lists.connectorAccountList, id(e.elId), [&](ConnectorAccountDTO& a) { a.note = e.note; });
}
void ProItemEventHandlers::operator()(const ConnectorAccountDataEditionEvent& e) const {
    // The account data is replaced as a whole, not merged with what was there.
    editRecords(m_lists.connectorAccountList, id(e.elId),
                [&](ConnectorAccountDTO& a) { a.accountData = e.accountData; });
}
void ProItemEventHandlers::operator()(const ConnectorAccountMoveEvent& e) const {
    const QString parentID = id(e.parentID);
    editRecords(m_lists.connectorAccountList, id(e.elId), [&](ConnectorAccountDTO& a) { a.parentID = parentID; });
}

// Folders.

void ProItemEventHandlers::operator()(const FolderCreationEvent& e) const {
    // FolderDTO takes the name before the parent, unlike the other item records. Both are strings,
    // so swapping them would still compile.
    createRecord(m_lists.folderList, FolderDTO{id(e.elId), e.name, id(e.parentID), false});
}
void ProItemEventHandlers::operator()(const FolderDeletionEvent& e) const {
    // Records inside the folder keep its identifier as their parentID. A later folderIsWithin walk
    // that reaches this identifier finds no folder and stops there.
    removeRecords(m_lists.folderList, id(e.elId));  // the folder alone
}
void ProItemEventHandlers::operator()(const FolderEditionEvent& e) const {
    editRecords(m_lists.folderList, id(e.elId), [&](FolderDTO& f) { f.name = e.name; });
}
void ProItemEventHandlers::operator()(const FolderMoveEvent& e) const {
    const QString elId = id(e.elId);
    // Both identifiers must be translated before the check, because the stored folders carry
    // content identifiers. With B in A and C in B, moving A into C walks C, B, A and is dropped;
    // moving C into A starts at A, never meets C, and is applied.
    const QString parentID = id(e.parentID);
    // A folder moved into itself or below itself would cut its subtree off
    // the tree (every listing would lose it, the content would keep it).
    if (folderIsWithin(m_lists.folderList, parentID, elId)) return;
    editRecords(m_lists.folderList, elId, [&](FolderDTO& f) { f.parentID = parentID; });
}

// ---- refused kinds --------------------------------------------------------------

namespace {

// The refusal depends on the event's kind alone, which is why the handlers below leave their
// parameter unnamed.
[[noreturn]] void refuseWith(const QString& text) { throw EventRefusedException(text); }

}  // namespace

// clang-format off
void PersonalEventRefusals::operator()(const PasswordBackupKeyGenerationEvent&) const { refuseWith(m_texts.generatePasswordBackupKey); }
void PersonalEventRefusals::operator()(const DeviceAdditionEvent&) const { refuseWith(m_texts.addDevice); }
void PersonalEventRefusals::operator()(const MasterPasswordUpdate&) const { refuseWith(m_texts.updateMasterPassword); }
void PersonalEventRefusals::operator()(const DeviceRemovalEvent&) const { refuseWith(m_texts.removeDevice); }

// These kinds share one text, so a refusal does not tell which of them was met.
void PersonalEventRefusals::operator()(const TrustedContactAdditionEvent&) const { refuseWith(m_texts.trustedContact); }
void PersonalEventRefusals::operator()(const TrustedContactNameEditionEvent&) const { refuseWith(m_texts.trustedContact); }
void PersonalEventRefusals::operator()(const TrustedContactConfirmationEvent&) const { refuseWith(m_texts.trustedContact); }
void PersonalEventRefusals::operator()(const TrustedContactDropEvent&) const { refuseWith(m_texts.trustedContact); }
void PersonalEventRefusals::operator()(const MyDataBackup&) const { refuseWith(m_texts.trustedContact); }
void PersonalEventRefusals::operator()(const MyDataBackupCancellation&) const { refuseWith(m_texts.trustedContact); }
void PersonalEventRefusals::operator()(const ContactDataBackup&) const { refuseWith(m_texts.trustedContact); }
void PersonalEventRefusals::operator()(const ContactDataBackupCancellation&) const { refuseWith(m_texts.trustedContact); }
void PersonalEventRefusals::operator()(const MyPasswordBackup&) const { refuseWith(m_texts.trustedContact); }
void PersonalEventRefusals::operator()(const MyPasswordBackupCancellation&) const { refuseWith(m_texts.trustedContact); }
void PersonalEventRefusals::operator()(const ContactPasswordBackup&) const { refuseWith(m_texts.trustedContact); }
void PersonalEventRefusals::operator()(const ContactPasswordBackupCancellation&) const { refuseWith(m_texts.trustedContact); }

void PersonalEventRefusals::operator()(const SharedVaultCreationEvent&) const { refuseWith(m_texts.sharedVaultEvent); }
void PersonalEventRefusals::operator()(const SharedVaultNameEditionEvent&) const { refuseWith(m_texts.sharedVaultEvent); }
void PersonalEventRefusals::operator()(const SharedVaultRecipientAdditionEvent&) const { refuseWith(m_texts.sharedVaultEvent); }
void PersonalEventRefusals::operator()(const SharedVaultRecipientRemovalEvent&) const { refuseWith(m_texts.sharedVaultEvent); }
void PersonalEventRefusals::operator()(const SharedVaultDropEvent&) const { refuseWith(m_texts.sharedVaultEvent); }
// Ownership changes have their own text, apart from the other shared vault events above.
void PersonalEventRefusals::operator()(const GiveSharedVaultOwnershipEvent&) const { refuseWith(m_texts.persoSharedVaultEvent); }
void PersonalEventRefusals::operator()(const RemoveSharedVaultOwnershipEvent&) const { refuseWith(m_texts.persoSharedVaultEvent); }
// clang-format on

bool folderIsWithin(const std::vector<FolderDTO>& folders, const QString& folderId, const QString& ancestorId) {
    // Maps each folder to its parent, so that a step up is one lookup instead of a search through
    // the list. If two folders share an identifier, the later one's parent wins.
    QHash<QString, QString> parents;
    parents.reserve(static_cast<qsizetype>(folders.size()));
    for (const FolderDTO& folder : folders) parents.insert(folder.id, folder.parentID);

    QSet<QString> visited;
    QString current = folderId;
    while (true) {
        // Tested before the lookup, so a folder counts as within itself, and an identifier with no
        // stored folder can still match.
        if (current == ancestorId) return true;
        // With A in B and B in A, a search for C from A visits A, then B, meets A again and ends
        // with false.
        if (visited.contains(current)) return false;
        visited.insert(current);
        const auto parent = parents.constFind(current);
        // An identifier without a stored folder is the top of the walk, so no special root value
        // is needed.
        if (parent == parents.cend()) return false;
        current = *parent;
    }
}

// ---- reading ------------------------------------------------------------------

void ElementIdScan::take(const QString& id, std::string_view key) {
    // The largest starts at 0, so negative identifiers never change it. Identifiers "12", "abc"
    // and "40" give a largest of 40 and a count of 1.
    if (const auto value = parseDecimalInt64(id)) {
        m_largest = std::max(m_largest, *value);
    } else if (m_notDecimal++ == 0) {
        // The test uses the count before its increment, so only the first such identifier sets the
        // key. The order of the scans therefore decides which list is named.
        m_firstListWithNotDecimal = std::string(key);
    }
}

void ElementIdScan::scanItems(const ProItemLists& lists) {
    // The password history is left out because its entries have no identifier of their own. A
    // content with further lists scans them into the same object, before the repair.
    scan(lists.secureCodeList, "secureCodeList");
    scan(lists.internetAccountList, "internetAccountList");
    scan(lists.connectorAccountList, "connectorAccountList");
    scan(lists.folderList, "folderList");
}

std::int64_t repairItemIdentifiers(ProItemLists lists, std::int64_t storedCounter, const ElementIdScan& ids,
                                   std::string_view counterKey) {
    // A stored counter of 7 with identifiers 3 and 12 gives 12, so the first fresh identifier is
    // 13. With a stored counter of 20 it is 21, even if no item that high remains.
    std::int64_t counter = std::max({std::int64_t{0}, storedCounter, ids.largest()});
    // The counter is captured by reference, so both repairs below draw from one sequence and
    // cannot give out the same identifier.
    const NewIdFunction newId = [&counter, counterKey] {
        // Tested before the increment, since signed overflow is undefined. A counter at the
        // maximum is no error as long as no fresh identifier is asked for.
        if (counter == std::numeric_limits<std::int64_t>::max())
            throw JsonFormatError(std::string(counterKey), "no element identifier left");
        return QString::number(++counter);
    };
    // The struct is passed by value but holds references, so these assignments change the
    // content's own lists. Secure codes draw first; swapping the two lines would change which item
    // gets which identifier.
    lists.secureCodeList = fixSameIdInSecureCodeList(std::move(lists.secureCodeList), newId);
    lists.internetAccountList = fixSameIdInInternetAccountList(std::move(lists.internetAccountList), newId);
    // The caller has to store this value: it includes the identifiers just given out, which the
    // old counter would hand out again.
    return counter;
}

QString advanceElementCounter(std::int64_t& counter) {
    // Thrown before the counter changes, so it keeps its value on failure.
    if (counter == std::numeric_limits<std::int64_t>::max()) throw CorruptedVaultDataException();
    // The counter holds the last identifier given out, not the next one: 41 becomes 42, and "42"
    // is returned.
    return QString::number(++counter);
}
