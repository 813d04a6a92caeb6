#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/DecimalInt.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/raw_pro_vault_content_merger/RawProVaultContentMerger.h"
#include "business_logic/services/remove_duplicates_in_list/RemoveDuplicatesInList.h"

#include <QSet>

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

template <class Record>
std::vector<Record> readList(const Json& map, std::string_view key)
{
    const Json& array = jsonread::requiredArray(map, key);
    std::vector<Record> list;
    list.reserve(array.size());
    for (const Json& item : array) {
        if (!item.is_object()) throw JsonTypeError(std::string(key), "object", jsonTypeName(item));
        list.push_back(Record::fromJson(item));
    }
    return list;
}

template <class Record>
Json writeList(const std::vector<Record>& list)
{
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(list.size());
    for (const Record& r : list) array.push_back(r.toJson());
    return array;
}

template <class Record>
std::int64_t largestNumericId(const std::vector<Record>& list)
{
    std::int64_t largest = 0;
    for (const Record& r : list) {
        if (const auto value = parseDecimalInt64(r.id)) largest = std::max(largest, *value);
    }
    return largest;
}

// The date given to the history entry of a password found only on its account.
DateTimeValue seededHistoryDate()
{
    return *DateTimeValue::fromLocalFields(2023, 7, 12);
}

void seedPasswordHistory(std::vector<PasswordHistoryEntry>& history, const std::vector<InternetAccountDTO>& accounts)
{
    QSet<std::pair<QString, QString>> known;
    known.reserve(static_cast<qsizetype>(history.size()));
    for (const PasswordHistoryEntry& entry : history) known.insert({entry.elementID, entry.password});

    std::vector<PasswordHistoryEntry> seeded;
    for (const InternetAccountDTO& account : accounts) {
        if (known.contains({account.id, account.password})) continue;
        known.insert({account.id, account.password});
        seeded.push_back(PasswordHistoryEntry{account.id, account.password, seededHistoryDate()});
    }
    if (seeded.empty()) return;
    // Each seeded entry goes to the front: the last account's entry comes first.
    std::reverse(seeded.begin(), seeded.end());
    seeded.insert(seeded.end(), std::make_move_iterator(history.begin()), std::make_move_iterator(history.end()));
    history = std::move(seeded);
}

} // namespace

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
    const std::int64_t storedCounter = jsonread::requiredTruncatingInt(o, "lastElementID");
    c.folderList = readList<FolderDTO>(o, "folderList");
    c.internetAccountList = readList<InternetAccountDTO>(o, "internetAccountList");
    c.connectorAccountList = readList<ConnectorAccountDTO>(o, "connectorAccountList");
    c.secureCodeList = readList<SecureCodeDTO>(o, "secureCodeList");
    c.passwordHistory = readList<PasswordHistoryEntry>(o, "passwordHistory");
    c.isOneElementVault = jsonread::optionalBool(o, "isOneElementVault");
    c.m_sourceMap = OpaqueJson(map);

    seedPasswordHistory(c.passwordHistory, c.internetAccountList);

    // The counter, before any repair: never below an identifier in use, nor
    // below what the shared vault already handed out.
    c.lastElementID = std::max({std::int64_t{0}, storedCounter, largestNumericId(c.folderList),
                                largestNumericId(c.internetAccountList), largestNumericId(c.connectorAccountList),
                                largestNumericId(c.secureCodeList)});

    const NewIdFunction newId = [&c] { return c.nextElementID(); };
    c.secureCodeList = fixSameIdInSecureCodeList(c.secureCodeList, newId);
    c.internetAccountList = fixSameIdInInternetAccountList(c.internetAccountList, newId);
    return c;
}

Json RawProSharedVaultContent::ownJson() const
{
    Json j = Json::object();
    j["lastElementID"] = lastElementID;
    j["folderList"] = writeList(folderList);
    j["internetAccountList"] = writeList(internetAccountList);
    j["connectorAccountList"] = writeList(connectorAccountList);
    j["secureCodeList"] = writeList(secureCodeList);
    j["passwordHistory"] = writeList(passwordHistory);
    j["isOneElementVault"] = isOneElementVault ? Json(*isOneElementVault) : Json(nullptr);
    return j;
}

Json RawProSharedVaultContent::toJson() const
{
    return rawProVaultContentMergeMaps(m_sourceMap.json(), ownJson());
}

RawProSharedVaultContent RawProSharedVaultContent::empty(bool isOneElementVault)
{
    RawProSharedVaultContent c;
    c.isOneElementVault = isOneElementVault;
    return c;
}

QString RawProSharedVaultContent::nextElementID()
{
    ++lastElementID;
    return QString::number(lastElementID);
}

QString RawProSharedVaultContent::remappedUnprefixedId(const IdRemapping& remapping, const QString& id)
{
    const QString bare = elementid::elementIDInSharedVault(id);
    return remapping.value(bare, bare);
}

bool RawProSharedVaultContent::folderIsWithin(const QString& folderId, const QString& ancestorId) const
{
    QHash<QString, QString> parents;
    parents.reserve(static_cast<qsizetype>(folderList.size()));
    for (const FolderDTO& folder : folderList) parents.insert(folder.id, folder.parentID);

    QSet<QString> visited;
    QString current = folderId;
    while (true) {
        if (current == ancestorId) return true;
        if (visited.contains(current)) return false;
        visited.insert(current);
        const auto parent = parents.constFind(current);
        if (parent == parents.cend()) return false;
        current = *parent;
    }
}

SharedVaultContentDetails RawProSharedVaultContent::getContentDetailsForServerView() const
{
    SharedVaultContentDetails details;
    details.accounts.reserve(connectorAccountList.size() + internetAccountList.size());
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
    return computeVaultStats(internetAccountList, static_cast<std::int64_t>(secureCodeList.size()),
                             passwordOccurrences, vaultKey);
}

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

void RawProSharedVaultContent::refuse(const QString& message)
{
    throw EventRefusedException(message);
}

bool RawProSharedVaultContent::applyEventOrSkip(const TessarynEvent& event, const IdRemapping& remapping)
{
    try {
        applyEvent(event, remapping);
        return true;
    } catch (const EventRefusedException&) {
        reportCurrentException(QStringLiteral("RawProSharedVaultContent.applyEvent"));
        return false;
    }
}
