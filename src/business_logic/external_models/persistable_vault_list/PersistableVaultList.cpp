/*
 * Carries the vault list between memory and its JSON form, and offers copying, printing and
 * hashing of it. Personal and Pro descriptions stay in two separate typed lists throughout; only
 * descriptions() joins them into one sequence. The keys written by toMap are the ones fromJson
 * requires.
 */
#include "business_logic/external_models/persistable_vault_list/PersistableVaultList.h"

#include "business_logic/external_models/value_hash/ValueHash.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

#include <QStringList>

PersistableVaultList PersistableVaultList::empty() { return {}; }

// An empty vector is a given argument and clears the list, while nullopt keeps it. For example,
// copyWith(7) changes only the index. This object is left as it is; the arguments are taken by
// value, so their vectors can be moved into the copy.
PersistableVaultList PersistableVaultList::copyWith(
    std::optional<int64_t> newNextVaultIndex, std::optional<std::vector<PersoVaultPublicDescription>> newPerso,
    std::optional<std::vector<ProVaultPublicDescription>> newPro) const {
    return {newNextVaultIndex.value_or(nextVaultIndex), newPerso ? std::move(*newPerso) : persoVaultList,
            newPro ? std::move(*newPro) : proVaultList};
}

std::vector<VaultPublicDescription> PersistableVaultList::descriptions() const {
    std::vector<VaultPublicDescription> all;
    all.reserve(persoVaultList.size() + proVaultList.size());
    for (const auto& d : persoVaultList) all.emplace_back(d);
    for (const auto& d : proVaultList) all.emplace_back(d);
    return all;
}

Json PersistableVaultList::toMap() const {
    Json j = Json::object();
    j["nextVaultIndex"] = nextVaultIndex;
    Json perso = Json::array();
    for (const auto& d : persoVaultList) perso.push_back(d.toMap());
    j["persoVaultList"] = std::move(perso);
    Json pro = Json::array();
    for (const auto& d : proVaultList) pro.push_back(d.toMap());
    j["proVaultList"] = std::move(pro);
    return j;
}

PersistableVaultList PersistableVaultList::fromJson(const Json& map) {
    const Json& o = jsonread::object(map);
    PersistableVaultList list;
    list.nextVaultIndex = jsonread::requiredTruncatingInt(o, "nextVaultIndex");
    // Each element must itself be an object. The first one that is not raises, and the list built
    // so far is dropped with the exception. Stored order is kept.
    for (const Json& d : jsonread::requiredArray(o, "persoVaultList"))
        list.persoVaultList.push_back(PersoVaultPublicDescription::fromJson(jsonread::object(d, "persoVaultList")));
    for (const Json& d : jsonread::requiredArray(o, "proVaultList"))
        list.proVaultList.push_back(ProVaultPublicDescription::fromJson(jsonread::object(d, "proVaultList")));
    return list;
}

QString PersistableVaultList::toString() const {
    QStringList perso;
    for (const auto& d : persoVaultList) perso.append(d.toString());
    QStringList pro;
    for (const auto& d : proVaultList) pro.append(d.toString());
    // The lists are already formatted here, so they go in through raw(): descriptions a and b give
    // [a, b], and an empty list gives [].
    return TextForm(QStringLiteral("PersistableVaultList"))
        .field("nextVaultIndex", nextVaultIndex)
        .raw("persoVaultList", QLatin1Char('[') + perso.join(QStringLiteral(", ")) + QLatin1Char(']'))
        .raw("proVaultList", QLatin1Char('[') + pro.join(QStringLiteral(", ")) + QLatin1Char(']'))
        .str();
}

std::size_t std::hash<PersistableVaultList>::operator()(const PersistableVaultList& l) const {
    std::size_t seed = 0x1157;
    hashMix(seed, hashOf(l.nextVaultIndex));
    for (const auto& d : l.persoVaultList) hashMix(seed, std::hash<PersoVaultPublicDescription>{}(d));
    // Mixing in the length after the elements marks where the personal list ends and the Pro list
    // begins.
    hashMix(seed, l.persoVaultList.size());
    for (const auto& d : l.proVaultList) hashMix(seed, std::hash<ProVaultPublicDescription>{}(d));
    hashMix(seed, l.proVaultList.size());
    return seed;
}
