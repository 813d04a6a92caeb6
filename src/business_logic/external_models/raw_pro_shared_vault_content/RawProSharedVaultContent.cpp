/*
 * Loads, writes and summarises the decrypted content of a shared vault. fromJson reads the lists,
 * completes the password history, then settles the counter and the duplicate identifiers, while
 * keeping the map it read; toJson later lays the current fields over that map. New identifiers are
 * drawn from lastElementID, so the counter has to be settled before nextElementID is used.
 * applyEventOrSkip wraps applyEvent and turns a refusal into a report and a false result.
 */
#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/external_models/raw_pro_vault_content/ProItemLists.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/raw_pro_vault_content_merger/RawProVaultContentMerger.h"

#include <QSet>

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// The date given to the history entry of a password found only on its account.
DateTimeValue seededHistoryDate()
{
    // A constant date, not the current time, so that reading the same text twice gives equal
    // histories. The dereference relies on these fields forming a valid date.
    return *DateTimeValue::fromLocalFields(2023, 7, 12);
}

// Puts an entry at the front for each account whose current password the history lacks. With
// history [(1, "a")] and accounts 1 with "b" and 2 with "c", the result is [(2, "c"), (1, "b"),
// (1, "a")].
void seedPasswordHistory(std::vector<PasswordHistoryEntry>& history, const std::vector<InternetAccountDTO>& accounts)
{
    // Keyed by account and password together: the same password recorded for another account does
    // not count, nor does an older password of this one.
    QSet<std::pair<QString, QString>> known;
    known.reserve(static_cast<qsizetype>(history.size()));
    for (const PasswordHistoryEntry& entry : history) known.insert({entry.elementID, entry.password});

    std::vector<PasswordHistoryEntry> seeded;
    for (const InternetAccountDTO& account : accounts) {
        if (known.contains({account.id, account.password})) continue;
        // Duplicate identifiers are not repaired yet at this point, so two accounts may share both
        // identifier and password; remembering the pair gives them one entry instead of two.
        known.insert({account.id, account.password});
        seeded.push_back(PasswordHistoryEntry{account.id, account.password, seededHistoryDate()});
    }
    if (seeded.empty()) return;
    // Each seeded entry goes to the front: the last account's entry comes first.
    std::reverse(seeded.begin(), seeded.end());
    // The old entries are moved from here, so history holds emptied entries until the next line
    // replaces it.
    seeded.insert(seeded.end(), std::make_move_iterator(history.begin()), std::make_move_iterator(history.end()));
    history = std::move(seeded);
}

} // namespace

// The parameters come in another order than the fields are declared, connector accounts first. The
// source map keeps its default, an empty object, so toJson has no earlier keys to carry over.
RawProSharedVaultContent::RawProSharedVaultContent(std::vector<ConnectorAccountDTO> connectorAccountList,
                                                   std::vector<FolderDTO> folderList,
                                                   std::vector<InternetAccountDTO> internetAccountList,
                                                   std::optional<bool> isOneElementVault, std::int64_t lastElementID,
                                                   std::vector<PasswordHistoryEntry> passwordHistory,
                                                   std::vector<SecureCodeDTO> secureCodeList)
    : lastElementID(lastElementID),
      folderList(std::move(folderList)),
      internetAccountList(std::move(internetAccountList)),
      connectorAccountList(std::move(connectorAccountList)),
      secureCodeList(std::move(secureCodeList)),
      passwordHistory(std::move(passwordHistory)),
      isOneElementVault(isOneElementVault)
{
}

RawProSharedVaultContent RawProSharedVaultContent::fromJson(const Json& map)
{
    const Json& o = jsonread::object(map, "RawProSharedVaultContent");
    RawProSharedVaultContent c;
    // Held aside, not assigned: the stored value may lag behind identifiers already in use, and
    // the field takes its value from the repair at the end.
    const std::int64_t storedCounter = jsonread::requiredTruncatingInt(o, "lastElementID");
    c.folderList = readRecordList<FolderDTO>(o, "folderList");
    c.internetAccountList = readRecordList<InternetAccountDTO>(o, "internetAccountList");
    c.connectorAccountList = readRecordList<ConnectorAccountDTO>(o, "connectorAccountList");
    c.secureCodeList = readRecordList<SecureCodeDTO>(o, "secureCodeList");
    c.passwordHistory = readRecordList<PasswordHistoryEntry>(o, "passwordHistory");
    c.isOneElementVault = jsonread::optionalBool(o, "isOneElementVault");
    // Keeps the whole map as it was read, before seeding and repair change the lists. Top-level
    // keys this class does not know are held nowhere else.
    c.m_sourceMap = OpaqueJson(map);

    // Works on the identifiers as stored; the seeded entries are then part of the history handed
    // to the repair below.
    seedPasswordHistory(c.passwordHistory, c.internetAccountList);

    // The counter, before any repair: never below an identifier in use, nor
    // below what the shared vault already handed out.
    const ProItemLists items{c.folderList, c.secureCodeList, c.internetAccountList, c.connectorAccountList,
                             c.passwordHistory};
    // The scan must cover the lists before the repair draws a fresh identifier. With a stored
    // counter of 5 and two codes both numbered 9, counting starts from 9 and one of the codes
    // becomes 10; starting from 5 could hand out a number already taken.
    ElementIdScan ids;
    ids.scanItems(items);
    // The repair changes the items in place through the lists; the counter is what it returns.
    c.lastElementID = repairItemIdentifiers(items, storedCounter, ids, "lastElementID");
    return c;
}

Json RawProSharedVaultContent::ownJson() const
{
    Json j = Json::object();
    j["lastElementID"] = lastElementID;
    j["folderList"] = writeRecordList(folderList);
    j["internetAccountList"] = writeRecordList(internetAccountList);
    j["connectorAccountList"] = writeRecordList(connectorAccountList);
    j["secureCodeList"] = writeRecordList(secureCodeList);
    j["passwordHistory"] = writeRecordList(passwordHistory);
    // An unset value is written as null, not left out, so the map has its seven keys whatever the
    // content holds.
    j["isOneElementVault"] = isOneElementVault ? Json(*isOneElementVault) : Json(nullptr);
    return j;
}

// The order of the arguments matters: the map that was read is the base and the own map goes over
// it. The base is not updated, so a call after later events starts from the same one.
Json RawProSharedVaultContent::toJson() const
{
    return rawProVaultContentMergeMaps(m_sourceMap.json(), ownJson());
}

// The counter stays at 0, so the first identifier drawn is "1".
RawProSharedVaultContent RawProSharedVaultContent::empty(bool isOneElementVault)
{
    RawProSharedVaultContent c;
    c.isOneElementVault = isOneElementVault;
    return c;
}

// An identifier is spent once returned, even if the caller drops it. The advance lives in this
// object until the content is written.
QString RawProSharedVaultContent::nextElementID()
{
    return advanceElementCounter(lastElementID);
}

// The prefix is removed before the lookup, so the remapping's keys must be bare: "v/12" with 12
// mapped to 15 gives "15", and without that entry "12".
QString RawProSharedVaultContent::remappedUnprefixedId(const IdRemapping& remapping, const QString& id)
{
    const QString bare = elementid::elementIDInSharedVault(id);
    return remapping.value(bare, bare);
}

bool RawProSharedVaultContent::folderIsWithin(const QString& folderId, const QString& ancestorId) const
{
    // The leading :: is needed, as the member of the same name hides the free function.
    return ::folderIsWithin(folderList, folderId, ancestorId);
}

SharedVaultContentDetails RawProSharedVaultContent::getContentDetailsForServerView() const
{
    SharedVaultContentDetails details;
    details.accounts.reserve(connectorAccountList.size() + internetAccountList.size());
    // A connector account gives a list of exactly one address and no login, which tells the
    // server's reader nothing about who signs in.
    for (const ConnectorAccountDTO& account : connectorAccountList)
        details.accounts.push_back({account.id, {serverViewUrl(account.url)}, account.name, std::nullopt});
    for (const InternetAccountDTO& account : internetAccountList) {
        QStringList urls;
        urls.reserve(account.urls.size());
        for (const QString& url : account.urls) urls << serverViewUrl(url);
        details.accounts.push_back({account.id, std::move(urls), account.name, account.login});
    }
    details.codes.reserve(secureCodeList.size());
    for (const SecureCodeDTO& code : secureCodeList) details.codes.push_back({code.id, code.name});
    return details;
}

VaultStats RawProSharedVaultContent::getStats(const PasswordOccurrences& passwordOccurrences,
                                              const QString& vaultKey) const
{
    // Secure codes enter by their number alone; folders and connector accounts are not passed at
    // all.
    return computeVaultStats(internetAccountList, static_cast<std::int64_t>(secureCodeList.size()),
                             passwordOccurrences, vaultKey);
}

// The source map is left out, so two equal contents may still write different JSON when they were
// read from maps with different extra keys.
bool RawProSharedVaultContent::operator==(const RawProSharedVaultContent& o) const
{
    return lastElementID == o.lastElementID && folderList == o.folderList &&
           internetAccountList == o.internetAccountList && connectorAccountList == o.connectorAccountList &&
           secureCodeList == o.secureCodeList && passwordHistory == o.passwordHistory &&
           isOneElementVault == o.isOneElementVault;
}

QString RawProSharedVaultContent::toString() const
{
    const auto n = [](std::size_t size) { return QString::number(size); };
    return QStringLiteral("RawProSharedVaultContent(lastElementID: ") + QString::number(lastElementID) +
           QStringLiteral(", folderList: ") + n(folderList.size()) + QStringLiteral(" items, internetAccountList: ") +
           n(internetAccountList.size()) + QStringLiteral(" items, connectorAccountList: ") +
           n(connectorAccountList.size()) + QStringLiteral(" items, secureCodeList: ") + n(secureCodeList.size()) +
           QStringLiteral(" items, passwordHistory: ") + n(passwordHistory.size()) +
           QStringLiteral(" items, isOneElementVault: ") +
           (isOneElementVault ? (*isOneElementVault ? QStringLiteral("true") : QStringLiteral("false"))
                              : QStringLiteral("null")) +
           u')';
}

// Static, so the captureless handlers of applyEvent can call it without an object.
void RawProSharedVaultContent::refuse(const QString& message)
{
    throw EventRefusedException(message);
}

// Catches refusals alone: an exception of another kind still reaches the caller.
bool RawProSharedVaultContent::applyEventOrSkip(const TessarynEvent& event, const IdRemapping& remapping)
{
    try {
        applyEvent(event, remapping);
        // True means not refused, not that something changed: an event that applyEvent ignores
        // ends here too.
        return true;
    } catch (const EventRefusedException&) {
        // Has to stay inside the handler, as it is given no exception and the current one exists
        // only while the handler runs.
        reportCurrentException(QStringLiteral("RawProSharedVaultContent.applyEvent"));
        return false;
    }
}
