// The unsent-edits file around the synchronisations of a Pro vault: written
// ahead of each upload with the ids that upload gives, kept when the upload
// does not land, removed once nothing is pending. The file is opened here with
// libsodium's own calls.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/stories/pro_vault/ProPendingEdits.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include "business_logic/stories/pro_vault/ProSynchroTestEvents.h"
#include "support/FakePersonalServer.h"
#include "support/FakeProConfigRoutes.h"
#include "support/FakeProSharedVaults.h"
#include "support/RawSodiumFormats.h"

using namespace proenginetest;
using testsupport::FakeReply;
using testsupport::FaultTiming;
using testsupport::rawsodium::rawOpen;

namespace {

// Compares three views of the same edits after each synchronisation: the queue in memory, the
// pending file on disk and, where it matters, the blob the server stored. Tests queue events on
// the engine or on a shared vault, steer the upload through the fake servers, then read the file
// with pendingFile(). Main and shared vault edits live in one file, so a synchronisation of one
// must leave the other's part alone, and the file disappears only when both are empty. Ids matter
// throughout: a replay on newer server content renumbers local creations.
constexpr int64_t kPendingSharedId = 12;

// synchroCreation(localId, name) once renamed to id.
TessarynEvent pendingCreatedAs(const QString& localId, const QString& id, const QString& name) {
    InternetAccountCreationEvent event;
    event.elId = id;
    event.name = name;
    event.login = QStringLiteral("me");
    // The password is made from the local id and a renumbering does not touch it: element 2 stored
    // as 41 still has "pw-2".
    event.pwd = QStringLiteral("pw-") + localId;
    event.parentID = QStringLiteral("0_0");
    event.date = synchroTestDate();
    return event;
}

// The events' stored forms (readable in a failure message).
std::vector<std::string> pendingTexts(const std::vector<TessarynEvent>& events) {
    std::vector<std::string> texts;
    for (const TessarynEvent& event : events) texts.push_back(compactJson(event.toJson()));
    return texts;
}

// Fixture with an empty unlocked vault in step with the fake server, plus fakes for shared vaults
// and for the move check. Tests start with no queued event and fill the queues themselves.
class ProSynchroPendingFileTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        personal = std::make_unique<testsupport::FakePersonalServer>();
        moves = std::make_unique<testsupport::FakeProServerRedirections>(*personal);
        sharing = std::make_unique<testsupport::FakeProSharedVaults>(*pro);
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), personal->origin()));
        RawProVaultContent content = proContentOf({});
        // With no account and a last index of 1, the next free id is 2, which is the local id the
        // tests give their first creation.
        content.lastElementIndex = 1;
        unlockEngine(std::move(content));
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
        pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;
        // Copied while the vault is unlocked, because pendingFile() must still open the file after
        // engine->lock().
        sharingPrivateKey = engine->rawProVaultContent().sharingKeyPair.privateKey.toLatin1();
        // Starting from success makes a later failure state the work of the launch under test.
        synchronizationState().setValue(SyncState::success);
    }

    // The engine goes before the fakes it talks to, and moves before the personal server it refers
    // to.
    void TearDown() override {
        testsupport::drainEvents();
        ProSynchroHooks::reset();
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        engine.reset();
        sharing.reset();
        moves.reset();
        personal.reset();
        ProEngineTest::TearDown();
    }

    static QString pendingPath() { return TessarynFiles::getFile(ProPendingEdits::fileName(kVaultIndex)); }

    // What the file holds, opened with the key of the content's sharing key
    // pair; none without a file.
    std::optional<ProPendingEditsContent> pendingFile() const {
        const std::optional<QByteArray> bytes = TessarynFiles::readFile(pendingPath());
        if (!bytes) return std::nullopt;
        // Whitespace around the encoded text, such as a final newline, is not part of it and is
        // trimmed before opening.
        const std::optional<QByteArray> clear = testsupport::rawsodium::rawOpenK002(
            bytes->trimmed(), testsupport::rawsodium::rawPendingEditsKey(sharingPrivateKey));
        // Throwing keeps a file that does not open apart from a missing one, which gives nullopt;
        // otherwise a damaged file would pass for a removed one.
        if (!clear) throw std::runtime_error("the pending file does not open");
        return ProPendingEditsContent::fromJsonText(clear->toStdString());
    }

    // Opens the blob the server holds with the master password, so a test sees what was stored
    // even when the engine never got the answer.
    RawProVaultContent storedContent() const {
        const std::optional<QByteArray> clear = rawOpen(pro->state().encryptedData.toUtf8(), kMasterPassword.toUtf8());
        if (!clear) throw std::runtime_error("the stored blob does not open");
        return RawProVaultContent::fromJson(parseJson(clear->toStdString()));
    }

    // A shared vault known to both sides under "stamp-1", holding element 4.
    void addSharedVault() {
        // Each call draws a new key, and sharedServerHolds() encrypts with it, so this method has
        // to run before any other use of that one.
        key = testsupport::FakeProServer::randomBase64(32);
        RawProSharedVaultContent local;
        // Element 4 is the last one known locally, so a local creation gets id 5.
        local.lastElementID = 4;
        local.internetAccountList = {proAccount(QStringLiteral("4"), QStringLiteral("p4"))};
        engine->sharedVaults[kPendingSharedId] = std::make_shared<ProSharedVaultOrchestrator>(
            OwnerAccess, QStringLiteral("sealed-key"), QStringLiteral("stamp-1"), QStringLiteral("Team"), local,
            kPendingSharedId, key);
        sharedServerHolds(local, QStringLiteral("stamp-1"));
    }

    // Replaces the whole server-side vault, with the current user as its only recipient. Passing
    // the stamp the engine already has means in step; another stamp makes the engine's copy
    // outdated.
    void sharedServerHolds(const RawProSharedVaultContent& content, const QString& stamp) {
        testsupport::FakeProSharedVault vault;
        vault.id = kPendingSharedId;
        vault.name = QStringLiteral("Team");
        vault.encryptedData = TessarynCryptographyV2::encryptWithSecretKey(
            QString::fromStdString(content.toJson().dump()), QByteArray::fromBase64(key.toLatin1()));
        vault.lastUpdatedAt = stamp;
        vault.recipients = {{sharing->state().myUserId, QStringLiteral("owner"), QStringLiteral("sealed-key")}};
        sharing->state().sharedVaults[kPendingSharedId] = vault;
    }

    // The launch needs the synchronisation lock already taken. The scope is a local of this
    // coroutine, so it outlives the awaited launch, also when that launch throws.
    QCoro::Task<> synchroniseShared() {
        SyncScope scope = co_await syncLock().acquire();
        auto running = engine->_launchProSharedVaultSynchro(scope, kPendingSharedId);
        co_await std::move(running);
    }

    ProSynchroOptions withoutPost() const {
        ProSynchroOptions options;
        options.withoutPostSynchro = true;
        return options;
    }

    std::unique_ptr<testsupport::FakePersonalServer> personal;
    std::unique_ptr<testsupport::FakeProServerRedirections> moves;
    std::unique_ptr<testsupport::FakeProSharedVaults> sharing;
    QByteArray sharingPrivateKey;
    QString key;
};

TEST_F(ProSynchroPendingFileTest, AnUploadThatDoesNotLandLeavesItsEditsInMemoryAndInTheFile) {
    // The file holds only unsent edits: kept even where offline use is not allowed.
    engine->setAllowedOffline(false);
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("Bank"))};
    // From the client both rounds look the same, a connection that drops, although in the second
    // one the server did store the edit. As it cannot tell them apart, the edit must stay queued
    // in both. The second round reuses the edit left by the first.
    for (FaultTiming timing : {FaultTiming::beforeEffect, FaultTiming::afterEffect}) {
        SCOPED_TRACE(timing == FaultTiming::beforeEffect ? "not stored" : "stored, never answered");
        // The first round ends in failure; without this reset the state check of the second would
        // pass whatever the launch did.
        synchronizationState().setValue(SyncState::success);
        pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                                FakeReply::dropConnection(), timing);

        EXPECT_FALSE(wait(engine->_launchProVaultSynchro(withoutPost())));

        ASSERT_EQ(engine->eventQueue.size(), 1u);
        const std::optional<ProPendingEditsContent> kept = pendingFile();
        ASSERT_TRUE(kept.has_value());
        // No replay took place, so the file holds the creation under its local id 2, exactly as
        // queued.
        EXPECT_EQ(kept->eventQueue, engine->eventQueue);
        EXPECT_TRUE(kept->sharedVaultEvents.empty());
        EXPECT_EQ(synchronizationState().value(), SyncState::failure);
        EXPECT_TRUE(m_reporter->logs.contains(
            QStringLiteral("ProSynchro._launchProVaultSynchro: server unreachable, 1 edits waiting")));
    }

    // A lock keeps the file for the next unlock.
    wait(engine->lock());
    // ASSERT on the content, not just on existence: the file must still open with the key copied
    // in SetUp.
    ASSERT_TRUE(pendingFile().has_value());
}

TEST_F(ProSynchroPendingFileTest, ASuccessfulUploadRemovesTheFileAndLeavesEditsQueuedMeanwhile) {
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("Bank"))};
    EXPECT_TRUE(wait(engine->_launchProVaultSynchro(withoutPost())));
    // The queue is empty and there are no shared vault edits, so nothing is left to keep the file
    // for.
    EXPECT_FALSE(QFile::exists(pendingPath()));
    EXPECT_EQ(synchronizationState().value(), SyncState::success);

    // An edit made while the upload waits stays queued, and in the file.
    engine->eventQueue = {synchroRenaming(QStringLiteral("2"), QStringLiteral("Bank 2"))};
    const TessarynEvent later = synchroRenaming(QStringLiteral("2"), QStringLiteral("Bank 3"));
    // The handler runs during the request, when the uploaded content is already built, so the
    // event pushed here cannot be part of it. It stores the blob itself, and gives the same stamp
    // in the state and in the answer so that both sides stay in step.
    pro->handle(QStringLiteral("update-vault-data"), [this, later](const Json& body, testsupport::FakeProServerState& s) {
        engine->eventQueue.push_back(later);
        s.encryptedData = QString::fromStdString(body.at("newEncryptedData").get<std::string>());
        s.lastUpdatedAt = QStringLiteral("2024-02-02T00:00:00.000Z");
        return FakeReply::json(200, Json{{"lastUpdatedAt", "2024-02-02T00:00:00.000Z"}});
    });
    EXPECT_TRUE(wait(engine->_launchProVaultSynchro(withoutPost())));
    const std::optional<ProPendingEditsContent> kept = pendingFile();
    ASSERT_TRUE(kept.has_value());
    // The queue went from "Bank 2" to "Bank 2", "Bank 3" during the upload. Only the event that
    // was sent may be removed; clearing the whole queue would lose "Bank 3".
    EXPECT_EQ(kept->eventQueue, std::vector<TessarynEvent>{later});
}

TEST_F(ProSynchroPendingFileTest, AReplayWritesTheIdsItsUploadGivesBeforeSendingIt) {
    RawProVaultContent server = engine->rawProVaultContent();
    server.internetAccountList = {proAccount(QStringLiteral("40"), QStringLiteral("p40"))};
    // The server has moved on to index 40 while the engine is still at 1, so the local ids 2 and 3
    // cannot be kept in the replay.
    server.lastElementIndex = 40;
    pro->state().encryptedData = wait(TessarynCryptographyV2::encryptWithPassword(
        QString::fromStdString(server.toJson().dump()), kMasterPassword, true));
    pro->state().lastUpdatedAt = QStringLiteral("2024-05-05T05:05:05.000Z");
    // The renaming targets the element created just before it, so the renumbering has to reach
    // later events that refer to a new element, not only the creations.
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("A")),
                          synchroRenaming(QStringLiteral("2"), QStringLiteral("A edited")),
                          synchroCreation(QStringLiteral("3"), QStringLiteral("B"))};
    const std::vector<TessarynEvent> local = engine->eventQueue;

    // The first upload is outdated; the replay is stored but its answer lost.
    int uploads = 0;
    // The counter is captured by reference, which holds because the launch is awaited within this
    // test. The first answer forces the replay; the second call stores the replayed blob and then
    // drops the connection, so the engine never learns that it landed.
    pro->handle(QStringLiteral("update-vault-data"), [&uploads](const Json& body, testsupport::FakeProServerState& s) {
        if (++uploads == 1) return FakeReply::json(200, Json{{"error", "outdated"}});
        s.encryptedData = QString::fromStdString(body.at("newEncryptedData").get<std::string>());
        return FakeReply::dropConnection();
    });
    // Any failure will do here; the test is about the state left behind, not the kind of error.
    EXPECT_NE(proapitest::outcomeOf(engine->_launchProVaultSynchro(withoutPost())), "ok");

    // Memory keeps the local ids; the file the ones the server now holds.
    EXPECT_EQ(engine->eventQueue, local);
    const std::optional<ProPendingEditsContent> kept = pendingFile();
    ASSERT_TRUE(kept.has_value());
    // Traced from index 40: creation 2 becomes 41, its renaming follows to 41, and creation 3
    // becomes 42. Texts are compared instead of events so that a mismatch can be read.
    EXPECT_EQ(pendingTexts(kept->eventQueue),
              pendingTexts({pendingCreatedAs(QStringLiteral("2"), QStringLiteral("41"), QStringLiteral("A")),
                            synchroRenaming(QStringLiteral("41"), QStringLiteral("A edited")),
                            pendingCreatedAs(QStringLiteral("3"), QStringLiteral("42"), QStringLiteral("B"))}));
    const RawProVaultContent stored = storedContent();
    // The stored blob agrees with the file: account 40 plus the two replayed creations make three,
    // the last one 42. The ids in the file therefore point at elements that exist on the server.
    EXPECT_EQ(stored.lastElementIndex, 42);
    EXPECT_EQ(stored.internetAccountList.size(), 3u);
    // A launch that ends in an error must still release the lock, or the next synchronisation
    // would wait for it.
    EXPECT_FALSE(syncLock().isLocked());
}

TEST_F(ProSynchroPendingFileTest, SharedVaultEditsFollowTheSameRules) {
    addSharedVault();
    // This main vault edit is never uploaded in this test. It is there to show that a shared vault
    // synchronisation keeps it in the common file.
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("Main"))};
    RawProSharedVaultContent server;
    // The server's copy is at 7 under "stamp-2" while the engine knows 4 under "stamp-1", so the
    // local id 5 has to change.
    server.lastElementID = 7;
    sharedServerHolds(server, QStringLiteral("stamp-2"));
    engine->sharedVaults.at(kPendingSharedId)->pendingEvents = {
        synchroCreation(QStringLiteral("5"), QStringLiteral("A")),
        synchroRenaming(QStringLiteral("5"), QStringLiteral("A edited"))};

    // The replay's upload is lost: the file holds its ids, the main queue unchanged.
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-shared-vault-data")),
                            FakeReply::json(500, Json::object()));
    EXPECT_NE(proapitest::outcomeOf(synchroniseShared()), "ok");
    std::optional<ProPendingEditsContent> kept = pendingFile();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->eventQueue, engine->eventQueue);
    // The next id after 7 is 8, so creation 5 and its renaming are both written with 8, while the
    // main queue beside them keeps its ids.
    EXPECT_EQ(pendingTexts(kept->sharedVaultEvents.at(kPendingSharedId)),
              pendingTexts({pendingCreatedAs(QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("A")),
                            synchroRenaming(QStringLiteral("8"), QStringLiteral("A edited"))}));

    // Once uploaded, only the main queue is left in the file.
    wait(synchroniseShared());
    // The injected error was used up by the first launch, so this one lands and empties the shared
    // queue.
    EXPECT_TRUE(engine->sharedVaults.at(kPendingSharedId)->pendingEvents.empty());
    kept = pendingFile();
    // The file stays because the main creation still waits; only the shared vault's part is gone
    // from it.
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->eventQueue, engine->eventQueue);
    EXPECT_TRUE(kept->sharedVaultEvents.empty());

    // A shared vault the user lost drops its edits from the file too.
    engine->eventQueue.clear();
    // With the main queue cleared, this renaming is the only thing left to keep the file, so its
    // removal below proves that these edits were dropped.
    engine->sharedVaults.at(kPendingSharedId)->pendingEvents = {synchroRenaming(QStringLiteral("8"), QStringLiteral("B"))};
    wait(engine->persistPendingEdits());
    // Makes sure the file was written first; otherwise its absence at the end would prove nothing.
    ASSERT_TRUE(pendingFile().has_value());
    // A vault without recipients is one the user no longer has access to.
    sharing->state().sharedVaults.at(kPendingSharedId).recipients.clear();
    wait(synchroniseShared());
    // The lost vault leaves the engine together with its pending edits, and the synchronisation
    // ends without an error.
    EXPECT_FALSE(engine->sharedVaults.contains(kPendingSharedId));
    EXPECT_FALSE(QFile::exists(pendingPath()));
}

TEST_F(ProSynchroPendingFileTest, AFileThatCannotBeWrittenIsReportedAndTheUploadStillHappens) {
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("Bank"))};
    // A directory where the file goes: every write of the file fails.
    ASSERT_TRUE(QDir().mkpath(pendingPath()));
    // The pending file is only a precaution: failing to write it must not hold back the upload,
    // which is the better place for the edits.
    EXPECT_TRUE(wait(engine->_launchProVaultSynchro(withoutPost())));
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_EQ(storedContent().internetAccountList.size(), 1u);
    // ASSERT and not EXPECT, since front() on an empty list is undefined.
    ASSERT_FALSE(m_reporter->reports.empty());
    EXPECT_EQ(m_reporter->reports.front().context, QStringLiteral("ProSynchro.persistPendingEdits"));
    // The directory is not something the engine would clear, and left in place it would block the
    // file for any later test using the same path.
    QDir(pendingPath()).removeRecursively();
}

}  // namespace
