/*
 * Implements the JSON, text and hash forms of the two kinds of locked-vault description, and the
 * lookup of an index from either. The professional kind funnels reading and copying through its
 * one constructor, so the lower-case e-mail rule is kept in a single place, and equality and
 * hashing both see the normalised address.
 */
#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"

#include "business_logic/external_models/value_hash/ValueHash.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

Json PersoVaultPublicDescription::toMap() const {
    Json j = Json::object();
    j["index"] = index;
    j["name"] = toStd(name);
    return j;
}

PersoVaultPublicDescription PersoVaultPublicDescription::fromJson(const Json& map) {
    const Json& o = jsonread::object(map);
    // The index is read strictly, unlike in the other kind. Braces fix the evaluation order, so a
    // bad index is reported before a bad name.
    return {jsonread::requiredStrictInt(o, "index"), jsonread::requiredString(o, "name")};
}

QString PersoVaultPublicDescription::toString() const {
    return TextForm(QStringLiteral("PersoVaultPublicDescription")).field("index", index).field("name", name).str();
}

ProVaultPublicDescription::ProVaultPublicDescription(int64_t index, QString deviceId, const QString& email,
                                                     ProVaultConfig config, QString serverUrl,
                                                     ProVaultDeviceMetadata deviceMetadata)
    : m_index(index),
      m_deviceId(std::move(deviceId)),
      m_email(email.toLower()),
      m_config(std::move(config)),
      m_serverUrl(std::move(serverUrl)),
      m_deviceMetadata(std::move(deviceMetadata)) {}

// An argument left as nullopt keeps the current value, while an empty text is a real replacement:
// passing an empty serverUrl clears it. The optionals are taken by value, so moving out of them
// touches neither this object nor the caller's copies.
ProVaultPublicDescription ProVaultPublicDescription::copyWith(std::optional<ProVaultConfig> config,
                                                              std::optional<ProVaultDeviceMetadata> deviceMetadata,
                                                              std::optional<QString> email,
                                                              std::optional<QString> serverUrl) const {
    return ProVaultPublicDescription(m_index, m_deviceId, email ? *email : m_email,
                                     config ? std::move(*config) : m_config,
                                     serverUrl ? std::move(*serverUrl) : m_serverUrl,
                                     deviceMetadata ? std::move(*deviceMetadata) : m_deviceMetadata);
}

Json ProVaultPublicDescription::toMap() const {
    Json j = Json::object();
    j["index"] = m_index;
    j["deviceId"] = toStd(m_deviceId);
    j["email"] = toStd(m_email);
    // The nested records write their own maps, which their own fromJson functions read back in the
    // reader below.
    j["config"] = m_config.toMap();
    j["serverUrl"] = toStd(m_serverUrl);
    j["deviceMetadata"] = m_deviceMetadata.toMap();
    return j;
}

ProVaultPublicDescription ProVaultPublicDescription::fromJson(const Json& map) {
    const Json& o = jsonread::object(map);
    // Any JSON number is cut toward zero, so 3.7 reads as 3 and -3.7 as -3.
    const int64_t index = jsonread::requiredTruncatingInt(o, "index");
    // The values are read into locals because the order in which constructor arguments are
    // evaluated is unspecified; this way the first bad key in this sequence is the one reported.
    QString deviceId = jsonread::requiredString(o, "deviceId");
    const QString email = jsonread::requiredString(o, "email");
    // The value must be an object before the nested reader sees it, and an error inside it fails
    // the whole description.
    ProVaultConfig config = ProVaultConfig::fromJson(jsonread::requiredObject(o, "config"));
    QString serverUrl = jsonread::requiredString(o, "serverUrl");
    ProVaultDeviceMetadata metadata = ProVaultDeviceMetadata::fromJson(jsonread::requiredObject(o, "deviceMetadata"));
    return ProVaultPublicDescription(index, std::move(deviceId), email, std::move(config), std::move(serverUrl),
                                     std::move(metadata));
}

QString ProVaultPublicDescription::toString() const {
    return TextForm(QStringLiteral("ProVaultPublicDescription"))
        .field("index", m_index)
        .field("deviceId", m_deviceId)
        .field("email", m_email)
        .raw("config", m_config.toString())
        .field("serverUrl", m_serverUrl)
        .raw("deviceMetadata", m_deviceMetadata.toString())
        .str();
}

int64_t vaultIndexOf(const VaultPublicDescription& description) {
    return std::visit([](const auto& d) -> int64_t {
        // The branch is chosen at compile time because one kind has a data member named index and
        // the other an accessor function, and neither expression compiles for both. A further
        // alternative added to the variant would take the else branch and need an index()
        // function.
        if constexpr (std::is_same_v<std::decay_t<decltype(d)>, PersoVaultPublicDescription>) return d.index;
        else return d.index();
    }, description);
}

// The mixing depends on order, so the index and name must stay in a fixed sequence. The starting
// seed differs from that of the other kind.
std::size_t std::hash<PersoVaultPublicDescription>::operator()(const PersoVaultPublicDescription& d) const {
    std::size_t seed = 0x7e50;
    hashMix(seed, hashOf(d.index));
    hashMix(seed, hashOf(d.name));
    return seed;
}

// Mixes all six fields that the equality compares. The address is already in lower case, so two
// descriptions that compare equal also hash alike.
std::size_t std::hash<ProVaultPublicDescription>::operator()(const ProVaultPublicDescription& d) const {
    std::size_t seed = 0x9b0;
    hashMix(seed, hashOf(d.index()));
    hashMix(seed, hashOf(d.deviceId()));
    hashMix(seed, hashOf(d.email()));
    hashMix(seed, std::hash<ProVaultConfig>{}(d.config()));
    hashMix(seed, hashOf(d.serverUrl()));
    hashMix(seed, std::hash<ProVaultDeviceMetadata>{}(d.deviceMetadata()));
    return seed;
}
