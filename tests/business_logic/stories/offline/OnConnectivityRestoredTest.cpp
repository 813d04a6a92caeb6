// Opening a Pro vault from its offline cache, and the upload of its offline
// edits when the network comes back.

#include "business_logic/stories/pro_vault/ProUnlockTestFixture.h"

#include "business_logic/business_state/app_indicators/AppVisibilityListener.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDeviceAuthenticationKeyPairPersistor.h"
#include "business_logic/stories/offline/OnConnectivityRestored.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"

#include "business_logic/stories/pro_vault/ProSynchroTestEvents.h"

using namespace proenginetest;

namespace {

// Lets a test play network changes by hand: start puts the listener into a slot that the test also
// holds, so the test can still reach it after the source has been moved into TessarynConnectivity.
// The slot holds no listener until start has run, so no change can be played before that.
class ScriptedRestoreSource final : public ConnectivitySource {
public:
    explicit ScriptedRestoreSource(std::shared_ptr<ChangeListener> feed) : m_feed(std::move(feed)) {}
    void start(ChangeListener onChange) override { *m_feed = std::move(onChange); }

private:
    std::shared_ptr<ChangeListener> m_feed;
};

// Each test starts from a server whose content has one account, "1:A", and an element counter of
// 1, so the next creation made on that content takes id 2.
class OnConnectivityRestoredTest : public ProUnlockTest {
protected:
    void SetUp() override {
        ProUnlockTest::SetUp();
        // The visibility notifier outlives a single test, so its value is kept here and put back
        // in TearDown. The tests need it true, because a hidden application uploads nothing.
        m_wasVisible = isAppVisibleNotifier().value();
        isAppVisibleNotifier().setValue(true);
        synchronizationState().setValue(SyncState::success);
        content = proContentOf({});
        content.applyEvent(synchroCreation(QStringLiteral("1"), QStringLiteral("A")));
        // The creation was applied by hand with id 1, so the counter is brought level with it by
        // hand too.
        content.lastElementIndex = 1;
        serverHolds(content);
    }

    void TearDown() override {
        isAppVisibleNotifier().setValue(m_wasVisible);
        ProUnlockTest::TearDown();
    }

    // The offline cache of what the server holds now.
    RawProVaultOfflineCacheContent cacheOfServer(const std::vector<ProSharedVaultRemoteData>& shared = {}) {
        // The first flag allows offline use, without which the update would delete the file
        // instead of writing it. The second is the export permission, stored as false, which the
        // offline unlock must then carry over to the engine.
        wait(ProVaultOfflineCache::updateFullOfflineCache(true, false, pro->state().lastUpdatedAt,
                                                          pro->state().encryptedData, shared, kVaultIndex));
        return *wait(ProVaultOfflineCache::readOfflineCache(kVaultIndex));
    }

    // An edit made while offline: applied to the content and queued.
    static void editOffline(ProVaultEngine& vault, const TessarynEvent& event) {
        // The three steps belong together: the content shows the edit, the counter covers its id
        // (1 becomes 2 for a creation of "2"), and the queue is what gets uploaded later. The
        // caller must pass an event whose id follows the counter.
        vault.rawProVaultContent().applyEvent(event);
        vault.rawProVaultContent().lastElementIndex += 1;
        vault.eventQueue.push_back(event);
    }

    // A second unlocked vault of the same user on the same server.
    std::shared_ptr<ProVaultEngine> secondVault(int64_t index) {
        // The new vault keeps the first one's device id, email and server, and differs only by its
        // index. The key pair is therefore stored again under that index, before the vault
        // authenticates.
        const ProVaultPublicDescription base = engine->description();
        wait(ProDeviceAuthenticationKeyPairPersistor::set(index, keyPair()));
        auto other = ProVaultEngine::create(ProVaultPublicDescription(index, base.deviceId(), base.email(), base.config(),
                                                                      base.serverUrl(), base.deviceMetadata()));
        other->proApi()->setMasterPassword(kMasterPassword);
        wait(other->proApi()->fullReauth());
        other->setRawProVaultContent(content);
        other->setAllowedOffline(true);
        other->lastUpdatedAt = pro->state().lastUpdatedAt;
        other->rebuildFullState();
        // Puts the vault in the list the upload run goes through. The entry stays there until the
        // test erases it.
        vaultListOrchestrator().proVaultOrchestrators[index] = other;
        return other;
    }

    // Counts since the start of the test, refused uploads included, so a test that loops must
    // compare with an earlier count.
    std::size_t uploads() const { return pro->countOf(QStringLiteral("update-vault-data")); }

    RawProVaultContent content;
    bool m_wasVisible = false;
};

TEST_F(OnConnectivityRestoredTest, OfflineUnlockOpensTheCacheWithoutTheServer) {
    const ProSharedVaultRemoteData good = addSharedVault(12, ProUnlockSharedKind::opens, content.sharingKeyPair);
    const ProSharedVaultRemoteData badKey = addSharedVault(13, ProUnlockSharedKind::badKey, content.sharingKeyPair);
    const RawProVaultOfflineCacheContent cache = cacheOfServer({good, badKey});

    // Shared vault 13 has a bad key. That comes back as a warning in the result and the unlock
    // still completes, which leaves vault 12 as the single open one.
    const std::vector<std::exception_ptr> warnings = wait(engine->initVaultDataOffline(cache));

    EXPECT_EQ(proUnlockErrorNames(warnings), std::vector<std::string>{"DecryptionException"});
    ASSERT_TRUE(engine->unlockedState());
    EXPECT_EQ(engine->sharedVaults.size(), 1u);
    EXPECT_TRUE(engine->allowedOffline());
    EXPECT_FALSE(engine->allowedToExport);
    EXPECT_EQ(engine->lastUpdatedAt, cache.lastUpdatedAt);
    EXPECT_EQ(pro->http().requests().size(), 0u);

    // The vault is locked first so that the second attempt starts afresh. A wrong master password
    // concerns the whole cache, so it is thrown and not returned among the warnings.
    wait(engine->lock());
    engine->proApi()->setMasterPassword(QStringLiteral("not the password"));
    EXPECT_EQ(proapitest::outcomeOf(engine->initVaultDataOffline(cache)), "WrongMasterPasswordException");
}

TEST_F(OnConnectivityRestoredTest, OfflineEditsReplayOverTheNewerServerContentOnceTheNetworkReturns) {
    const RawProVaultOfflineCacheContent stale = cacheOfServer();
    // Meanwhile another device added element 2.
    RawProVaultContent newer = content;
    newer.applyEvent(synchroCreation(QStringLiteral("2"), QStringLiteral("Theirs")));
    newer.lastElementIndex = 2;
    serverHolds(newer);
    // The server's stamp moves past the one kept in the cache, so an upload based on the cache is
    // answered as outdated.
    pro->state().lastUpdatedAt = QStringLiteral("2024-02-01T00:00:00.000Z");

    wait(engine->initVaultDataOffline(stale));
    // Takes id 2 on purpose, the id the other device has already used on the server. The replay
    // has to renumber it, or one of the two accounts would be lost.
    editOffline(*engine, synchroCreation(QStringLiteral("2"), QStringLiteral("Mine")));
    // The session the first request would get anyway, so that each upload is one request.
    wait(engine->proApi()->fullReauth());

    const auto feed = std::make_shared<ConnectivitySource::ChangeListener>();
    TessarynConnectivity connectivity(std::make_unique<ScriptedRestoreSource>(feed), [](const QString&) {});
    installOnConnectivityRestored(connectivity);
    // The indicator reaches success only once the whole run has ended.
    synchronizationState().setValue(SyncState::failure);
    (*feed)({ConnectionKind::none});
    (*feed)({ConnectionKind::wifi});
    // A report also ends the wait, so a failed run shows its own message below instead of a bare
    // timeout.
    testsupport::spinUntil(
        [&] { return synchronizationState().value() == SyncState::success || !m_reporter->reports.empty(); });
    testsupport::drainEvents();
    for (const auto& report : m_reporter->reports) ADD_FAILURE() << report.context.toStdString() << ": " << report.message.toStdString();

    // "outdated", then the replay: the offline creation becomes element 3.
    EXPECT_EQ(uploads(), 2u);
    // The single download is the one between the two uploads: it fetches the newer content over
    // which the queued edit is replayed.
    EXPECT_EQ(pro->countOf(QStringLiteral("get-vault-data")), 1u);
    std::vector<QString> names;
    for (const InternetAccountDTO& a : serverContent().internetAccountList) names.push_back(a.id + u':' + a.name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("1:A"), QStringLiteral("2:Theirs"), QStringLiteral("3:Mine")}));
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_EQ(synchronizationState().value(), SyncState::success);

    // The network returning again sends nothing more.
    // Waits for the indicator and for the client to have the check's answer,
    // so that nothing of this test is still under way when the next one starts.
    const qsizetype checks = m_reporter->logs.filter(QStringLiteral("/check-user-public-keys")).size();
    // Set back to failure so that the success awaited below can only come from the second run, not
    // be left over from the first.
    synchronizationState().setValue(SyncState::failure);
    (*feed)({ConnectionKind::none});
    (*feed)({ConnectionKind::wifi});
    testsupport::spinUntil([&] {
        return synchronizationState().value() == SyncState::success &&
               m_reporter->logs.filter(QStringLiteral("/check-user-public-keys")).size() > checks;
    });
    testsupport::drainEvents();
    EXPECT_EQ(uploads(), 2u);
}

TEST_F(OnConnectivityRestoredTest, HiddenApplicationSendsNothing) {
    unlockEngine(content);
    engine->lastUpdatedAt = pro->state().lastUpdatedAt;
    editOffline(*engine, synchroCreation(QStringLiteral("2"), QStringLiteral("Mine")));
    // Counted after the unlock, so that requests made while unlocking do not enter the comparison.
    const std::size_t before = pro->http().requests().size();
    isAppVisibleNotifier().setValue(false);

    // The handler is called directly. The vault is unlocked, has a stamp and has a queued edit, so
    // visibility alone holds the upload back, and the edit must stay queued for a later run.
    wait(onConnectivityRestored());

    EXPECT_EQ(pro->http().requests().size(), before);
    EXPECT_EQ(engine->eventQueue.size(), 1u);
}

TEST_F(OnConnectivityRestoredTest, OnlyTheVaultWithEditsUploadsAndAFailureDoesNotStopTheNext) {
    struct Row {
        const char* name;
        bool firstFails;
    };
    for (const Row& row : {Row{"one vault with edits", false}, Row{"the first vault failing", true}}) {
        SCOPED_TRACE(row.name);
        unlockEngine(content);
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        const auto second = secondVault(kVaultIndex + 1);
        if (row.firstFails) {
            // Edits with no known server stamp cannot be sent.
            engine->lastUpdatedAt.reset();
            editOffline(*engine, synchroCreation(QStringLiteral("2"), QStringLiteral("Lost?")));
        }
        editOffline(*second, synchroCreation(QStringLiteral("2"), QStringLiteral("Mine")));
        // The rows share one server and its request count, so the check below is on the
        // difference.
        const std::size_t before = uploads();
        m_reporter->reports.clear();

        wait(onConnectivityRestored());

        // One upload in both rows, and it is the second vault's: the first has either nothing
        // queued or an edit it cannot send.
        EXPECT_EQ(uploads(), before + 1);
        EXPECT_TRUE(second->eventQueue.empty());
        EXPECT_EQ(engine->eventQueue.size(), row.firstFails ? 1u : 0u);
        std::size_t reported = 0;
        // The comparison adds 0 or 1, so only the reports made under this context are counted,
        // whatever else was reported.
        for (const auto& report : m_reporter->reports) reported += report.context == QStringLiteral("onConnectivityRestored");
        EXPECT_EQ(reported, row.firstFails ? 1u : 0u);
        EXPECT_EQ(synchronizationState().value(), SyncState::success);

        wait(second->lock());
        // The next row creates its second vault at the same index, so this one is locked and taken
        // out first. The server content is also reset below, because the upload added element 2 to
        // it.
        vaultListOrchestrator().proVaultOrchestrators.erase(kVaultIndex + 1);
        wait(engine->lock());
        serverHolds(content);
    }
}

}  // namespace
