/*
 * Checks the lists of accounts, codes, connectors, cards and IBANs derived from the state that a
 * fake vault publishes. The helpers build small records and pack them into an unlocked state; a
 * test selects a vault with setCurrentVault, publishes a state, then reads the lists, finds and
 * hooks. Selecting and publishing may come in either order, but the lists stay empty until both
 * are done. These values are shared between tests, so the fixture resets them before and after
 * each one. Much of the code concerns password ratings, which depend on the other accounts of the
 * same state and change with them.
 */
#include "FakeVaultOrchestrators.h"

#include "business_logic/business_state/vault_list/VaultHooks.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/services/password_strength/PasswordStrength.h"
#include "support/RecordingErrorReporter.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <random>

using namespace vaultlisttest;

namespace {

// Only the id and password vary; the other fields are the same for accounts built here, apart from
// the name, which carries the id. Two calls with equal arguments give equal content in two
// distinct objects, which matters to the tests that compare pointers.
InternetAccountStatePtr contentAccount(const QString& id, const QString& password) {
    InternetAccountState::Fields fields;
    fields.id = id;
    fields.name = QStringLiteral("Account ") + id;
    fields.parentID = QStringLiteral("0_0");
    fields.urls = {QStringLiteral("https://site.example")};
    fields.login = QStringLiteral("alice");
    fields.password = password;
    return std::make_shared<const InternetAccountState>(fields);
}

SecureCodeStatePtr contentCode(const QString& id) {
    return std::make_shared<const SecureCodeState>(
        SecureCodeState::Fields{id, QStringLiteral("Code"), QStringLiteral("0_0"), QStringLiteral("1234"), {}, false});
}

ConnectorAccountStatePtr contentConnector(const QString& id, const QString& url, const QString& userId) {
    ConnectorAccountState::Fields fields;
    fields.id = id;
    fields.name = id;
    fields.parentID = QStringLiteral("0_0");
    fields.url = url;
    fields.userId = userId;
    return std::make_shared<const ConnectorAccountState>(fields);
}

CreditCardDTO contentCard(const QString& id, const QString& title) {
    CreditCardDTO card;
    card.id = id;
    card.cardTitle = title;
    card.cardNumber = QStringLiteral("4111111111111111");
    return card;
}

IbanDTO contentIban(const QString& id, const QString& title) {
    IbanDTO iban;
    iban.id = id;
    iban.ibanTitle = title;
    iban.ibanNumber = QStringLiteral("FR7630006000011234567890189");
    return iban;
}

// Takes the parts in the order the tests need them, accounts first, and hands them to the
// constructor in its own order: cards, IBANs, devices, folders, codes, accounts, connectors,
// contacts, shared vaults. Devices, folders, contacts and shared vaults are empty here, so a test
// that needs one of them must extend this helper.
PersoVaultStateUnlockedPtr contentState(std::vector<InternetAccountStatePtr> accounts,
                                        std::vector<SecureCodeStatePtr> codes = {},
                                        std::vector<ConnectorAccountStatePtr> connectors = {},
                                        std::vector<CreditCardDTO> cards = {}, std::vector<IbanDTO> ibans = {}) {
    return std::make_shared<const PersoVaultStateUnlocked>(std::move(cards), std::move(ibans),
                                                           std::vector<DeviceDTO>{}, std::vector<FolderStatePtr>{},
                                                           std::move(codes), std::move(accounts),
                                                           std::move(connectors), std::vector<TrustedContactDTO>{},
                                                           InsertionOrderedMap<SharedVaultDTO>{});
}

// A few random changes to a list of accounts (the state a rebuild publishes).
template <class Pick>
std::vector<InternetAccountStatePtr> contentListsTestChanged(std::vector<InternetAccountStatePtr> next,
                                                             const std::vector<QString>& passwords, int round, Pick& pick) {
    // pick(n) must return a value from 0 to n - 1, so a call makes zero to three changes. With
    // zero the list is returned as it came, and the round publishes the same objects in a new
    // state.
    for (int change = static_cast<int>(pick(4)); change > 0; --change) {
        const std::size_t at = pick(next.size());
        switch (pick(5)) {
        case 0: next[at] = next[at]->copyWith({}); break;  // same content, new object
        case 1: {
            InternetAccountState::Changes changes;
            changes.password = passwords[pick(passwords.size())];
            next[at] = next[at]->copyWith(changes);
            break;
        }
        // The last account is kept, since the next change calls pick(next.size()) and a size of 0
        // would leave it no valid position to return.
        case 2: if (next.size() > 1) next.erase(next.begin() + static_cast<std::ptrdiff_t>(at)); break;
        // Ids start at 100 to stay clear of the caller's first accounts, 0 to 11. Two additions in
        // one round share an id, for example 103 twice in round 3, so accounts must be compared by
        // position and not looked up by id.
        case 3: next.push_back(contentAccount(QString::number(100 + round), passwords[pick(passwords.size())])); break;
        // Both positions may be the same, in which case nothing moves.
        default: std::swap(next[at], next[pick(next.size())]); break;
        }
    }
    return next;
}

// Registers one personal vault with index 2, both as an orchestrator and in the raw list, whose
// next index is 3. No vault is current after SetUp, so a test has to call setCurrentVault(2,
// false) itself before the lists can show anything.
class VaultContentListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetVaultListValues();
        perso = FakePersoOrchestrator::make(2, "Perso");
        vaultListOrchestrator().persoVaultOrchestrators[2] = perso;
        vaultListOrchestrator().setRawVaultList(PersistableVaultList{3, {{2, "Perso"}}, {}});
        vaultListOrchestrator().recomputeState();
    }
    void TearDown() override { resetVaultListValues(); }

    // Dereferences each list without a check, so it also relies on the states holding an empty
    // list, not a null pointer, when no unlocked vault is current.
    static bool allListsEmpty() {
        return internetAccountListState().value()->empty() && secureCodeListState().value()->empty() &&
               connectorAccountListState().value()->empty() && folderListState().value()->empty() &&
               creditCardListState().value()->empty() && ibanListState().value()->empty() &&
               filteredPaymentListState().value()->empty();
    }

    ScopedRecordingReporter reporter;
    std::shared_ptr<FakePersoOrchestrator> perso;
};

TEST_F(VaultContentListsTest, ListsAreEmptyWithoutCurrentVaultOrWhileItIsLocked) {
    // The vault is unlocked and has content, but it isn't the current one, so nothing of it may
    // show.
    perso->publish(contentState({contentAccount("1", "pw")}, {contentCode("c")}, {}, {contentCard("k", "Visa")}));
    EXPECT_TRUE(allListsEmpty());
    EXPECT_EQ(findInternetAccount("1"), nullptr);
    EXPECT_EQ(findSecureCode("c"), nullptr);
    // With no current vault the finds return null without a report, unlike a missing id in an
    // unlocked vault, which is reported.
    EXPECT_TRUE(reporter->reports.empty());
    // Rating an account needs a current vault to count duplicates in; without one the call throws
    // instead of giving a count of 0.
    EXPECT_THROW(getAccountStrength(*contentAccount("1", "pw")), StateError);

    perso->publish(std::make_shared<const PersoVaultStateLocked>());
    setCurrentVault(2, false);
    EXPECT_TRUE(allListsEmpty());
}

TEST_F(VaultContentListsTest, UnlockingTheCurrentVaultFillsTheListsThroughTheCounter) {
    setCurrentVault(2, false);
    const auto state = contentState({contentAccount("1", "pw")}, {contentCode("c")},
                                    {contentConnector("x", "https://c.example", "u")}, {contentCard("k", "Visa")},
                                    {contentIban("i", "Main")});
    perso->publish(state);
    EXPECT_EQ(internetAccountListState().value()->size(), 1u);
    EXPECT_EQ(creditCardListState().value()->size(), 1u);
    EXPECT_EQ(ibanListState().value()->size(), 1u);
    EXPECT_EQ(filteredPaymentListState().value()->size(), 2u);
    // The pass-through lists are the state's own lists.
    EXPECT_EQ(secureCodeListState().value().get(), &state->secureCodes);
    EXPECT_EQ(connectorAccountListState().value().get(), &state->connectorAccounts);
    EXPECT_EQ(folderListState().value().get(), &state->folders);

    int codeNotifications = 0;
    int cardNotifications = 0;
    Subscription codes = secureCodeListState().subscribe([&](const auto&) { ++codeNotifications; });
    Subscription cards = creditCardListState().subscribe([&](const auto&) { ++cardNotifications; });
    // Raises the counter while the vault's state stays the same. The code list is still the same
    // member of the same state, so its subscribers hear nothing. The card list notifies once
    // although its content is equal, so its subscribers must cope with repeated content.
    vaultStateDidUpdate();
    EXPECT_EQ(codeNotifications, 0);
    EXPECT_EQ(cardNotifications, 1);

    // Locking also clears the current vault, as the last check shows. A test that wants to go on
    // with the vault must select it again.
    testsupport::waitForTask(perso->lock());
    EXPECT_TRUE(allListsEmpty());
    EXPECT_FALSE(currentVault().value().has_value());
}

TEST_F(VaultContentListsTest, StrengthCountsOtherAccountsWithTheSamePassword) {
    setCurrentVault(2, false);
    perso->publish(contentState({contentAccount("1", "Tr0ub4dor&3xyz"), contentAccount("2", "Tr0ub4dor&3xyz"),
                                 contentAccount("3", "Tr0ub4dor&3xyz"), contentAccount("4", "unique-Pass-92!x"),
                                 contentAccount("5", "")}));
    // The reference points into the list held by the state value, so it must not be used after
    // another publish replaces that list.
    const auto& accounts = *internetAccountListState().value();
    ASSERT_EQ(accounts.size(), 5u);
    ASSERT_TRUE(accounts[0]->strength().has_value());
    // The count covers the other accounts, not the account itself: three accounts share this
    // password, so each has 2 duplicates.
    EXPECT_EQ(accounts[0]->strength()->duplicateCount, 2);
    EXPECT_EQ(accounts[0]->strength()->aggStrength, AggStrength::orange);
    EXPECT_EQ(accounts[3]->strength()->duplicateCount, 0);
    EXPECT_FALSE(accounts[4]->strength().has_value());

    UseAccountCount orange(AggStrength::orange);
    // Counts the accounts rated orange: the three that share a password. The fourth, with a
    // password of its own, is not among them.
    EXPECT_EQ(orange.count(), 3);
    const InternetAccountStatePtr found = findInternetAccount("2");
    ASSERT_NE(found, nullptr);
    // The find returns the rated account from the list, so its strength is already filled in.
    EXPECT_EQ(found->strength()->duplicateCount, 2);
}

// A rebuild may publish the same account objects again, in other places or
// with other accounts around them: each rating follows its account's current
// duplicates, whatever the previous list held at that place.
TEST_F(VaultContentListsTest, RatingsOfTheSameAccountObjectsFollowTheirDuplicates) {
    setCurrentVault(2, false);
    const auto a = contentAccount("a", "Tr0ub4dor&3xyz");
    const auto b = contentAccount("b", "Tr0ub4dor&3xyz");
    const auto c = contentAccount("c", "unique-Pass-92!x");
    const auto d = contentAccount("d", "unique-Pass-92!x");
    // Reads the list afresh on each call and pairs each id with its duplicate count, in list
    // order. An account without a rating gives -1, which can't be confused with a count of 0.
    const auto duplicates = [] {
        std::vector<std::pair<QString, int64_t>> out;
        for (const InternetAccountStatePtr& account : *internetAccountListState().value())
            out.emplace_back(account->id(), account->strength() ? account->strength()->duplicateCount : -1);
        return out;
    };
    using Expected = std::vector<std::pair<QString, int64_t>>;
    perso->publish(contentState({a, b, c}));
    EXPECT_EQ(duplicates(), (Expected{{"a", 1}, {"b", 1}, {"c", 0}}));
    // Replacing b by d changes both neighbours: a loses its only duplicate and goes from 1 to 0,
    // while c, still in the third place, gains one and goes from 0 to 1. A rating kept because the
    // object and its place are unchanged would be wrong here.
    perso->publish(contentState({a, d, c}));
    EXPECT_EQ(duplicates(), (Expected{{"a", 0}, {"d", 1}, {"c", 1}}));
    vaultStateDidUpdate();
    EXPECT_EQ(duplicates(), (Expected{{"a", 0}, {"d", 1}, {"c", 1}}));
    // Now c stands where a was and d is gone, so both counts are 0. Ratings matched by position
    // would give c the count of a, and a that of d.
    perso->publish(contentState({c, a}));
    EXPECT_EQ(duplicates(), (Expected{{"c", 0}, {"a", 0}}));

    testsupport::waitForTask(perso->lock());
    EXPECT_TRUE(internetAccountListState().value()->empty());
    // The lock cleared the current vault, so it is selected again before the first state is
    // republished. The counts must come out as they did the first time.
    setCurrentVault(2, false);
    perso->publish(contentState({a, b, c}));
    EXPECT_EQ(duplicates(), (Expected{{"a", 1}, {"b", 1}, {"c", 0}}));
}

// A state republished with the very same accounts lists them again: a new
// list holding the same rated copies; the next change of duplicates shows.
TEST_F(VaultContentListsTest, TheSameAccountsRepublishedGiveANewListOfTheSameRatedCopies) {
    setCurrentVault(2, false);
    const auto a = contentAccount("a", "Tr0ub4dor&3xyz");
    const auto b = contentAccount("b", "Tr0ub4dor&3xyz");
    const auto c = contentAccount("c", "");
    perso->publish(contentState({a, b, c}));
    // Kept by value, the pointer holds the first list alive after the next publish. Otherwise its
    // memory could be reused and the address comparison below would prove nothing.
    const SharedList<InternetAccountStatePtr> first = internetAccountListState().value();
    perso->publish(contentState({a, b, c}));
    const SharedList<InternetAccountStatePtr> second = internetAccountListState().value();
    EXPECT_NE(second, first);
    ASSERT_EQ(second->size(), 3u);
    // Compares pointers: the rated copies made for the first list are reused because neither the
    // accounts nor their duplicate counts changed.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*second)[i], (*first)[i]) << i;
    EXPECT_EQ((*second)[0]->strength()->duplicateCount, 1);
    // The third account is listed as the very object that was published, not as a rated copy.
    EXPECT_EQ((*second)[2], c);

    // Without b the count of a falls to 0, stays there when the same pair is published again, and
    // returns to 1 once b is back. A reused copy must therefore match the current count and not
    // merely the account.
    perso->publish(contentState({a, c}));
    EXPECT_EQ((*internetAccountListState().value())[0]->strength()->duplicateCount, 0);
    perso->publish(contentState({a, c}));
    EXPECT_EQ((*internetAccountListState().value())[0]->strength()->duplicateCount, 0);
    perso->publish(contentState({a, b, c}));
    EXPECT_EQ((*internetAccountListState().value())[0]->strength()->duplicateCount, 1);
}

// Republished states mixing kept objects (in their place or moved), new
// objects with the same content, changed passwords, added and removed
// accounts: every list holds, in order, each account with exactly the rating
// a rating of that account on its own gives, whatever the previous lists held.
TEST_F(VaultContentListsTest, RecomputedRatingsMatchRatingEachAccountOnItsOwn) {
    setCurrentVault(2, false);
    // Twelve accounts draw from six passwords, so at least two of them share one from the start.
    const std::vector<QString> passwords{"Tr0ub4dor&3xyz", "unique-Pass-92!x", "password", "",
                                         QString(60, QChar('k')), "correct horse battery"};
    // The fixed seed repeats the same sequence of changes on a given standard library, so a
    // failing round can be run again. Another library may map the numbers to other picks.
    std::mt19937 rng(20261215);
    // The upper bound of the distribution is inclusive, hence size - 1. The size must be at least
    // 1, because 0 would wrap to the largest std::size_t.
    const auto pick = [&rng](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(rng); };
    std::vector<InternetAccountStatePtr> accounts;
    for (int i = 0; i < 12; ++i) accounts.push_back(contentAccount(QString::number(i), passwords[pick(passwords.size())]));
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Holds for rounds 3, 10, 17, 24, 31 and 38. These leave the accounts untouched, so the
        // comparison below runs against the list of the round before.
        if (round % 7 == 3) {
            vaultStateDidUpdate();  // the same state recomputed
        } else {
            accounts = contentListsTestChanged(accounts, passwords, round, pick);
            perso->publish(contentState(accounts));
        }
        const auto& listed = *internetAccountListState().value();
        ASSERT_EQ(listed.size(), accounts.size());
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(listed[i]->id(), accounts[i]->id());
            EXPECT_EQ(listed[i]->password(), accounts[i]->password());
            // An account without a password gets no rating and must be listed as the same object,
            // so there is no strength to compare.
            if (!accounts[i]->hasPassword()) {
                EXPECT_EQ(listed[i], accounts[i]);
                continue;
            }
            // Counts the account itself too, which is why 1 is taken off below. With three
            // accounts on one password, occurrences is 3 and the expected rating is computed with
            // 2 duplicates.
            int64_t occurrences = 0;
            for (const InternetAccountStatePtr& other : accounts) occurrences += other->password() == accounts[i]->password();
            EXPECT_EQ(listed[i]->strength(), getAccountStatePasswordStrength(*accounts[i], occurrences - 1));
        }
    }
}

TEST_F(VaultContentListsTest, PaymentSearchIgnoresCaseAndListsCardsFirst) {
    setCurrentVault(2, false);
    perso->publish(contentState({}, {}, {}, {contentCard("k1", "Visa Pro"), contentCard("k2", "Travel")},
                                {contentIban("i1", "Pro account")}));
    // Both spellings find the card "Visa Pro" and the IBAN "Pro account" but not "Travel". The
    // card comes first because the filtered list puts cards before IBANs.
    for (const QString& query : {QStringLiteral("pro"), QStringLiteral("PRO")}) {
        storySetPaymentSearchQuery(query);
        const auto& found = *filteredPaymentListState().value();
        ASSERT_EQ(found.size(), 2u) << query.toStdString();
        EXPECT_EQ(found[0]->id(), "k1");
        EXPECT_EQ(found[1]->id(), "i1");
    }
    storySetPaymentSearchQuery("");
    EXPECT_EQ(filteredPaymentListState().value()->size(), 3u);
}

TEST_F(VaultContentListsTest, DuplicateIdsAreReportedByFindsAndThrownByPaymentLookups) {
    setCurrentVault(2, false);
    const auto first = contentCode("c");
    // Ids occur twice among the accounts, codes and cards, while the IBAN is unique and serves as
    // the case that succeeds.
    perso->publish(contentState({contentAccount("a", "x"), contentAccount("a", "y")}, {first, contentCode("c")}, {},
                                {contentCard("k", "One"), contentCard("k", "Two")}, {contentIban("i", "Main")}));
    // On a duplicate id the first entry in list order wins and the problem is only reported.
    EXPECT_EQ(findSecureCode("c"), first);
    EXPECT_EQ(findSecureCode("none"), nullptr);
    UseInternetAccount hook("a");
    ASSERT_NE(hook.account(), nullptr);
    EXPECT_EQ(hook.account()->password(), "x");
    // One report each for the duplicate code, the missing code and the duplicate account, in call
    // order. The exact count also shows that a lookup isn't reported twice.
    ASSERT_EQ(reporter->reports.size(), 3u);
    EXPECT_EQ(reporter->reports[0].context, "findSecureCode");
    EXPECT_EQ(reporter->reports[0].message, "Several codes with same ID c");
    EXPECT_EQ(reporter->reports[1].message, "No secure code with id none");
    EXPECT_EQ(reporter->reports[2].context, "useInternetAccount");
    EXPECT_EQ(reporter->reports[2].message, "Several accounts with same ID a");

    findInternetAccount("zz");
    EXPECT_EQ(reporter->reports.back().message, "No account with id zz");
    // The hook reports under its own name, not under that of the find, so the context tells which
    // way the lookup was made.
    UseSecureCode missing("zz");
    EXPECT_EQ(reporter->reports.back().context, "useSecureCode");

    EXPECT_THROW(useCreditCard("k"), PaymentLookupError);
    try {
        useIban("nope");
        // Reached only if useIban doesn't throw, which must fail the test.
        FAIL();
    } catch (const PaymentLookupError& error) {
        EXPECT_STREQ(error.what(), "No iban with id nope");
    }
    EXPECT_EQ(useIban("i")->ibanTitle(), "Main");
    // Where useCreditCard throws, the hook object keeps the failure: the card is null and the
    // error holds the message.
    UseCreditCard cardHook("k", true);
    EXPECT_EQ(cardHook.card(), nullptr);
    EXPECT_EQ(cardHook.error(), "Several credit cards with same ID k");
    UseIban ibanHook("i", false);
    EXPECT_FALSE(ibanHook.error().has_value());
}

TEST_F(VaultContentListsTest, ConnectorAccountMatchesOnUrlAloneWhenNoUserIdIsGiven) {
    setCurrentVault(2, false);
    perso->publish(contentState({}, {}, {contentConnector("1", "https://c.example", "alice"),
                                         contentConnector("2", "https://c.example", "bob")}));
    EXPECT_EQ(findConnectorAccount("https://c.example", "")->id(), "1");
    // Both connectors have this URL; without a user id the first in list order is taken.
    EXPECT_EQ(findConnectorAccount("https://c.example")->id(), "1");
    EXPECT_EQ(findConnectorAccount("https://c.example", "bob")->id(), "2");
    // A user id that matches nothing gives null and doesn't fall back to the URL alone.
    EXPECT_EQ(findConnectorAccount("https://c.example", "carol"), nullptr);
    EXPECT_EQ(findConnectorAccount("https://other.example", ""), nullptr);
}

TEST_F(VaultContentListsTest, ACurrentVaultWithoutOrchestratorCountsAsLocked) {
    setCurrentVault(2, false);
    perso->publish(contentState({contentAccount("1", "pw")}, {contentCode("c")}));
    // The current vault stays set to 2 while its orchestrator goes. The counter is raised next so
    // that the lists are computed from the changed map.
    vaultListOrchestrator().persoVaultOrchestrators.erase(2);
    vaultStateDidUpdate();
    EXPECT_TRUE(allListsEmpty());
    EXPECT_EQ(findSecureCode("c"), nullptr);
    EXPECT_EQ(findConnectorAccount("u"), nullptr);
    EXPECT_EQ(usePersoVaultState(), nullptr);
    // A current vault is set, so unlike the case without one this doesn't throw; with no accounts
    // to compare against, the count is 0.
    EXPECT_EQ(getAccountStrength(*contentAccount("1", "pw")).duplicateCount, 0);
}

TEST_F(VaultContentListsTest, ProVaultListsComeFromItsUnlockedState) {
    auto pro = FakeProOrchestrator::make(5, "Bank", "a@bank.example");
    vaultListOrchestrator().proVaultOrchestrators[5] = pro;
    auto state = std::make_shared<ProVaultStateUnlocked>();
    state->internetAccounts = {contentAccount("1", "same"), contentAccount("2", "same")};
    state->creditCards = {contentCard("k", "Card")};
    // The state is published before the vault becomes current, so here it is the change of current
    // vault that fills the lists.
    pro->publish(state);
    setCurrentVault(5, true);
    ASSERT_EQ(internetAccountListState().value()->size(), 2u);
    EXPECT_EQ((*internetAccountListState().value())[0]->strength()->duplicateCount, 1);
    EXPECT_EQ(creditCardListState().value()->size(), 1u);
    // The personal state is null while a Pro vault is current, even though that vault is unlocked.
    EXPECT_EQ(usePersoVaultState(), nullptr);
}

TEST_F(VaultContentListsTest, PersoVaultStateHookFollowsTheCurrentVaultAndItsState) {
    UsePersoVaultState hook(true);
    // Built with false, this hook keeps the state it read at construction, which is null as no
    // vault is current yet. The one built with true follows later changes.
    UsePersoVaultState once(false);
    EXPECT_EQ(hook.state(), nullptr);
    int changes = 0;
    QObject::connect(&hook, &UsePersoVaultState::changed, [&] { ++changes; });
    setCurrentVault(2, false);
    // A vault that is current but locked gives a state object that says so; null is left for
    // having no personal vault to read.
    ASSERT_NE(hook.state(), nullptr);
    EXPECT_FALSE(hook.state()->isUnlocked());
    const auto state = contentState({});
    perso->publish(state);
    EXPECT_EQ(hook.state(), state);
    EXPECT_EQ(usePersoVaultState(), state);
    EXPECT_EQ(once.state(), nullptr);
    // One change for selecting the vault and one for publishing its unlocked state.
    EXPECT_EQ(changes, 2);
}

}  // namespace
