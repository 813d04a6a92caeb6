#include "business_logic/services/raw_pro_vault_content_merger/RawProVaultContentMerger.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Values taken whole from the new map. A one-time-password descriptor is one
// value: merging it key by key would keep an old algorithm, digit count or
// period that the new descriptor no longer has.
constexpr std::array<std::string_view, 6> kReplacedWhole = {
    "sharedVaultParentMap", "sharingKeyPair", "signingKeyPair", "passwordHistory", "totpV2", "totp"};

bool replacedWhole(std::string_view key) {
    for (std::string_view k : kReplacedWhole)
        if (k == key) return true;
    return false;
}

// A text that two identifier values share exactly when they are equal.
std::string identifierKey(const Json& value) {
    if (value.is_string()) return "s" + value.get_ref<const std::string&>();
    return "j" + compactJson(value);
}

Json mergeValue(std::string_view key, const Json& oldValue, const Json& newValue) {
    if (replacedWhole(key)) return newValue;
    if (oldValue.is_array()) return newValue.is_array() ? rawProVaultContentMergeLists(oldValue, newValue) : newValue;
    if (oldValue.is_object()) return newValue.is_object() ? rawProVaultContentMergeMaps(oldValue, newValue) : newValue;
    return newValue;
}

}  // namespace

Json rawProVaultContentMergeMaps(const Json& oldMap, const Json& newMap) {
    if (!oldMap.is_object()) return newMap;
    if (!newMap.is_object()) return newMap;
    Json result = Json::object();
    for (auto it = oldMap.begin(); it != oldMap.end(); ++it) {
        const auto found = newMap.find(it.key());
        result[it.key()] = found == newMap.end() ? it.value() : mergeValue(it.key(), it.value(), *found);
    }
    for (auto it = newMap.begin(); it != newMap.end(); ++it) {
        if (!oldMap.contains(it.key())) result[it.key()] = it.value();
    }
    return result;
}

Json rawProVaultContentMergeLists(const Json& oldList, const Json& newList) {
    if (!oldList.is_array() || !newList.is_array()) return newList;

    // First old map for each "id" value and for each "deviceId" value.
    std::unordered_map<std::string, std::size_t> byId;
    std::unordered_map<std::string, std::size_t> byDeviceId;
    for (std::size_t i = 0; i < oldList.size(); ++i) {
        const Json& element = oldList[i];
        if (!element.is_object()) continue;
        if (const auto id = element.find("id"); id != element.end()) byId.emplace(identifierKey(*id), i);
        if (const auto id = element.find("deviceId"); id != element.end()) byDeviceId.emplace(identifierKey(*id), i);
    }
    if (byId.empty() && byDeviceId.empty()) return newList;

    Json result = Json::array();
    result.get_ref<Json::array_t&>().reserve(newList.size());
    for (const Json& element : newList) {
        if (!element.is_object()) {
            result.push_back(element);
            continue;
        }
        const std::unordered_map<std::string, std::size_t>* index = nullptr;
        auto keyValue = element.find("id");
        if (keyValue != element.end()) {
            index = &byId;
        } else if (keyValue = element.find("deviceId"); keyValue != element.end()) {
            index = &byDeviceId;
        }
        if (!index) {
            // Neither key: no old element can be told to be the same one.
            result.push_back(element);
            continue;
        }
        const auto match = index->find(identifierKey(*keyValue));
        if (match == index->end()) {
            result.push_back(element);
        } else {
            result.push_back(rawProVaultContentMergeMaps(oldList[match->second], element));
        }
    }
    return result;
}
