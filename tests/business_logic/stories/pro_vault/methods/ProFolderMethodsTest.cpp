// Folders, moves, deletions and folder sharing of a Pro vault against the fake
// Pro server: the main vault and shared vault 4.
//
// Main vault: folder 1 "Work" (top) holding accounts 3 and 4, a connector
// account 7 and folder 2 "Sub" holding code 5; account 6 at the top.
// Shared vault 4 "Team": folders 1 and 2 at its top, account 3 in folder 1.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/stories/perso_vault/PersoItemEvents.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include "support/FakePersonalServer.h"
#include "support/FakeProConfigRoutes.h"
#include "support/FakeProSharedVaults.h"
#include "support/RawSodiumFormats.h"

#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"

#include <QDir>

#include <algorithm>
#include <functional>

using namespace proenginetest;

namespace {

// Number of the shared vault used throughout. It appears as text in two places: element ids inside
// it read "sv4/3" (element 3 of shared vault 4), and the main content's sharedVaultParentMap has
// it under the key "4".
constexpr int64_t kTeam = 4;

FolderDTO proFolderOf(const QString& id, const QString& name, const QString& parentID) {
    return FolderDTO{id, name, parentID, false};
}

// Ids in the order of the list, not sorted, so a comparison with an expected vector also checks
// the order in which elements were added. It works on any list whose elements have an id field:
// accounts, codes, connector accounts and folders.
template <class List>
std::vector<QString> proFolderTestIds(const List& list) {
    std::vector<QString> ids;
    for (const auto& element : list) ids.push_back(element.id);
    return ids;
}

// Tags in queue order, which lets a test check that a folder is created before what goes inside
// it.
std::vector<std::string> proFolderTestTags(const std::vector<TessarynEvent>& events) {
    std::vector<std::string> tags;
    for (const TessarynEvent& e : events) tags.emplace_back(e.tag());
    return tags;
}

// Fixture with the same shared vault built on both sides, in the engine and on the fake server.
// Tests change one side to simulate what happened elsewhere, run an engine call, then read the
// result back from the stored blobs with serverMain and serverShared rather than trusting the
// engine's memory alone.
class ProFolderMethodsTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        // The hooks are static and outlive a test, so they are reset first, and then this one is
        // replaced by a coroutine that returns at once.
        ProSynchroHooks::getProVaultBrowserSetupPreferences = [](std::shared_ptr<ProVaultEngine>) -> QCoro::Task<> {
            co_return;
        };
        // Built on the fake Pro server held by the base fixture, so it has to be destroyed before
        // that server; TearDown keeps this order.
        sharing = std::make_unique<testsupport::FakeProSharedVaults>(*pro);

        RawProVaultContent content = proContentOf({});
        InternetAccountDTO a3 = proAccount(QStringLiteral("3"), QStringLiteral("p3"));
        a3.parentID = QStringLiteral("1");
        a3.note = QStringLiteral("note 3");
        InternetAccountDTO a4 = proAccount(QStringLiteral("4"), QStringLiteral("p4"));
        a4.parentID = QStringLiteral("1");
        content.internetAccountList = {a3, a4, proAccount(QStringLiteral("6"), QStringLiteral("p6"))};
        // The parent "0_0" means the top of a vault. Folder 2 has folder 1 as its parent, which
        // gives the two levels that the recursive moves, shares and deletions below need.
        content.folderList = {proFolderOf(QStringLiteral("1"), QStringLiteral("Work"), QStringLiteral("0_0")),
                              proFolderOf(QStringLiteral("2"), QStringLiteral("Sub"), QStringLiteral("1"))};
        content.secureCodeList = {SecureCodeDTO{QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("Door"),
                                                QStringLiteral("1234"), std::nullopt}};
        // Nothing is expected to answer at this partner's address. The test that deletes folder 1
        // relies on it: the partner cannot confirm the deletion, so the account has to be kept.
        content.connectorAccountList = {ConnectorAccountDTO{QStringLiteral("7"), QStringLiteral("1"),
                                                            QStringLiteral("Partner"), QStringLiteral("http://127.0.0.1:9"),
                                                            QStringLiteral("user"), QStringLiteral("pw"), std::nullopt, {}}};
        // The counter equals the highest id used in the lists above. It has to stay in step with
        // them when an element is added here, or a new element could take an id already in use.
        content.lastElementIndex = 7;
        unlockEngine(std::move(content));
        // The lambda reads the member at each call, so a test can go offline halfway by setting
        // online to false.
        engine->onlineCheck = [this] { return online; };
        // The engine must know the server's current stamp, otherwise its first upload would be
        // answered as outdated and a reload would get mixed into every test.
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
        pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;

        // One key for both sides. The engine's vault takes it as base64 text, while the encryption
        // and decryption calls take the 32 raw bytes, hence the fromBase64 around it wherever a
        // blob is written or read here.
        teamKey = testsupport::FakeProServer::randomBase64(32);
        RawProSharedVaultContent team;
        // Highest id inside the shared vault, whose ids are counted apart from those of the main
        // vault. The next element created in it gets 4, a number the expectations below depend on.
        team.lastElementID = 3;
        team.folderList = {proFolderOf(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("0_0")),
                           proFolderOf(QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("0_0"))};
        InternetAccountDTO t3 = proAccount(QStringLiteral("3"), QStringLiteral("t3"));
        t3.parentID = QStringLiteral("1");
        team.internetAccountList = {t3};
        // Content, name, key and "stamp-1" match the server's copy filled in below. With both
        // sides equal, a synchronisation has nothing to fetch until a test changes the server's
        // data and its stamp.
        engine->sharedVaults[kTeam] = std::make_shared<ProSharedVaultOrchestrator>(
            OwnerAccess, QStringLiteral("sealed"), QStringLiteral("stamp-1"), QStringLiteral("Team"), team, kTeam, teamKey);
        testsupport::FakeProSharedVault onServer;
        onServer.id = kTeam;
        onServer.name = QStringLiteral("Team");
        onServer.encryptedData = TessarynCryptographyV2::encryptWithSecretKey(
            QString::fromStdString(team.toJson().dump()), QByteArray::fromBase64(teamKey.toLatin1()));
        onServer.lastUpdatedAt = QStringLiteral("stamp-1");
        // The user is the sole recipient and an owner. Tests lower this level or clear the list to
        // simulate a change of rights that the engine has not heard of yet.
        onServer.recipients = {{sharing->state().myUserId, QStringLiteral("owner"), QStringLiteral("sealed")}};
        sharing->state().sharedVaults[kTeam] = onServer;
        // The shared vault was put into the map after the unlock, so the state shown to the user
        // does not hold it until it is rebuilt.
        engine->rebuildFullState();
    }

    // Pending events are drained while the engine and the servers still exist. The engine then
    // goes before the fake shared vaults, and these before the base fixture takes down the Pro
    // server they refer to.
    void TearDown() override {
        testsupport::drainEvents();
        ProSynchroHooks::reset();
        engine.reset();
        sharing.reset();
        ProEngineTest::TearDown();
    }

    // Opens the main vault as the server stores it, with the master password and libsodium's own
    // calls. A blob that does not open throws, so a test cannot mistake it for an empty vault when
    // it expects lists to be empty.
    RawProVaultContent serverMain() const {
        const std::optional<QByteArray> clear =
            testsupport::rawsodium::rawOpen(pro->state().encryptedData.toUtf8(), kMasterPassword.toUtf8());
        if (!clear) throw std::runtime_error("the stored blob does not open");
        return RawProVaultContent::fromJson(parseJson(clear->toStdString()));
    }

    // The key is a parameter because a shared vault created during a test has its own, read from
    // the engine's entry for it. An id the server does not hold throws from at().
    RawProSharedVaultContent serverShared(int64_t id, const QString& key) const {
        const DecryptionResult clear = TessarynCryptographyV2::decryptWithSecretKey(
            sharing->state().sharedVaults.at(id).encryptedData, QByteArray::fromBase64(key.toLatin1()));
        if (!clear.isSuccess) throw std::runtime_error("the stored shared vault does not open");
        return RawProSharedVaultContent::fromJson(parseJson(clear.decryptedText->toStdString()));
    }

    // Throws once the engine has dropped the shared vault, so tests in which it is revoked or
    // dissolved look at the maps instead.
    ProSharedVaultOrchestrator& team() { return *engine->sharedVaults.at(kTeam); }
    // Replaces the whole map of placements, in the engine's memory alone: the server learns of it
    // with the next upload of the main vault. The rebuild makes the shown state follow.
    void placeTeamIn(const QString& folderId) {
        engine->rawProVaultContent().sharedVaultParentMap = QMap<QString, QString>{{QStringLiteral("4"), folderId}};
        engine->rebuildFullState();
    }

    std::unique_ptr<testsupport::FakeProSharedVaults> sharing;
    QString teamKey;
    bool online = true;
};

// The run without synchronisation has to come first, as it leaves account 6 in the main vault for
// the second run to move for good.
TEST_F(ProFolderMethodsTest, AnAccountMovedIntoASharedVaultIsCopiedAndDeletedOnlyWithSync) {
    for (const bool withSync : {false, true}) {
        SCOPED_TRACE(withSync);
        wait(engine->moveInternetAccount(QStringLiteral("6"), QStringLiteral("sv4/1"), withSync));
        if (!withSync) {
            ASSERT_EQ(team().pendingEvents.size(), 1u);
            // The event holds ids as they are inside the shared vault: the target "sv4/1" becomes
            // parent "1", and the copy takes 4, the number after the counter's 3, rather than
            // keeping 6.
            const auto* copy = team().pendingEvents[0].getIf<InternetAccountCreationEvent>();
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->elId, QStringLiteral("4"));
            EXPECT_EQ(copy->parentID, QStringLiteral("1"));
            EXPECT_EQ(copy->pwd, QStringLiteral("p6"));
            EXPECT_TRUE(engine->eventQueue.empty());
            // The first copy is dropped and the counter set back to 3, so that the second run
            // hands out id 4 again and uploads one copy rather than two.
            team().pendingEvents.clear();
            team().content.lastElementID = 3;
            continue;
        }
        EXPECT_TRUE(team().pendingEvents.empty());
        EXPECT_TRUE(engine->eventQueue.empty());
        // Both servers' lists read 3 and 4 but mean different things. Here 4 is the new copy of
        // account 6; in the main vault 4 is the account that was there from the start, and it is 6
        // that has gone.
        EXPECT_EQ(proFolderTestIds(serverShared(kTeam, teamKey).internetAccountList),
                  (std::vector<QString>{QStringLiteral("3"), QStringLiteral("4")}));
        EXPECT_EQ(proFolderTestIds(serverMain().internetAccountList),
                  (std::vector<QString>{QStringLiteral("3"), QStringLiteral("4")}));
    }
}

// Lowered to reader on the server meanwhile: the copy's upload is refused and
// dropped, so the source stays, here and on the server, and the user is told
// (the move's message says it was refused).
TEST_F(ProFolderMethodsTest, AMoveIntoASharedVaultThatRefusesTheCopyKeepsTheSource) {
    int told = 0;
    ProSynchroHooks::onSharedVaultEditsRefused = [&told](std::exception_ptr) { ++told; };
    // The level changes on the server alone. The engine still believes it is an owner, so the move
    // starts and the refusal arrives with the upload of the copy.
    sharing->recipientOf(kTeam, sharing->state().myUserId)->accessLevel = QStringLiteral("reader");
    const std::vector<QString> mainAccounts = proFolderTestIds(engine->rawProVaultContent().internetAccountList);

    EXPECT_EQ(proapitest::outcomeOf(engine->moveInternetAccount(QStringLiteral("6"), QStringLiteral("sv4/1"), true)),
              "MoveRefusedElementKeptException");

    EXPECT_EQ(told, 1);
    EXPECT_TRUE(team().pendingEvents.empty());
    // The copy must leave the content as well as the queue, otherwise the user would see the
    // account twice, in the shared vault and at its old place.
    EXPECT_EQ(proFolderTestIds(team().content.internetAccountList), std::vector<QString>{QStringLiteral("3")});
    EXPECT_EQ(proFolderTestIds(engine->rawProVaultContent().internetAccountList), mainAccounts);
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_EQ(proFolderTestIds(serverShared(kTeam, teamKey).internetAccountList),
              std::vector<QString>{QStringLiteral("3")});
}

// Source and target lie in the same shared vault, so the element keeps its id and no copy or
// deletion is needed. Without synchronisation the event stays in the shared vault's queue, where
// it can be inspected; the main queue is not involved.
TEST_F(ProFolderMethodsTest, AMoveInsideASharedVaultIsOneMoveWithIdsInsideIt) {
    wait(engine->moveInternetAccount(QStringLiteral("sv4/3"), QStringLiteral("sv4/2"), false));
    ASSERT_EQ(team().pendingEvents.size(), 1u);
    const auto* move = team().pendingEvents[0].getIf<InternetAccountMoveEvent>();
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->elId, QStringLiteral("3"));
    EXPECT_EQ(move->parentID, QStringLiteral("2"));
    EXPECT_TRUE(engine->eventQueue.empty());
}

TEST_F(ProFolderMethodsTest, AFolderMovedIntoASharedVaultIsCopiedInOrderThenDeletedFromTheMainVault) {
    wait(engine->moveFolder(QStringLiteral("1"), QStringLiteral("sv4/1"), false, false));
    // Before any upload: the folder, its accounts, connector account, sub-folder and code, ids from the shared counter.
    EXPECT_EQ(proFolderTestTags(team().pendingEvents),
              (std::vector<std::string>{"createFolder", "createInternetAccount", "createInternetAccount",
                                        "createConnectorAccount", "createFolder", "createSecureCode"}));
    // From a counter at 3, the folder takes 4, its two accounts 5 and 6, the connector account 7
    // and the sub-folder 8. The sub-folder therefore hangs below 4 and the code below 8: parents
    // are rewritten to the new ids, not carried over from the main vault.
    const auto* sub = team().pendingEvents[4].getIf<FolderCreationEvent>();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->elId, QStringLiteral("8"));
    EXPECT_EQ(sub->parentID, QStringLiteral("4"));
    EXPECT_EQ(team().pendingEvents[5].getIf<SecureCodeCreationEvent>()->parentID, QStringLiteral("8"));
    // Without synchronisation the source is left alone, which is what allows the same folder to be
    // moved again below.
    EXPECT_TRUE(engine->eventQueue.empty());

    // As after a dry run of an account's move, the queue is emptied and the counter set back to 3,
    // so the real move produces ids 4 and 8 once more.
    team().pendingEvents.clear();
    team().content.lastElementID = 3;
    wait(engine->moveFolder(QStringLiteral("1"), QStringLiteral("sv4/1"), true, true));
    const RawProSharedVaultContent shared = serverShared(kTeam, teamKey);
    EXPECT_EQ(proFolderTestIds(shared.folderList), (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2"),
                                                                        QStringLiteral("4"), QStringLiteral("8")}));
    EXPECT_EQ(shared.secureCodeList.size(), 1u);
    const RawProVaultContent main = serverMain();
    EXPECT_TRUE(main.folderList.empty());
    EXPECT_TRUE(main.secureCodeList.empty());
    EXPECT_TRUE(main.connectorAccountList.empty());
    // Account 6 was outside the folder, so it is all that remains: a deletion that reached too far
    // would show here.
    EXPECT_EQ(proFolderTestIds(main.internetAccountList), (std::vector<QString>{QStringLiteral("6")}));
}

TEST_F(ProFolderMethodsTest, AFolderMovedIntoItselfOrBelowItselfIsRefusedBeforeAnythingIsQueued) {
    // Target 1 is the folder itself and target 2 its child. Accepting either would cut the folder
    // off from the top of the vault, or copy it into something about to be deleted.
    for (const QString& target : {QStringLiteral("1"), QStringLiteral("2")}) {
        EXPECT_THROW(wait(engine->moveFolder(QStringLiteral("1"), target, true, true)), ProFolderMovedBelowItselfException);
    }
    EXPECT_TRUE(engine->eventQueue.empty());
}

// The root "sv4/0_0" is not an entry of the content's folder list. Its name is that of the shared
// vault itself, held by the server and by the engine's entry, so both are checked and no folder
// event is expected.
TEST_F(ProFolderMethodsTest, RenamingTheRootOfASharedVaultRenamesItOnTheServerWithoutEvent) {
    wait(engine->editFolderName(QStringLiteral("sv4/0_0"), QStringLiteral("Team B")));
    EXPECT_EQ(sharing->state().sharedVaults.at(kTeam).name, QStringLiteral("Team B"));
    EXPECT_EQ(team().name, QStringLiteral("Team B"));
    EXPECT_TRUE(team().pendingEvents.empty());
    EXPECT_TRUE(engine->eventQueue.empty());
}

// Each case carries its own check, because EXPECT_THROW needs the exception type at compile time
// while the loop handles several types. The call's exception is caught, kept as a pointer and
// thrown again inside the check.
TEST_F(ProFolderMethodsTest, RefusalsComeBeforeAnythingIsQueued) {
    struct Case {
        const char* what;
        std::function<void()> call;
        std::function<void(const std::exception_ptr&)> check;
    };
    const auto offline = [](const std::exception_ptr& e) { EXPECT_THROW(std::rethrow_exception(e), ForbiddenOperationWhenOffline); };
    const std::vector<Case> cases{
        {"shared vault into a shared folder",
         [this] { wait(engine->moveSharedVaultIntoFolder(QStringLiteral("sv4/0_0"), QStringLiteral("sv4/1"))); },
         [](const std::exception_ptr& e) { EXPECT_THROW(std::rethrow_exception(e), MoveSharedVaultInsideSharedVaultException); }},
        {"folder of a shared vault shared",
         [this] { wait(engine->makeFolderShared(QStringLiteral("sv4/1"), QStringLiteral("A"), QStringLiteral("0_0"))); },
         [](const std::exception_ptr& e) {
             // The text is compared as well as the type, as it is what the exception tells the
             // user. An exception of another type is not caught here and fails the test.
             try {
                 std::rethrow_exception(e);
             } catch (const FolderAlreadyInSharedVaultException& error) {
                 EXPECT_EQ(error.text(), QStringLiteral("Cannot share a folder that is already in a shared vault"));
             }
         }},
        {"unknown element shared alone",
         [this] { wait(engine->setupSharedVaultWithUniqueSecureCode(QStringLiteral("99"), QStringLiteral("0_0"))); },
         [](const std::exception_ptr& e) { EXPECT_THROW(std::rethrow_exception(e), UnknownElementException); }},
        {"unknown element", [this] { wait(engine->moveInternetAccount(QStringLiteral("99"), QStringLiteral("1"), true)); },
         [](const std::exception_ptr& e) { EXPECT_THROW(std::rethrow_exception(e), UnknownElementException); }},
        {"unknown target", [this] { wait(engine->moveInternetAccount(QStringLiteral("6"), QStringLiteral("sv9/1"), true)); },
         [](const std::exception_ptr& e) { EXPECT_THROW(std::rethrow_exception(e), UnknownProSharedVaultError); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::exception_ptr raised;
        try {
            c.call();
        } catch (...) {
            raised = std::current_exception();
        }
        // A call that raises nothing stops the test here, since rethrowing an empty pointer is not
        // allowed.
        ASSERT_TRUE(raised);
        c.check(raised);
    }

    // Set after the first table, so the refusals above come from the arguments and not from being
    // offline. The calls below have valid arguments, which leaves the missing connection as the
    // reason they fail.
    online = false;
    const std::vector<std::function<void()>> offlineCalls{
        [this] { wait(engine->moveInternetAccount(QStringLiteral("6"), QStringLiteral("1"), true)); },
        [this] { wait(engine->moveSecureCode(QStringLiteral("5"), QStringLiteral("0_0"), true)); },
        [this] { wait(engine->moveConnectorAccount(QStringLiteral("7"), QStringLiteral("sv4/1"), true)); },
        [this] { wait(engine->moveFolder(QStringLiteral("2"), QStringLiteral("0_0"), true, true)); },
        [this] { wait(engine->makeFolderShared(QStringLiteral("1"), QStringLiteral("Work"), QStringLiteral("0_0"))); },
    };
    for (const auto& call : offlineCalls) {
        std::exception_ptr raised;
        try {
            call();
        } catch (...) {
            raised = std::current_exception();
        }
        ASSERT_TRUE(raised);
        offline(raised);
    }
    // Checked once for both tables: no refused call may leave an event in either queue. The count
    // of one shared vault also shows that no empty vault was created on the server before a
    // sharing was refused.
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_TRUE(team().pendingEvents.empty());
    EXPECT_EQ(sharing->state().sharedVaults.size(), 1u);
}

TEST_F(ProFolderMethodsTest, AFolderHoldingAPlacedSharedVaultCannotBeShared) {
    // The shared vault sits in folder 2, which is inside folder 1. Sharing folder 1 must therefore
    // look through its sub-folders, not just at what it holds directly.
    placeTeamIn(QStringLiteral("2"));
    EXPECT_THROW(wait(engine->makeFolderShared(QStringLiteral("1"), QStringLiteral("Work"), QStringLiteral("0_0"))),
                 CannotShareAFolderAlreadyContainingASharedFolder);
    EXPECT_EQ(sharing->state().sharedVaults.size(), 1u);
}

TEST_F(ProFolderMethodsTest, ASharedFolderTakesItsIdsFromTheNewCounterAndReplacesTheSource) {
    wait(engine->makeFolderShared(QStringLiteral("1"), QStringLiteral("Work"), QStringLiteral("0_0")));
    // The fake server numbers shared vaults in sequence, so the one just created has the number
    // before the next one. The same step finds the new vault in the tests below.
    const int64_t created = sharing->state().nextSharedVaultId - 1;
    const RawProSharedVaultContent shared = serverShared(created, engine->sharedVaults.at(created)->secretKey);
    // The shared folder becomes the vault itself, so no "Work" folder is copied and the counter
    // starts at its content: accounts 1 and 2, connector account 3, "Sub" 4 and the code 5, whose
    // parent changes from 2 to 4.
    EXPECT_EQ(proFolderTestIds(shared.internetAccountList), (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(proFolderTestIds(shared.connectorAccountList), (std::vector<QString>{QStringLiteral("3")}));
    EXPECT_EQ(proFolderTestIds(shared.folderList), (std::vector<QString>{QStringLiteral("4")}));
    ASSERT_EQ(shared.secureCodeList.size(), 1u);
    EXPECT_EQ(shared.secureCodeList[0].id, QStringLiteral("5"));
    EXPECT_EQ(shared.secureCodeList[0].parentID, QStringLiteral("4"));
    const RawProVaultContent main = serverMain();
    EXPECT_TRUE(main.folderList.empty());
    // The new shared vault is placed where the caller asked, here the top, so the user finds it in
    // the main vault after the folder has gone.
    EXPECT_EQ(main.sharedVaultParentMap->value(QString::number(created)), QStringLiteral("0_0"));
}

TEST_F(ProFolderMethodsTest, DeletingAFolderKeepsThePlacedSharedVaultWholeAndPutsItAtTheTop) {
    // Two levels below the top, inside folder 2 of the deleted folder 1, so the deletion meets the
    // shared vault while going through a sub-folder.
    placeTeamIn(QStringLiteral("2"));
    const RawProSharedVaultContent before = serverShared(kTeam, teamKey);
    // The partner cannot be reached: its connector account is kept at the top.
    wait(engine->deleteFolder(QStringLiteral("1"), true, true, true));
    // Deleting a folder of the main vault must not delete what others can see: the shared vault
    // loses its place, which falls back to the top, but none of its accounts.
    EXPECT_EQ(proFolderTestIds(serverShared(kTeam, teamKey).internetAccountList), proFolderTestIds(before.internetAccountList));
    EXPECT_TRUE(team().pendingEvents.empty());
    const RawProVaultContent main = serverMain();
    EXPECT_TRUE(main.folderList.empty());
    EXPECT_EQ(main.sharedVaultParentMap->value(QStringLiteral("4")), QStringLiteral("0_0"));
    ASSERT_EQ(main.connectorAccountList.size(), 1u);
    EXPECT_EQ(main.connectorAccountList[0].parentID, QStringLiteral("0_0"));
    QStringList kept;
    // Reports are filtered by their context, so that one from another part of the engine does not
    // count. A partner that cannot be reached gives the status error; one that answers "PENDING"
    // gives pending, as the next test shows.
    for (const auto& report : m_reporter->reports) {
        if (report.context == QStringLiteral("ProVaultOrchestrator.deleteFolder")) kept << report.message;
    }
    EXPECT_EQ(kept, QStringList{QStringLiteral("ConnectorAccountKeptByPartnerException DeletionStatus.error")});
}

// A connector account of shared vault 4 whose partner does not delete it when
// its folder is deleted: kept in the shared vault's root (no copy in the main
// vault, nothing left below the deleted folder), the partner's answer reported.
TEST_F(ProFolderMethodsTest, AConnectorAccountItsPartnerKeepsInASharedFolderStaysAtTheRootOfItsSharedVault) {
    testsupport::FakeHttpServer partner;
    partner.reply("POST", QStringLiteral("/shop/delete-account-and-data"),
                  testsupport::FakeReply::jsonText(200, R"({"deletionStatus":"PENDING"})"));
    RawProSharedVaultContent& content = team().content;
    content.connectorAccountList = {ConnectorAccountDTO{QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("Shop"),
                                                        partner.origin() + QStringLiteral("/shop"), QStringLiteral("user"),
                                                        QStringLiteral("pw"), std::nullopt, {}}};
    // Raised with the added account, whose id is 4, so the counter still matches the highest id in
    // use.
    content.lastElementID = 4;
    // The engine's content was changed by hand, so the same content is stored on the server under
    // the unchanged stamp. Without this the two sides would differ and the test would no longer
    // start from a synchronised vault.
    sharing->state().sharedVaults.at(kTeam).encryptedData = TessarynCryptographyV2::encryptWithSecretKey(
        QString::fromStdString(content.toJson().dump()), QByteArray::fromBase64(teamKey.toLatin1()));
    engine->rebuildFullState();
    const std::vector<ConnectorAccountDTO> mainAccounts = engine->rawProVaultContent().connectorAccountList;

    wait(engine->deleteFolder(QStringLiteral("sv4/2"), true, true, true));

    EXPECT_EQ(partner.requestCount(), 1u);
    const RawProSharedVaultContent stored = serverShared(kTeam, teamKey);
    EXPECT_EQ(proFolderTestIds(stored.folderList), std::vector<QString>{QStringLiteral("1")});
    ASSERT_EQ(stored.connectorAccountList.size(), 1u);
    // The id is still 4: the account was moved to the root inside its shared vault, not created
    // again there.
    EXPECT_EQ(stored.connectorAccountList[0].id, QStringLiteral("4"));
    EXPECT_EQ(stored.connectorAccountList[0].parentID, QStringLiteral("0_0"));
    EXPECT_TRUE(team().pendingEvents.empty());
    EXPECT_TRUE(engine->eventQueue.empty()) << "no copy in the main vault";
    EXPECT_EQ(engine->rawProVaultContent().connectorAccountList, mainAccounts);
    const auto& accounts = engine->unlockedState()->connectorAccounts;
    // The shown state is checked apart from the content, as its ids have the vault's prefix:
    // element 4 with parent "0_0" appears as "sv4/4" below "sv4/0_0".
    const auto shared = std::find_if(accounts.begin(), accounts.end(),
                                     [](const ConnectorAccountStatePtr& a) { return a->id() == u"sv4/4"; });
    ASSERT_NE(shared, accounts.end());
    EXPECT_EQ((*shared)->parentID(), QStringLiteral("sv4/0_0"));
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("ProVaultOrchestrator.deleteFolder"));
    EXPECT_EQ(m_reporter->reports[0].message, QStringLiteral("ConnectorAccountKeptByPartnerException DeletionStatus.pending"));
}

// The last argument keeps the partner out of it. The status canceled then speaks of the partner's
// side alone, since the account is still removed from the vault and from the server.
TEST_F(ProFolderMethodsTest, AConnectorAccountDeletedWithoutAskingThePartnerIsCanceledAndDeleted) {
    // The shared vault of the fixture holds no connector account, so the first one is account 7 of
    // the main vault.
    const ConnectorAccountStatePtr account = engine->unlockedState()->connectorAccounts.at(0);
    EXPECT_EQ(wait(engine->deleteConnectorAccount(account, true, true, false)), DeletionStatus::canceled);
    EXPECT_TRUE(serverMain().connectorAccountList.empty());
}

TEST_F(ProFolderMethodsTest, ARevokedTargetKeepsTheSource) {
    // The user is no longer a recipient at all, as opposed to being lowered to reader, and again
    // the engine does not know it when the move begins.
    sharing->state().sharedVaults.at(kTeam).recipients.clear();
    // The shared vault dropped with the copy: the move was refused.
    EXPECT_THROW(wait(engine->moveInternetAccount(QStringLiteral("6"), QStringLiteral("sv4/1"), true)),
                 MoveRefusedElementKeptException);
    // No deletion of account 6 may be waiting, or a later synchronisation would remove the one
    // copy that is left.
    EXPECT_TRUE(engine->eventQueue.empty());
    const auto& accounts = engine->rawProVaultContent().internetAccountList;
    EXPECT_TRUE(std::any_of(accounts.begin(), accounts.end(), [](const InternetAccountDTO& a) { return a.id == u"6"; }));
}

// Goes there and back. The code leaves folder 2 for a shared vault of its own placed in that
// folder, then returns to the main vault, this time at the top.
TEST_F(ProFolderMethodsTest, OneCodeSharedAloneEndsInItsOwnSharedVaultPlacedWhereItWas) {
    wait(engine->setupSharedVaultWithUniqueSecureCode(QStringLiteral("5"), QStringLiteral("2")));
    const int64_t created = sharing->state().nextSharedVaultId - 1;
    const RawProSharedVaultContent shared = serverShared(created, engine->sharedVaults.at(created)->secretKey);
    EXPECT_EQ(shared.isOneElementVault, true);
    ASSERT_EQ(shared.secureCodeList.size(), 1u);
    // The new vault counts from 1, so code 5 becomes 1 and lies at the root: the vault stands for
    // the element itself and has no folder of its own.
    EXPECT_EQ(shared.secureCodeList[0].id, QStringLiteral("1"));
    EXPECT_EQ(shared.secureCodeList[0].parentID, QStringLiteral("0_0"));
    EXPECT_EQ(shared.secureCodeList[0].code, QStringLiteral("1234"));
    EXPECT_EQ(sharing->state().sharedVaults.at(created).name, QStringLiteral("-"));
    const RawProVaultContent main = serverMain();
    EXPECT_TRUE(main.secureCodeList.empty());
    EXPECT_EQ(main.sharedVaultParentMap->value(QString::number(created)), QStringLiteral("2"));

    // And back: the copy is uploaded, then the shared vault is deleted.
    wait(engine->unshareSharedSecureCode(stateID(created, QStringLiteral("1")), QStringLiteral("0_0")));
    EXPECT_FALSE(sharing->state().sharedVaults.contains(created));
    EXPECT_FALSE(engine->sharedVaults.contains(created));
    ASSERT_EQ(serverMain().secureCodeList.size(), 1u);
    EXPECT_EQ(serverMain().secureCodeList[0].code, QStringLiteral("1234"));
}

TEST_F(ProFolderMethodsTest, DissolvingASharedFolderCopiesItIntoANewMainFolderThenDeletesIt) {
    wait(engine->unshareFolder(QStringLiteral("sv4/0_0"), QStringLiteral("0_0")));
    EXPECT_FALSE(sharing->state().sharedVaults.contains(kTeam));
    EXPECT_FALSE(engine->sharedVaults.contains(kTeam));
    const RawProVaultContent main = serverMain();
    // The folder is looked up by name because its id in the main vault is a new one. This local
    // hides the fixture's helper of the same name, which would throw here as the shared vault is
    // gone.
    const auto team = std::find_if(main.folderList.begin(), main.folderList.end(),
                                   [](const FolderDTO& f) { return f.name == u"Team"; });
    ASSERT_NE(team, main.folderList.end());
    EXPECT_EQ(team->parentID, QStringLiteral("0_0"));
    std::vector<QString> below;
    // The shared vault's root becomes the folder "Team", so what was at its top now has that
    // folder as parent: A and B, in the order they had.
    for (const FolderDTO& f : main.folderList) {
        if (f.parentID == team->id) below.push_back(f.name);
    }
    EXPECT_EQ(below, (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B")}));
    // The three accounts the main vault started with, plus the one that was in folder A of the
    // shared vault.
    EXPECT_EQ(main.internetAccountList.size(), 4u);
}

TEST_F(ProFolderMethodsTest, AnEditorsChangeReachesTheOwnerAndOutlivesTheFolderTheSharedVaultWasPlacedIn) {
    sharing->state().users.push_back({7, QStringLiteral("bob@company.example"),
                                      TessarynCryptographyV2::generateEncryptionKeyPair().publicKey});
    wait(engine->makeFolderShared(QStringLiteral("2"), QStringLiteral("Sub"), QStringLiteral("1")));
    const int64_t created = sharing->state().nextSharedVaultId - 1;
    const QString key = engine->sharedVaults.at(created)->secretKey;
    // Inviting comes before setting the rights, as the second call changes the level of someone
    // who is already a recipient.
    wait(engine->inviteRecipientToSharedVault(created, QStringLiteral("bob@company.example")));
    wait(engine->updateRecipientsRightsOnSharedVault({7}, created, EditorAccess));

    // Bob, an editor, renames the code on the server.
    RawProSharedVaultContent edited = serverShared(created, key);
    ASSERT_EQ(edited.secureCodeList.size(), 1u);
    edited.secureCodeList[0].name = QStringLiteral("Door (Bob)");
    // Bob's change is written straight into the server's copy, under the key that the engine holds
    // for this vault. The engine has no part in it and learns of it through the synchronisation
    // below.
    testsupport::FakeProSharedVault& onServer = sharing->state().sharedVaults.at(created);
    onServer.encryptedData = TessarynCryptographyV2::encryptWithSecretKey(QString::fromStdString(edited.toJson().dump()),
                                                                          QByteArray::fromBase64(key.toLatin1()));
    // A stamp the engine does not have is what tells it that the stored data changed; with the old
    // one the edit could go unnoticed.
    onServer.lastUpdatedAt = QStringLiteral("stamp-bob");
    wait(engine->launchSharedVaultSynchro(created));
    const QString codeId = stateID(created, edited.secureCodeList[0].id);
    const auto& codes = engine->unlockedState()->secureCodes;
    const auto code = std::find_if(codes.begin(), codes.end(), [&](const SecureCodeStatePtr& c) { return c->id() == codeId; });
    ASSERT_NE(code, codes.end());
    EXPECT_EQ((*code)->name(), QStringLiteral("Door (Bob)"));

    // Alice deletes the folder the shared vault sits in: Bob keeps every item, Alice sees it at the top.
    wait(engine->deleteFolder(QStringLiteral("1"), true, false, true));
    // Read from the server, which is what Bob would receive: deleting Alice's folder must not turn
    // into a deletion inside the shared vault.
    EXPECT_EQ(serverShared(created, key).secureCodeList.size(), 1u);
    EXPECT_EQ(serverShared(created, key).secureCodeList[0].name, QStringLiteral("Door (Bob)"));
    const auto& folders = engine->unlockedState()->folders;
    // A shared vault is shown as a folder whose id is its root, so its place in Alice's vault is
    // the parent of that folder.
    const QString root = stateID(created, QStringLiteral("0_0"));
    const auto shown = std::find_if(folders.begin(), folders.end(), [&](const FolderStatePtr& f) { return f->id() == root; });
    ASSERT_NE(shown, folders.end());
    EXPECT_EQ((*shown)->parentID(), QStringLiteral("0_0"));
}

// ---- a move between vaults whose copy's upload fails ----------------------------------------

enum class ProCopyFault { serverErrorBefore, serverErrorAfter, answerLost, refused, notWritten };

// What is moved: the main vault's account 6, code 5, connector account 7 or
// folder 2 "Sub" (holding code 5) into shared vault 4's root, or a code
// "Alarm" made in shared vault 4 into the main root.
enum class ProMovedKind { account, code, connectorAccount, folder, sharedCode };

// One move and the one thing that goes wrong during it. The name becomes part of the test's name,
// so it has to be unique in the table and made of letters and digits.
struct ProCopyFaultCase {
    const char* name;
    ProMovedKind kind;
    ProCopyFault fault;
};

// The names of a content's elements (folders included).
template <class Content>
QStringList proMovedNames(const Content& content) {
    // Names are compared because a copy gets a new id in its new vault. Repeated names are kept,
    // so an element that ended up twice is counted twice.
    QStringList names;
    for (const auto& a : content.internetAccountList) names << a.name;
    for (const auto& c : content.secureCodeList) names << c.name;
    for (const auto& k : content.connectorAccountList) names << k.name;
    for (const auto& f : content.folderList) names << f.name;
    return names;
}

// Runs the moves of the table on the folder fixture, and adds a view of what the user sees across
// the main and the shared vault.
class ProCopyFaultTest : public ProFolderMethodsTest, public ::testing::WithParamInterface<ProCopyFaultCase> {
protected:
    void TearDown() override {
        // The case that blocks the unsent-edits file leaves a directory at its path. It is removed
        // here too, in case an assertion ended the test before it could do so itself, since other
        // tests would then find the path taken.
        QDir(pendingPath()).removeRecursively();
        ProFolderMethodsTest::TearDown();
    }
    static QString pendingPath() { return TessarynFiles::getFile(ProPendingEdits::fileName(proapitest::kVaultIndex)); }
    // Names the state shows, with whether each lies in a shared vault.
    std::vector<std::pair<QString, bool>> shownNames() const {
        std::vector<std::pair<QString, bool>> names;
        const auto state = engine->unlockedState();
        const auto add = [&names](const auto& list) {
            for (const auto& e : list) names.emplace_back(e->name(), elementid::isShared(e->id()));
        };
        add(state->internetAccounts);
        add(state->secureCodes);
        add(state->connectorAccounts);
        for (const FolderStatePtr& folder : state->folders) {
            // The root of a shared vault is shown as a folder as well. It is left out because
            // "Team" is a container and not one of the elements being followed.
            if (!folder->isSharedVault()) names.emplace_back(folder->name(), elementid::isShared(folder->id()));
        }
        return names;
    }
};

// Whatever goes wrong with the copy's upload, each element must exist exactly once after the next
// synchronisations: in the target when the message promises that the move will finish, at its old
// place when it says the element was kept.
TEST_P(ProCopyFaultTest, TheElementEndsOnceWhereTheMessageSays) {
    const ProCopyFaultCase& c = GetParam();
    const bool intoShared = c.kind != ProMovedKind::sharedCode;
    // The code to move out has to exist in the shared vault first. It is created before any fault
    // is set, so its own upload goes through.
    if (!intoShared) wait(engine->createSecureCode(QStringLiteral("9999"), QStringLiteral("Alarm"), std::nullopt,
                                                   QStringLiteral("sv4/0_0")));
    // Moving the folder also moves the code inside it, so both names are followed; the other cases
    // move a single element.
    const QStringList names = c.kind == ProMovedKind::account            ? QStringList{"Account 6"}
                              : c.kind == ProMovedKind::code             ? QStringList{"Door"}
                              : c.kind == ProMovedKind::connectorAccount ? QStringList{"Partner"}
                              : c.kind == ProMovedKind::folder           ? QStringList{"Sub", "Door"}
                                                                         : QStringList{"Alarm"};
    // The fault has to hit the upload of the copy, and a copy is uploaded to the vault it goes
    // into: the shared vault's route when moving in, the main vault's when moving out.
    const QString route = intoShared ? QStringLiteral("update-shared-vault-data") : QStringLiteral("update-vault-data");
    const QString path = testsupport::FakeProServer::pathOf(route);
    // Shared by the three faults of the connection or the server. From the client's side they look
    // alike, since a failed answer does not tell whether the data was stored, so the move is
    // promised for later in each of them.
    std::string expected = "MoveFinishedAtNextSynchronisationException";
    switch (c.fault) {
        case ProCopyFault::serverErrorBefore:
            // The server answers with an error and stores nothing, so the copy is still missing
            // there and has to be sent again.
            pro->http().injectFault("POST", path, testsupport::FakeReply::status(500), testsupport::FaultTiming::beforeEffect);
            break;
        case ProCopyFault::serverErrorAfter:
            // The server stores the copy and then answers with an error. Sending it again without
            // noticing would create the element twice.
            pro->http().injectFault("POST", path, testsupport::FakeReply::status(500), testsupport::FaultTiming::afterEffect);
            break;
        case ProCopyFault::answerLost:
            // The copy is stored here too, but the connection is cut before an answer arrives.
            pro->http().injectFault("POST", path, testsupport::FakeReply::dropConnection(),
                                    testsupport::FaultTiming::afterEffect);
            break;
        case ProCopyFault::refused:
            // Lowered to reader on the server meanwhile.
            sharing->recipientOf(kTeam, sharing->state().myUserId)->accessLevel = QStringLiteral("reader");
            expected = "MoveRefusedElementKeptException";
            break;
        case ProCopyFault::notWritten:
            // The unsent-edits file cannot be written and the server is not
            // reached before any upload.
            ASSERT_TRUE(QDir().mkpath(pendingPath()));
            pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("get-shared-vault-data")),
                                    testsupport::FakeReply::status(500), testsupport::FaultTiming::beforeEffect);
            expected = "MoveNotSavedElementKeptException";
            break;
    }
    // The id of "Alarm" was given out by the shared vault's counter, so it is looked up by name.
    // In the other cases there is no such code and the empty string is not used.
    const QString sharedCode = [&] {
        for (const auto& code : engine->unlockedState()->secureCodes) {
            if (code->name() == QStringLiteral("Alarm")) return code->id();
        }
        return QString();
    }();
    const QString target = QStringLiteral("sv4/0_0");
    // Starts the move that the case asks for and hands back its task. The code moved out of the
    // shared vault leaves the switch and uses the last line, as it has a different source and
    // target.
    const auto moving = [&]() -> QCoro::Task<> {
        switch (c.kind) {
            case ProMovedKind::account: return engine->moveInternetAccount(QStringLiteral("6"), target, true);
            case ProMovedKind::code: return engine->moveSecureCode(QStringLiteral("5"), target, true);
            case ProMovedKind::connectorAccount: return engine->moveConnectorAccount(QStringLiteral("7"), target, true);
            case ProMovedKind::folder: return engine->moveFolder(QStringLiteral("2"), target, true, true);
            case ProMovedKind::sharedCode: break;
        }
        return engine->moveSecureCode(sharedCode, QStringLiteral("0_0"), true);
    };
    EXPECT_EQ(proapitest::outcomeOf(moving()), expected);
    // True for the faults after which the move is to be completed later, false for the two after
    // which the element stays where it was.
    const bool moved = c.fault != ProCopyFault::refused && c.fault != ProCopyFault::notWritten;
    if (c.fault == ProCopyFault::notWritten) {
        EXPECT_TRUE(team().pendingEvents.empty()) << "the copy taken back";
        // The path is freed before the synchronisations below, which may need to write the file.
        QDir(pendingPath()).removeRecursively();
    }
    // The user's own level again, for the synchronisations that follow.
    sharing->recipientOf(kTeam, sharing->state().myUserId)->accessLevel = QStringLiteral("owner");

    // The next synchronisations.
    for (int round = 0; round < 2; ++round) wait(engine->launchFullSynchro());
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_TRUE(team().pendingEvents.empty());

    const std::vector<std::pair<QString, bool>> shown = shownNames();
    // True when the element should end in the shared vault. A finished move in gives true == true,
    // so shared; a refused move in gives false == true, so main; a finished move out gives true ==
    // false, so main.
    const bool landsShared = moved == intoShared;
    const QStringList inShared = proMovedNames(serverShared(kTeam, teamKey));
    const QStringList inMain = proMovedNames(serverMain());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Counted over both vaults first, so a duplicate fails even when one of the two is in the
        // right place; the next check then adds the place.
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [&](const auto& e) { return e.first == name; }), 1);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), std::pair{name, landsShared}), 1)
            << (moved ? "in the target" : "where it was");
        // The stored blobs must agree with the screen: one in the vault where the element ends and
        // none in the other, or another device would show something else.
        EXPECT_EQ(inShared.count(name), landsShared ? 1 : 0);
        EXPECT_EQ(inMain.count(name), landsShared ? 0 : 1);
    }
}

// A choice of pairs rather than each kind with each fault. The refused and notWritten faults are
// paired with moves into the shared vault alone, since they are set up on that vault's rights and
// on its fetch.
const ProCopyFaultCase kProCopyFaultCases[] = {
    {"Account500Before", ProMovedKind::account, ProCopyFault::serverErrorBefore},
    {"Account500After", ProMovedKind::account, ProCopyFault::serverErrorAfter},
    {"AccountAnswerLost", ProMovedKind::account, ProCopyFault::answerLost},
    {"AccountNotWritten", ProMovedKind::account, ProCopyFault::notWritten},
    {"Code500After", ProMovedKind::code, ProCopyFault::serverErrorAfter},
    {"CodeRefused", ProMovedKind::code, ProCopyFault::refused},
    {"Connector500Before", ProMovedKind::connectorAccount, ProCopyFault::serverErrorBefore},
    {"Connector500After", ProMovedKind::connectorAccount, ProCopyFault::serverErrorAfter},
    {"ConnectorAnswerLost", ProMovedKind::connectorAccount, ProCopyFault::answerLost},
    {"ConnectorRefused", ProMovedKind::connectorAccount, ProCopyFault::refused},
    {"Folder500Before", ProMovedKind::folder, ProCopyFault::serverErrorBefore},
    {"FolderAnswerLost", ProMovedKind::folder, ProCopyFault::answerLost},
    {"FolderRefused", ProMovedKind::folder, ProCopyFault::refused},
    {"OutOfShared500Before", ProMovedKind::sharedCode, ProCopyFault::serverErrorBefore},
    {"OutOfShared500After", ProMovedKind::sharedCode, ProCopyFault::serverErrorAfter},
    {"OutOfSharedAnswerLost", ProMovedKind::sharedCode, ProCopyFault::answerLost},
};

// Without this function the tests would be numbered, and a failure would not show which move and
// which fault it was.
INSTANTIATE_TEST_SUITE_P(Moves, ProCopyFaultTest, ::testing::ValuesIn(kProCopyFaultCases),
                         [](const ::testing::TestParamInfo<ProCopyFaultCase>& info) {
                             return std::string(info.param.name);
                         });

// Sharing a folder goes on as a move does: the copies' upload failing, the
// folder goes and the next synchronisation sends them.
TEST_F(ProFolderMethodsTest, AFolderSharedWhileItsCopiesFailToUploadHoldsEachElementOnce) {
    // The copies are stored although the answer is an error, so the synchronisation that follows
    // has to recognise them instead of adding them again.
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-shared-vault-data")),
                            testsupport::FakeReply::status(500), testsupport::FaultTiming::afterEffect);
    // Raises nothing in spite of the failed upload, unlike a plain move, which reports that it
    // will be finished later.
    wait(engine->makeFolderShared(QStringLiteral("2"), QStringLiteral("Sub"), QStringLiteral("1")));
    const int64_t created = sharing->state().nextSharedVaultId - 1;
    ASSERT_TRUE(engine->sharedVaults.contains(created));
    // One event and not two: the folder "Sub" became the vault itself, so the code is all there
    // was to copy.
    EXPECT_EQ(engine->sharedVaults.at(created)->pendingEvents.size(), 1u) << "the copy waits";

    wait(engine->launchFullSynchro());
    EXPECT_TRUE(engine->sharedVaults.at(created)->pendingEvents.empty());
    const RawProSharedVaultContent shared = serverShared(created, engine->sharedVaults.at(created)->secretKey);
    EXPECT_EQ(proMovedNames(shared), QStringList{"Door"});
    const RawProVaultContent main = serverMain();
    EXPECT_FALSE(proMovedNames(main).contains(QStringLiteral("Door")));
    EXPECT_FALSE(proMovedNames(main).contains(QStringLiteral("Sub")));
    // Counts over the main and the shared vaults together, so a code left in the main vault would
    // give 2.
    int doors = 0;
    for (const auto& code : engine->unlockedState()->secureCodes) doors += code->name() == QStringLiteral("Door");
    EXPECT_EQ(doors, 1);
}

// Sharing one element alone is such a move: its copy kept for the next
// synchronisation does not fail the sharing, and the element ends once, shared.
TEST_F(ProFolderMethodsTest, AnElementSharedAloneWhileItsCopyFailsToUploadIsSharedOnce) {
    // Fails before anything is stored, the opposite of the previous test: here the waiting copy is
    // the only one on its way to the server, and the synchronisation has to deliver it.
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-shared-vault-data")),
                            testsupport::FakeReply::status(500), testsupport::FaultTiming::beforeEffect);
    wait(engine->setupSharedVaultWithUniqueSecureCode(QStringLiteral("5"), QStringLiteral("2")));
    const int64_t created = sharing->state().nextSharedVaultId - 1;
    ASSERT_TRUE(engine->sharedVaults.contains(created));
    EXPECT_EQ(engine->sharedVaults.at(created)->pendingEvents.size(), 1u) << "the copy waits";

    wait(engine->launchFullSynchro());
    EXPECT_TRUE(engine->sharedVaults.at(created)->pendingEvents.empty());
    EXPECT_EQ(proMovedNames(serverShared(created, engine->sharedVaults.at(created)->secretKey)), QStringList{"Door"});
    EXPECT_FALSE(proMovedNames(serverMain()).contains(QStringLiteral("Door")));
    int doors = 0;
    for (const auto& code : engine->unlockedState()->secureCodes) doors += code->name() == QStringLiteral("Door");
    EXPECT_EQ(doors, 1);
}

// Adds a fake personal server and registers an API object that points to it, for an upload of the
// main vault that cannot reach the Pro server.
class ProFolderGivenUpTest : public ProFolderMethodsTest {
protected:
    void SetUp() override {
        ProFolderMethodsTest::SetUp();
        personal = std::make_unique<testsupport::FakePersonalServer>();
        moves = std::make_unique<testsupport::FakeProServerRedirections>(*personal);
        // The registry is shared by the whole process, so what is registered here would stay in
        // place for later tests if TearDown did not remove it.
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), personal->origin()));
    }
    void TearDown() override {
        testsupport::drainEvents();
        // The API object points to the personal server, so it is unregistered before that server
        // goes, and the redirections built on the server are destroyed before it.
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        moves.reset();
        personal.reset();
        ProFolderMethodsTest::TearDown();
    }
    std::unique_ptr<testsupport::FakePersonalServer> personal;
    std::unique_ptr<testsupport::FakeProServerRedirections> moves;
};

// Taking an element out of a shared vault ends by deleting that vault, which may happen only once
// the copy is stored in the main vault. Here the connection drops before the server stores
// anything, so the vault must survive on both sides.
TEST_F(ProFolderGivenUpTest, AMainUploadGivenUpQuietlyKeepsTheSharedVaultAndTheSource) {
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                            testsupport::FakeReply::dropConnection(), testsupport::FaultTiming::beforeEffect);
    // Raised so that the caller knows the sharing has not ended, even though the upload itself
    // gave up without an error of its own.
    EXPECT_THROW(wait(engine->unshareSharedInternetAccount(QStringLiteral("sv4/3"), QStringLiteral("0_0"))),
                 ProCopyNotUploadedException);
    EXPECT_TRUE(sharing->state().sharedVaults.contains(kTeam));
    EXPECT_TRUE(engine->sharedVaults.contains(kTeam));
    EXPECT_EQ(engine->eventQueue.size(), 1u);  // the copy waits for the next upload
}

}  // namespace
