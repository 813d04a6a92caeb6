/*
 * Builds event logs whose content depends only on the arguments and the state of the random
 * generator, so a benchmark or test sees the same vault on each run. makeLog writes one log in two
 * phases, creations first and then edits that draw from the ids just created. makeVault calls it
 * once for each of the larger shared vaults and once for the vault's own log, passing one
 * generator through all the calls. The order of those calls is therefore part of the result: an
 * extra draw in one log changes the picks in the logs after it.
 */
#pragma once

// A realistic personal vault for benchmarks and heavy tests: a log of the
// given number of events that creates 30 % items (accounts, codes, folders,
// connector accounts, IBANs) and edits, moves and deletes them afterwards,
// a fifth of the events in five shared vaults (the last one a one-element
// shared vault). Deterministic (fixed seed).

#include "business_logic/external_models/raw_perso_shared_vault_content/RawPersoSharedVaultContent.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"

#include <random>
#include <utility>
#include <vector>

namespace samplelog {

// The last of these is the one-element vault, so the shared events are divided among kSharedVaults
// - 1 vaults; the count must stay above 1.
inline constexpr int kSharedVaults = 5;

// Standard base64 of a 32-byte key (zeros).
inline const QString kSampleSharedVaultKey = QString(43, u'A') + u'=';

// One date for all dated events keeps the content independent of the clock.
inline const DateTimeValue kBenchDate = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 123000);

// One log of `count` events: the first 30 % create items, the others edit,
// move and delete them. prefix: "1_" in the vault's own log, "2_1_" in a
// shared vault's.
inline std::vector<TessarynEvent> makeLog(int64_t count, const QString& prefix, bool ownLog, std::mt19937& random) {
    // The edit phase draws from the lists filled by the creation phase, and a draw from an empty
    // list would be a remainder by zero. Each list it uses is filled from 64 events on in an own
    // log (19 items, the first IBAN at i = 18) and from 60 in a shared one (18 items, the
    // connector account at i = 17).
    std::vector<TessarynEvent> events;
    events.reserve(static_cast<std::size_t>(count));
    const int64_t items = count * 3 / 10;
    std::vector<QString> accounts, codes, folders, connectors, ibans;
    // The root folder's id, used until the first folder exists.
    QString parent = QStringLiteral("0_0");
    for (int64_t i = 0; i < items; ++i) {
        const QString id = prefix + QString::number(i);
        // Out of 20 items, 12 are accounts, 3 codes, 2 folders, 1 a connector account and 2 IBANs;
        // in a shared vault's log the last two are connector accounts as well.
        const int kind = static_cast<int>(i % 20);
        if (kind < 12) {
            events.push_back(InternetAccountCreationEvent{
                id, QStringLiteral("Account %1").arg(i),
                {QStringLiteral("https://"), QStringLiteral("https://site%1.example/login").arg(i)},
                QStringLiteral("user%1@example.com").arg(i), QStringLiteral("pw-%1-xyz").arg(i),
                i % 5 == 0 ? std::optional<QString>(QStringLiteral("note %1").arg(i)) : std::nullopt,
                i % 7 == 0 ? std::optional<TotpUrlDescriptor>(TotpUrlDescriptor::fromSecret("JBFHX9CSUMMI2IFV"))
                           : std::nullopt,
                parent, kBenchDate});
            accounts.push_back(id);
        } else if (kind < 15) {
            events.push_back(SecureCodeCreationEvent{id, QStringLiteral("Code %1").arg(i), "1234", parent, std::nullopt});
            codes.push_back(id);
        } else if (kind < 17) {
            events.push_back(FolderCreationEvent{id, QStringLiteral("Folder %1").arg(i), QStringLiteral("0_0")});
            folders.push_back(id);
            // Later items go into the newest folder, while folders themselves stay at the root.
            // Items 0 to 14 thus lie at the root, and the accounts, codes and connector accounts
            // among items 17 to 34 lie in folder 16.
            parent = id;
        } else if (kind < 18 || !ownLog) {
            events.push_back(ConnectorAccountCreationEvent{id, "Shop", "https://shop.example", "me", "pw", std::nullopt,
                                                           parent, kBenchDate, {}});
            connectors.push_back(id);
        } else {
            events.push_back(IbanCreationEvent{id, "Bank", "FR7630006000011234567890189", "AGRIFRPP", "Ann"});
            ibans.push_back(id);
        }
    }
    // The plain remainder gives the same picks with any standard library, which
    // std::uniform_int_distribution does not promise. The ids must not be empty.
    const auto pick = [&random](const std::vector<QString>& ids) { return ids[random() % ids.size()]; };
    while (static_cast<int64_t>(events.size()) < count) {
        // The position in the log selects the kind of edit and makes the new values differ, so for
        // 50,000 events the edits start at i = 15,000 with a password change.
        const int64_t i = static_cast<int64_t>(events.size());
        switch (i % 10) {
            case 0:
            case 1:
            case 2: events.push_back(InternetAccountPasswordEditionEvent{pick(accounts), QStringLiteral("pw%1").arg(i), kBenchDate}); break;
            case 3: events.push_back(InternetAccountNameEditionEvent{pick(accounts), QStringLiteral("Name %1").arg(i), kBenchDate}); break;
            // The two draws happen in a fixed order because braces evaluate their elements from
            // left to right; parentheses would leave the order open.
            case 4: events.push_back(InternetAccountMoveEvent{pick(accounts), pick(folders), kBenchDate}); break;
            case 5:
                events.push_back(InternetAccountUrlsEditionEvent{
                    pick(accounts), {QStringLiteral("https://"), QStringLiteral("https://x%1.example").arg(i)}, kBenchDate});
                break;
            case 6: events.push_back(SecureCodeCodeEditionEvent{pick(codes), QString::number(i), kBenchDate}); break;
            case 7: events.push_back(FolderEditionEvent{pick(folders), QStringLiteral("F %1").arg(i), kBenchDate}); break;
            case 8:
                if (ownLog) events.push_back(IbanTitleEditionEvent{pick(ibans), QStringLiteral("T %1").arg(i), kBenchDate});
                else events.push_back(ConnectorAccountNameEditionEvent{pick(connectors), "Store", kBenchDate});
                break;
            default:
                // Deletions of ids that may already be gone, and of unknown ones.
                events.push_back(InternetAccountDeletionEvent{i % 20 == 9 ? pick(accounts) : prefix + QStringLiteral("x")});
                break;
        }
    }
    return events;
}

// The vault and its shared vaults, as their contents hold them.
struct BenchVault {
    RawPersoVaultContent own = RawPersoVaultContent::virgin();
    // Each shared vault's content with the id under which the own log creates it.
    std::vector<std::pair<QString, RawPersoSharedVaultContent>> shared;
};

inline BenchVault makeVault(int64_t totalEvents) {
    // The calls below share this generator, so the shared logs differ from each other although
    // they are made with the same arguments.
    std::mt19937 random(42);
    // For 50,000 events this is 50,000 / 5 / 4 = 2,500 per larger vault. From 1,240 events on it
    // is at least 62, which leaves makeLog the 60 it needs to fill its lists.
    const int64_t sharedEvents = totalEvents / 5 / (kSharedVaults - 1);
    BenchVault vault;
    // Collected here and appended after the own log's items, because the moves name folders that
    // the log must have created before.
    std::vector<TessarynEvent> ownTail;
    int64_t sharedTotal = 0;
    for (int s = 0; s < kSharedVaults; ++s) {
        const QString id = QStringLiteral("1_900%1").arg(s);
        ownTail.push_back(SharedVaultCreationEvent{id, QStringLiteral("srv-%1").arg(s), kSampleSharedVaultKey});
        // Items 15, 35, 55, 75 and 95 are folders in makeLog's pattern (i % 20 is 15). The own log
        // must therefore create at least 96 items, which takes 320 events.
        ownTail.push_back(SharedVaultMoveToFolder{id, QStringLiteral("1_%1").arg(15 + 20 * s)});
        std::vector<TessarynEvent> log{SharedVaultNameEditionEvent{QStringLiteral("Team %1").arg(s)},
                                       SharedVaultRecipientAdditionEvent{1, "srv-a", "Ann"}};
        if (s == kSharedVaults - 1) {
            log.push_back(SharedVaultUniqueElementSet{});
            log.push_back(SecureCodeCreationEvent{"2_1_0", "Door", "1234", "0_0", std::nullopt});
        } else {
            // The 2 taken off are the name and recipient events already in the log, so the whole
            // log has sharedEvents entries.
            std::vector<TessarynEvent> items = makeLog(sharedEvents - 2, QStringLiteral("2_1_"), false, random);
            log.insert(log.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        }
        sharedTotal += static_cast<int64_t>(log.size());
        EventList stored;
        // The keys are the positions from 0 upwards, so the end is the right hint for each
        // insertion.
        for (std::size_t i = 0; i < log.size(); ++i) stored.emplace_hint(stored.end(), static_cast<int64_t>(i), log[i]);
        vault.shared.emplace_back(id, RawPersoSharedVaultContent(std::move(stored), {}, -1));
    }
    // The vault's own log: the rest of the events, the shared vaults' creations last.
    std::vector<TessarynEvent> own = makeLog(totalEvents - sharedTotal - static_cast<int64_t>(ownTail.size()),
                                             QStringLiteral("1_"), true, random);
    own.insert(own.end(), ownTail.begin(), ownTail.end());
    EventList stored;
    for (std::size_t i = 0; i < own.size(); ++i) stored.emplace_hint(stored.end(), static_cast<int64_t>(i), own[i]);
    vault.own.eventList = std::move(stored);
    return vault;
}

}  // namespace samplelog
