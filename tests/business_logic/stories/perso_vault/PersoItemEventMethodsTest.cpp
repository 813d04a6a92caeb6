// The item operations of the personal engine against the fake personal server
// (and a fake partner service for the connector deletions): routing, ids,
// synchronisation classes, the events as the server stores them, and the
// refusals that queue nothing.

#include "business_logic/stories/perso_vault/PersoItemTestFixture.h"

#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/item_records/ConnectorAccountDTO.h"
#include "business_logic/services/foundation/NotImplementedError.h"

#include <functional>
#include <string>
#include <vector>

using namespace itemtest;
using testsupport::FakeReply;
using testsupport::FaultTiming;
using testsupport::runTask;

namespace {

// The root as the personal vault names it. Events inside a shared vault use the same bare id for
// their own root, while callers of the engine write that root as "3_2/0_0".
const QString kItemRoot = QStringLiteral("0_0");

TessarynEvent itemCode(const QString& id, const QString& parent = QStringLiteral("0_0")) {
    return SecureCodeCreationEvent{id, QStringLiteral("Code ") + id, QStringLiteral("1234"), parent, std::nullopt};
}

// The partner's address goes into the account's url, which is where the deletion request is sent.
// The login and password are compared with the body the partner receives, and the note and the
// data entry let a test see that a copy of the account is complete.
TessarynEvent itemConnector(const QString& id, const QString& parent, const QString& partner) {
    return ConnectorAccountCreationEvent{id,
                                         QStringLiteral("Shop"),
                                         partner,
                                         QStringLiteral("user-7"),
                                         QStringLiteral("partner pw"),
                                         QStringLiteral("a note"),
                                         parent,
                                         kEngineTestDate,
                                         {OpaqueJson(Json{{"key", "k"}})}};
}

// Has no CVV, since the tests that use it need just a card with a known id.
TessarynEvent itemCard(const QString& id) {
    return CreditCardCreationEvent{id, "Card", "4111", "ANN", kEngineTestDate, "75001", std::nullopt};
}

TessarynEvent itemIban(const QString& id) {
    return IbanCreationEvent{id, "Bank", "FR76", "BIC", "Ann"};
}

// Searches by the id as the unlocked state shows it, so an account of a shared vault is found
// under "3_2/1_3_0" and not under "1_3_0". Gives null when there is none, and needs an unlocked
// vault because the state is dereferenced without a check.
ConnectorAccountStatePtr connectorOfState(const PersoVaultEngine& engine, const QString& id) {
    for (const ConnectorAccountStatePtr& account : engine.unlockedState()->connectorAccounts) {
        if (account->id() == id) return account;
    }
    return nullptr;
}

// Returns the keys in the order in which the object iterates them. The lists they are compared
// with are not alphabetical, so the check depends on Json keeping the order in which the keys were
// written.
std::vector<QString> itemKeysOf(const Json& object) {
    std::vector<QString> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(QString::fromStdString(key));
    return keys;
}

}  // namespace

// Adds nothing to its base; it gives these tests a suite of their own and serves as the base of
// the connector deletion tests.
class PersoItemEventTest : public PersoItemTest {};

// ---- routing and ids ---------------------------------------------------------------

TEST_F(PersoItemEventTest, APersonalCreationTakesTheNextIdsAndTheFileKeepsTheCounter) {
    // The id counter of a fresh test engine stands at 40, so the first element created is 3_41 and
    // the second 3_42.
    auto engine = itemEngine();
    runTask(engine->createSecureCode(QStringLiteral("0000"), QStringLiteral("Door"), std::nullopt, kItemRoot));
    // The counter is compared in memory and in the file after the first creation. If the file
    // lagged behind, a restart could hand out 3_41 a second time.
    EXPECT_EQ(engine->rawContent->metadata.lastElementIndex, 41);
    EXPECT_EQ(fileOf().metadata.lastElementIndex, 41);
    // The arguments come as BIC, holder, number and title, whereas the event lists title, number,
    // BIC and holder. All four are strings, so a swap would compile and show up only in the
    // comparison below.
    runTask(engine->createIban("BIC", "Ann", "FR76", "Bank"));

    EXPECT_EQ(serverEvents(), (std::vector<TessarynEvent>{
                                  SecureCodeCreationEvent{"3_41", "Door", "0000", "0_0", std::nullopt},
                                  IbanCreationEvent{"3_42", "Bank", "FR76", "BIC", "Ann"}}));
    EXPECT_TRUE(queueOf(*engine).empty());
    EXPECT_EQ(fileOf().metadata.lastElementIndex, 42);
}

TEST_F(PersoItemEventTest, ASharedEditQueuesTheBareIdInTheSharedVaultOnly) {
    auto engine = itemEngine({}, std::vector<TessarynEvent>{account(QStringLiteral("1_3_0"), "pw")});
    // The part before the slash selects the shared vault, and the rest is the element's id inside
    // it. The queued event carries "1_3_0" alone, because the prefix means nothing within the
    // shared vault itself.
    runTask(engine->editInternetAccountName(QStringLiteral("3_2/1_3_0"), QStringLiteral("Renamed")));
    EXPECT_TRUE(queueOf(*engine).empty());
    ASSERT_EQ(sharedQueueOf(*engine).size(), 1u);
    EXPECT_EQ(sharedQueueOf(*engine)[0],
              TessarynEvent(InternetAccountNameEditionEvent{"1_3_0", "Renamed", kItemClock}));
    // An edit creates no element, so the personal counter stays at 40, and the personal vault has
    // nothing to upload.
    EXPECT_EQ(engine->rawContent->metadata.lastElementIndex, 40);
    EXPECT_EQ(fake.countOf(QStringLiteral("update-perso-vault-events")), 0u);
}

TEST_F(PersoItemEventTest, UnknownSharedVaultsAndElementsAreRefusedBeforeAnythingIsQueued) {
    // The empty event list still creates the shared vault 3_2. That is needed to tell the two
    // refusals apart: "9_9/1_1_1" fails on the vault, "3_2/1_1_1" on the element.
    auto engine = itemEngine({itemCard("3_7")}, std::vector<TessarynEvent>{});
    const auto before = engine->value();
    EXPECT_THROW(runTask(engine->createSecureCode("1", "x", std::nullopt, QStringLiteral("9_9/0_0"))),
                 UnknownSharedVaultException);
    EXPECT_THROW(runTask(engine->editInternetAccountName(QStringLiteral("9_9/1_1_1"), "x")),
                 UnknownSharedVaultException);
    EXPECT_THROW(runTask(engine->editInternetAccountName(QStringLiteral("3_2/1_1_1"), "x")), UnknownElementException);
    EXPECT_THROW(runTask(engine->editSecureCodeName(QStringLiteral("3_8"), "x")), UnknownElementException);
    // Id 3_7 exists but belongs to a card, so a lookup by id alone would accept it. The kind of
    // the element has to match the operation as well.
    EXPECT_THROW(runTask(engine->deleteIban(QStringLiteral("3_7"))), UnknownElementException) << "a card, not an IBAN";
    EXPECT_THROW(runTask(engine->addInternetAccountUrl(QStringLiteral("3_8"), "https://a.example")),
                 UnknownElementException);
    EXPECT_TRUE(queueOf(*engine).empty());
    EXPECT_TRUE(sharedQueueOf(*engine).empty());
    // The refused creation must not have spent an id either: a check made after taking the id
    // would leave the counter at 41.
    EXPECT_EQ(engine->rawContent->metadata.lastElementIndex, 40);
    EXPECT_EQ(engine->value(), before);
    EXPECT_EQ(fake.http().requestCount(), 0u);
}

// ---- synchronisation classes -----------------------------------------------------------

TEST_F(PersoItemEventTest, AnImmediateOperationWhoseSyncFailsKeepsItsEventRebuildsAndPassesTheErrorOn) {
    auto engine = itemEngine();
    // Arms a single failure for the next request of this name. With beforeEffect the server fails
    // before it stores anything, which is why its log is still empty further down.
    fake.serverErrorNext(QStringLiteral("update-perso-vault-events"), FaultTiming::beforeEffect);
    // errorTypeOf gives the name of the error's type, and an empty string when the operation
    // succeeds.
    const std::string raised =
        errorTypeOf(engine->createSecureCode(QStringLiteral("0000"), QStringLiteral("Door"), std::nullopt, kItemRoot));
    ASSERT_FALSE(raised.empty());

    // The event outlives the failed upload, so the creation is not lost: it waits for the next
    // synchronisation, and the rebuilt state already shows it as 3_41.
    ASSERT_EQ(queueOf(*engine).size(), 1u);
    ASSERT_EQ(engine->unlockedState()->secureCodes.size(), 1u) << "rebuilt";
    EXPECT_EQ(engine->unlockedState()->secureCodes[0]->id(), QStringLiteral("3_41"));
    // On disk before the upload was tried.
    EXPECT_EQ(fileOf().eventQueue, queueOf(*engine));
    EXPECT_TRUE(fake.state().vault(vaultId).log.empty());

    // The very error of the device synchronisation.
    fake.serverErrorNext(QStringLiteral("update-perso-vault-events"), FaultTiming::beforeEffect);
    // The failure had to be armed again because the first request used it up. Equal type names
    // show that the creation does not wrap or replace the error of the synchronisation.
    EXPECT_EQ(raised, errorTypeOf(engine->launchDeviceSynchro()));
}

TEST_F(PersoItemEventTest, QueueOnlyEditsNeitherSynchroniseNorRebuild) {
    // One edit for each of three kinds of element. Such an edit waits in the queue, and the state
    // on show does not change until something else rebuilds it.
    auto engine = itemEngine({account(QStringLiteral("3_1"), "pw"), itemCard("3_3"), itemIban("3_4")});
    const auto before = engine->value();
    runTask(engine->editInternetAccountNote(QStringLiteral("3_1"), QStringLiteral("n")));
    runTask(engine->editCreditCardTitle(QStringLiteral("3_3"), QStringLiteral("Visa")));
    runTask(engine->editIbanBic(QStringLiteral("3_4"), QStringLiteral("B2")));
    EXPECT_EQ(queueOf(*engine).size(), 3u);
    EXPECT_EQ(engine->value(), before);
    EXPECT_EQ(fake.http().requestCount(), 0u);
}

TEST_F(PersoItemEventTest, OnRequestEditsRebuildOnlyAfterASuccessfulSync) {
    auto engine = itemEngine({account(QStringLiteral("3_1"), "pw")});
    const auto before = engine->value();
    // Without the last argument no synchronisation is asked for, so the login is queued and stays
    // invisible for now.
    runTask(engine->editInternetAccountLogin(QStringLiteral("3_1"), QStringLiteral("ann")));
    EXPECT_EQ(engine->value(), before) << "no sync asked: no rebuild";

    fake.serverErrorNext(QStringLiteral("update-perso-vault-events"), FaultTiming::beforeEffect);
    EXPECT_FALSE(errorTypeOf(engine->editInternetAccountPassword(QStringLiteral("3_1"), "new", true)).empty());
    EXPECT_EQ(engine->unlockedState()->internetAccounts[0]->password(), QStringLiteral("pw"))
        << "a failed sync is passed on without a rebuild";
    // The login edit and the password edit are both still waiting: a failed upload takes nothing
    // out of the queue.
    EXPECT_EQ(queueOf(*engine).size(), 2u);

    // This call succeeds and sends three events at once, its own and the two left from before.
    // That is why the login and the password change in the state together with the addresses.
    runTask(engine->editInternetAccountUrls(QStringLiteral("3_1"), {QStringLiteral("https://b.example")}, true));
    const InternetAccountStatePtr edited = engine->unlockedState()->internetAccounts[0];
    EXPECT_EQ(edited->login(), QStringLiteral("ann"));
    EXPECT_EQ(edited->password(), QStringLiteral("new"));
    EXPECT_EQ(edited->urls(), QStringList{QStringLiteral("https://b.example")});
    EXPECT_TRUE(queueOf(*engine).empty());
}

// The screens see an edit as soon as it is queued, before its upload; a failed
// synchronisation puts back the state shown before it, and the edit, still
// queued, shows at the next rebuild.
TEST_F(PersoItemEventTest, AnEditWithSyncIsShownBeforeItsUploadAndWithdrawnWhenTheSyncFails) {
    auto engine = itemEngine({account(QStringLiteral("3_1"), "pw")});
    const QString uploads = QStringLiteral("update-perso-vault-events");
    std::vector<std::pair<QString, std::size_t>> seen;  // the password shown, the uploads made by then
    // Notes a pair at each notification: the password on show and the number of uploads made by
    // then. The count is what proves the order of showing and sending. The state is tested first
    // because a locked vault has none.
    const Subscription noting = engine->subscribe([&](const PersoVaultStatePtr&) {
        if (const auto state = engine->unlockedState())
            seen.emplace_back(state->internetAccounts[0]->password(), fake.countOf(uploads));
    });

    runTask(engine->editInternetAccountPassword(QStringLiteral("3_1"), "new", true));
    ASSERT_FALSE(seen.empty());
    // Zero uploads at the first notification means that the new password was on show before
    // anything was sent.
    EXPECT_EQ(seen.front(), std::make_pair(QStringLiteral("new"), std::size_t{0}));
    EXPECT_EQ(seen.back().first, QStringLiteral("new"));
    EXPECT_TRUE(queueOf(*engine).empty());

    // Cleared so that the notifications of the failing edit can be counted alone. Exactly two are
    // expected: "newer" when the edit is queued, then "new" when it is withdrawn.
    seen.clear();
    const auto before = engine->value();
    fake.serverErrorNext(uploads, FaultTiming::beforeEffect);
    EXPECT_FALSE(errorTypeOf(engine->editInternetAccountPassword(QStringLiteral("3_1"), "newer", true)).empty());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, QStringLiteral("newer"));
    EXPECT_EQ(seen[1].first, QStringLiteral("new"));
    EXPECT_EQ(engine->value(), before) << "the very state shown before the edit";
    // Withdrawn from the screens but not from the queue: the edit to "newer" is still there to be
    // sent.
    ASSERT_EQ(queueOf(*engine).size(), 1u);

    // The note edit is queued without a rebuild, so the explicit rebuild after it brings up both
    // waiting events: the withdrawn password and the note.
    runTask(engine->editInternetAccountNote(QStringLiteral("3_1"), QStringLiteral("n")));
    engine->_rebuildFullState();
    EXPECT_EQ(engine->unlockedState()->internetAccounts[0]->password(), QStringLiteral("newer"));
    EXPECT_EQ(engine->unlockedState()->internetAccounts[0]->note(), std::optional<QString>(QStringLiteral("n")));
}

TEST_F(PersoItemEventTest, DeletionsRebuildWhenToldAlsoAfterAFailedSync) {
    auto engine = itemEngine({account(QStringLiteral("3_1"), "pw"), itemCode(QStringLiteral("3_2"))});
    const auto before = engine->value();
    // The two flags ask for the synchronisation and for the rebuild. With both false the deletion
    // is only queued, and the code stays on show.
    runTask(engine->deleteSecureCode(QStringLiteral("3_2"), false, false));
    EXPECT_EQ(engine->value(), before);

    fake.serverErrorNext(QStringLiteral("update-perso-vault-events"), FaultTiming::beforeEffect);
    // The rebuild flag is left at its default here, and the rebuild happens although the upload
    // fails. It applies the whole queue, so the secure code deleted silently above disappears
    // together with the account.
    EXPECT_FALSE(errorTypeOf(engine->deleteInternetAccount(QStringLiteral("3_1"), true)).empty());
    EXPECT_TRUE(engine->unlockedState()->internetAccounts.empty());
    EXPECT_TRUE(engine->unlockedState()->secureCodes.empty());
    EXPECT_EQ(queueOf(*engine).size(), 2u);
}

// Every operation refuses a locked vault before anything else.
TEST_F(PersoItemEventTest, EveryOperationRefusesALockedVault) {
    using Op = std::function<QCoro::Task<>(PersoVaultEngine&)>;
    // No element has this id. Since the vault is locked that must not matter: an operation that
    // looked the element up first would raise a different error.
    const QString id = QStringLiteral("3_1");
    // Maps a label to a call so that one loop can check them all; a new operation of the engine
    // needs a line here to be covered. The label is used for the trace message alone.
    const std::vector<std::pair<const char*, Op>> operations = {
        {"createInternetAccount",
         [](PersoVaultEngine& e) -> QCoro::Task<> {
             // A coroutine of its own, because the creation yields a bool while the table holds
             // tasks without a result: the call is awaited and its value dropped. The connector
             // deletion and the import below are wrapped for the same reason.
             QStringList urls;
             co_await e.createInternetAccount("l", "n", std::nullopt, "0_0", "p", std::nullopt, std::move(urls), true);
         }},
        {"editInternetAccountName", [id](PersoVaultEngine& e) { return e.editInternetAccountName(id, "n"); }},
        {"editInternetAccountNote", [id](PersoVaultEngine& e) { return e.editInternetAccountNote(id, "n"); }},
        {"editInternetAccountTotp", [id](PersoVaultEngine& e) { return e.editInternetAccountTotp(id, std::nullopt); }},
        {"editInternetAccountLogin", [id](PersoVaultEngine& e) { return e.editInternetAccountLogin(id, "l", true); }},
        {"editInternetAccountPassword",
         [id](PersoVaultEngine& e) { return e.editInternetAccountPassword(id, "p", true); }},
        {"editInternetAccountUrls", [id](PersoVaultEngine& e) { return e.editInternetAccountUrls(id, {}, true); }},
        {"deleteInternetAccount", [id](PersoVaultEngine& e) { return e.deleteInternetAccount(id, true); }},
        {"createSecureCode", [](PersoVaultEngine& e) { return e.createSecureCode("c", "n", std::nullopt, "0_0"); }},
        {"editSecureCodeName", [id](PersoVaultEngine& e) { return e.editSecureCodeName(id, "n"); }},
        {"editSecureCodeCode", [id](PersoVaultEngine& e) { return e.editSecureCodeCode(id, "c"); }},
        {"editSecureCodeNote", [id](PersoVaultEngine& e) { return e.editSecureCodeNote(id, "n"); }},
        {"deleteSecureCode", [id](PersoVaultEngine& e) { return e.deleteSecureCode(id, true); }},
        {"createConnectorAccount", [](PersoVaultEngine& e) { return e.createConnectorAccount({}, "l", "n", "p", "u"); }},
        {"editConnectorAccountName", [id](PersoVaultEngine& e) { return e.editConnectorAccountName(id, "n"); }},
        {"editConnectorAccountNote", [id](PersoVaultEngine& e) { return e.editConnectorAccountNote(id, "n"); }},
        {"editConnectorAccountData", [id](PersoVaultEngine& e) { return e.editConnectorAccountData(id, {}); }},
        {"deleteConnectorAccount",
         [](PersoVaultEngine& e) -> QCoro::Task<> {
             // Built from an empty record, as a locked vault has no state to take a connector
             // account from.
             auto connector = ConnectorAccountState::fromDTO(ConnectorAccountDTO{});
             co_await e.deleteConnectorAccount(connector, true, true, true);
         }},
        {"forceDeleteConnectorAccount",
         [](PersoVaultEngine& e) {
             return e.forceDeleteConnectorAccount(ConnectorAccountState::fromDTO(ConnectorAccountDTO{}));
         }},
        {"createCreditCard",
         [](PersoVaultEngine& e) { return e.createCreditCard("4111", "t", std::nullopt, kItemClock, "n", "p"); }},
        {"editCreditCardTitle", [id](PersoVaultEngine& e) { return e.editCreditCardTitle(id, "t"); }},
        {"editCreditCardNumber", [id](PersoVaultEngine& e) { return e.editCreditCardNumber(id, "1"); }},
        {"editCreditCardNameOnCard", [id](PersoVaultEngine& e) { return e.editCreditCardNameOnCard(id, "n"); }},
        {"editCreditCardExpiryDate", [id](PersoVaultEngine& e) { return e.editCreditCardExpiryDate(id, kItemClock); }},
        {"editCreditCardCVV", [id](PersoVaultEngine& e) { return e.editCreditCardCVV(id, "1"); }},
        {"editCreditCardPostalCode", [id](PersoVaultEngine& e) { return e.editCreditCardPostalCode(id, "p"); }},
        {"deleteCreditCard", [id](PersoVaultEngine& e) { return e.deleteCreditCard(id); }},
        {"createIban", [](PersoVaultEngine& e) { return e.createIban("b", "h", "n", "t"); }},
        {"editIbanTitle", [id](PersoVaultEngine& e) { return e.editIbanTitle(id, "t"); }},
        {"editIbanNumber", [id](PersoVaultEngine& e) { return e.editIbanNumber(id, "n"); }},
        {"editIbanHolderName", [id](PersoVaultEngine& e) { return e.editIbanHolderName(id, "h"); }},
        {"editIbanBic", [id](PersoVaultEngine& e) { return e.editIbanBic(id, "b"); }},
        {"deleteIban", [id](PersoVaultEngine& e) { return e.deleteIban(id); }},
        {"importDataFromFile",
         [](PersoVaultEngine& e) -> QCoro::Task<> { (void)co_await e.importDataFromFile("x", ImportType::csv); }},
    };
    // Created but not unlocked, so it has no content; the last check of the test confirms that
    // none of the calls gave it any.
    auto engine = PersoVaultEngine::create({1, QStringLiteral("Perso")});
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        EXPECT_THROW(runTask(operation(*engine)), VaultLockedException);
    }
    EXPECT_THROW((void)engine->generateExport(), VaultLockedException);
    // Reading the history of a locked vault gives an empty list, unlike the export just above,
    // which throws.
    EXPECT_TRUE(engine->getPasswordEditionHistory(id).empty());
    // The one silent operation.
    EXPECT_NO_THROW(runTask(engine->addInternetAccountUrl(id, QStringLiteral("https://a.example"))));
    EXPECT_EQ(fake.http().requestCount(), 0u);
    EXPECT_FALSE(engine->rawContent.has_value());
}

// ---- internet accounts -------------------------------------------------------------------

TEST_F(PersoItemEventTest, TheSameAccountTwiceIsRefusedUnlessForced) {
    // The creation answers with a bool: true when the account was made, false when the same
    // account exists already. A refusal is not an error, so a caller that ignores the result would
    // miss it.
    auto engine = itemEngine();
    const QStringList urls{QStringLiteral("https://a.example")};
    EXPECT_TRUE(runTask(engine->createInternetAccount("ann", "A", std::nullopt, kItemRoot, "pw", std::nullopt, urls)));
    EXPECT_FALSE(runTask(engine->createInternetAccount("ann", "A", std::nullopt, kItemRoot, "pw", std::nullopt, urls)));
    EXPECT_EQ(engine->rawContent->metadata.lastElementIndex, 41) << "no id spent by a refusal";
    EXPECT_EQ(fake.state().vault(vaultId).log.size(), 1u);

    // The last argument forces the creation. The duplicate gets 3_42, directly after 3_41, which
    // shows once more that the refused call in between took no id.
    EXPECT_TRUE(runTask(
        engine->createInternetAccount("ann", "A", std::nullopt, kItemRoot, "pw", std::nullopt, urls, true)));
    const std::vector<TessarynEvent> stored = serverEvents();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].getIf<InternetAccountCreationEvent>()->elId, QStringLiteral("3_41"));
    EXPECT_EQ(stored[1].getIf<InternetAccountCreationEvent>()->elId, QStringLiteral("3_42"));
    EXPECT_EQ(stored[1].getIf<InternetAccountCreationEvent>()->date, kItemClock);
    EXPECT_EQ(engine->unlockedState()->internetAccounts.size(), 2u);
}

TEST_F(PersoItemEventTest, TheEmptyAddressPlaceholderIsDroppedAndAnEmptyListKept) {
    auto engine = itemEngine({account(QStringLiteral("3_1"), "pw")});
    runTask(engine->editInternetAccountUrls(
        QStringLiteral("3_1"), {QStringLiteral("https://"), QStringLiteral("https://a.example"), QStringLiteral("https://")}));
    // An empty list is a valid edit that clears the addresses, so it is queued like the other and
    // not skipped as if there were nothing to do.
    runTask(engine->editInternetAccountUrls(QStringLiteral("3_1"), {}));
    ASSERT_EQ(queueOf(*engine).size(), 2u);
    EXPECT_EQ(queueOf(*engine)[0].getIf<InternetAccountUrlsEditionEvent>()->urls,
              QStringList{QStringLiteral("https://a.example")});
    EXPECT_TRUE(queueOf(*engine)[1].getIf<InternetAccountUrlsEditionEvent>()->urls.isEmpty());
}

TEST_F(PersoItemEventTest, AddingAnAddressAppendsItEvenTwiceAndSynchronises) {
    auto engine = itemEngine({account(QStringLiteral("3_1"), "pw")});
    // An empty address is ignored without an error: no event is queued and no request is made.
    runTask(engine->addInternetAccountUrl(QStringLiteral("3_1"), QString()));
    EXPECT_EQ(fake.http().requestCount(), 0u);
    EXPECT_TRUE(queueOf(*engine).empty());

    // The account starts with this same address, so the list ends up holding it twice.
    runTask(engine->addInternetAccountUrl(QStringLiteral("3_1"), QStringLiteral("https://example.com")));
    const std::vector<TessarynEvent> stored = serverEvents();
    ASSERT_EQ(stored.size(), 1u);
    // The event carries the complete new list and not just the added address, so applying it
    // replaces what was there.
    EXPECT_EQ(stored[0].getIf<InternetAccountUrlsEditionEvent>()->urls,
              (QStringList{QStringLiteral("https://example.com"), QStringLiteral("https://example.com")}));
    EXPECT_EQ(engine->unlockedState()->internetAccounts[0]->urls().size(), 2);
}

// ---- connector accounts, cards ---------------------------------------------------------------

TEST_F(PersoItemEventTest, AConnectorAccountIsAlwaysCreatedAtThePersonalRootWithoutANote) {
    // A folder and a shared vault are both present, so the personal root is not simply the one
    // place available. The creation takes no parent argument.
    auto engine = itemEngine({FolderCreationEvent{"3_5", "Folder", "0_0"}}, std::vector<TessarynEvent>{});
    // The arguments are the data, login, name, password and address, in that order, whereas the
    // event has name, address, login and password. The strings are easy to swap without the
    // compiler noticing.
    runTask(engine->createConnectorAccount({OpaqueJson(Json{{"k", "v"}})}, QStringLiteral("user-7"),
                                           QStringLiteral("Shop"), QStringLiteral("pw"),
                                           QStringLiteral("https://shop.example")));
    EXPECT_TRUE(sharedQueueOf(*engine).empty());
    const std::vector<TessarynEvent> stored = serverEvents();
    ASSERT_EQ(stored.size(), 1u);
    // The note is absent because the creation has no argument for it; editConnectorAccountNote can
    // set one later.
    EXPECT_EQ(stored[0], TessarynEvent(ConnectorAccountCreationEvent{
                             "3_41", "Shop", "https://shop.example", "user-7", "pw", std::nullopt, "0_0", kItemClock,
                             {OpaqueJson(Json{{"k", "v"}})}}));
    ASSERT_EQ(engine->unlockedState()->connectorAccounts.size(), 1u);
    EXPECT_EQ(engine->unlockedState()->connectorAccounts[0]->parentID(), kItemRoot);
}

TEST_F(PersoItemEventTest, TheCardNumberKeepsItsDigitsOnCreationOnly) {
    auto engine = itemEngine();
    // Spaces and hyphens are removed when the card is created: "1234 5678-9012" becomes
    // "123456789012".
    runTask(engine->createCreditCard(QStringLiteral("1234 5678-9012"), "Visa", QStringLiteral("123"), kEngineTestDate,
                                     "ANN", "75001"));
    ASSERT_EQ(engine->unlockedState()->creditCards.size(), 1u);
    EXPECT_EQ(engine->unlockedState()->creditCards[0].cardNumber, QStringLiteral("123456789012"));
    runTask(engine->editCreditCardNumber(QStringLiteral("3_41"), QStringLiteral("1234 5678")));
    // The edit stores the number as typed, space included. It is at index 0 because the creation
    // was uploaded at once and has left the queue, while the edit waits there.
    EXPECT_EQ(queueOf(*engine)[0].getIf<CreditCardNumberEditionEvent>()->cardNumber, QStringLiteral("1234 5678"));
}

// Adds a partner service on a server of its own, so requests to the partner and requests to the
// vault server are counted apart. A test sets the partner's answer first, then builds an account
// whose url is partner().
class PersoConnectorDeletionTest : public PersoItemEventTest {
protected:
    QString partner() const { return partnerServer.origin() + QStringLiteral("/partner"); }
    void partnerAnswers(FakeReply reply) {
        // The engine is expected to append this path to the account's url, so it has to match the
        // address given by partner().
        partnerServer.reply("POST", QStringLiteral("/partner/delete-account-and-data"), std::move(reply));
    }
    static ConnectorAccountStatePtr connectorOf(const PersoVaultEngine& engine, const QString& id) {
        return connectorOfState(engine, id);
    }

    testsupport::FakeHttpServer partnerServer;
};

TEST_F(PersoConnectorDeletionTest, WithoutThePartnerItIsCanceledAndDeleted) {
    auto engine = itemEngine({itemConnector(QStringLiteral("3_1"), kItemRoot, partner())});
    // The three flags are, in order: move the account to the root if the partner does not delete
    // it at once, synchronise, and ask the partner. With all of them false the account is deleted
    // locally and the deletion waits in the queue.
    const DeletionStatus status =
        runTask(engine->deleteConnectorAccount(connectorOf(*engine, QStringLiteral("3_1")), false, false, false));
    // "Canceled" speaks of the partner's side, which was not asked; the local account is deleted
    // all the same.
    EXPECT_EQ(status, DeletionStatus::canceled);
    EXPECT_EQ(partnerServer.requestCount(), 0u);
    ASSERT_EQ(queueOf(*engine).size(), 1u);
    EXPECT_EQ(queueOf(*engine)[0], TessarynEvent(ConnectorAccountDeletionEvent{"3_1"}));
    EXPECT_TRUE(engine->unlockedState()->connectorAccounts.empty());
}

TEST_F(PersoConnectorDeletionTest, DoneDeletesAndSendsThePartnerItsCredentials) {
    partnerAnswers(FakeReply::jsonText(200, R"({"deletionStatus":"DONE"})"));
    auto engine = itemEngine({itemConnector(QStringLiteral("3_1"), kItemRoot, partner())});
    const DeletionStatus status =
        runTask(engine->deleteConnectorAccount(connectorOf(*engine, QStringLiteral("3_1")), false, true, true));
    EXPECT_EQ(status, DeletionStatus::done);
    ASSERT_EQ(partnerServer.requestCount(), 1u);
    // Compared byte for byte, so the order of the two keys and the absence of spaces count too.
    // The values are the login and the password of the connector account.
    EXPECT_EQ(partnerServer.requests()[0].body, QByteArray(R"({"userId":"user-7","password":"partner pw"})"));
    EXPECT_EQ(serverEvents(), std::vector<TessarynEvent>{ConnectorAccountDeletionEvent{"3_1"}});
    EXPECT_TRUE(engine->unlockedState()->connectorAccounts.empty());
}

TEST_F(PersoConnectorDeletionTest, PendingWithMoveToRootMovesAnOwnAccountAndCopiesASharedOne) {
    partnerAnswers(FakeReply::jsonText(200, R"({"deletionStatus":"PENDING"})"));
    // One account lies in a personal folder, the other at the root of the shared vault. Both have
    // to end up at the personal root, but by different events.
    auto engine = itemEngine({FolderCreationEvent{"3_5", "Folder", "0_0"},
                              itemConnector(QStringLiteral("3_6"), QStringLiteral("3_5"), partner())},
                             std::vector<TessarynEvent>{itemConnector(QStringLiteral("1_3_0"), kItemRoot, partner())});

    // While the partner's deletion is pending the account is kept. An own account stays in the
    // same vault, so a move event is enough and the id 3_6 does not change.
    EXPECT_EQ(runTask(engine->deleteConnectorAccount(connectorOf(*engine, QStringLiteral("3_6")), true, false, true)),
              DeletionStatus::pending);
    ASSERT_EQ(queueOf(*engine).size(), 1u);
    EXPECT_EQ(queueOf(*engine)[0], TessarynEvent(ConnectorAccountMoveEvent{"3_6", "0_0", kItemClock}));
    EXPECT_EQ(connectorOf(*engine, QStringLiteral("3_6"))->parentID(), kItemRoot);

    // A shared account changes vaults, which a move event inside one vault cannot express. It is
    // created anew in the personal vault with the next id, 3_41.
    EXPECT_EQ(runTask(engine->deleteConnectorAccount(connectorOf(*engine, QStringLiteral("3_2/1_3_0")), true, false,
                                                     true)),
              DeletionStatus::pending);
    ASSERT_EQ(queueOf(*engine).size(), 2u);
    // The copy takes over the name, address, credentials, note and data of its source; the id, the
    // parent and the date are new.
    EXPECT_EQ(queueOf(*engine)[1],
              TessarynEvent(ConnectorAccountCreationEvent{"3_41",
                                                          "Shop",
                                                          partner(),
                                                          "user-7",
                                                          "partner pw",
                                                          QStringLiteral("a note"),
                                                          "0_0",
                                                          kItemClock,
                                                          {OpaqueJson(Json{{"key", "k"}})}}));
    // No synchronisation was asked for, so the copy exists on this device alone. Deleting the
    // source now could lose the account if the copy were never sent.
    EXPECT_TRUE(sharedQueueOf(*engine).empty()) << "the source stays until the copy is sent";
    EXPECT_TRUE(connectorOf(*engine, QStringLiteral("3_2/1_3_0")));
    EXPECT_EQ(fake.http().requestCount(), 0u);
}

TEST_F(PersoConnectorDeletionTest, AnUnreachablePartnerGivesErrorAndKeepsTheAccount) {
    // The partner answers with a failure status instead of a deletion status. This becomes the
    // result "error" and not an exception, and nothing is queued, so the user can try again.
    partnerAnswers(FakeReply::status(503));
    auto engine = itemEngine({itemConnector(QStringLiteral("3_1"), kItemRoot, partner())});
    EXPECT_EQ(runTask(engine->deleteConnectorAccount(connectorOf(*engine, QStringLiteral("3_1")), false, true, true)),
              DeletionStatus::error);
    EXPECT_TRUE(queueOf(*engine).empty());
    EXPECT_TRUE(connectorOf(*engine, QStringLiteral("3_1")));

    // Then the user deletes it anyway.
    runTask(engine->forceDeleteConnectorAccount(connectorOf(*engine, QStringLiteral("3_1"))));
    // Still the one request of the first attempt: the forced deletion does not contact the
    // partner, and it uploads its event at once.
    EXPECT_EQ(partnerServer.requestCount(), 1u);
    EXPECT_EQ(serverEvents(), std::vector<TessarynEvent>{ConnectorAccountDeletionEvent{"3_1"}});
    EXPECT_TRUE(engine->unlockedState()->connectorAccounts.empty());
}

// ---- the events as stored ------------------------------------------------------------------

// Every kind built here, uploaded, read back from the server and decrypted:
// its keys in the order of its kind, "T" last.
TEST_F(PersoItemEventTest, EveryEventReachesTheServerWithItsKeysInOrder) {
    // The creations below take the ids 3_41 to 3_45 in the order of the calls. The edits and
    // deletions name those ids, so inserting or reordering a creation means changing them too.
    auto engine = itemEngine();
    const QStringList urls{QStringLiteral("https://a.example")};
    const TotpUrlDescriptor totp = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    runTask(engine->createInternetAccount("ann", "A", QStringLiteral("note"), kItemRoot, "pw", totp, urls));  // 3_41
    runTask(engine->createSecureCode("0000", "Door", QStringLiteral("note"), kItemRoot));                  // 3_42
    runTask(engine->createConnectorAccount({}, "user-7", "Shop", "pw", "https://shop.example"));          // 3_43
    runTask(engine->createCreditCard("4111", "Visa", QStringLiteral("123"), kEngineTestDate, "ANN", "75001"));  // 3_44
    runTask(engine->createIban("BIC", "Ann", "FR76", "Bank"));                                                  // 3_45
    const QString a = QStringLiteral("3_41"), c = QStringLiteral("3_42"), k = QStringLiteral("3_43"),
                  card = QStringLiteral("3_44"), iban = QStringLiteral("3_45");
    runTask(engine->editInternetAccountName(a, "B"));
    runTask(engine->editInternetAccountNote(a, QStringLiteral("n2")));
    runTask(engine->editInternetAccountTotp(a, totp));
    runTask(engine->editInternetAccountLogin(a, "bob"));
    runTask(engine->editInternetAccountPassword(a, "pw2"));
    runTask(engine->editInternetAccountUrls(a, urls));
    runTask(engine->editSecureCodeName(c, "Gate"));
    runTask(engine->editSecureCodeCode(c, "1111"));
    runTask(engine->editSecureCodeNote(c, QStringLiteral("n2")));
    runTask(engine->editConnectorAccountName(k, "Shop 2"));
    runTask(engine->editConnectorAccountNote(k, QStringLiteral("n2")));
    runTask(engine->editConnectorAccountData(k, {OpaqueJson(Json{{"k", "v"}})}));
    runTask(engine->editCreditCardTitle(card, "Visa 2"));
    runTask(engine->editCreditCardNumber(card, "4222"));
    runTask(engine->editCreditCardNameOnCard(card, "BOB"));
    runTask(engine->editCreditCardExpiryDate(card, kEngineTestDate));
    runTask(engine->editCreditCardCVV(card, QStringLiteral("456")));
    runTask(engine->editCreditCardPostalCode(card, "75002"));
    runTask(engine->editIbanTitle(iban, "Bank 2"));
    runTask(engine->editIbanNumber(iban, "FR77"));
    runTask(engine->editIbanHolderName(iban, "Bob"));
    runTask(engine->editIbanBic(iban, "BIC2"));
    // Queued without a synchronisation, so these two deletions travel with the 22 edits before
    // them in the upload that follows.
    runTask(engine->deleteInternetAccount(a, false));
    runTask(engine->deleteSecureCode(c, false));
    runTask(engine->launchDeviceSynchro());
    // This deletion and the next two synchronise on their own, so their events reach the server
    // after the batch. The order of the calls is therefore also the order on the server.
    runTask(engine->forceDeleteConnectorAccount(connectorOfState(*engine, k)));
    runTask(engine->deleteCreditCard(card));
    runTask(engine->deleteIban(iban));

    using Keys = std::vector<QString>;
    // One entry per call above, in the same order: 5 creations, 22 edits and 5 deletions make 32.
    // A few orders are easy to get wrong: createSecureCode has parentID before note, and
    // editCreditCardCvv has date before cvv. The connector account was created without a note, yet
    // its note key is expected, so an absent value does not remove the key.
    const std::vector<std::pair<QString, Keys>> expected = {
        {"createInternetAccount", {"elId", "name", "urls", "login", "pwd", "note", "totp", "parentID", "date", "T"}},
        {"createSecureCode", {"elId", "name", "code", "parentID", "note", "T"}},
        {"createConnectorAccount",
         {"elId", "name", "url", "login", "pwd", "note", "parentID", "date", "accountData", "T"}},
        {"createCreditCard", {"elId", "cardTitle", "cardNumber", "nameOnCard", "expiryDate", "postalCode", "cvv", "T"}},
        {"createIban", {"elId", "ibanTitle", "ibanNumber", "bic", "holderName", "T"}},
        {"editInternetAccountName", {"elId", "name", "date", "T"}},
        {"editInternetAccountNote", {"elId", "note", "date", "T"}},
        {"editInternetAccountTotp", {"elId", "totp", "date", "T"}},
        {"editInternetAccountLogin", {"elId", "login", "date", "T"}},
        {"editInternetAccountPassword", {"elId", "pwd", "date", "T"}},
        {"editInternetAccountUrls", {"elId", "urls", "date", "T"}},
        {"editSecureCodeName", {"elId", "name", "date", "T"}},
        {"editSecureCodeCode", {"elId", "code", "date", "T"}},
        {"editSecureCodeNote", {"elId", "note", "date", "T"}},
        {"editConnectorAccountName", {"elId", "name", "date", "T"}},
        {"editConnectorAccountNote", {"elId", "note", "date", "T"}},
        {"editConnectorAccountData", {"elId", "accountData", "date", "T"}},
        {"editCreditCardTitle", {"elId", "cardTitle", "date", "T"}},
        {"editCreditCardNumber", {"elId", "cardNumber", "date", "T"}},
        {"editCreditCardNameOnCard", {"elId", "nameOnCard", "date", "T"}},
        {"editCreditCardExpiryDate", {"elId", "expiryDate", "date", "T"}},
        {"editCreditCardCvv", {"elId", "date", "cvv", "T"}},
        {"editCreditCardPostalCode", {"elId", "postalCode", "date", "T"}},
        {"editIbanTitle", {"elId", "ibanTitle", "date", "T"}},
        {"editIbanNumber", {"elId", "ibanNumber", "date", "T"}},
        {"editIbanHolderName", {"elId", "holderName", "date", "T"}},
        {"editIbanBic", {"elId", "bic", "date", "T"}},
        {"deleteInternetAccount", {"elId", "T"}},
        {"deleteSecureCode", {"elId", "T"}},
        {"deleteConnectorAccount", {"elId", "T"}},
        {"deleteCreditCard", {"elId", "T"}},
        {"deleteIban", {"elId", "T"}},
    };
    const std::vector<Json> stored = serverJson();
    // Fatal on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(stored.size(), expected.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(expected[i].first.toStdString());
        EXPECT_EQ(stored[i].at("T").get<std::string>(), expected[i].first.toStdString());
        EXPECT_EQ(itemKeysOf(stored[i]), expected[i].second);
        // Not all kinds have a date: the deletions have none, nor do the creations of codes, cards
        // and IBANs. The card's expiryDate is a different key and is not checked here.
        if (stored[i].contains("date")) {
            EXPECT_EQ(stored[i].at("date").get<std::string>(), "2024-06-01T09:30:00.000") << "local time, no zone";
        }
    }
    EXPECT_TRUE(queueOf(*engine).empty());
}

// ---- shared vaults --------------------------------------------------------------------------

TEST_F(PersoItemEventTest, ACreationAtASharedRootLandsInThatSharedVaultWithItsOwnIds) {
    auto engine = itemEngine({}, std::vector<TessarynEvent>{});
    // The parent "3_2/0_0" sends the creation to the shared vault. The prefix is removed on the
    // way, and the stored event has the parent "0_0".
    EXPECT_TRUE(runTask(engine->createInternetAccount("ann", "A", std::nullopt, QStringLiteral("3_2/0_0"), "pw",
                                                      std::nullopt, {QStringLiteral("https://a.example")})));
    const std::vector<TessarynEvent> sent = sharedServerEvents();
    ASSERT_EQ(sent.size(), 1u);
    const auto* created = sent[0].getIf<InternetAccountCreationEvent>();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->parentID, kItemRoot);
    // An id made in the shared vault has three parts, such as 1_3_0, where a personal one such as
    // 3_41 has two. Only the beginning "1_3_" is fixed by the test; the last part is left open.
    EXPECT_EQ(created->elId.split(u'_').size(), 3) << created->elId.toStdString();
    EXPECT_TRUE(created->elId.startsWith(QStringLiteral("1_3_")));

    EXPECT_TRUE(queueOf(*engine).empty());
    EXPECT_TRUE(sharedQueueOf(*engine).empty());
    EXPECT_EQ(engine->rawContent->metadata.lastElementIndex, 40) << "no personal id spent";
    EXPECT_EQ(fake.countOf(QStringLiteral("update-perso-vault-events")), 0u);
    ASSERT_EQ(engine->unlockedState()->internetAccounts.size(), 1u) << "rebuilt";
    // The unlocked state puts the vault's prefix back in front of the id and of the parent, so
    // that callers can pass both to the engine again as they are.
    EXPECT_EQ(engine->unlockedState()->internetAccounts[0]->id(), QStringLiteral("3_2/") + created->elId);
    EXPECT_EQ(engine->unlockedState()->internetAccounts[0]->parentID(), QStringLiteral("3_2/0_0"));
}

TEST_F(PersoItemEventTest, AFailedSharedSyncKeepsTheEventInTheSharedQueueAndRebuilds) {
    auto engine = itemEngine({}, std::vector<TessarynEvent>{});
    // Makes the upload of the shared vault fail and not that of the personal one. The outcome
    // mirrors a failed personal creation: the error is passed on, the event stays in its own
    // vault's queue, and the rebuilt state shows the code.
    fake.serverErrorNext(QStringLiteral("update-shared-vault-events"), FaultTiming::beforeEffect);
    EXPECT_FALSE(errorTypeOf(engine->createSecureCode("0000", "Door", std::nullopt, QStringLiteral("3_2/0_0"))).empty());
    ASSERT_EQ(sharedQueueOf(*engine).size(), 1u);
    EXPECT_TRUE(queueOf(*engine).empty());
    EXPECT_EQ(engine->unlockedState()->secureCodes.size(), 1u);
}

TEST_F(PersoItemEventTest, ASharedDeletionWithSyncReachesTheSharedVault) {
    auto engine = itemEngine({}, std::vector<TessarynEvent>{account(QStringLiteral("1_3_0"), "pw")});
    runTask(engine->deleteInternetAccount(QStringLiteral("3_2/1_3_0"), true));
    // The deletion is stored with the bare id in the shared vault's log, and the personal vault
    // sends nothing.
    EXPECT_EQ(sharedServerEvents(), std::vector<TessarynEvent>{InternetAccountDeletionEvent{"1_3_0"}});
    EXPECT_TRUE(engine->unlockedState()->internetAccounts.empty());
    EXPECT_EQ(fake.countOf(QStringLiteral("update-perso-vault-events")), 0u);
}

TEST_F(PersoConnectorDeletionTest, APendingSharedAccountIsCopiedToTheRootBeforeItsSourceIsDeleted) {
    partnerAnswers(FakeReply::jsonText(200, R"({"deletionStatus":"PENDING"})"));
    auto engine = itemEngine({}, std::vector<TessarynEvent>{itemConnector(QStringLiteral("1_3_0"), kItemRoot, partner())});
    // The same case as the pending shared account above, but with the synchronisation flag set:
    // the copy is uploaded and the source deleted within the one call.
    EXPECT_EQ(runTask(engine->deleteConnectorAccount(connectorOf(*engine, QStringLiteral("3_2/1_3_0")), true, true,
                                                     true)),
              DeletionStatus::pending);
    const std::vector<TessarynEvent> copied = serverEvents();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].getIf<ConnectorAccountCreationEvent>()->elId, QStringLiteral("3_41"));
    EXPECT_EQ(copied[0].getIf<ConnectorAccountCreationEvent>()->parentID, kItemRoot);
    EXPECT_EQ(sharedServerEvents(), std::vector<TessarynEvent>{ConnectorAccountDeletionEvent{"1_3_0"}});
    // The copy alone is left, under its personal id; a source that stayed would show as a second
    // account.
    ASSERT_EQ(engine->unlockedState()->connectorAccounts.size(), 1u);
    EXPECT_EQ(engine->unlockedState()->connectorAccounts[0]->id(), QStringLiteral("3_41"));
}

// The copy kept at the root waits for the next synchronisation, which the
// source's deletion then does not outrun: the account is left once.
TEST_F(PersoConnectorDeletionTest, WhenTheCopyIsNotSentItWaitsQueuedAndTheSharedSourceGoes) {
    // A refusal by the partner leads to the same copy to the root as a pending deletion does.
    partnerAnswers(FakeReply::jsonText(200, R"({"deletionStatus":"DENIED"})"));
    auto engine = itemEngine({}, std::vector<TessarynEvent>{itemConnector(QStringLiteral("1_3_0"), kItemRoot, partner())});
    // Hits the upload of the personal vault, which carries the copy. The shared vault's upload is
    // a different request and still succeeds, so the deletion of the source gets through.
    fake.serverErrorNext(QStringLiteral("update-perso-vault-events"), FaultTiming::beforeEffect);
    // The caller gets an exception and no status, one that says the move will be completed later.
    // Its type is compared because it replaces the plain upload error.
    EXPECT_EQ(errorTypeOf(engine->deleteConnectorAccount(connectorOf(*engine, QStringLiteral("3_2/1_3_0")), true,
                                                         true, true)),
              typeid(MoveFinishedAtNextSynchronisationException).name());
    EXPECT_EQ(queueOf(*engine).size(), 1u) << "the copy stays queued";
    EXPECT_EQ(sharedServerEvents(), std::vector<TessarynEvent>{ConnectorAccountDeletionEvent{"1_3_0"}});
    ASSERT_EQ(engine->unlockedState()->connectorAccounts.size(), 1u) << "rebuilt: the copy only";
    EXPECT_EQ(engine->unlockedState()->connectorAccounts[0]->id(), QStringLiteral("3_41"));

    // The full synchronisation sends the waiting copy. One event on the server and one account in
    // the state show that the retry did not create it a second time.
    runTask(engine->launchFullSynchro());
    EXPECT_TRUE(queueOf(*engine).empty());
    EXPECT_EQ(serverEvents().size(), 1u) << "the copy sent once";
    EXPECT_EQ(engine->unlockedState()->connectorAccounts.size(), 1u);
}
