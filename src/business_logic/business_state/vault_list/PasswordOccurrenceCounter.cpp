/*
 * Keeps a table of password uses in step with successive account lists, either by correcting it at
 * the places that differ or by counting the whole list. m_accounts points to a list that m_owner
 * keeps alive, so the two are replaced together, and only once the old list is no longer read.
 */
#include "business_logic/business_state/vault_list/PasswordOccurrenceCounter.h"

#include "business_logic/services/foundation/FireAndForget.h"

#include <algorithm>
#include <utility>

void PasswordOccurrenceCounter::update(std::shared_ptr<const void> owner, const AccountList& accounts) {
    if (m_accounts != nullptr) {
        const AccountList& previous = *m_accounts;
        const std::size_t common = std::min(previous.size(), accounts.size());
        // Places whose object changed, plus the ones added or dropped at the end.
        std::size_t changed = std::max(previous.size(), accounts.size()) - common;
        // Compares pointers, not contents. Deleting the first of 1,000 distinct accounts shifts
        // the others: 999 changed places plus 1 dropped make 1,000, above the limit of 999 / 4 +
        // 16 = 265, so the list is counted anew.
        for (std::size_t i = 0; i < common; ++i) changed += previous[i].get() != accounts[i].get() ? 1 : 0;
        // Past a quarter of the list, counting anew costs less than the updates.
        if (changed <= accounts.size() / 4 + 16) {
            for (std::size_t i = 0; i < common; ++i) {
                if (previous[i].get() == accounts[i].get()) continue;
                // Reads the old account's password to know which count to lower, so the previous
                // owner must still be held here.
                remove(*previous[i]);
                add(*accounts[i]);
            }
            for (std::size_t i = common; i < previous.size(); ++i) remove(*previous[i]);
            for (std::size_t i = common; i < accounts.size(); ++i) add(*accounts[i]);
            // The previous list's owner (often the state just replaced) is freed off this thread.
            releaseInWorker(std::exchange(m_owner, std::move(owner)));
            m_accounts = &accounts;
            return;
        }
    }
    countAnew(accounts);
    releaseInWorker(std::exchange(m_owner, std::move(owner)));
    m_accounts = &accounts;
}

void PasswordOccurrenceCounter::clear() {
    m_counts = PasswordOccurrences();
    // Without a list to compare with, the next update counts everything.
    m_accounts = nullptr;
    m_owner.reset();
}

void PasswordOccurrenceCounter::adopt(std::shared_ptr<const void> owner, const AccountList& accounts,
                                      PasswordOccurrences counts) {
    // Taken as they are: later updates apply only differences, so the counts must be those of this
    // very list.
    m_counts = std::move(counts);
    releaseInWorker(std::exchange(m_owner, std::move(owner)));
    m_accounts = &accounts;
}

PasswordOccurrences PasswordOccurrenceCounter::countOf(const AccountList& accounts) {
    PasswordOccurrences counts;
    counts.reserve(static_cast<qsizetype>(accounts.size()));
    for (const InternetAccountStatePtr& account : accounts)
        if (account->hasPassword()) ++counts[account->password()];
    return counts;
}

void PasswordOccurrenceCounter::countAnew(const AccountList& accounts) { m_counts = countOf(accounts); }

void PasswordOccurrenceCounter::add(const InternetAccountState& account) {
    if (account.hasPassword()) ++m_counts[account.password()];
}

void PasswordOccurrenceCounter::remove(const InternetAccountState& account) {
    if (!account.hasPassword()) return;
    const auto it = m_counts.find(account.password());
    if (it == m_counts.end()) return;
    // A password used twice goes from 2 to 1 and stays; at 0 its entry is erased, and count() then
    // gives its default of 0.
    if (--it.value() <= 0) m_counts.erase(it);
}
