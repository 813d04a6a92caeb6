// The import of a file (through a fake import routine) into a Pro vault and
// its upload, and the export rows of a Pro vault and its shared vaults.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/import/ImportDataRoutine.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include "support/RawSodiumFormats.h"

#include <functional>
#include <stdexcept>

using namespace proenginetest;
using proapitest::outcomeOf;
using testsupport::rawsodium::rawOpen;

namespace {

// These tests drive a Pro vault engine through a file import and an export, with a test function
// standing in for the code that reads the file. The fixture unlocks a small vault against a fake
// server; a test then registers its routine or adds shared vaults. An import goes from the
// routine's events into the engine's queue and the pending edits on disk, and reaches the server
// and the displayed state at the sync after it. Exports are compared as a full ordered list of
// rows.
const QString kPortRoot = QStringLiteral("0_0");

// Runs the test's function as the import routine and keeps what it was given.
class ProPortFakeRoutine final : public ImportDataRoutine {
public:
    // The body is chosen by the test, so one class serves both a completed import and one that
    // raises midway.
    explicit ProPortFakeRoutine(std::function<int64_t(const ImportDataRequest&)> body) : m_body(std::move(body)) {}
    int64_t importData(const ImportDataRequest& request) override {
        // The ids are copied out because a test checks them after the import has returned. Their
        // order is kept, as the expected list is ordered too.
        for (const InternetAccountStatePtr& account : request.internetAccounts) accountIds.append(account->id());
        codes = request.secureCodes.size();
        return m_body(request);
    }
    QStringList accountIds;
    std::size_t codes = 0;

private:
    std::function<int64_t(const ImportDataRequest&)> m_body;
};

// Queues n accounts through the request, raising before the last when failAtLast.
int64_t proPortAccounts(const ImportDataRequest& request, int n, bool failAtLast) {
    for (int i = 1; i <= n; ++i) {
        // The throw comes after n - 1 events were already handed over. With n = 3, two accounts
        // pass through addEvent before the third raises, so a test can tell whether a partial
        // import leaves traces.
        if (failAtLast && i == n) throw std::runtime_error("the file ends early");
        InternetAccountCreationEvent event;
        // Ids come from the request rather than from i, which lets a test check that numbering
        // continues after the vault's last index.
        event.elId = request.newId();
        event.name = QStringLiteral("Imported %1").arg(i);
        event.login = QStringLiteral("ann");
        event.pwd = QStringLiteral("imported-pw-%1").arg(i);
        event.parentID = kPortRoot;
        event.date = *DateTimeValue::fromLocalFields(2025, 1, 1, 8, 0);
        request.addEvent(event);
    }
    return n;
}

// The password follows from the id: id 1 gives "pw-1". Accounts with id 1 in the main vault and in
// the shared vaults therefore share a password, and export rows are told apart by name and folder.
InternetAccountDTO proPortAccount(const QString& id, const QString& parent, QStringList urls) {
    InternetAccountDTO account = proAccount(id, QStringLiteral("pw-") + id);
    account.parentID = parent;
    account.urls = std::move(urls);
    return account;
}

class ProImportExportTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        // The empty string between the two addresses is deliberate: the expected export row holds
        // just the two filled ones.
        RawProVaultContent content = proContentOf({proPortAccount(
            QStringLiteral("1"), QStringLiteral("2"),
            {QStringLiteral("https://a.example"), QString(), QStringLiteral("https://b.example")})});
        content.folderList = {FolderDTO{QStringLiteral("2"), QStringLiteral("Work"), kPortRoot, false},
                              FolderDTO{QStringLiteral("12"), QStringLiteral("Placed"), kPortRoot, false}};
        content.secureCodeList = {SecureCodeDTO{QStringLiteral("3"), kPortRoot, QStringLiteral("Door"),
                                                QStringLiteral("4321"), QStringLiteral("front")}};
        // The connector account and the IBAN below have no row in the expected export, so their
        // presence here checks that they stay out of it.
        content.connectorAccountList = {ConnectorAccountDTO{QStringLiteral("4"), kPortRoot, QStringLiteral("Partner"),
                                                            QStringLiteral("https://p.example"), QStringLiteral("u"),
                                                            QStringLiteral("pp"), std::nullopt, {}}};
        content.ibanList = {IbanDTO{QStringLiteral("5"), QStringLiteral("Bank"), QStringLiteral("FR76"),
                                    QStringLiteral("BIC"), QStringLiteral("Ann")}};
        // Matches the highest id used above, folder 12, so the first imported account is expected
        // to get id 13.
        content.lastElementIndex = 12;
        // Places shared vault 20 in folder 12, "Placed". Other shared vault ids have no entry,
        // which gives the export test its unplaced case.
        content.sharedVaultParentMap = QMap<QString, QString>{{QStringLiteral("20"), QStringLiteral("12")}};
        unlockEngine(std::move(content));
        // Gives the engine the same update stamp as the server state. This and the two key lines
        // must follow the unlock, since they use the engine's state and content was moved away.
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
        pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;
    }

    void TearDown() override {
        // The registry is a shared instance that outlives the fixture, so a routine left in it
        // could be picked up by a later test.
        ServiceRegistry::instance().unregisterService<ImportDataRoutine>();
        ProSynchroHooks::reset();
        ProEngineTest::TearDown();
    }

    // Registers under the interface type and returns the same object, so a test can read what the
    // routine received.
    std::shared_ptr<ProPortFakeRoutine> registerRoutine(std::function<int64_t(const ImportDataRequest&)> body) {
        auto routine = std::make_shared<ProPortFakeRoutine>(std::move(body));
        ServiceRegistry::instance().registerService<ImportDataRoutine>(routine);
        return routine;
    }

    // A shared vault at that level holding one account (id 1) in its root.
    void addSharedVault(int64_t id, AccessLevel level, bool oneElement, const QString& name) {
        RawProSharedVaultContent content;
        content.isOneElementVault = oneElement;
        content.lastElementID = 1;
        content.internetAccountList = {proPortAccount(QStringLiteral("1"), kPortRoot, {})};
        content.internetAccountList[0].name = name;
        // The vault is put straight into the engine's map, without a server call. Tests call
        // rebuildFullState afterwards so that the unlocked state takes it in. The name serves both
        // the vault and its account.
        engine->sharedVaults[id] = std::make_shared<ProSharedVaultOrchestrator>(
            level, QStringLiteral("sealed-key"), QStringLiteral("stamp-1"), name, content, id,
            testsupport::FakeProServer::randomBase64(32));
    }

    // Decrypts what the server holds, not the engine's memory, so it proves what was uploaded. It
    // throws because a fatal gtest assertion cannot be used in a function that returns a value.
    RawProVaultContent storedMain() const {
        const std::optional<QByteArray> clear = rawOpen(pro->state().encryptedData.toUtf8(), kMasterPassword.toUtf8());
        if (!clear) throw std::runtime_error("the stored vault does not open");
        return RawProVaultContent::fromJson(parseJson(clear->toStdString()));
    }
};

// ---- import --------------------------------------------------------------------------

TEST_F(ProImportExportTest, ThreeImportedAccountsAreQueuedAndShownOnlyOnceUploaded) {
    addSharedVault(30, OwnerAccess, false, QStringLiteral("Team"));
    engine->rebuildFullState();
    const auto routine = registerRoutine([](const ImportDataRequest& r) { return proPortAccounts(r, 3, false); });

    EXPECT_EQ(wait(engine->importDataFromFile(QByteArray("file"), ImportType::csv)), 3);

    // The duplicate pool holds the main and the shared accounts.
    EXPECT_EQ(routine->accountIds, QStringList({QStringLiteral("1"), QStringLiteral("sv30/1")}));
    EXPECT_EQ(routine->codes, 1u);
    ASSERT_EQ(engine->eventQueue.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(engine->eventQueue[i].tag(), "createInternetAccount");
        const auto* created = engine->eventQueue[i].getIf<InternetAccountCreationEvent>();
        ASSERT_NE(created, nullptr);
        // The vault's last index is 12, so the queue must carry ids 13, 14 and 15 in order.
        EXPECT_EQ(created->elId, QString::number(13 + static_cast<int>(i)));
    }
    // Still the main account and the one in shared vault 30: queued accounts are not shown yet.
    EXPECT_EQ(engine->unlockedState()->internetAccounts.size(), 2u);
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 0u);
    // Reads the pending edits back with the vault's own key pair and master password, proving that
    // the queue was also written to disk before any upload.
    const std::optional<ProPendingEditsContent> onDisk = wait(ProPendingEdits::read(kVaultIndex, ProPendingEdits::keyOf(engine->rawProVaultContent().sharingKeyPair), SecretBuffer::fromUtf8(kMasterPassword)));
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(onDisk->eventQueue, engine->eventQueue);

    wait(engine->syncAfterImport());
    EXPECT_TRUE(engine->eventQueue.empty());
    // The two accounts shown before plus three imported ones. The stored main vault below has
    // four, because the shared account belongs to its own vault.
    EXPECT_EQ(engine->unlockedState()->internetAccounts.size(), 5u);
    const RawProVaultContent stored = storedMain();
    ASSERT_EQ(stored.internetAccountList.size(), 4u);
    EXPECT_EQ(stored.internetAccountList[3].id, QStringLiteral("15"));
    EXPECT_EQ(stored.internetAccountList[3].password, QStringLiteral("imported-pw-3"));
}

TEST_F(ProImportExportTest, AFailingImportQueuesNothing) {
    registerRoutine([](const ImportDataRequest& r) { return proPortAccounts(r, 3, true); });
    EXPECT_EQ(outcomeOf(engine->importDataFromFile(QByteArray("file"), ImportType::csv)), "std::runtime_error");
    EXPECT_TRUE(engine->eventQueue.empty());
    // The two events given before the throw must not reach the disk either.
    EXPECT_FALSE(wait(ProPendingEdits::read(kVaultIndex, ProPendingEdits::keyOf(engine->rawProVaultContent().sharingKeyPair), SecretBuffer::fromUtf8(kMasterPassword))).has_value());
}

TEST_F(ProImportExportTest, ALockedVaultRefusesImportAndExport) {
    const auto locked = ProVaultEngine::create(descriptionAt(pro->serverUrl()));
    // A working routine is registered so that the refusal comes from the locked vault and not from
    // a lack of a routine.
    registerRoutine([](const ImportDataRequest& r) { return proPortAccounts(r, 1, false); });
    EXPECT_EQ(outcomeOf(locked->importDataFromFile(QByteArray("file"), ImportType::csv)), "VaultLockedException");
    EXPECT_THROW(locked->generateExport(), VaultLockedException);
}

// ---- export ---------------------------------------------------------------------------

TEST_F(ProImportExportTest, TheExportListsMainThenOwnedSharedAccountsAndCodes) {
    // The four vaults cover the export cases: one element placed in a folder, one element without
    // a place, a vault with editor access, and an owned vault with several elements allowed. The
    // editor's vault, 22, has no expected row.
    addSharedVault(20, OwnerAccess, true, QStringLiteral("Placed alone"));
    addSharedVault(21, OwnerAccess, true, QStringLiteral("Not placed"));
    addSharedVault(22, EditorAccess, false, QStringLiteral("Edited only"));
    addSharedVault(23, OwnerAccess, false, QStringLiteral("Team"));
    engine->rebuildFullState();

    // The folder column depends on the case: "Work" is the account's own folder, "Placed" the
    // folder holding vault 20, empty for unplaced vault 21, and "Team" the name of vault 23
    // itself. The secure code puts its code, 4321, where accounts have their password.
    const std::vector<ExportStructure> expected = {
        {QStringLiteral("Account 1"),
         {QStringLiteral("https://a.example"), QStringLiteral("https://b.example")},
         QStringLiteral("me"),
         QStringLiteral("pw-1"),
         QString(),
         QStringLiteral("Work"),
         QString()},
        {QStringLiteral("Door"), {}, QString(), QStringLiteral("4321"), QStringLiteral("front"), QString(), QString()},
        {QStringLiteral("Placed alone"), {}, QStringLiteral("me"), QStringLiteral("pw-1"), QString(),
         QStringLiteral("Placed"), QString()},
        {QStringLiteral("Not placed"), {}, QStringLiteral("me"), QStringLiteral("pw-1"), QString(), QString(),
         QString()},
        {QStringLiteral("Team"), {}, QStringLiteral("me"), QStringLiteral("pw-1"), QString(), QStringLiteral("Team"),
         QString()},
    };
    // Vector equality also checks order and length, so an extra row or a swapped pair fails the
    // test.
    EXPECT_EQ(engine->generateExport(), expected);
}

}  // namespace
