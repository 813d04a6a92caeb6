#pragma once

// One Shamir configuration of the user's own Pro vault, as the server lists
// them. "change" arrives as a JSON text: it is kept exactly as received
// (`rawChange`, what the signatures cover) and decoded (`change`).
// Written (for reports of a broken chain) with "createdAt" as integer
// milliseconds, "rawChange" as the text and "change" as the decoded object.

#include "business_logic/external_models/shamir/ShamirChange.h"
#include "business_logic/external_models/shamir/ShamirChangeSignature.h"
#include "business_logic/external_models/shamir/ShamirHolderForEndUser.h"

#include <string>
#include <vector>

struct ShamirConfigForEndUser {
    int64_t id = 0;
    QString name;
    int64_t minShares = 0;
    QString supportEmail;
    QString bankPublicId;
    DateTimeValue createdAt;
    QString rawChange;
    ShamirChange change;
    std::vector<ShamirChangeSignature> changeSignatures;
    std::vector<ShamirHolderForEndUser> holders;
    bool needsUpdate = false;

    bool operator==(const ShamirConfigForEndUser&) const = default;

    // JsonTypeError / JsonFormatError; a "change" text that is not a JSON
    // object of a change fails the read too.
    static ShamirConfigForEndUser fromJson(const Json& map);
    Json toMap() const;
    // The compact JSON text of toMap().
    std::string toJson() const;
    QString toString() const;

    // Whether the configuration agrees with its own signed description T
    // (change.thisShamirConfig): same id, name, minShares, support e-mail,
    // creation date (same instant, both or neither UTC) and company; holders
    // with distinct ids, exactly as many as T's shareholders, each matching
    // the shareholder of T with its id in share count and signing key. So
    // the holders are the shareholders T names, each once, and nobody else
    // receives shares.
    bool isSelfMatching() const;
};
