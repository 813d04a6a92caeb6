// The synchronisation of Pro shared vaults against the fake Pro server and its
// shared-vault routes, alone and inside a full synchronisation.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/stories/pro_vault/ProPendingEdits.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include "business_logic/stories/pro_vault/ProSynchroTestEvents.h"
#include "support/FakeProSharedVaults.h"

#include <map>
#include <set>

using namespace proenginetest;
using testsupport::FakeReply;

namespace {

// The identifier under which the same shared vault is registered in the engine and on the fake
// server; the two must agree for a synchronisation to find it.
constexpr int64_t kSharedId = 12;

// Returns a pointer into the given content, or null if no account has that id. It is valid while
// that content lives and its list is unchanged, so a pointer taken from a temporary may be used
// within the same expression only.
const InternetAccountDTO* proSharedAccount(const RawProSharedVaultContent& content, const QString& id) {
    for (const InternetAccountDTO& account : content.internetAccountList) {
        if (account.id == id) return &account;
    }
    return nullptr;
}

// Starts each test with an unlocked engine and one shared vault whose local copy and server copy
// agree in content, stamp and name. A test then changes one side, or queues edits, and looks at
// what was sent and what both sides hold afterwards.
class ProSharedSynchroTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        // The hooks are static and outlive a test, so they are cleared before this test installs
        // its own and again in TearDown.
        ProSynchroHooks::reset();
        // The real refresh is replaced by a counter, so tests can check that a full
        // synchronisation reached this step without the work behind it.
        ProSynchroHooks::getProVaultBrowserSetupPreferences = [this](std::shared_ptr<ProVaultEngine>) -> QCoro::Task<> {
            ++preferenceRefreshes;
            co_return;
        };
        // Adds the shared-vault routes to the fake server that the base fixture has already
        // created, hence after its SetUp.
        sharing = std::make_unique<testsupport::FakeProSharedVaults>(*pro);
        unlockEngine(proContentOf({}));
        // Taking over the server's stamp makes the main vault count as up to date, so the tests
        // start without a difference there.
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        // The server must know the same public keys as the unlocked content, or the engine and the
        // server would disagree about the user's identity.
        pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
        pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;

        // One random 32-byte key in base64, shared by the local orchestrator, the server's copy
        // and the other member in later tests. Each side can open what another one sealed.
        key = testsupport::FakeProServer::randomBase64(32);
        RawProSharedVaultContent local;
        // The counter equals the highest id in use, so the next local creation is "5". The tests
        // below rely on that number.
        local.lastElementID = 4;
        local.internetAccountList = {proAccount(QStringLiteral("4"), QStringLiteral("p4"))};
        // The local side starts at "stamp-1" with owner access. The stamp is what a
        // synchronisation compares with the server's to see whether somebody else wrote.
        engine->sharedVaults[kSharedId] = std::make_shared<ProSharedVaultOrchestrator>(
            OwnerAccess, QStringLiteral("sealed-key"), QStringLiteral("stamp-1"), QStringLiteral("Team"), local,
            kSharedId, key);
        // The server gets the same content and stamp, so without further changes there is nothing
        // to adopt and nothing to upload.
        serverHolds(local, QStringLiteral("stamp-1"), QStringLiteral("Team"), QStringLiteral("owner"));
    }

    void TearDown() override {
        // Events still waiting are run while the engine and the servers exist, so that no late
        // continuation reaches an object destroyed below.
        testsupport::drainEvents();
        // The installed hook captures this fixture, so it must not stay behind once the fixture is
        // gone.
        ProSynchroHooks::reset();
        // The engine goes before the shared-vault routes and before the base fixture's server,
        // which it talks to.
        engine.reset();
        sharing.reset();
        ProEngineTest::TearDown();
    }

    // Puts a whole new version of the shared vault on the server, as if another member had stored
    // it. It replaces any version already there, so each call also sets the stamp, the name and
    // the access level.
    void serverHolds(const RawProSharedVaultContent& content, const QString& stamp, const QString& name,
                     const QString& level) {
        testsupport::FakeProSharedVault vault;
        vault.id = kSharedId;
        vault.name = name;
        // Sealed with the shared vault's key in its raw form. The key is kept as base64 text and
        // decoded for each use.
        vault.encryptedData = TessarynCryptographyV2::encryptWithSecretKey(
            QString::fromStdString(content.toJson().dump()), QByteArray::fromBase64(key.toLatin1()));
        vault.lastUpdatedAt = stamp;
        // This user becomes the sole recipient, with the given level. The recipient count and the
        // access level that the engine adopts come from this entry.
        vault.recipients = {{sharing->state().myUserId, level, QStringLiteral("sealed-key")}};
        sharing->state().sharedVaults[kSharedId] = vault;
    }

    // Opens what the server holds at this moment, so checks on it cover the upload and its
    // encryption and not just the local view.
    RawProSharedVaultContent serverContent() const {
        const DecryptionResult clear = TessarynCryptographyV2::decryptWithSecretKey(
            sharing->state().sharedVaults.at(kSharedId).encryptedData, QByteArray::fromBase64(key.toLatin1()));
        // A stored text that does not open with the shared key is a failure in itself; the
        // exception names it before any parsing is tried.
        if (!clear.isSuccess) throw std::runtime_error("the stored shared vault does not open");
        return RawProSharedVaultContent::fromJson(parseJson(clear.decryptedText->toStdString()));
    }

    // Uses at(), so it throws if the engine has dropped the shared vault instead of adding an
    // empty entry to the map.
    ProSharedVaultOrchestrator& shared() { return *engine->sharedVaults.at(kSharedId); }

    QCoro::Task<> synchroniseAlone() {
        // The synchronisation lock is taken first and held by the scope until this coroutine ends,
        // so the awaited work runs entirely under it. The scope is passed on as evidence that the
        // lock is held.
        SyncScope scope = co_await syncLock().acquire();
        auto running = engine->_launchProSharedVaultSynchro(scope, kSharedId);
        co_await std::move(running);
    }

    // Another member's copy of the shared vault, synchronised with the same server.
    QCoro::Task<> synchroniseMember(std::shared_ptr<ProSharedVaultOrchestrator> member) {
        SyncScope scope = co_await syncLock().acquire();
        // The member object is called directly and is not registered in the engine, so its content
        // and queue stay apart from this user's. It goes through the same API and lock, which
        // makes the server's copy the one thing they share.
        auto running = member->synchroniseSharedVault(engine->proApi(), scope, {});
        co_await std::move(running);
    }

    std::unique_ptr<testsupport::FakeProSharedVaults> sharing;
    // Base64 text of the shared vault's symmetric key; encryption and decryption in the helpers
    // decode it.
    QString key;
    int preferenceRefreshes = 0;
};

TEST_F(ProSharedSynchroTest, UnchangedStampAndNothingPendingFetchesOnceAndUploadsNothing) {
    wait(synchroniseAlone());
    // The data is fetched even with an unchanged local stamp, as the server's stamp and recipients
    // are learnt from that answer.
    EXPECT_EQ(pro->countOf(QStringLiteral("get-shared-vault-data")), 1u);
    EXPECT_EQ(pro->countOf(QStringLiteral("update-shared-vault-data")), 0u);
    EXPECT_EQ(shared().lastUpdatedAt, QStringLiteral("stamp-1"));
    // The count comes from the single recipient that serverHolds registered.
    EXPECT_EQ(engine->nbRecipients.value()->at(kSharedId), 1);
}

TEST_F(ProSharedSynchroTest, ChangedStampWithNothingPendingAdoptsNameLevelAndContent) {
    RawProSharedVaultContent server;
    // The server's version has a higher counter, another account, a new name and a lower access
    // level, so each adopted value differs from the local one.
    server.lastElementID = 7;
    server.internetAccountList = {proAccount(QStringLiteral("7"), QStringLiteral("p7"))};
    serverHolds(server, QStringLiteral("stamp-2"), QStringLiteral("Team renamed"), QStringLiteral("reader"));
    wait(synchroniseAlone());
    // Adopting somebody else's version must not write anything back.
    EXPECT_EQ(pro->countOf(QStringLiteral("update-shared-vault-data")), 0u);
    EXPECT_EQ(shared().lastUpdatedAt, QStringLiteral("stamp-2"));
    EXPECT_EQ(shared().name, QStringLiteral("Team renamed"));
    EXPECT_EQ(shared().accessLevel, ReaderAccess);
    // The counter is adopted together with the content. If it stayed at 4, later local creations
    // could take ids that are already used up.
    EXPECT_EQ(shared().content.lastElementID, 7);
    ASSERT_EQ(shared().content.internetAccountList.size(), 1u);
}

TEST_F(ProSharedSynchroTest, ChangedStampReplaysPendingEditsAfterTheServerCounter) {
    RawProSharedVaultContent server;
    server.lastElementID = 7;
    server.internetAccountList = {proAccount(QStringLiteral("7"), QStringLiteral("p7"))};
    serverHolds(server, QStringLiteral("stamp-2"), QStringLiteral("Team"), QStringLiteral("owner"));
    // The local edits use ids "5" and "6", given out after local counter 4, while the server has
    // meanwhile reached 7. On replay the creations get 8 and 9, and the renaming in between must
    // follow from "5" to "8".
    shared().pendingEvents = {synchroCreation(QStringLiteral("5"), QStringLiteral("A")),
                              InternetAccountNameEditionEvent{QStringLiteral("5"), QStringLiteral("A edited"),
                                                              synchroTestDate()},
                              synchroCreation(QStringLiteral("6"), QStringLiteral("B"))};

    wait(synchroniseAlone());

    const std::vector<Json> uploads = pro->bodiesOf(QStringLiteral("update-shared-vault-data"));
    ASSERT_EQ(uploads.size(), 1u);
    // The upload names the stamp just fetched, not the local "stamp-1": the edits now build on the
    // server's newer version, and with the old stamp the server would see an outdated write.
    EXPECT_EQ(uploads[0].at("lastUpdatedAt").get<std::string>(), "stamp-2");
    const RawProSharedVaultContent stored = serverContent();
    // Two creations after counter 7 give 9.
    EXPECT_EQ(stored.lastElementID, 9);
    ASSERT_NE(proSharedAccount(stored, QStringLiteral("8")), nullptr);
    // The name shows that the edit was redirected along with its creation. Left on "5", it would
    // have found no account.
    EXPECT_EQ(proSharedAccount(stored, QStringLiteral("8"))->name, QStringLiteral("A edited"));
    ASSERT_NE(proSharedAccount(stored, QStringLiteral("9")), nullptr);
    EXPECT_EQ(proSharedAccount(stored, QStringLiteral("5")), nullptr);
    // The server's own "7" plus the replayed "8" and "9"; the local account "4" is not in the
    // server's version and does not come back.
    EXPECT_EQ(stored.internetAccountList.size(), 3u);
    EXPECT_EQ(shared().content, stored);
    EXPECT_TRUE(shared().pendingEvents.empty());
    // The local stamp must become the one the server assigned to this upload. Otherwise the next
    // synchronisation would take its own write for somebody else's.
    EXPECT_EQ(shared().lastUpdatedAt, sharing->state().sharedVaults.at(kSharedId).lastUpdatedAt);
    // Statistics and public details of the uploaded content; no password.
    const testsupport::FakeProSharedVault& vault = sharing->state().sharedVaults.at(kSharedId);
    EXPECT_EQ(vault.lastVaultStats.at("nbAccounts").get<int64_t>(), 3);
    EXPECT_EQ(vault.lastContentDetails.at("accounts").size(), 3u);
    EXPECT_EQ(vault.lastContentDetails.dump().find("pw-"), std::string::npos);
}

TEST_F(ProSharedSynchroTest, UnchangedStampUploadsPendingEditsWithItsOwnStamp) {
    // Nobody else wrote, so no renumbering is needed and the creation keeps "5" on the server.
    shared().pendingEvents = {synchroCreation(QStringLiteral("5"), QStringLiteral("A"))};
    wait(synchroniseAlone());
    const std::vector<Json> uploads = pro->bodiesOf(QStringLiteral("update-shared-vault-data"));
    ASSERT_EQ(uploads.size(), 1u);
    // The local stamp still matches the server's, so the upload builds on it.
    EXPECT_EQ(uploads[0].at("lastUpdatedAt").get<std::string>(), "stamp-1");
    EXPECT_NE(proSharedAccount(serverContent(), QStringLiteral("5")), nullptr);
    EXPECT_TRUE(shared().pendingEvents.empty());
}

TEST_F(ProSharedSynchroTest, OutdatedKeepsTheQueueAndTheStamp) {
    shared().pendingEvents = {synchroCreation(QStringLiteral("5"), QStringLiteral("A"))};
    // The refusal arrives as a successful HTTP answer with an error field, so the status code
    // alone would make it look accepted.
    pro->reply(QStringLiteral("update-shared-vault-data"), FakeReply::json(200, Json{{"error", "outdated"}}));
    EXPECT_EQ(proapitest::outcomeOf(synchroniseAlone()), "OutdatedDataException");
    // The edit was not stored, so it must stay queued, and the stamp must not move, for the next
    // synchronisation to try again.
    EXPECT_EQ(shared().pendingEvents.size(), 1u);
    EXPECT_EQ(shared().lastUpdatedAt, QStringLiteral("stamp-1"));
}

TEST_F(ProSharedSynchroTest, AFailedUploadAfterAReplayNeverDuplicatesOnTheNextTry) {
    RawProSharedVaultContent server;
    // An empty server version with counter 7, so the replayed creation "5" is sent as "8".
    server.lastElementID = 7;
    serverHolds(server, QStringLiteral("stamp-2"), QStringLiteral("Team"), QStringLiteral("owner"));
    shared().pendingEvents = {synchroCreation(QStringLiteral("5"), QStringLiteral("A"))};
    // The failure happens at the upload, after the edits have already been replayed over the
    // server's version in memory.
    pro->replySequence(QStringLiteral("update-shared-vault-data"), {FakeReply::json(500, Json::object())});
    EXPECT_NE(proapitest::outcomeOf(synchroniseAlone()), "ok");
    // Keeping the old stamp makes the next attempt see the same difference and start again from
    // the server's version. Had the half-finished replay been kept, its creation could be added a
    // second time.
    EXPECT_EQ(shared().lastUpdatedAt, QStringLiteral("stamp-1"));
    EXPECT_EQ(shared().pendingEvents.size(), 1u);

    // The server answers again.
    testsupport::FakeProSharedVaults restored(*pro);
    // A new set of shared-vault routes takes over from the failing answer, starting with a copy of
    // the current state. From here on the stored vault is read from this object and not from the
    // fixture's.
    restored.state() = sharing->state();
    wait(synchroniseAlone());
    // Does the work of serverContent on the replacement state, since that helper reads the
    // fixture's server.
    const RawProSharedVaultContent stored = [&] {
        const DecryptionResult clear = TessarynCryptographyV2::decryptWithSecretKey(
            restored.state().sharedVaults.at(kSharedId).encryptedData, QByteArray::fromBase64(key.toLatin1()));
        return RawProSharedVaultContent::fromJson(parseJson(clear.decryptedText->toStdString()));
    }();
    ASSERT_EQ(stored.internetAccountList.size(), 1u);
    // A single account with id "8" and counter 8 shows one creation numbered from 7. A replay of
    // the first attempt's leftovers would give a second account or a higher number.
    EXPECT_EQ(stored.internetAccountList[0].id, QStringLiteral("8"));
    EXPECT_EQ(stored.lastElementID, 8);
    EXPECT_TRUE(shared().pendingEvents.empty());
    EXPECT_EQ(shared().content, stored);
}

// An upload the server stored without answering (plain, or replayed over a
// newer server copy): the next synchronisation recognises it instead of
// creating its elements a second time; edits made since follow its ids.
TEST_F(ProSharedSynchroTest, AnUploadStoredWithoutAnAnswerIsNotSentAgain) {
    // Both passes run in one fixture, so the local content, the stamp and the server's version are
    // put back by hand at the start of each.
    for (const bool replayed : {false, true}) {
        SCOPED_TRACE(replayed ? "replayed" : "plain");
        RawProSharedVaultContent local;
        local.lastElementID = 4;
        local.internetAccountList = {proAccount(QStringLiteral("4"), QStringLiteral("p4"))};
        shared().content = local;
        shared().lastUpdatedAt = QStringLiteral("stamp-1");
        RawProSharedVaultContent server = local;
        // In the replayed pass the server's counter is ahead and its stamp is newer, so the
        // creation goes up under "8" while the local queue still calls it "5".
        if (replayed) server.lastElementID = 7;
        // The local counter gave out "5" to the creation below.
        shared().content.lastElementID = 5;
        serverHolds(server, replayed ? QStringLiteral("stamp-2") : QStringLiteral("stamp-1"), QStringLiteral("Team"),
                    QStringLiteral("owner"));
        shared().pendingEvents = {synchroCreation(QStringLiteral("5"), QStringLiteral("A"))};
        // Uploads of the earlier pass are still counted, so the check below compares with this
        // starting value.
        const std::size_t uploads = pro->countOf(QStringLiteral("update-shared-vault-data"));
        // The fault comes after the server has handled the request: the upload is stored, but the
        // client sees a broken connection and can't know that.
        pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-shared-vault-data")),
                                replayed ? FakeReply::resetConnection() : FakeReply::dropConnection(),
                                testsupport::FaultTiming::afterEffect);
        EXPECT_NE(proapitest::outcomeOf(synchroniseAlone()), "ok");
        EXPECT_EQ(pro->countOf(QStringLiteral("update-shared-vault-data")), uploads + 1);  // sent once

        // The user goes on editing with the local id "5". In the replayed pass the server knows
        // this account as "8", so the renaming has to be redirected although its creation is not
        // sent again.
        shared().pendingEvents.push_back(
            InternetAccountNameEditionEvent{QStringLiteral("5"), QStringLiteral("A late"), synchroTestDate()});
        shared().pendingEvents.push_back(synchroCreation(QStringLiteral("6"), QStringLiteral("C")));
        // Moved by hand for creation "6", as its event is put straight into the queue.
        shared().content.lastElementID = 6;
        wait(synchroniseAlone());

        const RawProSharedVaultContent stored = serverContent();
        // In the plain pass the local ids stand: "5" and "6". In the replayed pass the counter 7
        // gives "8" to the first creation and "9" to the one made later.
        const QString a = replayed ? QStringLiteral("8") : QStringLiteral("5");
        const QString c = replayed ? QStringLiteral("9") : QStringLiteral("6");
        // The original "4", the recognised creation and the later one. A fourth account would mean
        // that the lost upload was sent twice.
        EXPECT_EQ(stored.internetAccountList.size(), 3u);
        ASSERT_NE(proSharedAccount(stored, a), nullptr);
        EXPECT_EQ(proSharedAccount(stored, a)->name, QStringLiteral("A late"));
        ASSERT_NE(proSharedAccount(stored, c), nullptr);
        EXPECT_EQ(proSharedAccount(stored, c)->name, QStringLiteral("C"));
        if (replayed) {
            EXPECT_EQ(stored.lastElementID, 9);
        }
        EXPECT_EQ(shared().content, stored);
        EXPECT_EQ(shared().lastUpdatedAt, sharing->state().sharedVaults.at(kSharedId).lastUpdatedAt);
        EXPECT_TRUE(shared().pendingEvents.empty());
        // Once nothing is pending, the file of unsent edits must be gone too, or the next unlock
        // would restore edits that are already stored.
        EXPECT_FALSE(QFile::exists(TessarynFiles::getFile(ProPendingEdits::fileName(kVaultIndex))));
    }
}

// A creation's upload is stored, then its connection lost; another member
// stores a change of theirs before this user synchronises again. The lost
// upload is found in the server's content by the account it created (its id
// and values), and only what followed it goes up: each account once, on the
// server and in both members' views.
TEST_F(ProSharedSynchroTest, AnUploadStoredWithoutAnAnswerIsFoundAfterAnotherMemberWrote) {
    for (const bool editsAfter : {false, true}) {
        SCOPED_TRACE(editsAfter ? "edits here after it" : "nothing else here");
        // The second pass goes on with the vault the first one left behind, so the tag keeps its
        // names apart and the counts of 1 below stay meaningful.
        const QString tag = editsAfter ? QStringLiteral("B") : QStringLiteral("A");
        // The id comes from the content's own counter, so it fits whatever the previous pass has
        // stored.
        shared().pendingEvents = {synchroCreation(shared().content.nextElementID(), QStringLiteral("Mine ") + tag)};
        // The creation is on the server while this user still has it queued and still holds the
        // old stamp.
        pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-shared-vault-data")),
                                FakeReply::dropConnection(), testsupport::FaultTiming::afterEffect);
        EXPECT_NE(proapitest::outcomeOf(synchroniseAlone()), "ok");

        // Another member opens the server's copy and stores an account of theirs.
        const auto member = std::make_shared<ProSharedVaultOrchestrator>(
            EditorAccess, QStringLiteral("sealed-key"), QStringLiteral("stamp-0"), QStringLiteral("Team"),
            RawProSharedVaultContent{}, kSharedId, key);
        // The member starts with empty content and "stamp-0", a stamp the server does not have, so
        // this first synchronisation adopts the server's copy including the lost upload.
        wait(synchroniseMember(member));
        // The id is asked for after the adoption, so the member's account is numbered behind the
        // lost creation and does not collide with it.
        member->pendingEvents = {synchroCreation(member->content.nextElementID(), QStringLiteral("Theirs ") + tag)};
        // This write gives the server a newer stamp, so the lost upload can no longer be
        // recognised by the server's version being exactly the one that was sent.
        wait(synchroniseMember(member));

        if (editsAfter) {
            // Edits of two kinds follow the lost creation: one on account "4", which existed from
            // the start, and a new creation. Its local id may be the one the other member has just
            // used, so it may have to be renumbered.
            shared().pendingEvents.push_back(synchroRenaming(QStringLiteral("4"), QStringLiteral("Renamed ") + tag));
            shared().pendingEvents.push_back(
                synchroCreation(shared().content.nextElementID(), QStringLiteral("Later ") + tag));
        }
        // This user goes first, so that the member's synchronisation afterwards picks up the final
        // version and both views can be compared with it.
        wait(synchroniseAlone());
        wait(synchroniseMember(member));

        const RawProSharedVaultContent stored = serverContent();
        // Names are counted rather than looked up, which reveals a lost account as 0 and a
        // duplicated one as 2.
        std::map<QString, int> names;
        std::set<QString> ids;
        for (const InternetAccountDTO& account : stored.internetAccountList) {
            ++names[account.name];
            ids.insert(account.id);
        }
        // The set holds each id once, so equal sizes mean that no two accounts share an id.
        EXPECT_EQ(ids.size(), stored.internetAccountList.size());
        EXPECT_EQ(names[QStringLiteral("Mine ") + tag], 1);
        EXPECT_EQ(names[QStringLiteral("Theirs ") + tag], 1);
        if (editsAfter) {
            EXPECT_EQ(names[QStringLiteral("Later ") + tag], 1);
            // The renaming of "4" must have arrived exactly once as well, although it was queued
            // behind the creation that is not sent again.
            EXPECT_EQ(names[QStringLiteral("Renamed ") + tag], 1);
        }
        EXPECT_EQ(shared().content, stored);
        // The member had nothing pending, so equality here shows that it could adopt this user's
        // last upload unchanged.
        EXPECT_EQ(member->content, stored);
        EXPECT_TRUE(shared().pendingEvents.empty());
        EXPECT_EQ(shared().lastUpdatedAt, sharing->state().sharedVaults.at(kSharedId).lastUpdatedAt);
        EXPECT_FALSE(QFile::exists(TessarynFiles::getFile(ProPendingEdits::fileName(kVaultIndex))));
    }
}

TEST_F(ProSharedSynchroTest, ALostAccessDropsTheSharedVaultAndTheFullSynchroSucceeds) {
    // The shared vault stays on the server but no longer lists this user, as after a withdrawn
    // access.
    sharing->state().sharedVaults.at(kSharedId).recipients.clear();
    // The loss concerns one shared vault, so it must not surface as a failure of the whole
    // synchronisation.
    wait(engine->launchFullSynchro());
    // The engine forgets the vault, so the helper shared() would throw from here on.
    EXPECT_FALSE(engine->sharedVaults.contains(kSharedId));
    // The main vault is still uploaded and the preferences are still refreshed, so the lost access
    // stops neither of the other steps.
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 1u);
    EXPECT_EQ(preferenceRefreshes, 1);
    // The lock must be free again even though one of the steps ran into an error; a lock left
    // behind would block later synchronisations.
    EXPECT_FALSE(syncLock().isLocked());
}

TEST_F(ProSharedSynchroTest, FullSynchroRunsMainThenSharedThenPreferenceAndRebuilds) {
    shared().pendingEvents = {synchroCreation(QStringLiteral("5"), QStringLiteral("A"))};
    // A starting value, as unlocking the engine may already have made such calls.
    const int before = bridgeCalls();
    wait(engine->launchFullSynchro());
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 1u);
    EXPECT_EQ(pro->countOf(QStringLiteral("update-shared-vault-data")), 1u);
    EXPECT_EQ(preferenceRefreshes, 1);
    // An increase is required but no exact number, so the test does not depend on how many calls
    // one rebuild takes.
    EXPECT_GT(bridgeCalls(), before);
    // The main vault was unlocked empty, so both accounts come from the shared vault: "4" from the
    // start and the uploaded "5". The unlocked state must therefore have been rebuilt after the
    // shared synchronisation.
    EXPECT_EQ(engine->unlockedState()->internetAccounts.size(), 2u);
}

}  // namespace
