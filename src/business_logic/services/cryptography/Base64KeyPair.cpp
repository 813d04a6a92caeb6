/*
 * Converts a key pair to and from JSON, and gives it a log text and a hash.
 */
#include "business_logic/services/cryptography/Base64KeyPair.h"

#include "business_logic/services/foundation/JsonRead.h"

#include <QHash>

Base64KeyPair Base64KeyPair::fromJson(const Json& json) {
    const Json& obj = jsonread::object(json, "Base64KeyPair");
    // The initializers go by position, so they must follow the order in which the struct declares
    // its keys.
    return Base64KeyPair{jsonread::requiredString(obj, "public"), jsonread::requiredString(obj, "private")};
}

Json Base64KeyPair::toJson() const {
    Json json = Json::object();
    json["public"] = publicKey.toStdString();
    json["private"] = privateKey.toStdString();
    return json;
}

QString Base64KeyPair::toString() const {
    return QStringLiteral("Base64KeyPair(publicKey: %1, privateKey: ***)").arg(publicKey);
}

size_t qHash(const Base64KeyPair& pair, size_t seed) noexcept {
    // Hashes the same two members that operator== compares, so equal pairs get equal hashes for
    // one seed.
    return qHashMulti(seed, pair.publicKey, pair.privateKey);
}
