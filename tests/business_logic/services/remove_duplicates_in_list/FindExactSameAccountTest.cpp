/*
 * Checks the search for an account already holding the same data as a candidate, and returning
 * that very account or null. Two builders give an account and a candidate that agree by default,
 * and each test then alters one aspect. Addresses need only be contained in the account's, whereas
 * the other compared fields must be equal.
 */
#include "business_logic/services/remove_duplicates_in_list/FindExactSameAccount.h"

#include <gtest/gtest.h>

namespace {

// Only the id, note and key vary between accounts, so a result can be traced to one of these. The
// account holds two addresses, one more than the default candidate.
InternetAccountStatePtr findSameTestAccount(const char* id, std::optional<QString> note,
                                            std::optional<TotpUrlDescriptor> totp = std::nullopt) {
    return std::make_shared<const InternetAccountState>(InternetAccountState::Fields{
        .id = QString::fromLatin1(id),
        .name = QStringLiteral("Bank"),
        .parentID = QStringLiteral("0_0"),
        .urls = {QStringLiteral("https://bank.example"), QStringLiteral("https://m.bank.example")},
        .login = QStringLiteral("alice"),
        .password = QStringLiteral("pw"),
        .note = std::move(note),
        .totp = std::move(totp),
    });
}

// Matches the account above when that one has neither note nor key.
CandidateInternetAccountState findSameTestCandidate() {
    return {.name = QStringLiteral("Bank"),
            .urls = {QStringLiteral("https://m.bank.example")},
            .login = QStringLiteral("alice"),
            .password = QStringLiteral("pw"),
            .note = std::nullopt,
            .totp = std::nullopt};
}

// Accounts 2 and 3 fit the candidate equally well, so getting accounts[1] shows that list order
// decides. The comparison is between pointers, not contents.
TEST(FindExactSameAccount, CandidateAddressesMayBeASubset) {
    const std::vector<InternetAccountStatePtr> accounts{findSameTestAccount("1", QString()),
                                                        findSameTestAccount("2", std::nullopt),
                                                        findSameTestAccount("3", std::nullopt)};
    auto candidate = findSameTestCandidate();
    // An absent note matches only an absent note; the first such account wins.
    EXPECT_EQ(findExactSameAccount(accounts, candidate), accounts[1]);
    // The note is now present but empty, which fits account 1 and no longer fits the two without a
    // note.
    candidate.note = QString();
    EXPECT_EQ(findExactSameAccount(accounts, candidate), accounts[0]);

    // An empty list is a subset of any other, so it rules out no account.
    candidate.urls = {};
    EXPECT_EQ(findExactSameAccount(accounts, candidate), accounts[0]);
    candidate.urls = {QStringLiteral("https://bank.example"), QStringLiteral("https://m.bank.example")};
    EXPECT_EQ(findExactSameAccount(accounts, candidate), accounts[0]);
    // An address the account does not hold, or one differing only in case.
    candidate.urls = {QStringLiteral("https://other.example")};
    EXPECT_EQ(findExactSameAccount(accounts, candidate), nullptr);
    candidate.urls = {QStringLiteral("https://BANK.example")};
    EXPECT_EQ(findExactSameAccount(accounts, candidate), nullptr);
}

TEST(FindExactSameAccount, EveryOtherFieldMustBeEqual) {
    const TotpUrlDescriptor key{QStringLiteral("JBSWY3DPEHPK3PXP"), QStringLiteral("SHA256"), 8, 30};
    const std::vector<InternetAccountStatePtr> accounts{findSameTestAccount("1", std::nullopt, key)};
    auto candidate = findSameTestCandidate();
    EXPECT_EQ(findExactSameAccount(accounts, candidate), nullptr);  // key absent on one side only
    candidate.totp = key;
    EXPECT_EQ(findExactSameAccount(accounts, candidate), accounts[0]);
    // The plus sign turns each lambda into a plain function pointer; without it the lambdas would
    // have different types and could not share one braced list.
    for (auto change : {+[](CandidateInternetAccountState& c) { c.totp->period = 60; },
                        +[](CandidateInternetAccountState& c) { c.totp->algorithm.reset(); },
                        +[](CandidateInternetAccountState& c) { c.name = QStringLiteral("bank"); },
                        +[](CandidateInternetAccountState& c) { c.login = QStringLiteral("alice "); },
                        +[](CandidateInternetAccountState& c) { c.password = QStringLiteral("PW"); }}) {
        // A fresh copy each round, so exactly one field differs from the matching candidate.
        auto changed = candidate;
        change(changed);
        EXPECT_EQ(findExactSameAccount(accounts, changed), nullptr);
    }
    // With no accounts to search, the result is null even for a candidate that matched above.
    EXPECT_EQ(findExactSameAccount({}, candidate), nullptr);
}

}  // namespace
