#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"

#include "business_logic/external_models/raw_pro_vault_content/ProItemLists.h"

#include "business_logic/services/foundation/CompactJsonAppender.h"
#include "business_logic/services/foundation/CompactJsonWriter.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/JsonOnDemand.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/raw_pro_vault_content_merger/RawProVaultContentMerger.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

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

RawProVaultContent RawProVaultContent::fromJsonString(std::string_view text) {
    // Only an object root takes the On-Demand walk: any other root goes
    // through parseJson, so that it fails as fromJson fails on it.
    std::string_view rest = text;
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    const std::size_t first = rest.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos || rest[first] != '{') return fromJson(parseJson(text));
    JsonOnDemand json(text);
    JsonOnDemand::Object root = json.rootObject();
    Json map = json.buildObject(root, 1);
    json.finish();
    RawProVaultContent c = fromJson(std::move(map));
    c.m_sourceTextSize = text.size();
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
        readRecordList<DevicePasswordBackupPublicKey>(o, "devicePasswordBackupPublicKeyList");
    c.creditCardList = readRecordList<CreditCardDTO>(o, "creditCardList");
    c.ibanList = readRecordList<IbanDTO>(o, "ibanList");
    c.folderList = readRecordList<FolderDTO>(o, "folderList");
    c.secureCodeList = readRecordList<SecureCodeDTO>(o, "secureCodeList");
    c.internetAccountList = readRecordList<InternetAccountDTO>(o, "internetAccountList");
    c.connectorAccountList = readRecordList<ConnectorAccountDTO>(o, "connectorAccountList");
    c.passwordHistory = readRecordList<PasswordHistoryEntry>(o, "passwordHistory");
    if (const Json* parents = jsonread::optionalObject(o, "sharedVaultParentMap")) {
        QMap<QString, QString> m;
        for (auto it = parents->begin(); it != parents->end(); ++it)
            m.insert(toQString(it.key()), jsonread::asString(it.value(), "sharedVaultParentMap"));
        c.sharedVaultParentMap = std::move(m);
    }
    // The counter, before any repair: never below an identifier in use, nor
    // below what the vault already handed out.
    ElementIdScan ids;
    ids.scanItems(c.itemLists());
    ids.scan(c.ibanList, "ibanList");
    ids.scan(c.creditCardList, "creditCardList");
    if (ids.notDecimal() > 0) {
        reportException(std::make_exception_ptr(JsonFormatError(ids.firstListWithNotDecimal(),
                                                                "element identifier is not a decimal number")),
                        QStringLiteral("RawProVaultContent.fromJson"),
                        {{QStringLiteral("identifiersNotDecimal"), ids.notDecimal()}});
    }
    c.lastElementIndex = repairItemIdentifiers(c.itemLists(), storedCounter, ids, "lastElementIndex");
    return c;
}

namespace {

// The keys of the content's item lists, in writing order.
constexpr std::array<std::string_view, 8> kProContentListKeys = {
    "devicePasswordBackupPublicKeyList", "creditCardList", "ibanList", "folderList", "secureCodeList",
    "internetAccountList", "connectorAccountList", "passwordHistory"};

template <class Record>
RawProVaultContentLazyList proContentLazyList(std::string_view key, const std::vector<Record>& list) {
    return {key, list.size(), [&list](std::size_t i) { return list[i].toJson(); }};
}

// The two big lists are written field by field, straight from the records:
// each field as the record's toJson() holds it, in the same key order.
void proContentAppendAccountField(std::string& out, const InternetAccountDTO& r, std::size_t field) {
    switch (field) {
        case 0: compactjson::appendString(out, r.id); return;
        case 1: compactjson::appendString(out, r.parentID); return;
        case 2: compactjson::appendString(out, r.name); return;
        case 3: {
            out += '[';
            for (qsizetype i = 0; i < r.urls.size(); ++i) {
                if (i > 0) out += ',';
                compactjson::appendString(out, r.urls[i]);
            }
            out += ']';
            return;
        }
        case 4: compactjson::appendString(out, r.login); return;
        case 5: compactjson::appendString(out, r.password); return;
        case 6:
            if (r.note) {
                compactjson::appendString(out, *r.note);
            } else {
                out += "null";
            }
            return;
        default: {
            CompactJsonAppender appender(out);
            appender.value(TotpUrlDescriptor::writeOptional(r.totpV2));
            return;
        }
    }
}

void proContentAppendHistoryField(std::string& out, const PasswordHistoryEntry& r, std::size_t field) {
    switch (field) {
        case 0: compactjson::appendString(out, r.elementID); return;
        case 1: compactjson::appendString(out, r.password); return;
        default: compactjson::appendUtf8String(out, r.date.toIso8601Utf8()); return;
    }
}

RawProVaultContentLazyList proContentAccountList(std::string_view key, const std::vector<InternetAccountDTO>& list) {
    RawProVaultContentLazyList lazy = proContentLazyList(key, list);
    lazy.fieldKeys = {"id", "parentID", "name", "urls", "login", "password", "note", "totpV2"};
    lazy.appendField = [&list](std::string& out, std::size_t i, std::size_t field) {
        proContentAppendAccountField(out, list[i], field);
    };
    lazy.idText = [&list](std::size_t i) { return list[i].id.toStdString(); };
    return lazy;
}

RawProVaultContentLazyList proContentHistoryList(std::string_view key, const std::vector<PasswordHistoryEntry>& list) {
    RawProVaultContentLazyList lazy = proContentLazyList(key, list);
    lazy.fieldKeys = {"elementID", "password", "date"};
    lazy.appendField = [&list](std::string& out, std::size_t i, std::size_t field) {
        proContentAppendHistoryField(out, list[i], field);
    };
    return lazy;
}

// The content's own map; with placeholders (null) for the item lists when
// withLists is false.
Json proContentOwnMap(const RawProVaultContent& c, bool withLists) {
    Json j = Json::object();
    j["sharingKeyPair"] = c.sharingKeyPair.toJson();
    j["signingKeyPair"] = c.signingKeyPair ? c.signingKeyPair->toJson() : Json(nullptr);
    j["shamirTrustedConfigFootprint"] = itemrecord::optionalText(c.shamirTrustedConfigFootprint);
    j["lastElementIndex"] = c.lastElementIndex;
    if (withLists) {
        j["devicePasswordBackupPublicKeyList"] = writeRecordList(c.devicePasswordBackupPublicKeyList);
        j["creditCardList"] = writeRecordList(c.creditCardList);
        j["ibanList"] = writeRecordList(c.ibanList);
        j["folderList"] = writeRecordList(c.folderList);
        j["secureCodeList"] = writeRecordList(c.secureCodeList);
        j["internetAccountList"] = writeRecordList(c.internetAccountList);
        j["connectorAccountList"] = writeRecordList(c.connectorAccountList);
        j["passwordHistory"] = writeRecordList(c.passwordHistory);
    } else {
        for (std::string_view key : kProContentListKeys) j[std::string(key)] = nullptr;
    }
    if (c.sharedVaultParentMap) {
        Json m = Json::object();
        for (auto it = c.sharedVaultParentMap->cbegin(); it != c.sharedVaultParentMap->cend(); ++it)
            m[it.key().toStdString()] = it.value().toStdString();
        j["sharedVaultParentMap"] = std::move(m);
    } else {
        j["sharedVaultParentMap"] = nullptr;
    }
    return j;
}

}  // namespace

Json RawProVaultContent::ownJson() const { return proContentOwnMap(*this, true); }

Json RawProVaultContent::toJson() const { return rawProVaultContentMergeMaps(m_sourceMap.json(), ownJson()); }

std::string RawProVaultContent::toCompactText() const {
    // The item lists are written record by record, never held as a whole map.
    const std::vector<RawProVaultContentLazyList> lists = {
        proContentLazyList(kProContentListKeys[0], devicePasswordBackupPublicKeyList),
        proContentLazyList(kProContentListKeys[1], creditCardList),
        proContentLazyList(kProContentListKeys[2], ibanList),
        proContentLazyList(kProContentListKeys[3], folderList),
        proContentLazyList(kProContentListKeys[4], secureCodeList),
        proContentAccountList(kProContentListKeys[5], internetAccountList),
        proContentLazyList(kProContentListKeys[6], connectorAccountList),
        proContentHistoryList(kProContentListKeys[7], passwordHistory)};
    std::size_t items = 0;
    for (const RawProVaultContentLazyList& list : lists) items += list.size;
    std::string out;
    out.reserve(std::max(m_sourceTextSize + m_sourceTextSize / 8, 1024 + 256 * items));
    rawProVaultContentAppendMerged(out, m_sourceMap.json(), proContentOwnMap(*this, false), lists);
    return out;
}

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

QString RawProVaultContent::nextElementID() { return advanceElementCounter(lastElementIndex); }

ProItemLists RawProVaultContent::itemLists() {
    return ProItemLists{folderList, secureCodeList, internetAccountList, connectorAccountList, passwordHistory};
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
