// Account password rating: thresholds, colours, user inputs, the cache and failures.
#include "business_logic/services/password_strength/PasswordStrength.h"

#include "business_logic/business_to_ui_model/InternetAccountState.h"

#include "support/RecordingErrorReporter.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// One logarithm with both ratings expected from it. Checking the two functions on the same row
// keeps their thresholds from drifting apart.
struct LogCase {
    double log10;
    EntropicStrength entropic;
    AggStrength colour;
};

TEST(PasswordStrengthThresholds, RoundHalfAwayFromZeroThenSplitAt8And13)
{
    // The value is rounded first and compared afterwards: 12.49 becomes 12 and stays medium, 12.5
    // becomes 13 and is strong, 7.49 becomes 7 and is weak. The 12.5 row also excludes rounding
    // half to even, which would give 12. A negative logarithm is simply weak.
    const LogCase cases[] = {
        {12.49, EntropicStrength::medium, AggStrength::orange},
        {12.5, EntropicStrength::strong, AggStrength::green},
        {7.5, EntropicStrength::medium, AggStrength::orange},
        {7.49, EntropicStrength::weak, AggStrength::red},
        {8.0, EntropicStrength::medium, AggStrength::orange},
        {12.0, EntropicStrength::medium, AggStrength::orange},
        {13.0, EntropicStrength::strong, AggStrength::green},
        {0.0, EntropicStrength::weak, AggStrength::red},
        {-0.5, EntropicStrength::weak, AggStrength::red},
        {100.0, EntropicStrength::strong, AggStrength::green},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.log10);
        EXPECT_EQ(entropicStrengthFromGuessesLog10(c.log10), c.entropic);
        EXPECT_EQ(stregnthFromGuessesLog10(c.log10), c.colour);
    }
}

TEST(PasswordStrengthThresholds, ColourCombinesStrengthAndDuplicates)
{
    struct Case {
        EntropicStrength entropic;
        std::int64_t duplicates;
        AggStrength expected;
    };
    // Duplicates can only worsen the colour. Strong starts green, turns orange at 1 or 2
    // duplicates and red at 3; medium starts orange and is red at 3; weak is red from the start.
    // An unknown strength gives an unknown colour, not red.
    const Case cases[] = {
        {EntropicStrength::strong, 0, AggStrength::green},  {EntropicStrength::strong, 1, AggStrength::orange},
        {EntropicStrength::strong, 2, AggStrength::orange}, {EntropicStrength::strong, 3, AggStrength::red},
        {EntropicStrength::medium, 0, AggStrength::orange}, {EntropicStrength::medium, 3, AggStrength::red},
        {EntropicStrength::weak, 0, AggStrength::red},      {EntropicStrength::weak, 1, AggStrength::red},
        {EntropicStrength::unknown, 0, AggStrength::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.entropic).toStdString() + " " + std::to_string(c.duplicates));
        EXPECT_EQ(aggregateStrength(c.entropic, c.duplicates), c.expected);
    }
}

TEST(PasswordStrengthRecords, TextFormsAndFailureValue)
{
    EXPECT_EQ(toString(EntropicStrength::medium), "EntropicStrength.medium");
    EXPECT_EQ(toString(AggStrength::unknown), "AggStrength.unknown");
    // A failed rating has zero duplicates as well as unknown strengths, so it compares equal
    // whatever count the caller passed.
    EXPECT_EQ(DetailedStrength::failure(), (DetailedStrength{AggStrength::unknown, 0, EntropicStrength::unknown}));
    EXPECT_EQ((DetailedStrength{AggStrength::orange, 2, EntropicStrength::strong}).toString(),
              "DetailedStrength(aggStrength: AggStrength.orange, duplicateCount: 2, "
              "entropicStrength: EntropicStrength.strong)");
    // Pins the numbers at both ends of the enum: adding an enumerator before unknown, or moving
    // red, fails here.
    EXPECT_EQ(static_cast<int>(AggStrength::red), 0);
    EXPECT_EQ(static_cast<int>(AggStrength::unknown), 3);
}

TEST(PasswordStrengthUserInputs, HostsThenNameThenLoginLocalPart)
{
    struct Case {
        QStringList urls;
        QString name;
        QString login;
        QStringList expected;
    };
    // Only the host of a URL is kept: scheme, credentials, port and path go, and a URL without a
    // scheme works too. The login is cut at the '@', or taken whole when it has none. An empty
    // name and an empty login together leave a single empty entry, while "@domain.only" still adds
    // its empty local part.
    const Case cases[] = {
        {{"https://accounts.example.com/login?next=1"}, "My bank", "jdoe@mail.example",
         {"accounts.example.com", "My bank", "jdoe"}},
        {{"example.org/path"}, "", "", {"example.org", ""}},
        {{"https://user:pw@a.example:8443/x", "b.example"}, "n", "plainlogin", {"a.example", "b.example", "n", "plainlogin"}},
        {{}, "n", "@domain.only", {"n", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.join('|').toStdString());
        EXPECT_EQ(accountPasswordUserInputs(c.urls, c.name, c.login), c.expected);
    }
}

// A rater on its own cache whose estimator counts its calls and returns a fixed logarithm.
struct CountingRater {
    // The default of 20 lies well above the strong threshold of 13, so tests that do not care
    // about the strength get strong.
    explicit CountingRater(double log10 = 20) : log10(log10) {}
    // Declared before the rater, which works on this cache, so that it is built first and
    // destroyed last.
    PasswordRatingCache cache{100};
    double log10;
    int calls = 0;
    QStringList lastInputs;
    // The lambda captures this, so a CountingRater has to stay where it was built: in a copy, the
    // rater would still count into the original object.
    AccountPasswordRater rater{cache, [this](const QString&, const QStringList& inputs) {
                                   ++calls;
                                   lastInputs = inputs;
                                   return log10;
                               }};
};

TEST(AccountPasswordRating, LengthBoundsDecideWhetherTheEstimatorRuns)
{
    struct Case {
        qsizetype length;
        bool estimated;
    };
    // Lengths 1 to 49 reach the estimator. An empty password and one of 50 characters or more are
    // rated strong without it.
    for (const Case c : {Case{0, false}, Case{1, true}, Case{49, true}, Case{50, false}, Case{500, false}}) {
        SCOPED_TRACE(c.length);
        // A fresh rater for each row starts with no calls and an empty cache. As the estimator
        // would answer weak, a strong result can only come from the length rule.
        CountingRater r(3); // weak whenever estimated
        const DetailedStrength rating = r.rater.rate(QString(c.length, u'x'), {}, "", "");
        EXPECT_EQ(r.calls, c.estimated ? 1 : 0);
        EXPECT_EQ(rating, c.estimated ? (DetailedStrength{AggStrength::red, 0, EntropicStrength::weak})
                                      : (DetailedStrength{AggStrength::green, 0, EntropicStrength::strong}));
    }
}

TEST(AccountPasswordRating, DuplicateCountAbsentIsZeroAndNeverNegative)
{
    // All four calls share one password and the same inputs, so only the duplicate count varies.
    // Leaving it out means 0, and -1 is returned as 0, not merely coloured like it.
    CountingRater r(20);
    EXPECT_EQ(r.rater.rate("pw", {}, "", ""), (DetailedStrength{AggStrength::green, 0, EntropicStrength::strong}));
    EXPECT_EQ(r.rater.rate("pw", {}, "", "", 2), (DetailedStrength{AggStrength::orange, 2, EntropicStrength::strong}));
    EXPECT_EQ(r.rater.rate("pw", {}, "", "", 3), (DetailedStrength{AggStrength::red, 3, EntropicStrength::strong}));
    EXPECT_EQ(r.rater.rate("pw", {}, "", "", -1), (DetailedStrength{AggStrength::green, 0, EntropicStrength::strong}));
}

TEST(AccountPasswordRating, PassesTheAccountsUserInputsToTheEstimator)
{
    CountingRater r;
    r.rater.rate("secret", {"shop.example/cart"}, "Shop", "alice@mail.example");
    // The order matters as well as the content: hosts, then name, then the part of the login
    // before the '@'.
    EXPECT_EQ(r.lastInputs, (QStringList{"shop.example", "Shop", "alice"}));
}

TEST(AccountPasswordRating, AccountStateIsRatedFromItsPasswordUrlsNameAndLogin)
{
    CountingRater r(10); // medium whenever estimated
    const auto account = InternetAccountState::fromDTO(InternetAccountDTO{
        "1", "0_0", "Shop", {"shop.example/cart"}, "alice@mail.example", "secret", std::nullopt, std::nullopt});
    // Logarithm 10 is medium, and medium with one duplicate is still orange, a pairing the colour
    // table above does not list.
    EXPECT_EQ(getAccountStatePasswordStrength(*account, 1, r.rater),
              (DetailedStrength{AggStrength::orange, 1, EntropicStrength::medium}));
    EXPECT_EQ(r.lastInputs, (QStringList{"shop.example", "Shop", "alice"}));
    // A rating the state already holds plays no part.
    const auto rated = account->copyWith({.strength = DetailedStrength::failure()});
    // The stored failure would give unknown; medium shows that the rating was worked out from the
    // account's fields. An absent duplicate count is taken as 0.
    EXPECT_EQ(getAccountStatePasswordStrength(*rated, std::nullopt, r.rater),
              (DetailedStrength{AggStrength::orange, 0, EntropicStrength::medium}));
}

TEST(AccountPasswordRating, CacheEstimatesEachPasswordAndInputsOnce)
{
    CountingRater r;
    r.rater.rate("one", {"a.example"}, "A", "");
    // The cache holds the estimate alone and the duplicate count is applied afterwards, so a
    // change in duplicates never costs another estimate.
    r.rater.rate("one", {"a.example"}, "A", "", 5); // another duplicate count: same estimate
    EXPECT_EQ(r.calls, 1);
    r.rater.rate("one", {"b.example"}, "A", ""); // other inputs change the estimate
    r.rater.rate("two", {"a.example"}, "A", "");
    EXPECT_EQ(r.calls, 3);
    // Inputs are hashed with their boundaries: "ab"+"c" is not "a"+"bc".
    r.rater.rate("one", {}, "ab", "c");
    r.rater.rate("one", {}, "a", "bc");
    EXPECT_EQ(r.calls, 5);
    // Five different keys were estimated and the capacity is 100, so nothing has been evicted and
    // each has its entry.
    EXPECT_EQ(r.cache.size(), 5u);
    r.cache.clear();
    r.rater.rate("one", {"a.example"}, "A", "");
    // The first password was cached before clear(), so a sixth call proves that the entry is gone.
    EXPECT_EQ(r.calls, 6);
}

TEST(AccountPasswordRating, FailureIsReportedGivesUnknownAndIsNotCached)
{
    ScopedRecordingReporter reporter;
    PasswordRatingCache cache(10);
    int calls = 0;
    // The return type is written out because the body only throws; without it the lambda would be
    // deduced to return void and could not serve as an estimator.
    AccountPasswordRater rater(cache, [&calls](const QString&, const QStringList&) -> double {
        ++calls;
        throw std::runtime_error("estimator broke");
    });
    // The 4 duplicates are dropped too: a failure is always the same value, with count 0.
    EXPECT_EQ(rater.rate("pw", {}, "", "", 4), DetailedStrength::failure());
    EXPECT_EQ(rater.rate("pw", {}, "", ""), DetailedStrength::failure());
    // The second call reaches the estimator again. Caching the failure would leave the password at
    // unknown after a passing fault.
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(reporter->reports.size(), 2u);
    EXPECT_EQ(reporter->reports[0].context, "_getAccountPasswordStrength");
    // Here "pw" is the password itself, which must not end up in a report.
    EXPECT_FALSE(reporter->reports[0].message.contains("pw"));
}

TEST(PasswordRatingCacheTest, BoundedLeastRecentlyUsedAndKeyedPerCache)
{
    // With room for two entries, the third insert has to evict one, which makes the order of use
    // visible.
    PasswordRatingCache cache(2);
    const auto a = cache.keyFor("a", {}, "", "", 2026);
    const auto b = cache.keyFor("b", {}, "", "", 2026);
    const auto c = cache.keyFor("c", {}, "", "", 2026);
    cache.insert(a, EntropicStrength::weak);
    cache.insert(b, EntropicStrength::medium);
    // A lookup counts as use. If it did not, a would still be the oldest entry and the insert of c
    // would evict a instead of b.
    EXPECT_EQ(cache.find(a), EntropicStrength::weak); // a is now the most recent
    cache.insert(c, EntropicStrength::strong);        // evicts b
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_FALSE(cache.find(b).has_value());
    EXPECT_EQ(cache.find(a), EntropicStrength::weak);
    EXPECT_EQ(cache.find(c), EntropicStrength::strong);

    // The year is part of the key, so an estimate made in one year is not found again in the next.
    EXPECT_NE(cache.keyFor("a", {}, "", "", 2026), cache.keyFor("a", {}, "", "", 2027));
    PasswordRatingCache other(2);
    EXPECT_NE(other.keyFor("a", {}, "", "", 2026), a); // a random key per cache: no common digest
}

TEST(PasswordRatingCacheTest, KeysTellEveryRawFieldApart)
{
    PasswordRatingCache cache(2);
    const QStringList urls{"https://a.example/x"};
    const auto base = cache.keyFor("pw", urls, "Name", "login", 2026);
    // Equal fields must give equal keys; otherwise the inequalities below would hold for keys that
    // are useless for lookup.
    EXPECT_EQ(cache.keyFor("pw", urls, "Name", "login", 2026), base);
    // Two rows differ only in structure. "Nam" with "elogin" joins to the same text as "Name" with
    // "login", and the extra empty URL adds no characters, so field boundaries and the number of
    // URLs must enter the key. Two paths on one host also get separate keys, although both yield
    // the same host as user input.
    for (const auto& other : {cache.keyFor("pw2", urls, "Name", "login", 2026),
                              cache.keyFor("pw", {"https://a.example/y"}, "Name", "login", 2026),
                              cache.keyFor("pw", {}, "Name", "login", 2026),
                              cache.keyFor("pw", {"https://a.example/x", ""}, "Name", "login", 2026),
                              cache.keyFor("pw", urls, "Nam", "elogin", 2026),
                              cache.keyFor("pw", urls, "Name", "", 2026)}) {
        EXPECT_NE(other, base);
    }
}

TEST(PasswordRatingCacheTest, AVaultRunKeepsExactlyTheEntriesItUsed)
{
    PasswordRatingCache cache(4);
    // Keys have to come from the cache under test, because another cache would give different ones
    // for the same fields.
    const auto key = [&cache](int n) { return cache.keyFor(QString::number(n), {}, "", "", 2026); };
    {
        // The inner scope matters: the run ends with its destructor, and that is when entries it
        // did not use are dropped. Sizes are therefore read after the brace.
        PasswordRatingCache::VaultRun run(cache, "vault-1");
        for (int n = 0; n < 100; ++n) run.insert(key(n), EntropicStrength::medium); // far beyond the pool's 4
    }
    EXPECT_EQ(cache.vaultSize("vault-1"), 100u);
    {
        PasswordRatingCache::VaultRun run(cache, "vault-1");
        // These lookups are what keeps 50 to 99. Entries 0 to 49 are not touched in this run and
        // go when it ends.
        for (int n = 50; n < 100; ++n) EXPECT_EQ(run.find(key(n)), EntropicStrength::medium);
    }
    EXPECT_EQ(cache.vaultSize("vault-1"), 50u); // the 50 entries the run did not use are gone
    // A rating asked on its own finds a vault's entry (each one kept, none dropped);
    // a run finds one of the pool.
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(cache.find(key(n)), n < 50 ? std::nullopt : std::optional(EntropicStrength::medium)) << n;
    cache.insert(key(1000), EntropicStrength::weak);
    {
        PasswordRatingCache::VaultRun run(cache, "vault-2");
        // What a run finds elsewhere is kept for its own vault as well. Here that is one entry of
        // the pool and one of vault-1, while the miss on key 5 adds nothing, hence the size of 2
        // below.
        EXPECT_EQ(run.find(key(1000)), EntropicStrength::weak);
        EXPECT_EQ(run.find(key(60)), EntropicStrength::medium);
        EXPECT_FALSE(run.find(key(5)).has_value());
    }
    EXPECT_EQ(cache.vaultSize("vault-2"), 2u);
    // vault-2 took over key 60 without removing it from vault-1.
    EXPECT_EQ(cache.vaultSize("vault-1"), 50u);
    cache.clear(); // lock
    // Clearing covers the vaults' entries as well as the pool.
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.find(key(60)).has_value());
}

// The batch lookup of a whole vault gives what find() gives key by key, keeps
// what it finds for the vault (from the vault, the pool or another vault), and
// lets the run drop the rest.
TEST(PasswordRatingCacheTest, FindEachMatchesFindKeyByKey)
{
    PasswordRatingCache cache(4);
    const auto key = [&cache](int n) { return cache.keyFor(QString::number(n), {}, "", "", 2026); };
    {
        PasswordRatingCache::VaultRun run(cache, "vault-1");
        // Odd numbers are medium and even ones weak, so a result put in its neighbour's slot shows
        // up as a wrong strength.
        for (int n = 0; n < 100; ++n) run.insert(key(n), n % 2 ? EntropicStrength::medium : EntropicStrength::weak);
    }
    {
        PasswordRatingCache::VaultRun run(cache, "vault-2");
        run.insert(key(500), EntropicStrength::strong);
    }
    cache.insert(key(1000), EntropicStrength::weak);

    // Found in the vault, absent, none, in the pool, in another vault, twice the same.
    std::vector<std::optional<PasswordRatingCache::Key>> keys;
    for (int n = 40; n < 100; ++n) keys.push_back(key(n));
    // Inserted from the front, so the second insert does not move the first: the list starts 40,
    // 41, 42, 7777, 43, none, 44. That fixes the misses at indexes 3 and 5 as checked below.
    keys.insert(keys.begin() + 3, key(7777));
    keys.insert(keys.begin() + 5, std::nullopt);
    keys.push_back(key(1000));
    keys.push_back(key(500));
    keys.push_back(key(41));
    // Filled with unknown rather than left empty, so that a slot findEach skipped can be told from
    // one it set to "not found".
    std::vector<std::optional<EntropicStrength>> found(keys.size(), EntropicStrength::unknown);
    {
        PasswordRatingCache::VaultRun run(cache, "vault-1");
        run.findEach(keys, found);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(i);
            // An absent key must give an absent result in the same position, so results stay
            // aligned with the keys.
            EXPECT_EQ(found[i], keys[i] ? run.find(*keys[i]) : std::nullopt);
        }
        EXPECT_FALSE(found[3].has_value());
        EXPECT_FALSE(found[5].has_value());
        EXPECT_EQ(found[0], EntropicStrength::weak);
        // The last three keys are 1000, 500 and the repeated 41, so this is the pool's entry and
        // the next line vault-2's.
        EXPECT_EQ(found[keys.size() - 3], EntropicStrength::weak);
        EXPECT_EQ(found[keys.size() - 2], EntropicStrength::strong);
    }
    // 60 of its own, the pool's and the other vault's: the 40 it did not ask for are gone.
    EXPECT_EQ(cache.vaultSize("vault-1"), 62u);
    EXPECT_FALSE(cache.find(key(39)).has_value());
    EXPECT_EQ(cache.find(key(40)), EntropicStrength::weak);

    // One slot for 65 keys: the result range has to match the keys in size, and a mismatch throws.
    std::vector<std::optional<EntropicStrength>> tooFew(1);
    PasswordRatingCache::VaultRun run(cache, "vault-1");
    EXPECT_THROW(run.findEach(keys, tooFew), std::invalid_argument);
}

TEST(PasswordRatingCacheTest, ConcurrentRatingsAgree)
{
    // Smaller than the 100 different passwords used below, so entries are evicted while other
    // threads look them up.
    PasswordRatingCache cache(64);
    std::atomic<int> calls = 0;
    AccountPasswordRater rater(cache, [&calls](const QString& password, const QStringList&) {
        ++calls;
        return password.size() > 5 ? 20.0 : 2.0;
    });
    std::vector<std::thread> threads;
    std::atomic<int> mismatches = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // The parity of i fixes both the number and the suffix, giving 50 short passwords
                // and 50 long ones. "0" has one character and is weak; "1-long-one" has ten and is
                // strong. An answer returned for the wrong key can therefore be noticed.
                const QString password = QString::number(i % 100) + (i % 2 ? "-long-one" : "");
                const auto rating = rater.rate(password, {}, "", "");
                const auto expected = password.size() > 5 ? EntropicStrength::strong : EntropicStrength::weak;
                // Counted in an atomic and asserted once, after the threads have finished.
                if (rating.entropicStrength != expected) ++mismatches;
            }
        });
    }
    // The threads use the rater and the counters by reference, so they must all end before the
    // results are read and those locals are destroyed.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_LE(cache.size(), 64u);
}

TEST(AccountPasswordRatingWithEstimator, RatesRealPasswordsAndUsesTheAccountsWords)
{
    struct Case {
        QString password;
        QString name;
        EntropicStrength expected;
    };
    // These rows go through the real estimator, except the empty password, which is strong by the
    // length rule alone.
    const Case cases[] = {
        {"password", "", EntropicStrength::weak},
        {"qW8#zL2!vN9@rT4$", "", EntropicStrength::strong},
        {"", "", EntropicStrength::strong},
        // A long made-up word is strong alone, weak when it is the account's name.
        {"vorpelstrunkmaxiflorg", "", EntropicStrength::strong},
        {"vorpelstrunkmaxiflorg", "vorpelstrunkmaxiflorg", EntropicStrength::weak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        EXPECT_EQ(getAccountPasswordStrength(c.password, {}, c.name, "").entropicStrength, c.expected);
    }
}

} // namespace
