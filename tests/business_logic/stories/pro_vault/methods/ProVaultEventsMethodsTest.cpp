// The item events of a Pro vault against the fake Pro server and its shared
// vaults: where each event goes, which counter gives its id, what each
// operation synchronises and rebuilds. What the server stores is opened here
// with libsodium's own calls.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/stories/perso_vault/PersoItemEvents.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include "support/FakeProSharedVaults.h"
#include "support/RawSodiumFormats.h"

#include <functional>
#include <stdexcept>

using namespace proenginetest;
using proapitest::outcomeOf;
using testsupport::FakeReply;
using testsupport::rawsodium::rawOpen;
using testsupport::rawsodium::rawOpenK002;

namespace {

// Drives item creations, edits and deletions through an unlocked engine, then decrypts what the
// fake server stored to see where each one landed. An id or parent such as "sv12/7" leads to
// shared vault 12 and is stored there as "7", while a bare id stays in the main vault. Edits wait
// in the queue of the vault they belong to, and a synchronisation applies the queue, uploads the
// content and empties it. The tests tell a rebuilt state from an untouched one by comparing state
// pointers, and count requests to see what was sent.
const QString kItemRoot = QStringLiteral("0_0");
// One fixed instant serves as the event clock and as the cards' date, so whole events can be
// compared for equality.
const DateTimeValue kItemEventDate = *DateTimeValue::fromLocalFields(2025, 3, 4, 9, 30);

// Returns a pointer into the given list, or null when no element has the id. The list must outlive
// the pointer, which is why callers first keep the decrypted content in a named variable. The cast
// on the last return gives both returns the same deduced type; a bare nullptr would not compile.
template <class List>
const auto* proItemFind(const List& list, const QString& id) {
    for (const auto& element : list) {
        if (element.id == id) return &element;
    }
    return static_cast<const typename List::value_type*>(nullptr);
}

// The address is the same for every account made here, which the duplicate tests rely on.
InternetAccountDTO proItemAccount(const QString& id, const QString& parent, const QString& password) {
    InternetAccountDTO account = proAccount(id, password);
    account.parentID = parent;
    account.urls = {QStringLiteral("https://a.example")};
    return account;
}

SecureCodeDTO proItemCode(const QString& id, const QString& parent) {
    return SecureCodeDTO{id, parent, QStringLiteral("Code ") + id, QStringLiteral("1234"), std::nullopt};
}

// Sets up one main vault and two shared vaults whose ids overlap on purpose: account 5 exists both
// in the main vault and in shared vault 3, with different passwords. The id counters start at 9
// for the main vault, 7 for vault 12 and 5 for vault 3, so the next ids are 10, 8 and 6. The
// stored... helpers read the server's side, shared() and state() the engine's.
class ProItemEventsTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        // The hooks are static and outlive a test, so they are reset both before and after each
        // one.
        ProSynchroHooks::reset();
        sharing = std::make_unique<testsupport::FakeProSharedVaults>(*pro);

        // Main vault: folder 2, account 5, code 6, card 8, IBAN 9.
        RawProVaultContent content = proContentOf({proItemAccount(QStringLiteral("5"), kItemRoot, "p5")});
        content.folderList = {FolderDTO{QStringLiteral("2"), QStringLiteral("Work"), kItemRoot, false}};
        content.secureCodeList = {proItemCode(QStringLiteral("6"), kItemRoot)};
        content.creditCardList = {CreditCardDTO{QStringLiteral("8"), QStringLiteral("Visa"), QStringLiteral("4111"),
                                                QStringLiteral("Ann"), kItemEventDate, QStringLiteral("75001"),
                                                QStringLiteral("123")}};
        content.ibanList = {IbanDTO{QStringLiteral("9"), QStringLiteral("Bank"), QStringLiteral("FR76"),
                                    QStringLiteral("BIC"), QStringLiteral("Ann")}};
        // The counter equals the highest id in use, so the first creation in the main vault gets
        // 10.
        content.lastElementIndex = 9;
        unlockEngine(std::move(content));
        // The engine and the fake must start level: the engine takes over the fake's stamp, and
        // the fake takes over the public halves of the engine's sharing and signing keys.
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
        pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;
        // Events take their date from this clock; with the real time, the equality checks on
        // queued events could not hold.
        engine->itemEventClock = [] { return kItemEventDate; };

        // Shared vault 12: folder 7 holding code 4. Shared vault 3: account 5,
        // a copy of which the main vault does not hold.
        RawProSharedVaultContent team;
        team.isOneElementVault = false;
        // Folders and items draw on the same counter: folder 7 is the highest id here, so the next
        // element of either kind gets 8.
        team.lastElementID = 7;
        team.folderList = {FolderDTO{QStringLiteral("7"), QStringLiteral("Inner"), kItemRoot, false}};
        team.secureCodeList = {proItemCode(QStringLiteral("4"), QStringLiteral("7"))};
        addSharedVault(12, team);
        RawProSharedVaultContent other;
        other.isOneElementVault = false;
        other.lastElementID = 5;
        other.internetAccountList = {proItemAccount(QStringLiteral("5"), kItemRoot, "shared-p5")};
        addSharedVault(3, other);
        // The shared vaults were put straight into the engine's map after unlocking, so the state
        // has to be rebuilt before it can show them.
        engine->rebuildFullState();
    }

    void TearDown() override {
        testsupport::drainEvents();
        ProSynchroHooks::reset();
        engine.reset();
        sharing.reset();
        ProEngineTest::TearDown();
    }

    // Installs the same vault on both sides, with equal content, stamp and key, so that a later
    // difference comes from the call under test. The random key is also kept in keys, because
    // storedShared needs it to open what the engine uploads.
    void addSharedVault(int64_t id, const RawProSharedVaultContent& content) {
        const QString key = testsupport::FakeProServer::randomBase64(32);
        keys[id] = key;
        engine->sharedVaults[id] = std::make_shared<ProSharedVaultOrchestrator>(
            OwnerAccess, QStringLiteral("sealed-key"), QStringLiteral("stamp-1"), QStringLiteral("Team"), content, id,
            key);
        testsupport::FakeProSharedVault vault;
        vault.id = id;
        vault.name = QStringLiteral("Team");
        // The engine is given the key as base64 text, whereas the encryption takes the decoded
        // bytes.
        vault.encryptedData = TessarynCryptographyV2::encryptWithSecretKey(
            QString::fromStdString(content.toJson().dump()), QByteArray::fromBase64(key.toLatin1()));
        vault.lastUpdatedAt = QStringLiteral("stamp-1");
        vault.recipients = {{sharing->state().myUserId, QStringLiteral("owner"), QStringLiteral("sealed-key")}};
        sharing->state().sharedVaults[id] = vault;
    }

    // The main content the fake holds, opened with the master password.
    RawProVaultContent storedMain() const {
        const std::optional<QByteArray> clear = rawOpen(pro->state().encryptedData.toUtf8(), kMasterPassword.toUtf8());
        // Throwing keeps content that cannot be opened from passing for an empty vault, which
        // would satisfy checks such as an empty IBAN list.
        if (!clear) throw std::runtime_error("the stored vault does not open");
        return RawProVaultContent::fromJson(parseJson(clear->toStdString()));
    }

    // The content the fake holds for a shared vault, opened with its key.
    RawProSharedVaultContent storedShared(int64_t id) const {
        const std::optional<QByteArray> clear = rawOpenK002(sharing->state().sharedVaults.at(id).encryptedData.toUtf8(),
                                                            QByteArray::fromBase64(keys.at(id).toLatin1()));
        // An id that addSharedVault did not register fails earlier, in one of the at() lookups.
        if (!clear) throw std::runtime_error("the stored shared vault does not open");
        return RawProSharedVaultContent::fromJson(parseJson(clear->toStdString()));
    }

    ProSharedVaultOrchestrator& shared(int64_t id) { return *engine->sharedVaults.at(id); }
    // Tests keep this pointer and compare it later: an equal pointer means that no rebuild
    // replaced the state.
    ProVaultStatePtr state() const { return engine->value(); }

    // Counts requests rather than accepted uploads, so a test expecting zero proves that nothing
    // was even attempted.
    std::size_t uploads() const { return pro->countOf(QStringLiteral("update-vault-data")); }
    std::size_t sharedUploads() const { return pro->countOf(QStringLiteral("update-shared-vault-data")); }

    std::unique_ptr<testsupport::FakeProSharedVaults> sharing;
    std::map<int64_t, QString> keys;
};

// ---- routing ----------------------------------------------------------------------

TEST_F(ProItemEventsTest, ACreationGoesWhereItsParentLiesWithAnIdFromThatVaultsCounter) {
    struct Row {
        const char* parent;
        int64_t sharedVault;  // 0: the main vault
        const char* parentInVault;
    };
    // "sv12/7" and "12/7" are two spellings of the same folder, and "sv12/0_0" is the root of
    // vault 12. In each case the stored parent loses its vault prefix.
    const Row rows[] = {
        {"2", 0, "2"},
        {"sv12/7", 12, "7"},
        {"12/7", 12, "7"},
        {"sv12/0_0", 12, "0_0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.parent);
        const int64_t mainBefore = engine->rawProVaultContent().lastElementIndex;
        const int64_t sharedBefore = shared(12).content.lastElementID;
        // Counters are read anew for each row because earlier rows moved them: the main row
        // expects 9 + 1 = 10, and the three shared rows expect 8, 9 and 10. The main vault and
        // vault 12 may thus both hold an id 10.
        const int64_t expectedId = (row.sharedVault == 0 ? mainBefore : sharedBefore) + 1;
        const QString name = QStringLiteral("Code via ") + row.parent;

        wait(engine->createSecureCode(QStringLiteral("9999"), name, std::nullopt, row.parent));

        // Only the counter of the vault that receives the item moves; the other must stay put.
        EXPECT_EQ(engine->rawProVaultContent().lastElementIndex, mainBefore + (row.sharedVault == 0 ? 1 : 0));
        EXPECT_EQ(shared(12).content.lastElementID, sharedBefore + (row.sharedVault == 0 ? 0 : 1));
        // Creations synchronise at once, so neither queue keeps the event after success.
        EXPECT_TRUE(engine->eventQueue.empty());
        EXPECT_TRUE(shared(12).pendingEvents.empty());
        const QString id = QString::number(expectedId);
        if (row.sharedVault == 0) {
            const RawProVaultContent stored = storedMain();
            const SecureCodeDTO* code = proItemFind(stored.secureCodeList, id);
            ASSERT_NE(code, nullptr);
            EXPECT_EQ(code->name, name);
            EXPECT_EQ(code->parentID, row.parentInVault);
        } else {
            const RawProSharedVaultContent stored = storedShared(row.sharedVault);
            const SecureCodeDTO* code = proItemFind(stored.secureCodeList, id);
            ASSERT_NE(code, nullptr);
            EXPECT_EQ(code->name, name);
            EXPECT_EQ(code->parentID, row.parentInVault);
        }
    }
    // One row targets the main vault and three target vault 12, with one upload per creation and
    // none to the other side.
    EXPECT_EQ(uploads(), 1u);
    EXPECT_EQ(sharedUploads(), 3u);
    // The state shows every creation, the shared ones under their state ids.
    const auto unlocked = engine->unlockedState();
    // Codes 6 and 4 from SetUp plus the four created here make 6.
    EXPECT_EQ(unlocked->secureCodes.size(), 6u);
}

TEST_F(ProItemEventsTest, AnEditGoesToTheQueueItsIdNamesWithTheIdInsideThatVault) {
    using Call = std::function<QCoro::Task<>(ProVaultEngine&, const QString&)>;
    const Call rename = [](ProVaultEngine& e, const QString& id) {
        return e.editSecureCodeName(id, QStringLiteral("Renamed"));
    };
    struct Row {
        const char* id;
        int64_t sharedVault;
        const char* idInVault;
    };
    // The last two rows name the same code 4, so its queue receives two events while the main
    // queue receives one.
    const Row rows[] = {{"6", 0, "6"}, {"sv12/4", 12, "4"}, {"12/4", 12, "4"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        wait(rename(*engine, row.id));
        // A reference to the queue the id should lead to; back() is then the event this row has
        // just added.
        const std::vector<TessarynEvent>& queue =
            row.sharedVault == 0 ? engine->eventQueue : shared(row.sharedVault).pendingEvents;
        ASSERT_FALSE(queue.empty());
        // The queued event carries "4", not "sv12/4": the prefix serves to pick the queue and is
        // dropped before storing.
        EXPECT_EQ(queue.back(), TessarynEvent(SecureCodeNameEditionEvent{row.idInVault, QStringLiteral("Renamed"),
                                                                         kItemEventDate}));
    }
    EXPECT_EQ(engine->eventQueue.size(), 1u);
    EXPECT_EQ(shared(12).pendingEvents.size(), 2u);
    // Queue only: no counter moved, nothing sent.
    EXPECT_EQ(engine->rawProVaultContent().lastElementIndex, 9);
    EXPECT_EQ(shared(12).content.lastElementID, 7);
    EXPECT_EQ(uploads() + sharedUploads(), 0u);
    // Every edit is on disk as soon as it is queued.
    const std::optional<ProPendingEditsContent> onDisk = wait(ProPendingEdits::read(kVaultIndex, ProPendingEdits::keyOf(engine->rawProVaultContent().sharingKeyPair), SecretBuffer::fromUtf8(kMasterPassword)));
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(onDisk->eventQueue, engine->eventQueue);
    // On disk the shared queues are kept by vault id, apart from the main queue, so each edit can
    // return to its own vault.
    ASSERT_EQ(onDisk->sharedVaultEvents.count(12), 1u);
    EXPECT_EQ(onDisk->sharedVaultEvents.at(12), shared(12).pendingEvents);
}

TEST_F(ProItemEventsTest, BadIdsFailTypedBeforeAnythingIsQueued) {
    struct Row {
        const char* name;
        std::function<QCoro::Task<>(ProVaultEngine&)> call;
        const char* expected;
    };
    // The rows separate two failures. A prefix that leads to no known vault, whether malformed
    // like "svx" or simply absent like 99, gives UnknownProSharedVaultError. A valid vault without
    // the element gives UnknownElementException: "sv12/8" fails although card 8 exists in the main
    // vault, and "sv12/5" although vault 3 has an element 5.
    const Row rows[] = {
        {"not a number", [](ProVaultEngine& e) { return e.editSecureCodeName("svx/4", "n"); },
         "UnknownProSharedVaultError"},
        {"unknown shared vault",
         [](ProVaultEngine& e) { return e.createSecureCode("1", "n", std::nullopt, "sv99/0_0"); },
         "UnknownProSharedVaultError"},
        {"unknown element", [](ProVaultEngine& e) { return e.editInternetAccountLogin("77", "n", true); },
         "UnknownElementException"},
        {"shared id of a card", [](ProVaultEngine& e) { return e.editCreditCardTitle("sv12/8", "n"); },
         "UnknownElementException"},
        {"unknown shared element", [](ProVaultEngine& e) { return e.editSecureCodeCode("sv12/5", "n"); },
         "UnknownElementException"},
        {"url of an unknown account", [](ProVaultEngine& e) { return e.addInternetAccountUrl("77", "https://b"); },
         "UnknownElementException"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // outcomeOf turns the exception into its type name, or "ok" when the call succeeds.
        EXPECT_EQ(outcomeOf(row.call(*engine)), row.expected);
    }
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_TRUE(shared(12).pendingEvents.empty());
    // One of the failing calls is a creation, so this also proves that no id is used up before the
    // parent has been checked.
    EXPECT_EQ(engine->rawProVaultContent().lastElementIndex, 9);
    EXPECT_EQ(shared(12).content.lastElementID, 7);
}

// ---- main-vault-only items --------------------------------------------------------

TEST_F(ProItemEventsTest, ConnectorCardAndIbanCreationsLandInTheMainVault) {
    wait(engine->createConnectorAccount({}, QStringLiteral("user-1"), QStringLiteral("Partner"),
                                        QStringLiteral("partner-pw"), QStringLiteral("https://partner.example")));
    wait(engine->createCreditCard(QStringLiteral("5555 4444"), QStringLiteral("Master"), QStringLiteral("999"),
                                  kItemEventDate, QStringLiteral("Bob"), QStringLiteral("69001")));
    wait(engine->createIban(QStringLiteral("BIC2"), QStringLiteral("Bob"), QStringLiteral("DE89"),
                            QStringLiteral("Savings")));

    // The three creations take consecutive ids from the one main counter, whatever their kind: 10
    // for the connector, 11 for the card and 12 for the IBAN.
    const RawProVaultContent stored = storedMain();
    const ConnectorAccountDTO* connector = proItemFind(stored.connectorAccountList, QStringLiteral("10"));
    ASSERT_NE(connector, nullptr);
    EXPECT_EQ(connector->parentID, kItemRoot);
    EXPECT_EQ(connector->login, QStringLiteral("user-1"));
    const CreditCardDTO* card = proItemFind(stored.creditCardList, QStringLiteral("11"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->cardTitle, QStringLiteral("Master"));
    EXPECT_EQ(card->cvv, QStringLiteral("999"));
    const IbanDTO* iban = proItemFind(stored.ibanList, QStringLiteral("12"));
    ASSERT_NE(iban, nullptr);
    EXPECT_EQ(iban->ibanNumber, QStringLiteral("DE89"));
    // Each creation uploads separately instead of waiting for the next.
    EXPECT_EQ(uploads(), 3u);
    EXPECT_EQ(sharedUploads(), 0u);
    EXPECT_EQ(shared(12).content.lastElementID, 7);
    EXPECT_EQ(engine->unlockedState()->connectorAccounts.size(), 1u);
}

TEST_F(ProItemEventsTest, CardAndIbanEditsQueueTheirTagsAndTheDeletionsSync) {
    wait(engine->editCreditCardCVV(QStringLiteral("8"), QStringLiteral("321")));
    wait(engine->editIbanBic(QStringLiteral("9"), QStringLiteral("NEWBIC")));
    ASSERT_EQ(engine->eventQueue.size(), 2u);
    // The tag is spelled "Cvv" while the method says CVV; the test pins the tag's exact text.
    EXPECT_EQ(engine->eventQueue[0].tag(), "editCreditCardCvv");
    EXPECT_EQ(engine->eventQueue[1].tag(), "editIbanBic");
    EXPECT_EQ(uploads(), 0u);

    // The deletion carries the queued edits with it.
    wait(engine->deleteIban(QStringLiteral("9")));
    const RawProVaultContent stored = storedMain();
    EXPECT_TRUE(stored.ibanList.empty());
    // The card was not touched by the deletion itself: its new code arrives because the
    // synchronisation applies the whole queue, not just the last event.
    ASSERT_EQ(stored.creditCardList.size(), 1u);
    EXPECT_EQ(stored.creditCardList[0].cvv, QStringLiteral("321"));
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_TRUE(engine->unlockedState()->ibans.empty());
}

// Every edit refuses a locked vault, the IBAN ones too; adding an address does nothing.
TEST_F(ProItemEventsTest, ALockedVaultRefusesEveryEditButAddingAnAddress) {
    // A second engine that is created but not unlocked, beside the fixture's unlocked one.
    const auto locked = ProVaultEngine::create(descriptionAt(pro->serverUrl()));
    // The calls cover main-vault edits, a shared id, a deletion and a creation. "sv12/4" matters
    // most: this engine has no vault 12, so getting VaultLockedException shows that the lock is
    // checked before the vault is looked up.
    const std::pair<const char*, std::function<QCoro::Task<>(ProVaultEngine&)>> calls[] = {
        {"editCreditCardTitle", [](ProVaultEngine& e) { return e.editCreditCardTitle("8", "t"); }},
        {"editIbanTitle", [](ProVaultEngine& e) { return e.editIbanTitle("9", "t"); }},
        {"editInternetAccountName", [](ProVaultEngine& e) { return e.editInternetAccountName("5", "n"); }},
        {"editSecureCodeCode", [](ProVaultEngine& e) { return e.editSecureCodeCode("sv12/4", "c"); }},
        {"editConnectorAccountNote", [](ProVaultEngine& e) { return e.editConnectorAccountNote("10", "n"); }},
        {"deleteCreditCard", [](ProVaultEngine& e) { return e.deleteCreditCard("8"); }},
        {"createIban", [](ProVaultEngine& e) { return e.createIban("b", "h", "n", "t"); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(outcomeOf(call(*locked)), "VaultLockedException");
    }
    // The one call that returns normally on a locked vault, and it leaves no event behind.
    EXPECT_EQ(outcomeOf(locked->addInternetAccountUrl(QStringLiteral("5"), QStringLiteral("https://b"))), "ok");
    EXPECT_TRUE(locked->eventQueue.empty());
}

// ---- internet accounts ----------------------------------------------------------

TEST_F(ProItemEventsTest, ASharedPasswordEditSyncsAndRebuildsOnlyWithSync) {
    const ProVaultStatePtr before = state();
    // The sync argument is left out, so the edit must stop at the queue: no upload, and the same
    // state pointer as before.
    wait(engine->editInternetAccountPassword(QStringLiteral("sv3/5"), QStringLiteral("queued-pw")));
    ASSERT_EQ(shared(3).pendingEvents.size(), 1u);
    EXPECT_EQ(shared(3).pendingEvents[0], TessarynEvent(InternetAccountPasswordEditionEvent{
                                              QStringLiteral("5"), QStringLiteral("queued-pw"), kItemEventDate}));
    EXPECT_EQ(sharedUploads(), 0u);
    EXPECT_EQ(state(), before);

    // Two password events for the same account now go out in a single upload. They apply in queue
    // order, so the stored password is "synced-pw", the later one.
    wait(engine->editInternetAccountPassword(QStringLiteral("sv3/5"), QStringLiteral("synced-pw"), true));
    EXPECT_TRUE(shared(3).pendingEvents.empty());
    EXPECT_EQ(sharedUploads(), 1u);
    const RawProSharedVaultContent stored = storedShared(3);
    ASSERT_NE(proItemFind(stored.internetAccountList, QStringLiteral("5")), nullptr);
    EXPECT_EQ(proItemFind(stored.internetAccountList, QStringLiteral("5"))->password, QStringLiteral("synced-pw"));
    // The main vault also has an account 5; its password must stay "p5", or the edit went to the
    // wrong vault.
    EXPECT_EQ(engine->rawProVaultContent().internetAccountList[0].password, QStringLiteral("p5"));
    EXPECT_NE(state(), before);
    // The state is asked with the prefixed parent, although the stored account has plain "0_0".
    const auto accounts = engine->unlockedState()->listInternetAccountsWithParentID(QStringLiteral("sv3/0_0"));
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]->password(), QStringLiteral("synced-pw"));
}

TEST_F(ProItemEventsTest, AddingAnAddressSkipsAnEmptyOneAndKeepsADuplicate) {
    // An empty address is dropped before it becomes an event, so no upload follows either.
    wait(engine->addInternetAccountUrl(QStringLiteral("5"), QString()));
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_EQ(uploads(), 0u);

    // This edit uploads without being asked to, unlike a renaming, which waits in the queue.
    wait(engine->addInternetAccountUrl(QStringLiteral("5"), QStringLiteral("https://a.example")));
    EXPECT_EQ(uploads(), 1u);
    const RawProVaultContent stored = storedMain();
    ASSERT_NE(proItemFind(stored.internetAccountList, QStringLiteral("5")), nullptr);
    // The account already had this address, and the second copy is appended rather than merged.
    EXPECT_EQ(proItemFind(stored.internetAccountList, QStringLiteral("5"))->urls,
              QStringList({QStringLiteral("https://a.example"), QStringLiteral("https://a.example")}));
}

TEST_F(ProItemEventsTest, ADuplicateAccountIsSkippedWithALogLineUnlessForced) {
    // The same as shared vault 3's account 5.
    const auto create = [this](bool force) {
        return wait(engine->createInternetAccount(QStringLiteral("me"), QStringLiteral("Account 5"), std::nullopt,
                                                  kItemRoot, QStringLiteral("shared-p5"), std::nullopt,
                                                  {QStringLiteral("https://a.example")}, force));
    };
    EXPECT_FALSE(create(false));
    // The log line gives the duplicate's state id, "sv3/5", which also tells which vault it was
    // found in.
    EXPECT_TRUE(m_reporter->logs.contains(
        QStringLiteral("ProVaultEventsMethods.createInternetAccount: already exists with id sv3/5, creation skipped")));
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_TRUE(shared(3).pendingEvents.empty());
    // A skipped creation must not use up an id, so the forced one below still gets 10.
    EXPECT_EQ(engine->rawProVaultContent().lastElementIndex, 9);
    EXPECT_EQ(uploads(), 0u);

    // Forcing creates a second account where the parent says, in the main vault, instead of
    // touching the one in vault 3.
    EXPECT_TRUE(create(true));
    const RawProVaultContent stored = storedMain();
    const InternetAccountDTO* created = proItemFind(stored.internetAccountList, QStringLiteral("10"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->password, QStringLiteral("shared-p5"));
    EXPECT_EQ(created->parentID, kItemRoot);
}

TEST_F(ProItemEventsTest, AnAccountCreatedInASharedFolderIsUploadedThere) {
    EXPECT_TRUE(wait(engine->createInternetAccount(QStringLiteral("ann"), QStringLiteral("New"), QStringLiteral("n"),
                                                   QStringLiteral("sv12/7"), QStringLiteral("new-pw"), std::nullopt,
                                                   {QStringLiteral("https://new.example")})));
    const RawProSharedVaultContent stored = storedShared(12);
    // The new id is 7 + 1 = 8, from vault 12's counter; the main counter would have given 10.
    const InternetAccountDTO* created = proItemFind(stored.internetAccountList, QStringLiteral("8"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->parentID, QStringLiteral("7"));
    EXPECT_EQ(created->note, QStringLiteral("n"));
    EXPECT_EQ(uploads(), 0u);
    // Reading the state back under "sv12/7" shows that it was rebuilt after the upload, since
    // folder 7 held no account before.
    EXPECT_EQ(engine->unlockedState()->listInternetAccountsWithParentID(QStringLiteral("sv12/7")).size(), 1u);
}

// ---- failing synchronisations ---------------------------------------------------

TEST_F(ProItemEventsTest, ACreationWhoseSyncFailsRebuildsRaisesAndKeepsItsEvent) {
    pro->reply(QStringLiteral("update-vault-data"), FakeReply::json(400, Json{{"error", "refused"}}));
    ProVaultStatePtr before = state();
    EXPECT_NE(outcomeOf(engine->createCreditCard(QStringLiteral("1"), QStringLiteral("T"), std::nullopt,
                                                 kItemEventDate, QStringLiteral("N"), QStringLiteral("P"))),
              "ok");
    // The state is rebuilt even though the upload failed, so the user sees the new card while its
    // event waits in the queue for another attempt.
    EXPECT_NE(state(), before);
    ASSERT_EQ(engine->eventQueue.size(), 1u);
    EXPECT_EQ(engine->eventQueue[0].tag(), "createCreditCard");

    pro->reply(QStringLiteral("update-shared-vault-data"), FakeReply::json(500, Json::object()));
    // The pointer is taken again because the first failure already replaced the state; comparing
    // with the old one would prove nothing here.
    before = state();
    EXPECT_NE(outcomeOf(engine->createSecureCode(QStringLiteral("1"), QStringLiteral("C"), std::nullopt,
                                                 QStringLiteral("sv12/7"))),
              "ok");
    EXPECT_NE(state(), before);
    // The same rule holds for a shared vault, whose event stays in that vault's own queue.
    ASSERT_EQ(shared(12).pendingEvents.size(), 1u);
    EXPECT_EQ(shared(12).pendingEvents[0].tag(), "createSecureCode");
}

TEST_F(ProItemEventsTest, ACreationInASharedVaultTheUserLostIsNotTakenForSent) {
    // Access is withdrawn on the fake alone, so the engine still lists vault 12 when the call
    // starts and learns of the loss during the synchronisation.
    sharing->state().sharedVaults.at(12).recipients.clear();
    EXPECT_EQ(outcomeOf(engine->createSecureCode(QStringLiteral("1"), QStringLiteral("C"), std::nullopt,
                                                 QStringLiteral("sv12/7"))),
              "SharedVaultAccessRevokedException");
    // The vault leaves the engine together with its pending queue. The caller therefore has to be
    // told by an exception, since an emptied queue would otherwise look like a successful upload.
    EXPECT_FALSE(engine->sharedVaults.contains(12));
    EXPECT_TRUE(engine->unlockedState()->listCodesWithParentID(QStringLiteral("sv12/7")).empty());
}

TEST_F(ProItemEventsTest, AnEditWithSyncThatFailsDoesNotRebuild) {
    pro->reply(QStringLiteral("update-vault-data"), FakeReply::json(400, Json{{"error", "refused"}}));
    const ProVaultStatePtr before = state();
    EXPECT_NE(outcomeOf(engine->editInternetAccountLogin(QStringLiteral("5"), QStringLiteral("new"), true)), "ok");
    // Unlike a creation, an edit whose synchronisation fails leaves the state pointer alone. The
    // event stays queued, so the new login is not lost, but the state does not show it yet.
    EXPECT_EQ(state(), before);
    EXPECT_EQ(engine->eventQueue.size(), 1u);
}

}  // namespace
