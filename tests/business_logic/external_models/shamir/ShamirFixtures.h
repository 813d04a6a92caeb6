/*
 * Builds the JSON inputs shared by the Shamir tests, from single shareholders and holders up to a
 * full configuration. The defaults belong together: the id, name, threshold, email, bank and date
 * in footprint equal those in configForEndUser, so an unaltered pair is self-matching. Changing a
 * default on one side alone breaks the tests that start from a match.
 */
#pragma once

#include "business_logic/services/foundation/Json.h"

#include <string>

namespace shamirfixtures {

// The key and share count defaults equal those of holder, so a shareholder and a holder built with
// the same id agree.
inline Json shareholder(int64_t vaultId, const char* key = "sig", int64_t nbShares = 1, const char* bank = "bankA") {
    return Json{{"vaultId", vaultId}, {"vaultBankPublicId", bank}, {"vaultSigningPubKey", key}, {"nbShares", nbShares}};
}

inline Json footprint(Json shareholders, int64_t minShares = 2, const char* createdAt = "2024-03-05T10:00:00.000Z",
                      int64_t configId = 7) {
    return Json{{"configId", configId},         {"configName", "Main"},
                {"bankPublicId", "bankA"},      {"createdAt", createdAt},
                {"minShares", minShares},       {"supportEmail", "help@bank.example"},
                {"creatorEmail", "admin@bank.example"}, {"shareholders", std::move(shareholders)}};
}

inline Json holder(int64_t id, const char* signingKey = "sig", int64_t nbShares = 1) {
    return Json{{"id", id}, {"sharingPublicKey", "share"}, {"signingPublicKey", signingKey}, {"nbShares", nbShares}};
}

// A configuration as the server lists it, its change holding `thisFootprint`.
inline Json configForEndUser(const Json& thisFootprint, Json holders,
                             const char* createdAt = "2024-03-05T10:00:00.000Z") {
    // The change is embedded as text, not as an object, because that is the form the reader
    // accepts. changeSignatures is left out, and tests that need it add it.
    const Json change{{"previousShamirConfig", nullptr}, {"thisShamirConfig", thisFootprint}};
    return Json{{"id", 7},
                {"name", "Main"},
                {"minShares", 2},
                {"supportEmail", "help@bank.example"},
                {"bankPublicId", "bankA"},
                {"createdAt", createdAt},
                {"change", compactJson(change)},
                {"holders", std::move(holders)},
                {"needsUpdate", false}};
}

}  // namespace shamirfixtures
