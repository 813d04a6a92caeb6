// Vault statistics: counts, invariants, duplicates and the JSON form.
#include "business_logic/external_models/vault_stats/VaultStats.h"
#include "business_logic/services/password_strength/PasswordStrength.h"

#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Sets only the fields these tests need, with the name derived from the id and one shared parent.
// All other fields keep the defaults of the DTO, so a test that needs URLs adds them afterwards.
InternetAccountDTO account(const QString& id, const QString& password)
{
    InternetAccountDTO a;
    a.id = id;
    a.parentID = "0_0";
    a.name = "Account " + id;
    a.password = password;
    return a;
}

// Strength decided by the password's first letter: w weak, m medium, s strong,
// x fails.
struct ScriptedRater {
    // Declared before rater because members are initialised in declaration order and rater is
    // built from this cache. The 100 does not cap the ratings of one vault: the large-vault test
    // expects 25,000 entries under a single vault name.
    PasswordRatingCache cache{100};
    int calls = 0;
    // The lambda captures this, so a ScriptedRater has to stay where it was built; a copy would go
    // on counting calls in the original. Counting happens before the switch, so an estimate that
    // throws is counted too.
    AccountPasswordRater rater{cache, [this](const QString& password, const QStringList&) -> double {
                                   ++calls;
                                   // at(0) requires a non-empty password. The values 3, 10 and 20
                                   // land in the weak, medium and strong bands, and for passwords
                                   // used once they also give red, orange and green.
                                   switch (password.at(0).unicode()) {
                                   case 'w': return 3;
                                   case 'm': return 10;
                                   case 's': return 20;
                                   default: throw std::runtime_error("estimator failed");
                                   }
                               }};
};

// Holds for any result, whatever the row expects. A failed rating is counted under
// nbAccountsWithNoPassword, which is what keeps both sums exact: the failing row has 2 accounts, 2
// without password and 0 in each strength, so 0 colours equal 2 - 2.
void expectInvariants(const VaultStats& s)
{
    EXPECT_EQ(s.nbAccountsWithNoPassword + s.nbAccountsStrong + s.nbAccountsMedium + s.nbAccountsWeak, s.nbAccounts);
    // Every account rated (neither without password nor failed) has a colour.
    EXPECT_EQ(s.nbAccountsRed + s.nbAccountsOrange + s.nbAccountsGreen, s.nbAccounts - s.nbAccountsWithNoPassword);
    // Duplicates are only bounded, not part of a sum, because they are counted apart from
    // strength: the account with password "x" fails its rating and still counts as duplicated.
    EXPECT_LE(s.nbAccountsWithDuplicatedPassword, s.nbAccounts);
}

TEST(VaultStats, CountsTable)
{
    // Kept alive for the whole table, since the row with password "x" makes the estimator throw
    // inside computeVaultStats.
    ScopedRecordingReporter reporter;
    struct Case {
        const char* label;
        std::vector<InternetAccountDTO> accounts;
        std::int64_t nbCodes;
        // The number of uses comes from this map and not from the accounts of the row: "four uses"
        // has one account and still counts as shared.
        PasswordOccurrences occurrences;
        // Filled by position: accounts, codes, strong, medium, weak, duplicated, no password, red,
        // orange, green.
        VaultStats expected;
    };
    // Colour depends on strength and on the number of uses together. A strong password is green
    // when used once, orange with two uses and red with four, while it stays counted as strong in
    // all three. The 50-character row starts with x, on which the scripted estimator throws, so a
    // strong result there shows that the estimator was not asked.
    const Case cases[] = {
        {"no accounts", {}, 4, {}, VaultStats{0, 4, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty password counts only as no password", {account("1", "")}, 0, {}, VaultStats{1, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"one of each strength", {account("1", "w1"), account("2", "m1"), account("3", "s1")}, 0, {},
         VaultStats{3, 0, 1, 1, 1, 0, 0, 1, 1, 1}},
        {"shared password: both duplicated, neither green",
         {account("1", "s-shared"), account("2", "s-shared")}, 0, {{"s-shared", 2}},
         VaultStats{2, 0, 2, 0, 0, 2, 0, 0, 2, 0}},
        {"four uses: red", {account("1", "s4")}, 0, {{"s4", 4}}, VaultStats{1, 0, 1, 0, 0, 1, 0, 1, 0, 0}},
        {"missing from the map: used once", {account("1", "s-alone")}, 0, {{"other", 3}},
         VaultStats{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
        {"zero in the map: not duplicated, not negative", {account("1", "s0")}, 0, {{"s0", 0}},
         VaultStats{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
        {"failed rating counts as no password and no colour", {account("1", "x"), account("2", "")}, 1, {{"x", 2}},
         VaultStats{2, 1, 0, 0, 0, 1, 2, 0, 0, 0}},
        {"long password not estimated: strong", {account("1", QString(50, u'x'))}, 0, {},
         VaultStats{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new rater for each row, because every row uses the vault name "vault" and ratings
        // cached by one row could otherwise answer for the next.
        ScriptedRater r;
        const VaultStats stats = computeVaultStats(c.accounts, c.nbCodes, c.occurrences, r.rater, "vault");
        EXPECT_EQ(stats, c.expected) << stats.toString().toStdString();
        expectInvariants(stats);
    }
}

TEST(VaultStats, EachPasswordIsEstimatedOnceAcrossRepeatedStatistics)
{
    ScriptedRater r;
    std::vector<InternetAccountDTO> accounts;
    // All 50 passwords differ, so the expected 50 calls cannot come from accounts sharing a
    // rating.
    for (int i = 0; i < 50; ++i) accounts.push_back(account(QString::number(i), "s-" + QString::number(i)));
    computeVaultStats(accounts, 0, {}, r.rater, "vault");
    EXPECT_EQ(r.calls, 50);
    // Only account 7 needs a new estimate, hence 51 calls in total, with 1 weak and 49 strong
    // accounts.
    accounts[7].password = "w-changed";
    const VaultStats again = computeVaultStats(accounts, 0, {}, r.rater, "vault");
    EXPECT_EQ(r.calls, 51);
    EXPECT_EQ(again.nbAccountsWeak, 1);
    EXPECT_EQ(again.nbAccountsStrong, 49);
}

TEST(VaultStats, NothingIsEstimatedAgainInLargeVaultsTakenInTurn)
{
    // Two vaults of 25,000 accounts each, each above what a bounded cache of
    // recent ratings would hold: statistics taken in turn, as uploads do.
    ScriptedRater r;
    std::vector<InternetAccountDTO> first;
    std::vector<InternetAccountDTO> second;
    for (int i = 0; i < 25000; ++i) {
        InternetAccountDTO a = account(QString::number(i), "s-" + QString::number(i));
        a.urls = {"https://site" + QString::number(i) + ".example/login"};
        first.push_back(a);
        // The first vault already holds its own copy, so this changes the second one only. The
        // vaults share ids but no password ("s-7" against "s-7-b"), and both forms start with s
        // and rate as strong.
        a.password += "-b";
        second.push_back(std::move(a));
    }
    computeVaultStats(first, 0, {}, r.rater, "vault-a");
    computeVaultStats(second, 0, {}, r.rater, "vault-b");
    EXPECT_EQ(r.calls, 50000);
    // Alternating the vaults matters: if storing the ratings of one pushed out those of the other,
    // the call count would climb above 50,000.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(computeVaultStats(first, 0, {}, r.rater, "vault-a").nbAccountsStrong, 25000);
        EXPECT_EQ(computeVaultStats(second, 0, {}, r.rater, "vault-b").nbAccountsStrong, 25000);
    }
    EXPECT_EQ(r.calls, 50000);
    // The cache follows each vault's accounts: those gone are forgotten.
    first.resize(10);
    // The ten accounts left were rated before, so shrinking the vault costs no estimate, and it
    // must not touch the entries of the other vault.
    computeVaultStats(first, 0, {}, r.rater, "vault-a");
    EXPECT_EQ(r.calls, 50000);
    EXPECT_EQ(r.cache.vaultSize("vault-a"), 10u);
    EXPECT_EQ(r.cache.vaultSize("vault-b"), 25000u);
}

TEST(VaultStats, JsonFormHasTheTenKeysInOrder)
{
    const Json map = VaultStats{}.toMap();
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it) {
        keys.push_back(it.key());
        EXPECT_TRUE(it.value().is_number_integer());
        EXPECT_EQ(it.value().get<std::int64_t>(), 0);
    }
    // Compared as a vector, so the order of the keys is checked as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"nbAccounts", "nbCodes", "nbAccountsStrong", "nbAccountsMedium",
                                              "nbAccountsWeak", "nbAccountsWithDuplicatedPassword",
                                              "nbAccountsWithNoPassword", "nbAccountsRed", "nbAccountsOrange",
                                              "nbAccountsGreen"}));
    // Ten different values show that each counter is written under its own key; with the all-zero
    // object above, two swapped counters would go unnoticed.
    EXPECT_EQ(compactJson(VaultStats{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}.toMap()),
              R"({"nbAccounts":1,"nbCodes":2,"nbAccountsStrong":3,"nbAccountsMedium":4,"nbAccountsWeak":5,)"
              R"("nbAccountsWithDuplicatedPassword":6,"nbAccountsWithNoPassword":7,"nbAccountsRed":8,)"
              R"("nbAccountsOrange":9,"nbAccountsGreen":10})");
}

TEST(VaultStats, RealEstimatorThroughTheAccountRecord)
{
    InternetAccountDTO weak = account("1", "password");
    InternetAccountDTO strong = account("2", "qW8#zL2!vN9@rT4$");
    // This overload takes no rater and runs the real estimator. The empty third password has to
    // end up under no password, leaving one weak red account and one strong green one.
    const VaultStats stats = computeVaultStats({weak, strong, account("3", "")}, 0, {}, "vault");
    EXPECT_EQ(stats, (VaultStats{3, 0, 1, 0, 1, 0, 1, 1, 0, 1}));
    // The same password that is green above turns orange when 1 is passed as the second argument,
    // while its entropic strength stays strong.
    EXPECT_EQ(getAccountDTOPasswordStrength(strong, 1),
              (DetailedStrength{AggStrength::orange, 1, EntropicStrength::strong}));
}

} // namespace
