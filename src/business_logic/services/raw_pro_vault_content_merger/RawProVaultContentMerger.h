#pragma once

// The deep merge through which a Pro vault's (or Pro shared vault's) content is
// written back over the JSON it was read from, so that keys written by newer
// versions survive a round trip through this one.
//
// rawProVaultContentMergeMaps(oldMap, newMap): every key of oldMap in its order,
// then the keys only newMap has, in newMap's order. For a key in both:
//   - "sharedVaultParentMap", "sharingKeyPair", "signingKeyPair", "passwordHistory":
//     the new value whole;
//   - an old list: the list rule below;
//   - an old map: the two maps merged recursively;
//   - otherwise the new value (a new null wins).
// A key only in oldMap keeps its old value; a key only in newMap takes its new value.
//
// rawProVaultContentMergeLists(oldList, newList): when no old element is a map
// holding "id" or "deviceId", newList as it is. Otherwise newList with each map
// element holding "id" (else "deviceId") merged with the first old map having the
// same value under that key; other elements unchanged. Old elements that nothing
// matches are dropped. Linear: the old elements are indexed once.
// The elements are records: a matched element keeps the new element's keys with
// their new values whole (nested objects and lists, such as a one-time-password
// descriptor or a connector account's data, are not merged), then the keys only
// the old element has (written by a newer version) with their old values.
//
// Old and new values of different kinds under one key give the new value.
// Neither argument is changed.

#include "business_logic/services/foundation/Json.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

Json rawProVaultContentMergeMaps(const Json& oldMap, const Json& newMap);
// The same, moving the new map's values into the result instead of copying them.
Json rawProVaultContentMergeMaps(const Json& oldMap, Json&& newMap);
Json rawProVaultContentMergeLists(const Json& oldList, const Json& newList);
// A list of the new map whose elements are made one at a time as they are
// written (element(i), i < size), instead of being held in the map.
struct RawProVaultContentLazyList {
    std::string_view key;  // a key of the new map's top level
    std::size_t size = 0;
    std::function<Json(std::size_t)> element;
    // Optional direct form, used instead of element() when appendField is set:
    // the keys every element holds, in order (at most 64; plain names that need no
    // escape); appendField(out, i, k) appends the
    // compact text of element i's value under fieldKeys[k]; idText(i) gives
    // element i's "id" text (unset when the elements hold neither "id" nor
    // "deviceId").
    std::vector<std::string_view> fieldKeys;
    std::function<void(std::string&, std::size_t, std::size_t)> appendField;
    std::function<std::string(std::size_t)> idText;
};

// Appends compactJson(rawProVaultContentMergeMaps(oldMap, newMap)) to out,
// without building the merged map. Each key of newMap's top level named by a
// lazy list (its value in newMap is ignored) merges as if its value were the
// list's elements.
void rawProVaultContentAppendMerged(std::string& out, const Json& oldMap, const Json& newMap,
                                    const std::vector<RawProVaultContentLazyList>& lazyLists = {});
