// Removing a vault from this machine and renaming a personal vault, with the
// real files, settings and vault list file, the fake Pro server (vault 3) and
// the fake personal server.

#include "business_logic/stories/pro_vault/ProUnlockTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"
#include "business_logic/stories/vault_removal/VaultRemovalStories.h"

#include "business_logic/platform_and_web_services/api/HttpClient.h"
#include "business_logic/platform_and_web_services/api/HttpRequestsInFlight.h"
#include "support/FakePersonalServer.h"
#include "support/FakeProServer.h"

#include <QTcpServer>

#include <optional>
#include <stdexcept>

using namespace proenginetest;
using testsupport::FakeReply;
using RemovalStories = VaultRemovalStories;

namespace {

// Runs the deletion and renaming stories to their end and then looks at each place a vault leaves
// traces: files, settings, the stored list, the engines in memory and the requests the servers
// received. The fixture puts three personal vaults beside the Pro one and records confirmations,
// loader, indicator and callbacks in a single trail, so their order can be compared. Tests with
// several rows keep one fixture, so each row first puts back the vault that an earlier row
// removed. Some tests install process-wide hooks or another server address, which must be undone
// before the next test.
const QString kRemovalSyncCode = QStringLiteral("removal-sync-code");
// Standard base64 of 32 bytes of 0x02.
const QString kRemovalSyncKey = QStringLiteral("AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=");
// The number of this device inside the personal server vault. It has nothing to do with the index
// of Pro vault 3.
constexpr int64_t kRemovalThisDevice = 3;

// The list entry, the engine and the descriptions passed to the stories all take the name from
// here, so they agree.
QString removalPersoName(int64_t index) { return QStringLiteral("Perso %1").arg(index); }

class VaultRemovalStoriesTest : public ProUnlockTest {
protected:
    void SetUp() override {
        ProUnlockTest::SetUp();
        // With no master password in the Pro API, deleting the locked vault has only the device
        // key to work with.
        engine->proApi()->clearMasterPassword();
        useServer(personal.origin());
        // Loader and indicator are put at rest before the subscriptions are made, so that this
        // reset leaves nothing in the trail.
        hideLoader();
        synchronizationState().setValue(SyncState::success);
        m_loader = loadingStateNotifier().subscribe(
            [this](const LoadingState& state) { trail << (state.shown ? "loader shown" : "loader hidden"); });
        m_sync = synchronizationState().subscribe([this](const SyncState& state) { trail << toString(state); });

        // Personal vaults 1, 10 and 11 (locked, with files and a setting each) beside Pro vault 3.
        PersistableVaultList list = vaultListOrchestrator().rawVaultList();
        // One above the highest index used here, 11.
        list.nextVaultIndex = 12;
        // The indexes share their first digit on purpose: a removal that matched names beginning
        // with "vault1" would also take the files of vaults 10 and 11.
        for (const int64_t index : {1, 10, 11}) {
            list.persoVaultList.push_back({index, removalPersoName(index)});
            vaultListOrchestrator().persoVaultOrchestrators[index] = PersoVaultEngine::create({index, removalPersoName(index)});
            writeFile(QStringLiteral("vault%1.DATA.txt").arg(index));
            writeFile(QStringLiteral("vault%1.sharedVault3_2.txt").arg(index));
            // One stored setting per vault, which hasSetting later looks for.
            wait(SimpleStorage::set<bool>(SimpleStorage::buildKeyForVault(index, QStringLiteral("AUTOLOCK_WITH_SESSION")),
                                          true));
            wait(ShouldForceBackupUpdates::setForced(index));
        }
        // The list is set in memory, written to disk and then published as state, because the
        // tests compare all three.
        vaultListOrchestrator().setRawVaultList(list);
        wait(vaultListOrchestrator().persist());
        vaultListOrchestrator().recomputeState();
        // Forgets what the set-up sent, so that a count of 0 in a test speaks for the story alone.
        personal.http().clearRecordedRequests();
    }

    // The loader is checked after each test, so a story that forgets to hide it fails even where
    // the trail is not compared in full. The subscriptions end before the base fixture is taken
    // down, since their callbacks write to this object.
    void TearDown() override {
        EXPECT_FALSE(loadingStateNotifier().value().shown) << "the loader is still shown";
        m_loader.unsubscribe();
        m_sync.unsubscribe();
        // The hook is global; left in place, it would make removals in later tests fail.
        setBeforeLocalVaultDataClearedForTests({});
        // The registered service points at this test's own server, which goes away with the
        // fixture.
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        ProUnlockTest::TearDown();
    }

    // Registers a new service in place of the present one, so a test can move the personal vaults
    // to a dead or silent address midway.
    static void useServer(const QString& origin) {
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), origin));
    }

    // The content does not matter, as only the existence of these files is checked. The write has
    // finished when this returns.
    void writeFile(const QString& name) { wait(TessarynFiles::writeTextInWorker(pathOf(name), QStringLiteral("x"))); }

    // Any stored value counts, even false: the question is whether the entry is still there.
    bool hasSetting(int64_t index) {
        return wait(SimpleStorage::get<bool>(SimpleStorage::buildKeyForVault(index, QStringLiteral("AUTOLOCK_WITH_SESSION"))))
            .has_value();
    }
    bool hasFilesOf(int64_t index) const { return exists(QStringLiteral("vault%1.DATA.txt").arg(index)); }

    // Reads the list back from disk and not from memory. Personal vaults come before Pro ones, so
    // after vault 1 is deleted the result is 10, 11, 3.
    std::vector<int64_t> storedIndexes() {
        std::vector<int64_t> indexes;
        for (const VaultPublicDescription& d : wait(RawVaultListPersistor::read()).descriptions()) {
            indexes.push_back(vaultIndexOf(d));
        }
        return indexes;
    }

    RemovalStories::Confirm answer(bool confirmed) {
        return [this, confirmed]() { return confirming(this, confirmed); };
    }
    RemovalStories::Callback record(const char* callback) {
        return [this, callback] { trail << QString::fromLatin1(callback); };
    }

    // The story takes two confirmation callbacks and gets the same answer from both. The trail
    // shows a single "confirm" for each deletion, so only one of them is asked.
    void deleteLocked(const VaultPublicDescription& description, bool confirmed = true) {
        wait(RemovalStories::storyDeleteLockedVault(description, answer(confirmed), answer(confirmed), record("onDeleted"),
                                             record("onError")));
    }
    // Takes no description: the story works on the current vault, which the test must set
    // beforehand.
    void deleteCurrent(bool confirmed = true) {
        wait(RemovalStories::storyDeleteUnlockedVault(answer(confirmed), record("onDeleted"), record("onError")));
    }

    // Personal vault 1 unlocked as device 3 of the server vault (registered
    // with the fake when asked), in the vault list.
    std::shared_ptr<PersoVaultEngine> unlockPersoVault1(bool registered) {
        // An unregistered vault gets an id for which the fake holds no vault; that serves the rows
        // in which no server will answer anyway.
        const QString serverVault = registered ? personal.state().createVault(kRemovalSyncCode) : QStringLiteral("vault-gone");
        auto vault = PersoVaultEngine::virgin({1, removalPersoName(1)});
        RawPersoVaultContent content = RawPersoVaultContent::virgin();
        // The device number, vault id, code and key together identify this device to the server,
        // which the revocation depends on.
        content.metadata = content.metadata.withCurrentDeviceIndex(kRemovalThisDevice)
                               .withSyncID(serverVault)
                               .withSyncAuthCode(kRemovalSyncCode)
                               .withSyncKey(kRemovalSyncKey);
        // Content and password are put in place first, and the full state is then rebuilt from
        // them.
        vault->rawContent = std::move(content);
        vault->setMasterPassword(QStringLiteral("correct horse"));
        vault->_rebuildFullState();
        // Takes the place of the locked engine made in SetUp.
        vaultListOrchestrator().persoVaultOrchestrators[1] = vault;
        PersistableVaultList list = vaultListOrchestrator().rawVaultList();
        // Puts vault 1 back if an earlier row deleted it: the list then begins with 10, so 1 is
        // inserted at the front. The emptiness test must come first, because front() on an empty
        // vector is undefined.
        if (list.persoVaultList.empty() || list.persoVaultList.front().index != 1) {
            list.persoVaultList.insert(list.persoVaultList.begin(), {1, removalPersoName(1)});
            vaultListOrchestrator().setRawVaultList(std::move(list));
            wait(vaultListOrchestrator().persist());
        }
        return vault;
    }

    // Counts reports whose context matches exactly, so other reports do not disturb the result.
    std::size_t reportsUnder(const QString& context) const {
        std::size_t n = 0;
        for (const auto& report : m_reporter->reports) n += report.context == context ? 1 : 0;
        return n;
    }

    testsupport::FakePersonalServer personal;
    QStringList trail;

private:
    // A static coroutine with parameters, because those are copied into its frame; a coroutine
    // lambda would depend on its closure staying alive until the end.
    static QCoro::Task<bool> confirming(VaultRemovalStoriesTest* test, bool confirmed) {
        test->trail << QStringLiteral("confirm");
        co_return confirmed;
    }

    Subscription m_loader;
    Subscription m_sync;
};

// ---- personal vaults ------------------------------------------------------------------------

TEST_F(VaultRemovalStoriesTest, DeletingLockedVault1LeavesVaults10And11AndAsksNoServer) {
    deleteLocked(PersoVaultPublicDescription{1, removalPersoName(1)});

    // Deleting a locked personal vault leaves the synchronisation indicator alone, and the
    // callback comes after the loader is hidden.
    EXPECT_EQ(trail, (QStringList{QStringLiteral("confirm"), QStringLiteral("loader shown"),
                                  QStringLiteral("loader hidden"), QStringLiteral("onDeleted")}));
    EXPECT_FALSE(hasFilesOf(1));
    EXPECT_FALSE(exists(QStringLiteral("vault1.sharedVault3_2.txt")));
    EXPECT_FALSE(hasSetting(1));
    // The neighbours whose names begin with the same digit must keep both files and the setting.
    for (const int64_t kept : {10, 11}) {
        EXPECT_TRUE(hasFilesOf(kept));
        EXPECT_TRUE(exists(QStringLiteral("vault%1.sharedVault3_2.txt").arg(kept)));
        EXPECT_TRUE(hasSetting(kept));
    }
    EXPECT_EQ(storedIndexes(), (std::vector<int64_t>{10, 11, kVaultIndex}));
    // The list in memory and the one on disk must not drift apart.
    EXPECT_EQ(vaultListOrchestrator().rawVaultList(), wait(RawVaultListPersistor::read()));
    EXPECT_FALSE(vaultListOrchestrator().persoVaultOrchestrators.contains(1));
    // Vaults 10 and 11 and the Pro vault are left.
    EXPECT_EQ(vaultListOrchestrator().value()->size(), 3u);
    EXPECT_EQ(personal.http().requestCount(), 0u);
}

TEST_F(VaultRemovalStoriesTest, AnUnlockedPersonalVaultRevokesThisDeviceWhenItCanAndIsRemovedAnyway) {
    struct Row {
        const char* name;
        bool serverUp;
    };
    // The second row starts without vault 1, which the first has deleted; the file is written
    // again below and unlockPersoVault1 restores the list entry.
    for (const Row& row : {Row{"server up", true}, Row{"server down", false}}) {
        SCOPED_TRACE(row.name);
        trail.clear();
        m_reporter->reports.clear();
        writeFile(QStringLiteral("vault1.DATA.txt"));
        if (!row.serverUp) {
            // Nothing listens on a port just released.
            quint16 closedPort = 0;
            {
                // The inner scope closes this server at once; only its port number is kept.
                testsupport::FakeHttpServer gone;
                closedPort = gone.port();
            }
            useServer(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
        }
        const std::shared_ptr<PersoVaultEngine> vault = unlockPersoVault1(row.serverUp);
        setCurrentVault(1, false);

        deleteCurrent();

        // Here the callback comes before the loader is hidden, unlike the deletion of a locked
        // vault. The indicator ends in success even with the server down, since a failed
        // revocation does not stop the removal.
        EXPECT_EQ(trail, (QStringList{QStringLiteral("confirm"), QStringLiteral("loader shown"),
                                      QStringLiteral("SyncState.syncing"), QStringLiteral("SyncState.success"),
                                      QStringLiteral("onDeleted"), QStringLiteral("loader hidden")}));
        // The failed revocation is reported once, although the user sees no error.
        EXPECT_EQ(reportsUnder(QStringLiteral("subStoryRevokeAndDeletePersoVault")), row.serverUp ? 0u : 1u);
        // The test still holds the engine after the list has dropped it, so it can check that the
        // vault was locked as well.
        EXPECT_FALSE(vault->unlockedState());
        EXPECT_EQ(currentVault().value(), std::nullopt);
        // No write of the vault file comes back after the removal.
        testsupport::drainEvents();
        EXPECT_FALSE(hasFilesOf(1));
        EXPECT_FALSE(hasSetting(1));
        EXPECT_EQ(storedIndexes(), (std::vector<int64_t>{10, 11, kVaultIndex}));
        if (row.serverUp) {
            // The other devices learn it from the log, the server from the revocation.
            const testsupport::FakePersoVault& server = personal.state().onlyVault();
            EXPECT_EQ(server.log.size(), 1u);
            // Checked first because at() throws when the device is missing.
            ASSERT_TRUE(server.devices.contains(kRemovalThisDevice));
            EXPECT_TRUE(server.devices.at(kRemovalThisDevice).revoked);
            const std::vector<Json> revocations = personal.bodiesOf(QStringLiteral("revoke-device"));
            ASSERT_EQ(revocations.size(), 1u);
            EXPECT_EQ(revocations[0].at("deviceIndex"), kRemovalThisDevice);
            // Both numbers are 3: the device revokes itself.
            EXPECT_EQ(revocations[0].at("deviceToRevokeIndex"), kRemovalThisDevice);
        }
    }
}

// ---- Pro vaults -----------------------------------------------------------------------------

TEST_F(VaultRemovalStoriesTest, AProVaultRevokesThisDeviceAsItCanAndIsRemovedEvenWhenThatFails) {
    struct Row {
        const char* name;
        bool unlocked;
        bool serverRefuses;
    };
    for (const Row& row : {Row{"locked: device key alone", false, false}, Row{"unlocked: full session", true, false},
                           Row{"locked, the revocation fails", false, true}}) {
        SCOPED_TRACE(row.name);
        trail.clear();
        m_reporter->reports.clear();
        // Requests and revoked devices are counted per row, so those of the row before must go.
        pro->http().clearRecordedRequests();
        pro->state().revokedDevices.clear();
        // Vault 3 as it was.
        engine = ProVaultEngine::create(descriptionAt(pro->serverUrl()));
        // The previous row deleted the key pair, and a locked vault has nothing else to prove its
        // identity with.
        wait(ProDeviceAuthenticationKeyPairPersistor::set(kVaultIndex, keyPair()));
        writeFile(QStringLiteral("vault3.OFFLINE_CACHE.json"));
        PersistableVaultList list = vaultListOrchestrator().rawVaultList();
        // Replaces all the Pro entries with this single one, so repeated rows cannot leave
        // duplicates.
        list.proVaultList = {engine->description()};
        vaultListOrchestrator().setRawVaultList(list);
        wait(vaultListOrchestrator().persist());
        vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
        if (row.serverRefuses) pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("revoke-device")), FakeReply::status(500, "{}"));

        if (row.unlocked) {
            unlockEngine(proContentOf({}));
            setCurrentVault(kVaultIndex, true);
            deleteCurrent();
        } else {
            deleteLocked(engine->description());
        }

        // Only the presence of the callback is checked, since locked and unlocked deletions leave
        // different trails.
        EXPECT_TRUE(trail.contains(QStringLiteral("onDeleted")));
        EXPECT_FALSE(trail.contains(QStringLiteral("onError")));
        const std::vector<Json> revocations = pro->bodiesOf(QStringLiteral("revoke-device"));
        // Even when refused, the removal goes through; the refusal shows only as one report and as
        // no device revoked on the server.
        if (row.serverRefuses) {
            EXPECT_EQ(reportsUnder(QStringLiteral("subStoryRevokeAndDeleteProVault")), 1u);
            EXPECT_TRUE(pro->state().revokedDevices.empty());
        } else {
            EXPECT_EQ(pro->state().revokedDevices, std::vector<QString>{QStringLiteral("device-alice-1")});
            // Locked: one signed self-revocation; unlocked: over the session.
            const auto signedOnes = std::count_if(revocations.begin(), revocations.end(), [](const Json& body) {
                return body.contains("deviceChallengeResponse") && body.at("deviceChallengeResponse").is_string();
            });
            const auto withSession = std::count_if(revocations.begin(), revocations.end(), [](const Json& body) {
                return body.contains("deviceSession");
            });
            // Locked gives 1 signed and 0 with a session; unlocked gives 0 and 1.
            EXPECT_EQ(signedOnes, row.unlocked ? 0 : 1);
            EXPECT_EQ(withSession, row.unlocked ? 1 : 0);
        }
        // A locked vault holds no session: nothing to disconnect.
        EXPECT_EQ(pro->countOf(QStringLiteral("disconnect")), row.unlocked ? 1u : 0u);
        EXPECT_FALSE(exists(QStringLiteral("vault3.OFFLINE_CACHE.json")));
        EXPECT_FALSE(exists(QStringLiteral("vault3.deviceAuthenticationKeyPair.txt")));
        // The personal vaults, which were not asked to be deleted, are untouched.
        EXPECT_EQ(storedIndexes(), (std::vector<int64_t>{1, 10, 11}));
        EXPECT_EQ(proVault(kVaultIndex), nullptr);
        EXPECT_FALSE(engine->unlockedState());
        // Must hold in each row, including the one where a full session had been opened.
        EXPECT_FALSE(engine->proApi()->hasMasterPassword());
    }
}

// ---- a server that never answers ------------------------------------------------------------

// A removal waiting on a server that takes the connection and never answers
// says what it waits for, with a button that stops the wait: the requests
// are cancelled (those in flight, and any the removal starts afterwards, the
// lock's own), the revocation counts as failed, and the vault is removed
// whole from this machine; nothing of it goes before the button is pressed.
TEST_F(VaultRemovalStoriesTest, AServerThatNeverAnswersIsWaitedForWithItsTextAndTheWaitCanBeStopped) {
    const RemovalStories::ServerWait texts{QStringLiteral("Waiting for the server to revoke this device..."),
                                           QStringLiteral("Delete without waiting")};
    struct Row {
        const char* name;
        bool pro;
    };
    for (const Row& row : {Row{"unlocked personal vault", false}, Row{"locked Pro vault", true}}) {
        SCOPED_TRACE(row.name);
        trail.clear();
        m_reporter->reports.clear();
        // Listens but never accepts or writes: the system completes the connection, and the
        // request then waits for a reply that does not come.
        QTcpServer silent;
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
        // The task is kept instead of awaited, because the story cannot finish until the button is
        // pressed further down.
        std::optional<QCoro::Task<>> deleting;
        if (row.pro) {
            // The Pro vault has its own server, so the silence is injected there and the listening
            // socket is not used.
            pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("revoke-device")),
                                    FakeReply::noAnswer());
            deleting = RemovalStories::storyDeleteLockedVault(engine->description(), answer(true), answer(true),
                                                              record("onDeleted"), record("onError"), texts);
            // Waits until the request has arrived, so that pressing the button really interrupts a
            // request under way.
            testsupport::spinUntil([this] { return pro->countOf(QStringLiteral("revoke-device")) == 1; });
        } else {
            useServer(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
            writeFile(QStringLiteral("vault1.DATA.txt"));
            unlockPersoVault1(false);
            setCurrentVault(1, false);
            deleting = RemovalStories::storyDeleteUnlockedVault(answer(true), record("onDeleted"), record("onError"),
                                                                texts);
            // The silent socket counts nothing, so the client's own count shows that the request
            // has left.
            testsupport::spinUntil([] { return HttpRequestInFlight::count() > 0; });
        }

        // A copy, which keeps the text and the button after the story changes the loader.
        const LoadingState waiting = loadingStateNotifier().value();
        EXPECT_TRUE(waiting.shown);
        EXPECT_EQ(waiting.message, std::optional<QString>(texts.message));
        ASSERT_TRUE(waiting.action.has_value());
        EXPECT_EQ(waiting.action->label, texts.stopLabel);
        // The action is held through a pointer, so both the pointer and the function behind it
        // must be there before it is called.
        ASSERT_TRUE(waiting.action->run && *waiting.action->run);
        EXPECT_FALSE(trail.contains(QStringLiteral("onDeleted")));
        // While the wait lasts, the key pair or the data file must still be on disk.
        EXPECT_TRUE(row.pro ? exists(QStringLiteral("vault3.deviceAuthenticationKeyPair.txt")) : hasFilesOf(1));

        (*waiting.action->run)();
        // Only now is the story awaited; after the stop it runs to its end.
        wait(std::move(*deleting));

        EXPECT_EQ(HttpRequestInFlight::count(), 0);
        EXPECT_TRUE(trail.contains(QStringLiteral("onDeleted")));
        EXPECT_FALSE(trail.contains(QStringLiteral("onError")));
        EXPECT_EQ(reportsUnder(row.pro ? QStringLiteral("subStoryRevokeAndDeleteProVault")
                                       : QStringLiteral("subStoryRevokeAndDeletePersoVault")),
                  1u);
        // Lets pending work run first, so that a late write bringing a file back would be seen
        // below.
        testsupport::drainEvents();
        if (row.pro) {
            EXPECT_FALSE(exists(QStringLiteral("vault3.deviceAuthenticationKeyPair.txt")));
            EXPECT_EQ(proVault(kVaultIndex), nullptr);
            // This row runs second, when vault 1 is already gone; the Pro vault now follows it and
            // 10 and 11 remain.
            EXPECT_EQ(storedIndexes(), (std::vector<int64_t>{10, 11}));
        } else {
            EXPECT_FALSE(hasFilesOf(1));
            EXPECT_FALSE(hasSetting(1));
            EXPECT_EQ(storedIndexes(), (std::vector<int64_t>{10, 11, kVaultIndex}));
        }
    }
    // The stop ended with its story: the next requests are answered.
    HttpClientRequest request;
    request.method = "GET";
    request.url = personal.http().url(QStringLiteral("/after-the-removal"));
    // The fake does not know this path, so 404 is a real reply and shows that new requests are no
    // longer cancelled.
    EXPECT_EQ(wait(HttpClient::create(HttpClientOptions{})->send(request)).statusCode, 404);
}

// ---- confirmations and failures ---------------------------------------------------------------

TEST_F(VaultRemovalStoriesTest, ADeclinedConfirmationDeletesNothingAndCallsNothing) {
    setCurrentVault(1, false);
    // The bytes are compared, so any change in the list file would show.
    const QByteArray listBefore = readBytes(QStringLiteral("vaults.json"));
    deleteCurrent(false);
    deleteLocked(PersoVaultPublicDescription{1, removalPersoName(1)}, false);
    deleteLocked(engine->description(), false);

    // One question for each of the three deletions, and neither loader nor callback after it.
    EXPECT_EQ(trail, (QStringList{QStringLiteral("confirm"), QStringLiteral("confirm"), QStringLiteral("confirm")}));
    EXPECT_EQ(readBytes(QStringLiteral("vaults.json")), listBefore);
    EXPECT_TRUE(hasFilesOf(1));
    EXPECT_TRUE(exists(QStringLiteral("vault3.deviceAuthenticationKeyPair.txt")));
    EXPECT_EQ(pro->http().requestCount(), 0u);
}

TEST_F(VaultRemovalStoriesTest, AClearingThatFailsAfterTheListWasWrittenLeavesOnlyOrphanFiles) {
    // Throws just before the local data is cleared, when the list without the vault is already on
    // disk.
    setBeforeLocalVaultDataClearedForTests([](int64_t) { throw std::runtime_error("disk gone"); });

    deleteLocked(PersoVaultPublicDescription{1, removalPersoName(1)});

    // The error is told only after the loader has gone, and "onDeleted" does not appear.
    EXPECT_EQ(trail, (QStringList{QStringLiteral("confirm"), QStringLiteral("loader shown"),
                                  QStringLiteral("loader hidden"), QStringLiteral("onError")}));
    EXPECT_EQ(reportsUnder(QStringLiteral("storyDeleteLockedVault")), 1u);
    EXPECT_EQ(storedIndexes(), (std::vector<int64_t>{10, 11, kVaultIndex}));
    EXPECT_FALSE(vaultListOrchestrator().persoVaultOrchestrators.contains(1));
    // Its files stayed: no vault created later takes its index.
    EXPECT_TRUE(hasFilesOf(1));
    setBeforeLocalVaultDataClearedForTests({});
    // Winds the next index back to 1, the index whose files were left behind; the choice of a new
    // index has to pass over it.
    vaultListOrchestrator().setRawVaultList(vaultListOrchestrator().rawVaultList().copyWith(1));
    EXPECT_NE(wait(vaultListOrchestrator().getNextVaultIndex()), 1);
}

// ---- renaming -------------------------------------------------------------------------------

TEST_F(VaultRemovalStoriesTest, ANameAlreadyBorneByAPersonalVaultIsRefusedAndNothingChanges) {
    const QByteArray listBefore = readBytes(QStringLiteral("vaults.json"));
    // The first name is the vault's own present one and the second belongs to another personal
    // vault; both are refused.
    for (const QString& name : {removalPersoName(1), removalPersoName(10)}) {
        SCOPED_TRACE(name.toStdString());
        trail.clear();
        wait(RemovalStories::storyRenamePersoVault(1, name, record("onNameAlreadyUsed"), record("onSuccess"),
                                            record("onError")));
        // The name is checked before any work starts, so the loader does not appear.
        EXPECT_EQ(trail, QStringList{QStringLiteral("onNameAlreadyUsed")});
        EXPECT_EQ(readBytes(QStringLiteral("vaults.json")), listBefore);
    }
}

TEST_F(VaultRemovalStoriesTest, AVaultTakesTheNameOfAProVaultsOrganisation) {
    wait(RemovalStories::storyRenamePersoVault(1, QStringLiteral("Company"), record("onNameAlreadyUsed"),
                                        record("onSuccess"), record("onError")));

    // On success the callback comes while the loader is still shown, and the indicator settles
    // last.
    EXPECT_EQ(trail, (QStringList{QStringLiteral("loader shown"), QStringLiteral("SyncState.syncing"),
                                  QStringLiteral("onSuccess"), QStringLiteral("loader hidden"),
                                  QStringLiteral("SyncState.success")}));
    const PersistableVaultList stored = wait(RawVaultListPersistor::read());
    // The renamed vault keeps its index and its place at the head of the list.
    EXPECT_EQ(stored.persoVaultList[0], (PersoVaultPublicDescription{1, QStringLiteral("Company")}));
    EXPECT_EQ(stored, vaultListOrchestrator().rawVaultList());
    EXPECT_EQ(vaultDisplayName(vaultListOrchestrator().value()->front()), QStringLiteral("Company"));
    // A rename stays on this machine and sends nothing to the personal server.
    EXPECT_EQ(personal.http().requestCount(), 0u);
}

TEST_F(VaultRemovalStoriesTest, AFailedWriteLeavesTheListInMemoryAsItWas) {
    const PersistableVaultList before = vaultListOrchestrator().rawVaultList();
    // Replaces the writing of the list with a function that fails, so the story gets as far as the
    // write and no further.
    vaultListOrchestrator().setFileFunctionsForTests(
        [](PersistableVaultList) -> QCoro::Task<> {
            throw std::runtime_error("disk full");
            // Never reached, but it makes the lambda a coroutine: the exception then travels in
            // the task and appears where the task is awaited, as with a real write.
            co_return;
        },
        nullptr);

    wait(RemovalStories::storyRenamePersoVault(1, QStringLiteral("New name"), record("onNameAlreadyUsed"),
                                        record("onSuccess"), record("onError")));

    // On failure the order is reversed: the loader is hidden and the indicator set before the
    // callback runs.
    EXPECT_EQ(trail, (QStringList{QStringLiteral("loader shown"), QStringLiteral("SyncState.syncing"),
                                  QStringLiteral("loader hidden"), QStringLiteral("SyncState.failure"),
                                  QStringLiteral("onError")}));
    EXPECT_EQ(vaultListOrchestrator().rawVaultList(), before);
    // The published state is checked as well as the raw list, since the new name must appear in
    // neither.
    EXPECT_EQ(vaultDisplayName(vaultListOrchestrator().value()->front()), removalPersoName(1));
    EXPECT_EQ(reportsUnder(QStringLiteral("storyRenamePersoVault")), 1u);
    // Passing null for both brings the real file functions back for the tests that follow.
    vaultListOrchestrator().setFileFunctionsForTests(nullptr, nullptr);
}

}  // namespace
