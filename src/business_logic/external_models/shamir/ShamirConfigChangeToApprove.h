#pragma once

// One company's Shamir configuration change awaiting this user's approval: the
// history of the configuration, whose last entry is the change to approve, and
// the names of every company of the answer by public identifier.

#include "business_logic/external_models/shamir/ShamirConfigForChangeApprovers.h"

#include <map>
#include <vector>

struct ShamirConfigChangeToApprove {
    QString bankName;
    std::vector<ShamirConfigForChangeApprovers> shamirConfigHistory;
    std::map<QString, QString> allBanksMap;

    bool operator==(const ShamirConfigChangeToApprove&) const = default;

    // Reads "bankPublicId" (checked, not held), "bankName" and
    // "shamirConfigHistory"; allBanksMap is the answer's, shared by its changes.
    static ShamirConfigChangeToApprove fromMap(const Json& map, std::map<QString, QString> allBanksMap);
    QString toString() const;

    // How the screens name a shareholder: its e-mail from the last history
    // entry and its company's name, "--" for either when unknown; plain text
    // bounded in length (boundedExternalText).
    QString shareholderEmail(int64_t vaultId) const;
    QString bankNameOf(const QString& bankPublicId) const;
};
