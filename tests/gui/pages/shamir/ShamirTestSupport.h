/*
 * Free inline builders that turn a few values into the records the Shamir approval screens read.
 * They nest: change() takes one or two footprints from config() and adds the tables from emails()
 * and banks(), while request() stands alone for a recovery. The vault ids 1 to 4 and the bank ids
 * "bank-1" and "bank-2" tie these together, so a shareholder built with another id has no entry in
 * the tables. Dates are fixed except the recovery request's expiry, which is counted from now.
 */
#pragma once

// What the Shamir screens' tests and gallery share: requests, changes and
// configurations built from a few values.

#include "business_logic/external_models/shamir/ShamirConfigChangeToApprove.h"
#include "business_logic/external_models/shamir/ShamirRecoveryToApprove.h"
#include "business_logic/services/foundation/DateTimeValue.h"

#include <QString>

#include <optional>
#include <vector>

namespace shamirtest {

// The text must be a valid ISO 8601 date, because the parsed result is dereferenced without a
// check.
inline DateTimeValue at(const char* iso) { return *DateTimeValue::fromIso8601(iso); }

inline ShamirRecoveryToApprove request(const QString& email, const QString& bank, int64_t vaultId = 1) {
    ShamirRecoveryToApprove request;
    request.userVaultId = vaultId;
    request.email = email;
    request.bankName = bank;
    request.deviceName = QStringLiteral("Laptop of ") + email.section(QLatin1Char('@'), 0, 0);
    request.deviceType = QStringLiteral("desktop");
    request.osFamily = QStringLiteral("linux");
    request.shamirConfigId = 7;
    request.closedShares = {QStringLiteral("share")};
    request.requestedAt = at("2026-12-15T09:30:00.000");
    // Three days and one hour from now, in microseconds. The spare hour keeps the whole days left
    // at 3 while a test runs; with exactly three days, they would drop to 2 at once. The int64_t
    // factors come first because 3 * 86400 * 1000000 is 259,200,000,000, beyond 32 bits.
    request.expiryDate = DateTimeValue::fromMicroseconds(DateTimeValue::now().usSinceEpoch +
                                                         int64_t{3} * 86400 * 1000000 + int64_t{3600} * 1000000);
    return request;
}

// A configuration: its name, minShares and shareholders {vaultId, bank public id}.
inline ShamirConfigFootprint config(const QString& name, int64_t minShares,
                                    std::vector<std::pair<int64_t, QString>> shareholders,
                                    const QString& supportEmail = QStringLiteral("support@bank.example")) {
    ShamirConfigFootprint footprint;
    footprint.configId = 1;
    footprint.configName = name;
    footprint.bankPublicId = QStringLiteral("bank-1");
    footprint.createdAt = at("2026-11-02T10:00:00.000");
    footprint.minShares = minShares;
    footprint.supportEmail = supportEmail;
    // One share per shareholder, so the number of shares equals the size of the list. The order
    // given is kept.
    for (const auto& [vaultId, bank] : shareholders) {
        ShamirShareholderFootprint shareholder;
        shareholder.vaultId = vaultId;
        shareholder.vaultBankPublicId = bank;
        shareholder.nbShares = 1;
        footprint.shareholders.push_back(shareholder);
    }
    return footprint;
}

inline std::map<int64_t, QString> emails() {
    return {{1, QStringLiteral("alice@bank.example")},
            {2, QStringLiteral("bob@bank.example")},
            {3, QStringLiteral("carol@bank.example")},
            {4, QStringLiteral("dan@bank.example")}};
}

inline std::map<QString, QString> banks() {
    return {{QStringLiteral("bank-1"), QStringLiteral("Bank of the North")},
            {QStringLiteral("bank-2"), QStringLiteral("Bank of the South")}};
}

// Without a previous configuration, pass std::nullopt. The history gets a single entry, whatever
// the configurations hold.
inline ShamirConfigChangeToApprove change(std::optional<ShamirConfigFootprint> previous, ShamirConfigFootprint next,
                                          const QString& bank = QStringLiteral("Bank of the North")) {
    ShamirConfigForChangeApprovers entry;
    entry.id = 2;
    entry.creatorEmail = QStringLiteral("admin@bank.example");
    entry.createdAt = at("2026-12-14T16:45:00.000");
    entry.shareholderEmails = emails();
    entry.change.previousShamirConfig = std::move(previous);
    entry.change.thisShamirConfig = std::move(next);
    ShamirConfigChangeToApprove change;
    change.bankName = bank;
    change.shamirConfigHistory.push_back(std::move(entry));
    change.allBanksMap = banks();
    return change;
}

// From 2 of 3 shares to 3 of 4, with a new name too. Vault 4 joins and is listed before vault 3,
// so the new list is not in id order.
inline ShamirConfigChangeToApprove threeOfFourChange() {
    return change(config(QStringLiteral("Main"), 2, {{1, "bank-1"}, {2, "bank-1"}, {3, "bank-2"}}),
                  config(QStringLiteral("Main v2"), 3, {{1, "bank-1"}, {2, "bank-1"}, {4, "bank-2"}, {3, "bank-2"}}));
}

}  // namespace shamirtest
