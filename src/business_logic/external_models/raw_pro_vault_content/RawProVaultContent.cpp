#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"

#include "business_logic/external_models/raw_pro_vault_content/ProItemLists.h"

#include "business_logic/services/foundation/CompactJsonAppender.h"
#include "business_logic/services/foundation/CompactJsonWriter.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/JsonOnDemand.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/ParallelRanges.h"
#include "business_logic/services/raw_pro_vault_content_merger/RawProVaultContentMerger.h"

#include <QSet>

#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <iterator>
#include <string_view>
#include <variant>

namespace {

// The internet account keys, in the order the records write them.
constexpr std::array<std::string_view, 8> kProAccountKeys = {"id",    "parentID", "name", "urls",
                                                             "login", "password", "note", "totpV2"};
constexpr unsigned kProAccountRequiredKeys = 0x3FU;  // id .. password
constexpr std::array<std::string_view, 3> kProHistoryKeys = {"elementID", "password", "date"};

template <std::size_t N>
int proReadKnownKey(const std::array<std::string_view, N>& keys, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (keys[i] == name) return static_cast<int>(i);
    return -1;
}

// Strips a read source map to what the writer uses (see sourceMap()). The
// accounts have been read as records, so each element is an object.
void proStripSourceMap(Json& map) {
    if (const auto accounts = map.find("internetAccountList"); accounts != map.end() && accounts->is_array()) {
        for (Json& account : *accounts) {
            for (auto it = account.begin(); it != account.end(); ++it)
                if (it.key() != "id" && proReadKnownKey(kProAccountKeys, it.key()) >= 0) it.value() = nullptr;
        }
    }
    if (const auto history = map.find("passwordHistory"); history != map.end()) *history = Json::array();
}

// Raised by the direct walk below on anything but well-formed records: the
// tree reader then reads the text again and gives its verdict (its error, or
// the content), so that errors and their order stay those of the tree reader.
struct ProReadNotPlain {};

// Marks a known member as read; a member given twice leaves the quick reader.
void proReadFirstTime(unsigned& seen, int field) {
    const unsigned bit = 1U << static_cast<unsigned>(field);
    if (seen & bit) throw ProReadNotPlain{};
    seen |= bit;
}

QString proReadText(JsonOnDemand& json, JsonOnDemand::Value& value) {
    std::string_view raw;
    if (!json.rawStringIf(value, raw)) throw ProReadNotPlain{};
    return json.textOf(raw);
}

// An optional totp field's number within bounds (a value out of bounds is
// reported by the tree reader, which reads it as absent).
std::optional<int64_t> proReadTotpNumber(JsonOnDemand& json, JsonOnDemand::Value& value, int64_t low, int64_t high) {
    if (json.kind(value) == JsonOnDemand::Kind::Null) {
        json.null(value);
        return std::nullopt;
    }
    if (json.kind(value) != JsonOnDemand::Kind::Number) throw ProReadNotPlain{};
    const JsonOnDemand::Number n = json.number(value);
    // A non-negative integer reads as unsigned, a negative one as signed (as nlohmann reads them).
    if (const uint64_t* u = std::get_if<uint64_t>(&n); u && *u <= static_cast<uint64_t>(high) && *u >= static_cast<uint64_t>(low))
        return static_cast<int64_t>(*u);
    if (const int64_t* v = std::get_if<int64_t>(&n); v && *v >= low && *v <= high) return *v;
    throw ProReadNotPlain{};
}

// A one-time-password descriptor {"s", "a"?, "d"?, "p"?} as TotpUrlDescriptor::fromJson reads it.
TotpUrlDescriptor proReadTotp(JsonOnDemand& json, JsonOnDemand::Value& value) {
    JsonOnDemand::Object object = json.object(value, 4);
    TotpUrlDescriptor d;
    unsigned seen = 0;
    json.forEachField(object, [&](const JsonOnDemand::Key& k, JsonOnDemand::Value& member) {
        if (k.escaped) throw ProReadNotPlain{};
        int field = -1;
        if (k.raw == "s") field = 0;
        else if (k.raw == "a") field = 1;
        else if (k.raw == "d") field = 2;
        else if (k.raw == "p") field = 3;
        if (field < 0) {
            json.validate(member, 5);
            return true;
        }
        proReadFirstTime(seen, field);
        switch (field) {
            case 0: d.secret = proReadText(json, member); break;
            case 1:
                if (json.kind(member) == JsonOnDemand::Kind::Null) {
                    json.null(member);
                } else {
                    d.algorithm = proReadText(json, member);
                }
                break;
            case 2:
                d.digits = proReadTotpNumber(json, member, TotpUrlDescriptor::kMinDigits, TotpUrlDescriptor::kMaxDigits);
                break;
            default:
                d.period = proReadTotpNumber(json, member, TotpUrlDescriptor::kMinPeriod, TotpUrlDescriptor::kMaxPeriod);
                break;
        }
        return true;
    });
    if (!(seen & 1U)) throw ProReadNotPlain{};
    return d;
}

// One internet account as a record, and as the source map keeps it.
void proReadAccount(JsonOnDemand& json, JsonOnDemand::Value& element, std::vector<InternetAccountDTO>& out,
                    Json::array_t& keptElements) {
    using Kind = JsonOnDemand::Kind;
    if (json.kind(element) != Kind::Object) throw ProReadNotPlain{};
    JsonOnDemand::Object object = json.object(element, 3);
    InternetAccountDTO r;
    Json keptRecord = Json::object();
    Json::object_t& keptMembers = keptRecord.get_ref<Json::object_t&>();
    keptMembers.reserve(kProAccountKeys.size() + 2);
    unsigned seen = 0;
    json.forEachField(object, [&](const JsonOnDemand::Key& k, JsonOnDemand::Value& value) {
        int field = k.escaped ? -1 : proReadKnownKey(kProAccountKeys, k.raw);
        if (field < 0) {
            std::string name = json.keyUtf8(k);
            // An escaped known name, or a name given twice: left to the tree reader.
            if (proReadKnownKey(kProAccountKeys, name) >= 0 || keptMembers.contains(name)) throw ProReadNotPlain{};
            Json unknown = json.build(value, 4);
            keptMembers.emplace(std::move(name), std::move(unknown));
            return true;
        }
        proReadFirstTime(seen, field);
        switch (field) {
            case 0: {
                std::string_view raw;
                if (!json.rawStringIf(value, raw)) throw ProReadNotPlain{};
                r.id = json.textOf(raw);
                std::string utf8;
                json.utf8Of(raw, utf8);
                keptMembers.emplace(std::string(kProAccountKeys[0]), Json(std::move(utf8)));
                return true;
            }
            case 1: {
                std::string_view raw;
                if (!json.rawStringIf(value, raw)) throw ProReadNotPlain{};
                r.parentID = json.sharedTextOf(raw);  // a folder identifier, met again and again
                break;
            }
            case 2: r.name = proReadText(json, value); break;
            case 3: {
                if (json.kind(value) != Kind::Array) throw ProReadNotPlain{};
                JsonOnDemand::Array urls = json.array(value, 4);
                json.forEachElement(urls, [&](JsonOnDemand::Value& url) {
                    r.urls.append(proReadText(json, url));
                    return true;
                });
                break;
            }
            case 4: r.login = proReadText(json, value); break;
            case 5: r.password = proReadText(json, value); break;
            case 6:
                if (json.kind(value) == Kind::Null) {
                    json.null(value);
                    r.note.reset();
                } else {
                    r.note = proReadText(json, value);
                }
                break;
            default:
                if (json.kind(value) == Kind::Null) {
                    json.null(value);
                    r.totpV2.reset();
                } else if (json.kind(value) == Kind::Object) {
                    r.totpV2 = proReadTotp(json, value);
                } else {
                    throw ProReadNotPlain{};
                }
                break;
        }
        keptMembers.emplace(std::string(kProAccountKeys[static_cast<std::size_t>(field)]), Json());
        return true;
    });
    if ((seen & kProAccountRequiredKeys) != kProAccountRequiredKeys) throw ProReadNotPlain{};
    out.push_back(std::move(r));
    keptElements.push_back(std::move(keptRecord));
}

// A list of at least this many accounts is read by several threads.
constexpr std::size_t kProParallelAccounts = 2048;
constexpr unsigned kProMaxReadThreads = 4;
// Each thread's range of accounts, a multiple of this.
constexpr std::size_t kProAccountRangeUnit = 256;

// The accounts of a long list read by several threads: the list is first
// skimmed for where each account's text lies, then each thread reads its
// range of accounts from its own reader, over a copy of their text (wiped
// when done). True once the list is read; false, with nothing read,
// when it is too short or the machine has one core. Anything unusual in the
// list (an element that is not an account in the plain form, malformed text)
// raises ProReadNotPlain, as the one-thread read does.
bool proReadAccountsInParallel(JsonOnDemand& json, JsonOnDemand::Array& array, std::size_t count,
                               std::vector<InternetAccountDTO>& out, Json::array_t& keptElements) {
    const unsigned threads = ParallelRanges::rangeCount(kProMaxReadThreads);
    if (count < kProParallelAccounts || threads < 2) return false;
    std::vector<std::string_view> texts;
    texts.reserve(count);
    json.forEachElement(array, [&](JsonOnDemand::Value& element) {
        if (json.kind(element) != JsonOnDemand::Kind::Object) throw ProReadNotPlain{};
        JsonOnDemand::Object object = json.object(element, 3);
        texts.push_back(json.skim(object));
        return true;
    });
    if (texts.size() != count) throw ProReadNotPlain{};

    struct Range {
        std::vector<InternetAccountDTO> records;
        Json::array_t kept;
    };
    std::vector<Range> ranges(threads);
    std::atomic<bool> unusual{false};
    ParallelRanges::run(count, threads, kProAccountRangeUnit, [&](unsigned range, std::size_t begin, std::size_t end) {
        // The accounts' text, commas and blanks between them included, as
        // the one list of an object: {"l":[ ... ]}.
        constexpr std::string_view kOpen = "{\"l\":[";
        constexpr std::string_view kClose = "]}";
        const char* const from = texts[begin].data();
        const char* const to = texts[end - 1].data() + texts[end - 1].size();
        const std::size_t size = kOpen.size() + static_cast<std::size_t>(to - from) + kClose.size();
        std::string part(size + JsonOnDemand::kPadding, ' ');
        const struct Wipe {
            std::string& bytes;
            ~Wipe() { sodium_memzero(bytes.data(), bytes.size()); }
        } wipe{part};
        char* const bytes = part.data();
        std::memcpy(bytes, kOpen.data(), kOpen.size());
        std::memcpy(bytes + kOpen.size(), from, static_cast<std::size_t>(to - from));
        std::memcpy(bytes + size - kClose.size(), kClose.data(), kClose.size());
        Range& read = ranges[range];
        read.records.reserve(end - begin);
        read.kept.reserve(end - begin);
        try {
            JsonOnDemand reader(std::string_view(bytes, size), JsonOnDemand::InPlace{});
            JsonOnDemand::Object root = reader.rootObject();
            reader.forEachField(root, [&](const JsonOnDemand::Key&, JsonOnDemand::Value& value) {
                JsonOnDemand::Array list = reader.array(value, 2);
                reader.forEachElement(list, [&](JsonOnDemand::Value& element) {
                    proReadAccount(reader, element, read.records, read.kept);
                    return true;
                });
                return true;
            });
            reader.finish();
        } catch (...) {
            unusual.store(true);
        }
        if (read.records.size() != end - begin) unusual.store(true);
    });
    if (unusual.load()) throw ProReadNotPlain{};
    for (Range& range : ranges) {
        std::move(range.records.begin(), range.records.end(), std::back_inserter(out));
        std::move(range.kept.begin(), range.kept.end(), std::back_inserter(keptElements));
    }
    return true;
}

// The internet accounts as records, and the list as the source map keeps it.
Json proReadAccounts(JsonOnDemand& json, JsonOnDemand::Value& listValue, std::vector<InternetAccountDTO>& out) {
    JsonOnDemand::Array array = json.array(listValue, 2);
    // Counted first (the walk then starts again at the list's start): the
    // records go straight to their place instead of moving with every growth
    // of the list, and no larger list is ever filled.
    std::size_t count = 0;
    if (array.count_elements().get(count) != simdjson::SUCCESS) throw ProReadNotPlain{};
    out.reserve(out.size() + count);
    Json kept = Json::array();
    Json::array_t& keptElements = kept.get_ref<Json::array_t&>();
    keptElements.reserve(count);
    if (proReadAccountsInParallel(json, array, count, out, keptElements)) return kept;
    json.forEachElement(array, [&](JsonOnDemand::Value& element) {
        proReadAccount(json, element, out, keptElements);
        return true;
    });
    return kept;
}

// The password history as records (the source map keeps none of it).
void proReadHistory(JsonOnDemand& json, JsonOnDemand::Value& listValue, std::vector<PasswordHistoryEntry>& out) {
    using Kind = JsonOnDemand::Kind;
    JsonOnDemand::Array array = json.array(listValue, 2);
    std::string utf8;
    json.forEachElement(array, [&](JsonOnDemand::Value& element) {
        if (json.kind(element) != Kind::Object) throw ProReadNotPlain{};
        JsonOnDemand::Object object = json.object(element, 3);
        PasswordHistoryEntry r;
        unsigned seen = 0;
        json.forEachField(object, [&](const JsonOnDemand::Key& k, JsonOnDemand::Value& value) {
            int field = k.escaped ? -1 : proReadKnownKey(kProHistoryKeys, k.raw);
            if (field < 0) {
                if (k.escaped && proReadKnownKey(kProHistoryKeys, json.keyUtf8(k)) >= 0) throw ProReadNotPlain{};
                json.validate(value, 4);
                return true;
            }
            proReadFirstTime(seen, field);
            switch (field) {
                case 0: r.elementID = proReadText(json, value); break;
                case 1: r.password = proReadText(json, value); break;
                default: {
                    std::string_view raw;
                    if (!json.rawStringIf(value, raw)) throw ProReadNotPlain{};
                    json.utf8Of(raw, utf8);
                    const std::optional<DateTimeValue> date = DateTimeValue::fromIso8601(std::string_view(utf8));
                    if (!date) throw ProReadNotPlain{};
                    r.date = *date;
                    break;
                }
            }
            return true;
        });
        if (seen != 0x7U) throw ProReadNotPlain{};
        out.push_back(std::move(r));
        return true;
    });
}

}  // namespace

RawProVaultContent RawProVaultContent::fromJson(const Json& map) {
    RawProVaultContent c;
    readInto(c, map, false);
    Json source = map;
    proStripSourceMap(source);
    c.m_sourceMap = OpaqueJson(std::move(source));
    return c;
}

RawProVaultContent RawProVaultContent::fromJson(Json&& map) {
    RawProVaultContent c;
    readInto(c, map, false);
    proStripSourceMap(map);
    c.m_sourceMap = OpaqueJson(std::move(map));
    return c;
}

static_assert(RawProVaultContent::kTextPadding >= JsonOnDemand::kPadding);

RawProVaultContent RawProVaultContent::fromJsonString(std::string_view text) { return readText(text, false); }

RawProVaultContent RawProVaultContent::fromPaddedJsonString(std::string_view text) { return readText(text, true); }

RawProVaultContent RawProVaultContent::readText(std::string_view text, bool padded) {
    // Only an object root takes the On-Demand walk: any other root goes
    // through parseJson, so that it fails as fromJson fails on it.
    std::string_view rest = text;
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    const std::size_t first = rest.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos || rest[first] != '{') return fromJson(parseJson(text));

    // The two big lists are read straight into records, the rest as a tree.
    // Anything the direct walk does not take (malformed text included) sends
    // the whole text to the tree reader below.
    RawProVaultContent c;
    Json map = Json::object();
    bool direct = true;
    try {
        JsonOnDemand json = padded ? JsonOnDemand(text, JsonOnDemand::InPlace{}) : JsonOnDemand(text);
        JsonOnDemand::Object root = json.rootObject();
        bool accountsRead = false;
        bool historyRead = false;
        json.forEachField(root, [&](const JsonOnDemand::Key& k, JsonOnDemand::Value& value) {
            if (!accountsRead && k.is("internetAccountList") && json.kind(value) == JsonOnDemand::Kind::Array) {
                accountsRead = true;
                map["internetAccountList"] = proReadAccounts(json, value, c.internetAccountList);
            } else if (!historyRead && k.is("passwordHistory") && json.kind(value) == JsonOnDemand::Kind::Array) {
                historyRead = true;
                proReadHistory(json, value, c.passwordHistory);
                map["passwordHistory"] = Json::array();
            } else {
                std::string name = json.keyUtf8(k);
                if (name == "internetAccountList" || name == "passwordHistory") throw ProReadNotPlain{};
                // A name given twice keeps its first place and its last value, as the tree reader has it.
                map[name] = json.build(value, 2);
            }
            return true;
        });
        json.finish();
        direct = accountsRead && historyRead;
    } catch (...) {
        direct = false;
    }
    if (!direct) {
        JsonOnDemand json = padded ? JsonOnDemand(text, JsonOnDemand::InPlace{}) : JsonOnDemand(text);
        JsonOnDemand::Object root = json.rootObject();
        Json tree = json.buildObject(root, 1);
        json.finish();
        c = fromJson(std::move(tree));
        c.m_sourceTextSize = text.size();
        return c;
    }
    readInto(c, map, true);
    c.m_sourceMap = OpaqueJson(std::move(map));
    c.m_sourceTextSize = text.size();
    return c;
}

void RawProVaultContent::readInto(RawProVaultContent& c, const Json& map, bool bigListsRead) {
    const Json& o = jsonread::object(map, "RawProVaultContent");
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
    if (!bigListsRead) c.internetAccountList = readRecordList<InternetAccountDTO>(o, "internetAccountList");
    c.connectorAccountList = readRecordList<ConnectorAccountDTO>(o, "connectorAccountList");
    if (!bigListsRead) c.passwordHistory = readRecordList<PasswordHistoryEntry>(o, "passwordHistory");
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
            // TotpUrlDescriptor::writeOptional's value, written in place.
            if (!r.totpV2) {
                out += "null";
                return;
            }
            const TotpUrlDescriptor& totp = *r.totpV2;
            out += '{';
            compactjson::appendKey(out, "s");
            compactjson::appendString(out, totp.secret);
            if (totp.algorithm) {
                out += ',';
                compactjson::appendKey(out, "a");
                compactjson::appendString(out, *totp.algorithm);
            }
            if (totp.digits) {
                out += ',';
                compactjson::appendKey(out, "d");
                compactjson::appendInt(out, *totp.digits);
            }
            if (totp.period) {
                out += ',';
                compactjson::appendKey(out, "p");
                compactjson::appendInt(out, *totp.period);
            }
            out += '}';
            return;
        }
    }
}

void proContentAppendHistoryField(std::string& out, const PasswordHistoryEntry& r, std::size_t field) {
    switch (field) {
        case 0: compactjson::appendString(out, r.elementID); return;
        case 1: compactjson::appendString(out, r.password); return;
        default:
            // The date's text is plain ASCII: nothing to escape.
            out += '"';
            r.date.appendIso8601(out);
            out += '"';
            return;
    }
}

RawProVaultContentLazyList proContentAccountList(std::string_view key, const std::vector<InternetAccountDTO>& list) {
    RawProVaultContentLazyList lazy = proContentLazyList(key, list);
    lazy.fieldKeys.assign(kProAccountKeys.begin(), kProAccountKeys.end());
    lazy.appendField = [&list](std::string& out, std::size_t i, std::size_t field) {
        proContentAppendAccountField(out, list[i], field);
    };
    lazy.idText = [&list](std::size_t i) {
        // Identifiers are decimal numbers: ASCII, narrowed without a conversion.
        const QString& id = list[i].id;
        std::string text(static_cast<std::size_t>(id.size()), '\0');
        for (qsizetype k = 0; k < id.size(); ++k) {
            const char16_t c = id.at(k).unicode();
            if (c >= 0x80) return id.toStdString();
            text[static_cast<std::size_t>(k)] = static_cast<char>(c);
        }
        return text;
    };
    return lazy;
}

RawProVaultContentLazyList proContentHistoryList(std::string_view key, const std::vector<PasswordHistoryEntry>& list) {
    RawProVaultContentLazyList lazy = proContentLazyList(key, list);
    lazy.fieldKeys.assign(kProHistoryKeys.begin(), kProHistoryKeys.end());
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
