/*
 * Converts lists of texts and of opaque JSON objects to JSON arrays and back, and hashes them for
 * hashRecord. Element order is kept in both directions and counts in the hash.
 */
#include "business_logic/external_models/item_records/ItemRecordJson.h"

namespace itemrecord {

Json texts(const QStringList& values) {
    Json array = Json::array();
    for (const QString& v : values) array.push_back(v.toStdString());
    return array;
}

Json objects(const std::vector<OpaqueJson>& values) {
    Json array = Json::array();
    for (const OpaqueJson& v : values) array.push_back(v.json());
    return array;
}

QStringList readTexts(const Json& record, std::string_view key) {
    const Json& array = jsonread::requiredArray(record, key);
    QStringList result;
    result.reserve(static_cast<qsizetype>(array.size()));
    for (const Json& v : array) result.append(jsonread::asString(v, key));
    return result;
}

std::vector<OpaqueJson> readObjects(const Json& record, std::string_view key) {
    const Json& array = jsonread::requiredArray(record, key);
    std::vector<OpaqueJson> result;
    result.reserve(array.size());
    for (const Json& v : array) {
        // One element of another type, null included, fails the whole read, so a caller never gets
        // a partial list.
        if (!v.is_object()) throw JsonTypeError(std::string(key), "object", jsonTypeName(v));
        result.emplace_back(v);
    }
    return result;
}

std::size_t hashOf(const QStringList& v) {
    // Starting from the length gives an empty list the hash 0. The combine step depends on the
    // running seed, so [a, b] and [b, a] normally hash differently.
    std::size_t seed = static_cast<std::size_t>(v.size());
    for (const QString& s : v) combine(seed, qHash(s));
    return seed;
}

std::size_t hashOf(const std::vector<OpaqueJson>& v) {
    std::size_t seed = v.size();
    for (const OpaqueJson& o : v) combine(seed, jsonDeepHash(o.json()));
    return seed;
}

}  // namespace itemrecord
