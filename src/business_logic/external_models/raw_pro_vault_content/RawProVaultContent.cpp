#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"

#include "business_logic/services/foundation/DecimalInt.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/raw_pro_vault_content_merger/RawProVaultContentMerger.h"
#include "business_logic/services/remove_duplicates_in_list/RemoveDuplicatesInList.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <string_view>
#include <unordered_map>

namespace {

template <class Record>
std::vector<Record> readList(const Json& map, std::string_view key) {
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
Json writeList(const std::vector<Record>& list) {
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(list.size());
    for (const Record& r : list) array.push_back(r.toJson());
    return array;
}

// The largest numeric identifier of the six item lists; identifiers that are
// not decimal numbers are counted, not used.
struct IdentifierScan {
    int64_t largest = 0;
    int notDecimal = 0;
    std::string firstListWithOne;

    template <class Record>
    void scan(const std::vector<Record>& list, std::string_view key) {
        for (const Record& r : list) {
            if (const auto value = parseDecimalInt64(r.id)) {
                largest = std::max(largest, *value);
            } else {
                if (notDecimal++ == 0) firstListWithOne = std::string(key);
            }
        }
    }
};

}  // namespace

RawProVaultContent RawProVaultContent::fromJson(const Json& map) {
    RawProVaultContent c = read(map);
    c.m_sourceMap = OpaqueJson(map);
    return c;
}

RawProVaultContent RawProVaultContent::fromJson(Json&& map) {
    RawProVaultContent c = read(map);
    c.m_sourceMap = OpaqueJson(std::move(map));
    return c;
}

RawProVaultContent RawProVaultContent::read(const Json& map) {
    const Json& o = jsonread::object(map, "RawProVaultContent");
    RawProVaultContent c;
    c.sharingKeyPair = Base64KeyPair::fromJson(jsonread::requiredObject(o, "sharingKeyPair"));
    if (const Json* signing = jsonread::optionalObject(o, "signingKeyPair"))
        c.signingKeyPair = Base64KeyPair::fromJson(*signing);
    c.shamirTrustedConfigFootprint = jsonread::optionalString(o, "shamirTrustedConfigFootprint");
    const int64_t storedCounter = jsonread::requiredTruncatingInt(o, "lastElementIndex");
    c.devicePasswordBackupPublicKeyList =
        readList<DevicePasswordBackupPublicKey>(o, "devicePasswordBackupPublicKeyList");
    c.creditCardList = readList<CreditCardDTO>(o, "creditCardList");
    c.ibanList = readList<IbanDTO>(o, "ibanList");
    c.folderList = readList<FolderDTO>(o, "folderList");
    c.secureCodeList = readList<SecureCodeDTO>(o, "secureCodeList");
    c.internetAccountList = readList<InternetAccountDTO>(o, "internetAccountList");
    c.connectorAccountList = readList<ConnectorAccountDTO>(o, "connectorAccountList");
    c.passwordHistory = readList<PasswordHistoryEntry>(o, "passwordHistory");
    if (const Json* parents = jsonread::optionalObject(o, "sharedVaultParentMap")) {
        QMap<QString, QString> m;
        for (auto it = parents->begin(); it != parents->end(); ++it)
            m.insert(toQString(it.key()), jsonread::asString(it.value(), "sharedVaultParentMap"));
        c.sharedVaultParentMap = std::move(m);
    }
    // The counter, before any repair: never below an identifier in use, nor
    // below what the vault already handed out.
    IdentifierScan ids;
    ids.scan(c.secureCodeList, "secureCodeList");
    ids.scan(c.internetAccountList, "internetAccountList");
    ids.scan(c.connectorAccountList, "connectorAccountList");
    ids.scan(c.folderList, "folderList");
    ids.scan(c.ibanList, "ibanList");
    ids.scan(c.creditCardList, "creditCardList");
    c.lastElementIndex = std::max({int64_t{0}, storedCounter, ids.largest});
    if (ids.notDecimal > 0) {
        reportException(std::make_exception_ptr(JsonFormatError(ids.firstListWithOne,
                                                                "element identifier is not a decimal number")),
                        QStringLiteral("RawProVaultContent.fromJson"),
                        {{QStringLiteral("identifiersNotDecimal"), ids.notDecimal}});
    }

    const NewIdFunction newId = [&c] { return c.nextElementID(); };
    c.secureCodeList = fixSameIdInSecureCodeList(c.secureCodeList, newId);
    c.internetAccountList = fixSameIdInInternetAccountList(c.internetAccountList, newId);
    return c;
}

Json RawProVaultContent::ownJson() const {
    Json j = Json::object();
    j["sharingKeyPair"] = sharingKeyPair.toJson();
    j["signingKeyPair"] = signingKeyPair ? signingKeyPair->toJson() : Json(nullptr);
    j["shamirTrustedConfigFootprint"] = itemrecord::optionalText(shamirTrustedConfigFootprint);
    j["lastElementIndex"] = lastElementIndex;
    j["devicePasswordBackupPublicKeyList"] = writeList(devicePasswordBackupPublicKeyList);
    j["creditCardList"] = writeList(creditCardList);
    j["ibanList"] = writeList(ibanList);
    j["folderList"] = writeList(folderList);
    j["secureCodeList"] = writeList(secureCodeList);
    j["internetAccountList"] = writeList(internetAccountList);
    j["connectorAccountList"] = writeList(connectorAccountList);
    j["passwordHistory"] = writeList(passwordHistory);
    if (sharedVaultParentMap) {
        Json m = Json::object();
        for (auto it = sharedVaultParentMap->cbegin(); it != sharedVaultParentMap->cend(); ++it)
            m[it.key().toStdString()] = it.value().toStdString();
        j["sharedVaultParentMap"] = std::move(m);
    } else {
        j["sharedVaultParentMap"] = nullptr;
    }
    return j;
}

Json RawProVaultContent::toJson() const { return rawProVaultContentMergeMaps(m_sourceMap.json(), ownJson()); }

RawProVaultContent RawProVaultContent::empty(const QString& deviceId, const QString& devicePasswordBackupPublicKey,
                                             const Base64KeyPair& sharingKeyPair,
                                             const Base64KeyPair& signingKeyPair) {
    RawProVaultContent c;
    c.sharingKeyPair = sharingKeyPair;
    c.signingKeyPair = signingKeyPair;
    c.devicePasswordBackupPublicKeyList = {DevicePasswordBackupPublicKey{deviceId, devicePasswordBackupPublicKey}};
    c.sharedVaultParentMap = QMap<QString, QString>{};
    return c;
}

QString RawProVaultContent::nextElementID() {
    ++lastElementIndex;
    return QString::number(lastElementIndex);
}

bool RawProVaultContent::operator==(const RawProVaultContent& o) const {
    return sharingKeyPair == o.sharingKeyPair && signingKeyPair == o.signingKeyPair &&
           shamirTrustedConfigFootprint == o.shamirTrustedConfigFootprint && lastElementIndex == o.lastElementIndex &&
           devicePasswordBackupPublicKeyList == o.devicePasswordBackupPublicKeyList &&
           creditCardList == o.creditCardList && ibanList == o.ibanList && folderList == o.folderList &&
           secureCodeList == o.secureCodeList && internetAccountList == o.internetAccountList &&
           connectorAccountList == o.connectorAccountList && passwordHistory == o.passwordHistory &&
           sharedVaultParentMap == o.sharedVaultParentMap;
}

std::vector<QString> RawProVaultContent::elementsBelowFolder(const QString& folderId) const {
    // Parent -> children, built once; the walk visits each folder at most once,
    // so stored parents that form a cycle cannot make it loop.
    QHash<QString, std::vector<const QString*>> childFolders;
    QHash<QString, std::vector<const QString*>> childItems;
    for (const FolderDTO& f : folderList) childFolders[f.parentID].push_back(&f.id);
    for (const SecureCodeDTO& r : secureCodeList) childItems[r.parentID].push_back(&r.id);
    for (const InternetAccountDTO& r : internetAccountList) childItems[r.parentID].push_back(&r.id);
    for (const ConnectorAccountDTO& r : connectorAccountList) childItems[r.parentID].push_back(&r.id);

    std::vector<QString> result;
    QSet<QString> visited{folderId};
    std::vector<QString> pending{folderId};
    while (!pending.empty()) {
        const QString current = pending.back();
        pending.pop_back();
        if (const auto items = childItems.constFind(current); items != childItems.constEnd())
            for (const QString* id : *items) result.push_back(*id);
        if (const auto folders = childFolders.constFind(current); folders != childFolders.constEnd()) {
            for (const QString* id : *folders) {
                if (visited.contains(*id)) continue;
                visited.insert(*id);
                result.push_back(*id);
                pending.push_back(*id);
            }
        }
    }
    return result;
}
