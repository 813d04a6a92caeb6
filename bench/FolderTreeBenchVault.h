/*
 * Builds the state objects of a vault directly, with no event log or engine between: folders
 * first, then items that refer to them by id. One generator supplies both the words and the
 * parents, so adding, removing or moving a draw changes what follows it. The results are shared
 * pointers to const states, grouped by kind.
 */
#pragma once

// A vault for the folder tree benchmarks: 2,000 folders (a tenth at the top,
// the others below an earlier folder) and the given number of items, a
// twentieth in the root, named from a few words, with a fixed random seed.

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"

#include <iterator>
#include <random>
#include <vector>

namespace benchvault {

inline constexpr int kBenchFolders = 2000;

// Each word takes one draw whatever the length of this list, so a new entry alters names but
// leaves the parents as they were.
inline const char* const kBenchWords[] = {"Bank",   "Mail",    "Shop",   "Travel", "Music",  "Energy",  "Insurance",
                                   "Phone",  "Tax",     "Health", "School", "Games",  "Cloud",   "Video",
                                   "News",   "Forum",   "Crédit", "Météo",  "Sport",  "Library", "Transport"};

struct BenchVault {
    std::vector<FolderStatePtr> folders;
    std::vector<InternetAccountStatePtr> accounts;
    std::vector<SecureCodeStatePtr> codes;
    std::vector<ConnectorAccountStatePtr> connectors;
};

inline BenchVault makeBenchVault(int items) {
    std::mt19937 random(42);
    auto word = [&random] { return QString::fromUtf8(kBenchWords[random() % std::size(kBenchWords)]); };
    BenchVault v;
    // The first 200 folders take the root without a draw, so the modulo never meets zero. Folder
    // 200 can pick only 1_0 to 1_199: a parent comes before its child in the vector, and no cycle
    // can form.
    for (int f = 0; f < kBenchFolders; ++f) {
        // A tenth at the top, the others below an earlier folder.
        const QString parent = f < kBenchFolders / 10 ? QStringLiteral("0_0")
                                                       : QStringLiteral("1_%1").arg(random() % static_cast<unsigned>(f));
        v.folders.push_back(std::make_shared<const FolderState>(FolderState::Fields{
            .id = QStringLiteral("1_%1").arg(f), .name = word() + QStringLiteral(" %1").arg(f), .parentID = parent}));
    }
    for (int i = 0; i < items; ++i) {
        const QString id = QStringLiteral("2_%1").arg(i);
        const QString parent = i % 20 == 0 ? QStringLiteral("0_0")
                                           : QStringLiteral("1_%1").arg(random() % static_cast<unsigned>(kBenchFolders));
        const QString name = word() + u' ' + word() + QStringLiteral(" %1").arg(i);
        // 100 items give 5 codes, 5 connectors and 90 accounts. Remainder 0 falls to the last
        // branch, so the items in the root are all accounts.
        if (i % 20 == 1) {
            v.codes.push_back(std::make_shared<const SecureCodeState>(SecureCodeState::Fields{
                .id = id, .name = name, .parentID = parent, .code = QStringLiteral("1234")}));
        } else if (i % 20 == 2) {
            // Items 2, 22, 42, 62 and 82 give partner2, 22, 42, 12 and 32, then item 102 gives
            // partner2 again: connectors share five hosts, while each account has its own.
            v.connectors.push_back(std::make_shared<const ConnectorAccountState>(ConnectorAccountState::Fields{
                .id = id, .name = name, .parentID = parent,
                .url = QStringLiteral("https://partner%1.example/login").arg(i % 50)}));
        } else {
            v.accounts.push_back(std::make_shared<const InternetAccountState>(InternetAccountState::Fields{
                .id = id,
                .name = name,
                .parentID = parent,
                .urls = {QStringLiteral("https://www.site%1.example/account/login").arg(i)},
                .login = QStringLiteral("user%1@mail.example").arg(i),
                .password = QStringLiteral("pw-%1").arg(i),
            }));
        }
    }
    return v;
}

}  // namespace benchvault
