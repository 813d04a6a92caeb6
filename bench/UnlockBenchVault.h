/*
 * Builds a vault's raw content as an event log whose keys count up from 0 without gaps. The
 * optional key and device events come first, then the folders, then the accounts, with each
 * password change right after the creation it refers to. The fixed date makes equal arguments give
 * an equal log.
 */
#pragma once

// The personal vault of the unlock benchmarks: n account creations, a
// password change for every `passwordEditEvery` accounts and n/foldersPer
// folders; by default n/5 changes and n/50 folders (10,000 accounts: 12,200
// events), after a device addition and, when given, the password backup key.

#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"

#include <optional>

// Both numbers are used as divisors, so neither may be 0. A foldersPer above the account count
// gives no folders, while a passwordEditEvery above it still changes account 0.
struct UnlockBenchShape {
    int64_t passwordEditEvery = 5;
    int64_t foldersPer = 50;
    bool deviceAddition = true;
};

inline RawPersoVaultContent unlockBenchContent(int64_t accounts, const std::optional<QString>& backupKey = std::nullopt,
                                               UnlockBenchShape shape = {}) {
    const DateTimeValue date = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 123456);
    EventList log;
    int64_t index = 0;
    // The index grows with each event, so the end is the right hint and each insertion is cheap.
    if (backupKey) log.emplace_hint(log.end(), index++, PasswordBackupKeyGenerationEvent{*backupKey});
    if (shape.deviceAddition)
        log.emplace_hint(log.end(), index++,
                         DeviceAdditionEvent{1, QStringLiteral("Laptop"), QStringLiteral("7.3.1"), date});
    // The f in 1_f0 keeps folder ids apart from account ids such as 1_0. The division rounds down,
    // so 120 accounts give 2 folders by default; they stay empty, as the accounts below all have
    // 0_0 as parent.
    for (int64_t i = 0; i < accounts / shape.foldersPer; ++i)
        log.emplace_hint(log.end(), index++,
                         FolderCreationEvent{QStringLiteral("1_f%1").arg(i), QStringLiteral("Folder %1").arg(i), "0_0"});
    for (int64_t i = 0; i < accounts; ++i) {
        const QString id = QStringLiteral("1_%1").arg(i);
        log.emplace_hint(log.end(), index++,
                         InternetAccountCreationEvent{id, QStringLiteral("Account %1").arg(i),
                                                      {QStringLiteral("https://site%1.example").arg(i)},
                                                      QStringLiteral("user%1@example.org").arg(i),
                                                      QStringLiteral("pw-%1-correct-horse").arg(i), std::nullopt,
                                                      std::nullopt, "0_0", date});
        // Account 0 counts, so the number of changes rounds up: by default 12 accounts give three,
        // for 0, 5 and 10.
        if (i % shape.passwordEditEvery == 0)
            log.emplace_hint(log.end(), index++,
                             InternetAccountPasswordEditionEvent{id, QStringLiteral("new-pw-%1").arg(i), date});
    }
    const PersoVaultMetadata metadata{1, QString("vault-1"), "c3luY2F1dGhjb2RlMTIzNA",
                                      "a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2U=", accounts + 9};
    return RawPersoVaultContent(std::move(log), {}, metadata);
}
