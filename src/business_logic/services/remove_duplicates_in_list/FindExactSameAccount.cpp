/*
 * Scans the accounts in order and returns the first whose compared fields equal the candidate's
 * and whose addresses include the candidate's.
 */
#include "business_logic/services/remove_duplicates_in_list/FindExactSameAccount.h"

#include <algorithm>

InternetAccountStatePtr findExactSameAccount(std::span<const InternetAccountStatePtr> accounts,
                                             const CandidateInternetAccountState& candidate) {
    for (const InternetAccountStatePtr& account : accounts) {
        if (!account) continue;
        if (account->name() != candidate.name || account->login() != candidate.login ||
            account->password() != candidate.password || account->note() != candidate.note ||
            account->totp() != candidate.totp)
            continue;
        const QStringList& urls = account->urls();
        // Inclusion is tested one way: a candidate with one address matches an account holding
        // that address and another, not the reverse. A candidate without addresses matches on the
        // other fields alone.
        const bool holdsEveryUrl = std::all_of(candidate.urls.begin(), candidate.urls.end(),
                                               [&urls](const QString& url) { return urls.contains(url); });
        if (holdsEveryUrl) return account;
    }
    return nullptr;
}
