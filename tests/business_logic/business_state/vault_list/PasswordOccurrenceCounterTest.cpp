/*
 * Checks that password counts carried over from one published list to the next equal those counted
 * from nothing. One test takes a single counter through 400 changes of a list and compares it each
 * time with countedOnce(), the plain count. The other looks at clear() and at accounts without
 * password. The counter is given each list together with its shared owner.
 */
#include "business_logic/business_state/vault_list/PasswordOccurrenceCounter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The number goes into the identifier and the name, so a new number makes a different account even
// if the password is the same.
InternetAccountStatePtr occurrenceAccount(int id, const QString& password) {
    InternetAccountState::Fields fields;
    fields.id = QStringLiteral("1_%1").arg(id);
    fields.name = QStringLiteral("Account %1").arg(id);
    fields.parentID = QStringLiteral("0_0");
    fields.password = password;
    return std::make_shared<const InternetAccountState>(fields);
}

// Equal in the fields these tests set, but another object. A counter that tells changes by address
// sees such an account as replaced, and its counts must still come out the same.
InternetAccountStatePtr equalAccountAnew(const InternetAccountState& account) {
    InternetAccountState::Fields fields;
    fields.id = account.id();
    fields.name = account.name();
    fields.parentID = account.parentID();
    fields.password = account.password();
    return std::make_shared<const InternetAccountState>(fields);
}

// The reference to compare with: it looks at one list only and keeps nothing between calls.
// Accounts without password get no entry, so the result has no key for the empty text.
PasswordOccurrences countedOnce(const std::vector<InternetAccountStatePtr>& accounts) {
    PasswordOccurrences counts;
    for (const auto& account : accounts)
        if (account->hasPassword()) ++counts[account->password()];
    return counts;
}

// Publishes lists the way the engines do (a new owner each time, unchanged
// accounts shared with the previous list) and checks the kept counts against
// counting each list on its own.
TEST(PasswordOccurrenceCounter, KeptCountsMatchCountingEachListAnew) {
    // The seed is fixed and numbers are taken with a remainder instead of a library distribution.
    // The standard fixes this generator's output, so a failing round can be repeated.
    std::mt19937 random(20261215);
    // With only five texts, one of them empty, many accounts share a password. Counts thus rise
    // and fall above one, besides appearing and vanishing.
    const QStringList passwords = {QString(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                   QStringLiteral("d")};
    auto randomPassword = [&] { return passwords[static_cast<qsizetype>(random() % passwords.size())]; };
    int nextId = 0;
    std::vector<InternetAccountStatePtr> current;
    for (int i = 0; i < 40; ++i) current.push_back(occurrenceAccount(nextId++, randomPassword()));

    PasswordOccurrenceCounter counter;
    for (int round = 0; round < 400; ++round) {
        // Copies the pointers, not the accounts: what the round leaves alone is the same object in
        // both lists, while the vector and its owner are new.
        auto next = std::make_shared<std::vector<InternetAccountStatePtr>>(current);
        const std::size_t at = next->empty() ? 0 : random() % next->size();
        switch (round % 8) {
            case 0: if (!next->empty()) (*next)[at] = occurrenceAccount(nextId++, randomPassword()); break;
            case 1: next->push_back(occurrenceAccount(nextId++, randomPassword())); break;
            case 2: if (!next->empty()) next->erase(next->begin() + static_cast<std::ptrdiff_t>(at)); break;
            case 3: next->insert(next->begin(), occurrenceAccount(nextId++, randomPassword())); break;
            // Only the order changes, so the counts must not, even though both ends of the list
            // differ from before.
            case 4: if (next->size() > 1) std::swap(next->front(), next->back()); break;
            case 5: break;  // the same objects published again
            case 6:  // every account replaced by an equal copy
                for (auto& account : *next) account = equalAccountAnew(*account);
                break;
            case 7:  // the last accounts dropped
                // Many accounts go at once. From 40 accounts the list is down to 20 after round 7
                // and to 10 after round 15.
                next->resize(next->size() / 2);
                break;
        }
        // Below ten, each round adds one account, so the list does not run empty. In round 23
        // eleven are halved to five and this makes six.
        if (next->size() < 10) next->push_back(occurrenceAccount(nextId++, randomPassword()));
        counter.update(next, *next);
        ASSERT_EQ(counter.counts(), countedOnce(*next)) << "round " << round;
        // The list becomes the base of the next round, so the counter's last list and the next one
        // share their unchanged accounts.
        current = *next;
    }
}

TEST(PasswordOccurrenceCounter, ClearForgetsCountsAndListAndEmptyPasswordsAreNotCounted) {
    auto accounts = std::make_shared<std::vector<InternetAccountStatePtr>>(std::vector<InternetAccountStatePtr>{
        occurrenceAccount(1, QStringLiteral("pw")), occurrenceAccount(2, QStringLiteral("pw")),
        occurrenceAccount(3, QString())});
    PasswordOccurrenceCounter counter;
    counter.update(accounts, *accounts);
    EXPECT_EQ(counter.count(QStringLiteral("pw")), 2);
    EXPECT_EQ(counter.count(QString()), 0);
    // Two accounts share "pw" and the third has no password, so there is one key with the count 2.
    EXPECT_EQ(counter.counts().size(), 1);

    counter.clear();
    EXPECT_TRUE(counter.counts().isEmpty());
    // After a clear, the next list is counted anew, not as changes of the forgotten one.
    auto edited = std::make_shared<std::vector<InternetAccountStatePtr>>(*accounts);
    (*edited)[0] = occurrenceAccount(1, QStringLiteral("other"));
    // Expected are one "other" and one "pw". The second account is the same object as before the
    // clear and must be counted again all the same.
    counter.update(edited, *edited);
    EXPECT_EQ(counter.counts(), countedOnce(*edited));
}

}  // namespace
