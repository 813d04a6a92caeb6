#pragma once

// How many internet accounts of a vault use each (non-empty) password, kept
// from one published account list to the next. A list that holds mostly the
// very same account objects in the same places (one edit, one creation at the
// end, one deletion) is counted again only where it differs from the previous
// one, without reading the unchanged accounts; any other list is counted anew.
// Account objects never change once published, so an object found at the same
// place adds the same password as before.
//
// UI thread only. The counts are keyed by password, as the vault's rating of
// duplicates needs them; they live as long as the vault stays unlocked.

#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/external_models/vault_stats/VaultStats.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class PasswordOccurrenceCounter {
public:
    using AccountList = std::vector<InternetAccountStatePtr>;

    // Counts the given list (held through owner, e.g. the published state, so
    // that the next update can compare with it without copying it).
    void update(std::shared_ptr<const void> owner, const AccountList& accounts);
    // Takes the counts of a list counted elsewhere (countOf, in a worker): an
    // update with that very list then reads nothing.
    void adopt(std::shared_ptr<const void> owner, const AccountList& accounts, PasswordOccurrences counts);
    // The counts of a list, from scratch. Thread-safe.
    static PasswordOccurrences countOf(const AccountList& accounts);
    // Forgets the counts and the list.
    void clear();

    const PasswordOccurrences& counts() const { return m_counts; }
    int64_t count(const QString& password) const { return m_counts.value(password, 0); }

private:
    void countAnew(const AccountList& accounts);
    void add(const InternetAccountState& account);
    void remove(const InternetAccountState& account);

    std::shared_ptr<const void> m_owner;
    const AccountList* m_accounts = nullptr;
    PasswordOccurrences m_counts;
};
