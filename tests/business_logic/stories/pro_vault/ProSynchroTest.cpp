// The synchronisation of a Pro vault's main content against the fake Pro
// server: what the server stores is opened here with libsodium's own calls.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/exceptions/ShamirExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/pro_vault/ProPendingEdits.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"

#include "business_logic/stories/pro_vault/ProSynchroTestEvents.h"
#include "support/RawSodiumFormats.h"

using namespace proenginetest;
using testsupport::FakeReply;
using testsupport::rawsodium::rawOpen;

namespace {

// Drives the engine's synchronisation of a vault's main content and compares three places
// afterwards: the blob the fake server stores, the engine's own content, and its queue and stamp.
// Equal stamps let an upload through; a different one is answered "outdated", after which the
// engine takes the server's content and replays its queue over it under fresh ids. The fixture
// swaps the Shamir steps for counters through shared hooks, so they are set before and reset after
// a test. This lookup returns a pointer into the content it is given, null when the id is absent:
// callers assert on it before dereferencing and must keep that content alive.
const InternetAccountDTO* proSynchroAccount(const RawProVaultContent& content, const QString& id) {
    for (const InternetAccountDTO& account : content.internetAccountList) {
        if (account.id == id) return &account;
    }
    return nullptr;
}

// Starts from an unlocked vault holding account 1 only, in agreement with the fake server on stamp
// and public keys. A test then creates its own disagreement by changing one side.
class ProSynchroTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        // The hooks capture this fixture, so they must not outlive it: TearDown resets them before
        // the base class is torn down.
        ProSynchroHooks::refetchShamirRecoveriesToApprove = [this](std::shared_ptr<ProVaultEngine>) -> QCoro::Task<> {
            ++recoveryRefetches;
            co_return;
        };
        ProSynchroHooks::refetchShamirConfigChangesToApprove =
            [this](std::shared_ptr<ProVaultEngine>) -> QCoro::Task<> {
            ++configRefetches;
            co_return;
        };
        // Only the recheck argument is kept, the other flag is ignored. Like the two refetches, it
        // completes at once, so a counter tells that the step was reached and nothing about its
        // work.
        ProSynchroHooks::setupShamirBackupSilently = [this](std::shared_ptr<ProVaultEngine>, bool,
                                                            bool recheck) -> QCoro::Task<> {
            ++backupStarts;
            lastRecheck = recheck;
            co_return;
        };
        RawProVaultContent content = proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))});
        // The counter is the last id given out. It has to cover account 1, so that the next
        // element created gets id 2.
        content.lastElementIndex = 1;
        unlockEngine(std::move(content));
        // With the same stamp on both sides the first upload is accepted. Tests that want
        // "outdated" change the server's stamp or this one.
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        // Read back from the engine because the content was moved into it. Without these two keys
        // on the fake, the post steps would compare the vault's keys with others and raise
        // mismatches.
        const RawProVaultContent& unlocked = engine->rawProVaultContent();
        pro->state().sharingPublicKey = unlocked.sharingKeyPair.publicKey;
        pro->state().signingPublicKey = unlocked.signingKeyPair->publicKey;
    }

    void TearDown() override {
        // Events still pending run now, while the hooks, the engine and the counters they may
        // touch exist.
        testsupport::drainEvents();
        ProSynchroHooks::reset();
        ProEngineTest::TearDown();
    }

    // The content the fake holds, opened with the master password.
    RawProVaultContent storedContent() const {
        const std::optional<QByteArray> clear = rawOpen(pro->state().encryptedData.toUtf8(), kMasterPassword.toUtf8());
        // A blob that does not open stops the test here with its cause, rather than as a puzzling
        // difference in some later comparison.
        if (!clear) throw std::runtime_error("the stored blob does not open");
        return RawProVaultContent::fromJson(parseJson(clear->toStdString()));
    }

    // The server holds newer data: that content under a stamp the engine does not know.
    void serverHoldsNewer(RawProVaultContent content) {
        // Encrypted under the same master password, so the engine can open it. The engine's own
        // stamp is left alone, which is what makes its next upload outdated.
        pro->state().encryptedData = wait(TessarynCryptographyV2::encryptWithPassword(
            QString::fromStdString(content.toJson().dump()), kMasterPassword, true));
        pro->state().lastUpdatedAt = QStringLiteral("2024-05-05T05:05:05.000Z");
    }

    int recoveryRefetches = 0;
    int configRefetches = 0;
    int backupStarts = 0;
    // Also false when no backup was started, so it means something only together with
    // backupStarts.
    bool lastRecheck = false;
};

TEST_F(ProSynchroTest, UploadsTheQueueAndEmptiesIt) {
    // The cache is seeded with a stamp the server never had: finding the server's stamp in it
    // later proves that the synchronisation rewrote it.
    wait(ProVaultOfflineCache::updateFullOfflineCache(true, true, QStringLiteral("old"), QStringLiteral("old-blob"),
                                                      {}, kVaultIndex));
    engine->eventQueue.push_back(synchroCreation(QStringLiteral("2"), QStringLiteral("Bank")));
    // Pushing onto the queue directly does not go through the engine's id allocation, so the
    // counter is raised by hand to cover id 2.
    engine->rawProVaultContent().lastElementIndex = 2;

    EXPECT_TRUE(wait(engine->_launchProVaultSynchro()));

    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 1u);
    const RawProVaultContent stored = storedContent();
    ASSERT_NE(proSynchroAccount(stored, QStringLiteral("2")), nullptr);
    EXPECT_EQ(proSynchroAccount(stored, QStringLiteral("2"))->name, QStringLiteral("Bank"));
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_EQ(engine->lastUpdatedAt, pro->state().lastUpdatedAt);
    // The statistics of the uploaded content.
    EXPECT_EQ(pro->state().lastVaultStats.at("nbAccounts").get<int64_t>(), 2);
    // The cache follows the server.
    const std::optional<RawProVaultOfflineCacheContent> cache = wait(ProVaultOfflineCache::readOfflineCache(kVaultIndex));
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->lastUpdatedAt, pro->state().lastUpdatedAt);
    // Post steps: the public keys checked, both refetches, the backup started.
    EXPECT_EQ(pro->countOf(QStringLiteral("check-user-public-keys")), 1u);
    EXPECT_EQ(recoveryRefetches, 1);
    EXPECT_EQ(configRefetches, 1);
    EXPECT_EQ(backupStarts, 1);
    // Default options ask for no recheck; with withShamirRefresh, as in the next test, the same
    // hook receives true.
    EXPECT_FALSE(lastRecheck);
    EXPECT_FALSE(syncLock().isLocked());
}

TEST_F(ProSynchroTest, OnlyIfNeededWithAnEmptyQueueSendsNothingButRunsThePostSteps) {
    ProSynchroOptions options;
    // Both conditions matter here: the flag and the empty queue. Without the flag an empty queue
    // still sends one upload, as the following test shows.
    options.onlyIfNeededAfterOfflineChanges = true;
    options.withShamirRefresh = true;
    EXPECT_TRUE(wait(engine->_launchProVaultSynchro(options)));
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 0u);
    EXPECT_EQ(pro->countOf(QStringLiteral("check-user-public-keys")), 1u);
    EXPECT_EQ(recoveryRefetches, 1);
    EXPECT_EQ(configRefetches, 1);
    EXPECT_EQ(backupStarts, 1);
    EXPECT_TRUE(lastRecheck);
}

TEST_F(ProSynchroTest, WithoutPostSynchroSkipsThePostSteps) {
    ProSynchroOptions options;
    options.withoutPostSynchro = true;
    EXPECT_TRUE(wait(engine->_launchProVaultSynchro(options)));
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 1u);
    EXPECT_EQ(pro->countOf(QStringLiteral("check-user-public-keys")), 0u);
    // Counters only go up, so a sum of 0 means that none of the three hooks ran.
    EXPECT_EQ(recoveryRefetches + configRefetches + backupStarts, 0);
}

TEST_F(ProSynchroTest, WithoutMasterPasswordTheAttemptIsSkippedAndLogged) {
    engine->eventQueue.push_back(synchroCreation(QStringLiteral("2"), QStringLiteral("Bank")));
    // Disconnecting drops the master password while the engine and its queue stay. The assertion
    // below guards that precondition, without which the test would prove nothing.
    wait(engine->proApi()->disconnect());
    ASSERT_FALSE(engine->proApi()->hasMasterPassword());
    ProSynchroOptions options;
    options.withoutPostSynchro = true;
    // A skipped attempt is reported as false, not as an exception, and the creation stays queued
    // for a later attempt.
    EXPECT_FALSE(wait(engine->_launchProVaultSynchro(options)));
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 0u);
    EXPECT_EQ(engine->eventQueue.size(), 1u);
    EXPECT_TRUE(m_reporter->logs.contains(
        QStringLiteral("ProSynchro._launchProVaultSynchro: masterPassword is null, skipping synchro")));
}

TEST_F(ProSynchroTest, OutdatedReplaysTheQueueOverTheServerContent) {
    // Copying the engine's content keeps its key pairs, so that the accounts and the counter are
    // the only differences the replay has to deal with.
    RawProVaultContent server = engine->rawProVaultContent();
    server.internetAccountList = {proAccount(QStringLiteral("40"), QStringLiteral("p40"))};
    server.lastElementIndex = 40;
    serverHoldsNewer(server);
    const QString serverStamp = pro->state().lastUpdatedAt;

    // Local ids 2 and 3: the server already gave out up to 40.
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("A")),
                          synchroRenaming(QStringLiteral("2"), QStringLiteral("A edited")),
                          synchroCreation(QStringLiteral("3"), QStringLiteral("B"))};
    // Matches the two local creations, 2 and 3. Both ids are below the server's 40, so they have
    // to be given anew.
    engine->rawProVaultContent().lastElementIndex = 3;

    EXPECT_TRUE(wait(engine->_launchProVaultSynchro()));

    // The first upload was refused, the replay accepted over the server's stamp.
    const std::vector<Json> uploads = pro->bodiesOf(QStringLiteral("update-vault-data"));
    // One upload over the old stamp, refused, then one over the server's stamp. The second body
    // must carry the stamp that came with the fetched content, or the server would refuse it too.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(QString::fromStdString(uploads[1].at("lastUpdatedAt").get<std::string>()), serverStamp);
    const RawProVaultContent stored = storedContent();
    // Counter 40 plus two creations gives 42. A goes from 2 to 41 and B from 3 to 42; the renaming
    // takes no id of its own but must follow A, which is why account 41 is named "A edited".
    EXPECT_EQ(stored.lastElementIndex, 42);
    ASSERT_NE(proSynchroAccount(stored, QStringLiteral("40")), nullptr);
    ASSERT_NE(proSynchroAccount(stored, QStringLiteral("41")), nullptr);
    EXPECT_EQ(proSynchroAccount(stored, QStringLiteral("41"))->name, QStringLiteral("A edited"));
    ASSERT_NE(proSynchroAccount(stored, QStringLiteral("42")), nullptr);
    EXPECT_EQ(proSynchroAccount(stored, QStringLiteral("42"))->name, QStringLiteral("B"));
    // Account 1 was in the local content but in no queued event. The replay starts from the
    // server's content and applies events only, so an account the server no longer has does not
    // come back.
    EXPECT_EQ(proSynchroAccount(stored, QStringLiteral("1")), nullptr);
    EXPECT_EQ(stored.internetAccountList.size(), 3u);
    // The engine holds what the server holds.
    EXPECT_EQ(engine->rawProVaultContent(), stored);
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_EQ(engine->lastUpdatedAt, pro->state().lastUpdatedAt);
    // The stamp kept is the one answered to the replay. Keeping the fetched stamp would make the
    // next upload outdated against this device's own data.
    EXPECT_NE(engine->lastUpdatedAt, serverStamp);
    EXPECT_EQ(pro->state().lastVaultStats.at("nbAccounts").get<int64_t>(), 3);
}

// One derivation per salt while unlocked: the server's text (another salt) is
// derived once and its key writes the replay and the next uploads, each still
// with a fresh challenge that the server can check. Locking forgets the key.
TEST_F(ProSynchroTest, TheDataKeyIsDerivedOncePerSaltAndForgottenAtLock) {
    RawProVaultContent server = engine->rawProVaultContent();
    server.lastElementIndex = 40;
    serverHoldsNewer(server);
    // The encrypted text is a row of fields separated by dashes; the salt is field 4, counting
    // from 0.
    const QString serverSalt = pro->state().encryptedData.split(u'-')[4];
    // Recomputes the challenge response from the text's own cost fields, salt (4) and challenge
    // (5), then compares it with the response written in field 6. True means the text can be
    // checked with the master password alone.
    const auto answers = [this](const QString& text) {
        const QStringList f = text.split(u'-');
        return wait(TessarynCryptographyV2::computePasswordChallengeResponse(
                   f[2].toLongLong(), PasswordEncryptedDataFormat::p003, f[1], f[3].toLongLong(), f[5], f[4],
                   kMasterPassword)) == f[6];
    };

    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("A"))};
    engine->rawProVaultContent().lastElementIndex = 2;
    // The count is global to the class, so only its difference over one attempt means anything.
    uint64_t before = TessarynCryptographyV2::derivationCount();
    EXPECT_TRUE(wait(engine->_launchProVaultSynchro()));
    // The refused upload's key and the server's text's key (the unsent-edits
    // file's key is no password's).
    EXPECT_EQ(TessarynCryptographyV2::derivationCount(), before + 2);
    const QString replayed = pro->state().encryptedData;
    // The replay is written under the salt of the text it was opened from. A new salt would need
    // another derivation.
    EXPECT_EQ(replayed.split(u'-')[4], serverSalt);
    EXPECT_TRUE(answers(replayed));
    ASSERT_NE(proSynchroAccount(storedContent(), QStringLiteral("41")), nullptr);

    // Id 41 is the one the replay gave to A: the server's 40 plus one.
    engine->eventQueue = {synchroRenaming(QStringLiteral("41"), QStringLiteral("A edited"))};
    // Read again, so that whatever the checks above derived is not charged to this attempt. For
    // the same reason the count is compared before the answers are checked below.
    before = TessarynCryptographyV2::derivationCount();
    EXPECT_TRUE(wait(engine->_launchProVaultSynchro()));
    EXPECT_EQ(TessarynCryptographyV2::derivationCount(), before);
    const QString next = pro->state().encryptedData;
    EXPECT_EQ(next.split(u'-')[4], serverSalt);
    // Reusing the key must not mean reusing the challenge: the salt stays, while fields 5 and 7
    // differ from those of the previous text.
    EXPECT_NE(next.split(u'-')[5], replayed.split(u'-')[5]);
    EXPECT_NE(next.split(u'-')[7], replayed.split(u'-')[7]);
    EXPECT_TRUE(answers(next));
    EXPECT_EQ(proSynchroAccount(storedContent(), QStringLiteral("41"))->name, QStringLiteral("A edited"));

    // Checked just before locking, so that the false that follows shows the key was dropped and
    // not that it was never there.
    EXPECT_TRUE(engine->dataKey()->holdsKey());
    wait(engine->lock());
    EXPECT_FALSE(engine->dataKey()->holdsKey());
}

TEST_F(ProSynchroTest, OutdatedTwiceRaisesAndKeepsStampAndQueue) {
    RawProVaultContent server = engine->rawProVaultContent();
    server.lastElementIndex = 40;
    serverHoldsNewer(server);
    // A copy, since the engine's own stamp is what the attempt might change.
    const QString localStamp = *engine->lastUpdatedAt;
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("A"))};
    // Scripted answers take the place of the stamp comparison: the replay is refused even though
    // it goes over the right stamp, as if yet another device had written in between.
    pro->replySequence(QStringLiteral("update-vault-data"),
                       {FakeReply::json(200, Json{{"error", "outdated"}}), FakeReply::json(200, Json{{"error", "outdated"}})});

    EXPECT_EQ(proapitest::outcomeOf(engine->_launchProVaultSynchro()), "OutdatedDataException");
    EXPECT_EQ(engine->lastUpdatedAt, localStamp);
    EXPECT_EQ(engine->eventQueue.size(), 1u);
    // Neither the server's 40 nor the replay's 41 reaches the engine: the replayed content is
    // adopted only once its upload is accepted. With the old stamp and queue kept too, a later
    // attempt can start over.
    EXPECT_EQ(engine->rawProVaultContent().lastElementIndex, 1);
    EXPECT_EQ(backupStarts, 0);
    EXPECT_FALSE(syncLock().isLocked());
}

TEST_F(ProSynchroTest, OutdatedWithAnEmptyQueueAdoptsTheServerContentWithoutUpload) {
    RawProVaultContent server = engine->rawProVaultContent();
    server.internetAccountList = {proAccount(QStringLiteral("7"), QStringLiteral("p7"))};
    server.lastElementIndex = 7;
    serverHoldsNewer(server);
    const QString serverStamp = pro->state().lastUpdatedAt;
    // A stale local stamp makes the first upload outdated.
    engine->lastUpdatedAt = QStringLiteral("stale");

    EXPECT_TRUE(wait(engine->_launchProVaultSynchro()));

    // Only the refused upload. With nothing queued, the fetched content needs no sending back, and
    // its stamp is taken as it stands.
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 1u);
    EXPECT_EQ(engine->lastUpdatedAt, serverStamp);
    EXPECT_EQ(engine->rawProVaultContent().lastElementIndex, 7);
    ASSERT_EQ(engine->rawProVaultContent().internetAccountList.size(), 1u);
    EXPECT_EQ(engine->rawProVaultContent().internetAccountList[0].id, QStringLiteral("7"));
    EXPECT_TRUE(engine->sharedVaults.empty());
}

TEST_F(ProSynchroTest, OutdatedReplaysWhenTheServerLacksTheLocalSigningPair) {
    RawProVaultContent server = engine->rawProVaultContent();
    // Copied before the pair is removed from the server's content, to compare with what gets
    // stored at the end.
    const Base64KeyPair localSigning = *server.signingKeyPair;
    server.signingKeyPair.reset();
    server.lastElementIndex = 9;
    serverHoldsNewer(server);
    engine->lastUpdatedAt = QStringLiteral("stale");

    EXPECT_TRUE(wait(engine->_launchProVaultSynchro()));

    // The queue is empty, yet a second upload goes out: the signing pair the server lacks is
    // itself something to send. It must be the pair held here, not a newly generated one.
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 2u);
    const RawProVaultContent stored = storedContent();
    ASSERT_TRUE(stored.signingKeyPair.has_value());
    EXPECT_EQ(stored.signingKeyPair->publicKey, localSigning.publicKey);
    EXPECT_EQ(engine->lastUpdatedAt, pro->state().lastUpdatedAt);
}

// The password held opened the vault and no longer opens the server's data:
// changed on another device, and told so.
TEST_F(ProSynchroTest, OutdatedWithADataBlobThatDoesNotOpenTellsThePasswordChangedElsewhere) {
    // The text inside is irrelevant, since opening already fails on the password. The new stamp
    // matters: it gets the first upload refused, which leads the engine to fetch this blob.
    pro->state().encryptedData = wait(TessarynCryptographyV2::encryptWithPassword(
        QStringLiteral("{}"), QStringLiteral("another password"), true));
    pro->state().lastUpdatedAt = QStringLiteral("newer");
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("A"))};
    const QString localStamp = *engine->lastUpdatedAt;

    EXPECT_EQ(proapitest::outcomeOf(engine->_launchProVaultSynchro()), "ProMasterPasswordChangedElsewhereException");
    // Nothing local is given up on this failure: the stamp and the queued creation are still
    // there.
    EXPECT_EQ(engine->lastUpdatedAt, localStamp);
    EXPECT_EQ(engine->eventQueue.size(), 1u);
}

TEST_F(ProSynchroTest, ThenRefreshStateRebuildsAlsoOnFailure) {
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("A"))};
    // A 200 answer with neither an error nor a new stamp: the engine cannot tell what was stored,
    // so it raises instead of guessing.
    pro->reply(QStringLiteral("update-vault-data"), FakeReply::json(200, Json{{"unexpected", true}}));
    const int before = bridgeCalls();
    EXPECT_EQ(proapitest::outcomeOf(engine->launchProVaultSynchroThenRefreshState()), "UnexpectedApiResult");
    // Exactly one rebuild, although the synchronisation raised.
    EXPECT_EQ(bridgeCalls(), before + 1);
    // The queued creation was applied to the content, so the state shows it.
    EXPECT_EQ(engine->unlockedState()->internetAccounts.size(), 2u);
    // The creation is in the content and still in the queue at once, since no answer confirmed it.
    // Applying the queue again must therefore not add the account twice.
    EXPECT_EQ(engine->eventQueue.size(), 1u);
}

TEST_F(ProSynchroTest, PublicKeyMismatchesSetTheFlagsAndAreReported) {
    pro->state().sharingPublicKey = QStringLiteral("another-sharing-key");
    pro->state().signingPublicKey = QStringLiteral("another-signing-key");
    wait(engine->_checkPublicKeys());
    EXPECT_TRUE(engine->sharingPublicKeyChanged.value());
    EXPECT_TRUE(engine->signingPublicKeyChanged.value());
    std::vector<std::string> reported;
    // Filtered by context, so that reports from other steps do not disturb the comparison, which
    // is sensitive to order: sharing first, then signing. The first mismatch does not stop the
    // second check.
    for (const auto& report : m_reporter->reports) {
        if (report.context == QStringLiteral("_checkPublicKeys")) reported.push_back(proapitest::errorClassName(report.error));
    }
    EXPECT_EQ(reported, (std::vector<std::string>{"SharingPublicKeyMismatchException", "SigningPublicKeyMismatchException"}));
}

TEST_F(ProSynchroTest, PublicKeyCheckIgnoresAMissingOrFailingServer) {
    // A failing check is not a mismatch: neither status raises, and the sharing flag is still
    // false after both.
    for (const int status : {404, 500}) {
        pro->reply(QStringLiteral("check-user-public-keys"), FakeReply::json(status, Json::object()));
        EXPECT_EQ(proapitest::outcomeOf(engine->_checkPublicKeys()), "ok") << status;
    }
    EXPECT_FALSE(engine->sharingPublicKeyChanged.value());
}

}  // namespace

namespace {

TEST_F(ProSynchroTest, EditsQueuedDuringAReplayUploadFollowTheRenaming) {
    RawProVaultContent server = engine->rawProVaultContent();
    // Emptied so that the final count covers A and C alone.
    server.internetAccountList.clear();
    server.lastElementIndex = 40;
    serverHoldsNewer(server);
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("A"))};
    int uploads = 0;
    // This handler replaces the fake's own, so it has to compare stamps itself. It runs while the
    // engine awaits the answer, which makes it the place to slip in edits during an upload.
    pro->handle(QStringLiteral("update-vault-data"), pro->withFullSession([&](const Json& body, testsupport::FakeProServerState& s) {
        ++uploads;
        if (QString::fromStdString(body.at("lastUpdatedAt").get<std::string>()) != s.lastUpdatedAt) {
            return FakeReply::json(200, Json{{"error", "outdated"}});
        }
        // An edit of A and a new element C made while the replay is on its way.
        if (uploads == 2) {
            // Under id 2, because the engine still knows A by it: the replay that calls it 41 has
            // not been answered yet.
            engine->eventQueue.push_back(synchroRenaming(QStringLiteral("2"), QStringLiteral("A late")));
            engine->eventQueue.push_back(synchroCreation(QStringLiteral("3"), QStringLiteral("C")));
        }
        s.encryptedData = QString::fromStdString(body.at("newEncryptedData").get<std::string>());
        // The number of the upload ends the seconds, so upload 2 gives 07:07:02 and each accepted
        // upload gets a stamp of its own.
        s.lastUpdatedAt = QStringLiteral("2024-07-07T07:07:0%1.000Z").arg(uploads);
        return FakeReply::json(200, Json{{"lastUpdatedAt", s.lastUpdatedAt.toStdString()}});
    }));

    EXPECT_TRUE(wait(engine->_launchProVaultSynchro(ProSynchroOptions{false, false, false, true})));
    EXPECT_EQ(uploads, 2);
    // Only the creation that was sent leaves the queue. The two late events were not in the
    // uploaded content, so dropping them would lose them.
    ASSERT_EQ(engine->eventQueue.size(), 2u);
    const auto* renamed = engine->eventQueue[0].getIf<InternetAccountNameEditionEvent>();
    ASSERT_NE(renamed, nullptr);
    // Once the replay is accepted, the ids in the waiting events are translated: A's 2 becomes 41,
    // and C's 3 becomes 42, the next free one.
    EXPECT_EQ(renamed->elId, QStringLiteral("41"));
    const auto* created = engine->eventQueue[1].getIf<InternetAccountCreationEvent>();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->elId, QStringLiteral("42"));
    // C is counted already, though not uploaded, so that an element created now would get 43.
    EXPECT_EQ(engine->rawProVaultContent().lastElementIndex, 42);

    // The next attempt sends them as they are: no duplicate.
    EXPECT_TRUE(wait(engine->_launchProVaultSynchro(ProSynchroOptions{false, false, false, true})));
    const RawProVaultContent stored = storedContent();
    EXPECT_EQ(stored.internetAccountList.size(), 2u);
    ASSERT_NE(proSynchroAccount(stored, QStringLiteral("41")), nullptr);
    EXPECT_EQ(proSynchroAccount(stored, QStringLiteral("41"))->name, QStringLiteral("A late"));
    EXPECT_NE(proSynchroAccount(stored, QStringLiteral("42")), nullptr);
    EXPECT_TRUE(engine->eventQueue.empty());
}

// The replay is stored but its answer lost: the next attempt, outdated again,
// must recognise it instead of creating its elements a second time.
TEST_F(ProSynchroTest, AReplayStoredWithoutAnAnswerIsNotReplayedAgain) {
    RawProVaultContent server = engine->rawProVaultContent();
    server.internetAccountList.clear();
    server.lastElementIndex = 40;
    serverHoldsNewer(server);
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("A"))};
    // Covers the queued creation, as its local id 2 is taken.
    engine->rawProVaultContent().lastElementIndex = 2;
    int uploads = 0;
    pro->handle(QStringLiteral("update-vault-data"), pro->withFullSession([&](const Json& body, testsupport::FakeProServerState& s) {
        ++uploads;
        const QString sent = QString::fromStdString(body.at("newEncryptedData").get<std::string>());
        if (QString::fromStdString(body.at("lastUpdatedAt").get<std::string>()) != s.lastUpdatedAt) {
            return FakeReply::json(200, Json{{"error", "outdated"}});
        }
        s.encryptedData = sent;
        // Stored before the answer is dropped below: the server moves on to the stamp of upload 2
        // while the engine keeps its old one.
        s.lastUpdatedAt = QStringLiteral("2024-07-07T07:07:0%1.000Z").arg(uploads);
        if (uploads == 2) {
            // Edits made while the replay was on its way, under local ids.
            engine->eventQueue.push_back(synchroRenaming(QStringLiteral("2"), QStringLiteral("A late")));
            engine->eventQueue.push_back(synchroCreation(QStringLiteral("3"), QStringLiteral("C")));
            return FakeReply::dropConnection();
        }
        return FakeReply::json(200, Json{{"lastUpdatedAt", s.lastUpdatedAt.toStdString()}});
    }));
    const ProSynchroOptions withoutPost{false, false, false, true};

    // Just a failure is required; which error the lost connection gives is not the point here.
    EXPECT_NE(proapitest::outcomeOf(engine->_launchProVaultSynchro(withoutPost)), "ok");
    ASSERT_EQ(uploads, 2);  // the refused upload and the replay, each once
    // A's creation stays, since no answer confirmed it, followed by the two late events. All three
    // still use local ids.
    EXPECT_EQ(engine->eventQueue.size(), 3u);

    EXPECT_TRUE(wait(engine->_launchProVaultSynchro(withoutPost)));
    const RawProVaultContent stored = storedContent();
    // Replaying everything would create A again as 42 and push C to 43, leaving three accounts.
    // Recognising A as 41 leaves two, and the renaming made under id 2 lands on 41.
    EXPECT_EQ(stored.internetAccountList.size(), 2u);
    ASSERT_NE(proSynchroAccount(stored, QStringLiteral("41")), nullptr);
    EXPECT_EQ(proSynchroAccount(stored, QStringLiteral("41"))->name, QStringLiteral("A late"));
    ASSERT_NE(proSynchroAccount(stored, QStringLiteral("42")), nullptr);
    EXPECT_EQ(proSynchroAccount(stored, QStringLiteral("42"))->name, QStringLiteral("C"));
    // 40 plus A and C: no id was used up by the attempt whose answer was lost.
    EXPECT_EQ(stored.lastElementIndex, 42);
    EXPECT_EQ(engine->rawProVaultContent(), stored);
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_EQ(engine->lastUpdatedAt, pro->state().lastUpdatedAt);
    // With everything confirmed, no file of unsent edits may remain.
    EXPECT_FALSE(QFile::exists(TessarynFiles::getFile(ProPendingEdits::fileName(kVaultIndex))));
}

}  // namespace
