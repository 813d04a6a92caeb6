// A Pro vault's synchronisation against a faulty or hostile server: a server
// that moved, answers a web page, forgets the session, revokes the device,
// sends a shared vault or a blob that does not open, or stops answering.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/pro_vault/ProPendingEdits.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include "business_logic/stories/pro_vault/ProSynchroTestEvents.h"
#include "support/FakePersonalServer.h"
#include "support/FakeProConfigRoutes.h"
#include "support/LoopbackHttpSettings.h"
#include "support/RawSodiumFormats.h"

#include <QCoroTimer>
#include <QTimer>

#include <map>
#include <set>

using namespace proenginetest;
using testsupport::FakeReply;
using testsupport::FaultTiming;

namespace {

const QString kFaultsNewerStamp = QStringLiteral("2024-05-05T05:05:05.000Z");

class ProSynchroServerFaultsTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        personal = std::make_unique<testsupport::FakePersonalServer>();
        moves = std::make_unique<testsupport::FakeProServerRedirections>(*personal);
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), personal->origin()));
        RawProVaultContent content = proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))});
        content.lastElementIndex = 1;
        unlockEngine(std::move(content));
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
        pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;

        vaultListOrchestrator().resetForTests();
        PersistableVaultList list = PersistableVaultList::empty();
        list.nextVaultIndex = kVaultIndex + 1;
        list.proVaultList = {engine->description()};
        vaultListOrchestrator().setRawVaultList(list);
        wait(vaultListOrchestrator().persist());
        vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
        vaultListOrchestrator().recomputeState();
        wait(ProVaultOfflineCache::updateFullOfflineCache(true, true, QStringLiteral("cached-stamp"),
                                                          QStringLiteral("cached-blob"), {}, kVaultIndex));
    }

    void TearDown() override {
        testsupport::drainEvents();
        vaultListOrchestrator().resetForTests();
        ProSynchroHooks::reset();
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        engine.reset();
        moves.reset();
        personal.reset();
        ProEngineTest::TearDown();
    }

    static ProSynchroOptions withoutPost() {
        ProSynchroOptions options;
        options.withoutPostSynchro = true;
        return options;
    }

    QByteArray cacheBytes() const { return readBytes(QStringLiteral("vault3.OFFLINE_CACHE.json")); }

    // The content the fake holds, opened with the master password.
    RawProVaultContent storedContent() const {
        const std::optional<QByteArray> clear =
            testsupport::rawsodium::rawOpen(pro->state().encryptedData.toUtf8(), kMasterPassword.toUtf8());
        if (!clear) throw std::runtime_error("the stored blob does not open");
        return RawProVaultContent::fromJson(parseJson(clear->toStdString()));
    }

    // The server's data: the engine's content (or that text) under a stamp the engine does not know.
    void serverHoldsNewerText(const QString& encryptedData) {
        pro->state().encryptedData = encryptedData;
        pro->state().lastUpdatedAt = kFaultsNewerStamp;
    }
    void serverHoldsNewer() {
        serverHoldsNewerText(wait(TessarynCryptographyV2::encryptWithPassword(
            QString::fromStdString(engine->rawProVaultContent().toJson().dump()), kMasterPassword, true)));
    }

    // What must not change when a synchronisation fails (with an empty queue:
    // a queue is applied to the content before any upload).
    struct Snapshot {
        RawProVaultContent content;
        std::optional<QString> stamp;
        std::vector<TessarynEvent> queue;
        std::vector<int64_t> sharedVaultIds;
        QByteArray cache;
    };
    Snapshot snapshot() const {
        Snapshot s{engine->rawProVaultContent(), engine->lastUpdatedAt, engine->eventQueue, {}, cacheBytes()};
        for (const auto& [id, vault] : engine->sharedVaults) s.sharedVaultIds.push_back(id);
        return s;
    }
    void expectUnchanged(const Snapshot& before) const {
        const Snapshot after = snapshot();
        EXPECT_EQ(after.content, before.content);
        EXPECT_EQ(after.stamp, before.stamp);
        EXPECT_EQ(after.queue, before.queue);
        EXPECT_EQ(after.sharedVaultIds, before.sharedVaultIds);
        EXPECT_EQ(after.cache, before.cache);
        EXPECT_FALSE(syncLock().isLocked());
    }

    std::unique_ptr<testsupport::FakePersonalServer> personal;
    std::unique_ptr<testsupport::FakeProServerRedirections> moves;
};

TEST_F(ProSynchroServerFaultsTest, AServerErrorOfAServerThatMovedIsRetriedAtTheNewAddress) {
    auto moved = std::make_unique<testsupport::FakeProServer>(pro->state().account);
    moved->state().bankConfig = Json{{"bankName", "Company Moved"}};
    moved->state().sharingPublicKey = pro->state().sharingPublicKey;
    moved->state().signingPublicKey = pro->state().signingPublicKey;
    pro->reply(QStringLiteral("update-vault-data"), FakeReply::json(500, Json::object()));
    moves->redirections[pro->serverUrl()] = moved->serverUrl();
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("Bank"))};

    EXPECT_TRUE(wait(engine->_launchProVaultSynchro(withoutPost())));

    EXPECT_GE(pro->countOf(QStringLiteral("update-vault-data")), 1u);
    // Stored once there (after the session the new address asked for).
    EXPECT_EQ(moved->state().dataVersion, 1);
    EXPECT_EQ(wait(RawVaultListPersistor::read()).proVaultList.at(0).serverUrl(), moved->serverUrl());
    EXPECT_EQ(engine->proApi()->description().serverUrl(), moved->serverUrl());
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_EQ(engine->lastUpdatedAt, moved->state().lastUpdatedAt);
    EXPECT_FALSE(QFile::exists(TessarynFiles::getFile(ProPendingEdits::fileName(kVaultIndex))));
}

// A web page (a captive portal, a proxy's error page) counts as a server error:
// unless the server moved, the attempt is given up and nothing changes.
TEST_F(ProSynchroServerFaultsTest, AWebPageInsteadOfAnAnswerIsAServerErrorAndChangesNothing) {
    std::size_t moveChecks = 0;
    for (FaultTiming timing : {FaultTiming::beforeEffect, FaultTiming::afterEffect}) {
        SCOPED_TRACE(timing == FaultTiming::beforeEffect ? "before applying" : "after applying");
        const Snapshot before = snapshot();
        pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                                FakeReply::html(200, "<!DOCTYPE html><html><body>Sign in to the network</body></html>"),
                                timing);
        EXPECT_FALSE(wait(engine->_launchProVaultSynchro(withoutPost())));
        expectUnchanged(before);
        EXPECT_EQ(personal->countOf(QStringLiteral("get-pro-server-redirection")), ++moveChecks);
    }
}

// The upload is stored, then its connection lost: it went out once, and the
// next attempt (outdated) finds its own content on the server instead of
// creating its elements a second time.
TEST_F(ProSynchroServerFaultsTest, EditsOfAnUploadStoredWithoutAnAnswerAreNotCreatedTwice) {
    struct Case {
        const char* name;
        FakeReply fault;
        QString id;
    };
    const std::vector<Case> cases{{"connection closed after storing", FakeReply::dropConnection(), QStringLiteral("2")},
                                  {"connection reset after storing", FakeReply::resetConnection(), QStringLiteral("3")}};
    int version = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->eventQueue = {synchroCreation(c.id, QStringLiteral("Bank ") + c.id)};
        engine->rawProVaultContent().lastElementIndex = c.id.toLongLong();
        const std::size_t uploads = pro->countOf(QStringLiteral("update-vault-data"));
        pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")), c.fault,
                                FaultTiming::afterEffect);
        EXPECT_FALSE(wait(engine->_launchProVaultSynchro(withoutPost())));
        EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), uploads + 1);  // sent once
        ASSERT_EQ(pro->state().dataVersion, ++version);                             // stored once

        // The next attempt is outdated, and finds its own content on the server.
        EXPECT_TRUE(wait(engine->_launchProVaultSynchro(withoutPost())));
        EXPECT_EQ(pro->state().dataVersion, version);
        EXPECT_TRUE(engine->eventQueue.empty());
        EXPECT_EQ(engine->lastUpdatedAt, pro->state().lastUpdatedAt);
        const RawProVaultContent stored = storedContent();
        const auto accountsNamed = [&c](const RawProVaultContent& content) {
            return std::count_if(content.internetAccountList.begin(), content.internetAccountList.end(),
                                 [&c](const auto& account) { return account.name == QStringLiteral("Bank ") + c.id; });
        };
        EXPECT_EQ(stored.internetAccountList.size(), static_cast<std::size_t>(1 + version));
        EXPECT_EQ(accountsNamed(stored), 1);
        EXPECT_EQ(accountsNamed(engine->rawProVaultContent()), 1);
        EXPECT_EQ(engine->rawProVaultContent(), stored);
        EXPECT_FALSE(QFile::exists(TessarynFiles::getFile(ProPendingEdits::fileName(kVaultIndex))));
    }
}

// A creation's upload is stored, then its connection lost; the user goes on:
// another account renamed, one more created. That upload goes over the old
// stamp and meets "outdated": the stored upload is found in the server's
// content and only what followed it goes up. When the server does not hold it
// (not stored, while another device stored its own element under the same
// id), everything is replayed as before and nothing is lost.
TEST_F(ProSynchroServerFaultsTest, EditsQueuedAfterAnUploadStoredWithoutAnAnswerGoUpAlone) {
    struct Case {
        const char* name;
        FaultTiming timing;
        QString tag;  // ends the names given here
        // Another device's elements expected on the server (once each).
        std::vector<QString> others;
    };
    const std::vector<Case> cases{
        {"stored, answer lost", FaultTiming::afterEffect, QStringLiteral("A"), {}},
        {"not stored, its id taken by another device", FaultTiming::beforeEffect, QStringLiteral("B"),
         {QStringLiteral("Other B")}}};
    const auto create = [this](const QString& name) {
        return wait(engine->createInternetAccount(QStringLiteral("me"), name, std::nullopt, QStringLiteral("0_0"),
                                                  QStringLiteral("pw ") + name, std::nullopt, {}));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawProVaultContent before = engine->rawProVaultContent();
        const int version = pro->state().dataVersion;
        pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                                FakeReply::dropConnection(), c.timing);
        EXPECT_TRUE(create(QStringLiteral("Bank ") + c.tag));
        ASSERT_EQ(engine->eventQueue.size(), 1u);
        EXPECT_EQ(pro->state().dataVersion, c.timing == FaultTiming::afterEffect ? version + 1 : version);
        if (!c.others.empty()) {
            // Another device's element under the id this device gave its creation.
            RawProVaultContent other = before;
            InternetAccountDTO account = proAccount(QString::number(before.lastElementIndex + 1), QStringLiteral("po"));
            account.name = c.others.front();
            other.internetAccountList.push_back(account);
            other.lastElementIndex = before.lastElementIndex + 1;
            serverHoldsNewerText(wait(TessarynCryptographyV2::encryptWithPassword(
                QString::fromStdString(other.toJson().dump()), kMasterPassword, true)));
        }

        wait(engine->editInternetAccountName(QStringLiteral("1"), QStringLiteral("Renamed ") + c.tag));
        EXPECT_TRUE(create(QStringLiteral("Shop ") + c.tag));

        EXPECT_TRUE(engine->eventQueue.empty());
        EXPECT_EQ(engine->lastUpdatedAt, pro->state().lastUpdatedAt);
        const RawProVaultContent stored = storedContent();
        std::map<QString, int> names;
        for (const InternetAccountDTO& account : stored.internetAccountList) ++names[account.name];
        for (const QString& name : c.others) EXPECT_EQ(names[name], 1) << name.toStdString();
        EXPECT_EQ(names[QStringLiteral("Bank ") + c.tag], 1);
        EXPECT_EQ(names[QStringLiteral("Shop ") + c.tag], 1);
        EXPECT_EQ(names[QStringLiteral("Renamed ") + c.tag], 1);
        EXPECT_EQ(stored.internetAccountList.size(), before.internetAccountList.size() + 2 + c.others.size());
        EXPECT_EQ(engine->rawProVaultContent(), stored);
        EXPECT_FALSE(QFile::exists(TessarynFiles::getFile(ProPendingEdits::fileName(kVaultIndex))));
    }
}

// A creation's upload is stored, then its connection lost; before this device
// synchronises again, another device of the user stores its own change over
// it. The next attempt meets "outdated": the lost upload is found in the
// server's content by the account it created (its id and values), whatever
// the other device changed, and only what followed it goes up.
TEST_F(ProSynchroServerFaultsTest, AnUploadStoredWithoutAnAnswerIsFoundAfterAnotherDeviceWrote) {
    struct Case {
        const char* name;
        QString tag;  // ends the names given here
        // The lost upload also renames account 1, which the other device then renames again.
        bool renamedOnBothDevices;
        // This device renames account 1 and creates one more account before synchronising again.
        bool editsAfter;
    };
    const std::vector<Case> cases{{"nothing else here", QStringLiteral("A"), false, false},
                                  {"edits here after it", QStringLiteral("B"), false, true},
                                  {"an account renamed by both devices", QStringLiteral("C"), true, false}};
    const auto create = [this](const QString& name) {
        return wait(engine->createInternetAccount(QStringLiteral("me"), name, std::nullopt, QStringLiteral("0_0"),
                                                  QStringLiteral("pw ") + name, std::nullopt, {}));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t accountsBefore = engine->rawProVaultContent().internetAccountList.size();
        if (c.renamedOnBothDevices) {
            wait(engine->editInternetAccountName(QStringLiteral("1"), QStringLiteral("Renamed here ") + c.tag));
        }
        pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                                FakeReply::dropConnection(), FaultTiming::afterEffect);
        EXPECT_TRUE(create(QStringLiteral("Bank ") + c.tag));
        ASSERT_EQ(engine->eventQueue.size(), c.renamedOnBothDevices ? 2u : 1u);

        // The other device: what the server holds, one account of its own
        // (the next free id) and maybe a renaming, stored under a new stamp.
        RawProVaultContent other = storedContent();
        InternetAccountDTO account = proAccount(QString::number(other.lastElementIndex + 1), QStringLiteral("po"));
        account.name = QStringLiteral("Other ") + c.tag;
        other.internetAccountList.push_back(account);
        other.lastElementIndex += 1;
        if (c.renamedOnBothDevices) other.internetAccountList.front().name = QStringLiteral("Renamed there ") + c.tag;
        pro->state().encryptedData = wait(TessarynCryptographyV2::encryptWithPassword(
            QString::fromStdString(other.toJson().dump()), kMasterPassword, true));
        pro->state().lastUpdatedAt = QStringLiteral("2024-05-05T05:05:05.000Z other device ") + c.tag;

        if (c.editsAfter) {
            wait(engine->editInternetAccountName(QStringLiteral("1"), QStringLiteral("Renamed ") + c.tag));
            EXPECT_TRUE(create(QStringLiteral("Shop ") + c.tag));
        } else {
            EXPECT_TRUE(wait(engine->_launchProVaultSynchro(withoutPost())));
        }

        EXPECT_TRUE(engine->eventQueue.empty());
        EXPECT_EQ(engine->lastUpdatedAt, pro->state().lastUpdatedAt);
        const RawProVaultContent stored = storedContent();
        std::map<QString, int> names;
        for (const InternetAccountDTO& a : stored.internetAccountList) ++names[a.name];
        EXPECT_EQ(names[QStringLiteral("Bank ") + c.tag], 1);
        EXPECT_EQ(names[QStringLiteral("Other ") + c.tag], 1);
        if (c.editsAfter) {
            EXPECT_EQ(names[QStringLiteral("Shop ") + c.tag], 1);
            EXPECT_EQ(names[QStringLiteral("Renamed ") + c.tag], 1);
        }
        // The other device's later renaming is not undone by this one's, which landed before it.
        if (c.renamedOnBothDevices) {
            EXPECT_EQ(names[QStringLiteral("Renamed there ") + c.tag], 1);
        }
        EXPECT_EQ(stored.internetAccountList.size(), accountsBefore + 2 + (c.editsAfter ? 1 : 0));
        std::set<QString> ids;
        for (const InternetAccountDTO& a : stored.internetAccountList) ids.insert(a.id);
        EXPECT_EQ(ids.size(), stored.internetAccountList.size());
        // Both devices' views: this one's content, and the server's, which the other adopts.
        EXPECT_EQ(engine->rawProVaultContent(), stored);
        EXPECT_FALSE(QFile::exists(TessarynFiles::getFile(ProPendingEdits::fileName(kVaultIndex))));
    }
}

// An account created while the upload waits takes the next id: the upload
// stored without an answer is still found on the server (as it was sent, with
// the counter it had), and the new account goes up alone.
TEST_F(ProSynchroServerFaultsTest, AnUploadStoredWithoutAnAnswerIsFoundAfterAnIdTakenWhileItWaited) {
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("Bank"))};
    engine->rawProVaultContent().lastElementIndex = 2;
    bool answerLost = false;
    const auto upload = [&](const Json& body, testsupport::FakeProServerState& s) {
        if (QString::fromStdString(body.at("lastUpdatedAt").get<std::string>()) != s.lastUpdatedAt) {
            return FakeReply::json(200, Json{{"error", "outdated"}});
        }
        s.encryptedData = QString::fromStdString(body.at("newEncryptedData").get<std::string>());
        s.lastUpdatedAt = QStringLiteral("2024-07-07T07:07:0%1.000Z").arg(++s.dataVersion);
        if (answerLost) return FakeReply::json(200, Json{{"lastUpdatedAt", s.lastUpdatedAt.toStdString()}});
        answerLost = true;
        // Another account created meanwhile.
        const QString id = engine->rawProVaultContent().nextElementID();
        engine->eventQueue.push_back(synchroCreation(id, QStringLiteral("Card")));
        return FakeReply::dropConnection();
    };
    pro->handle(QStringLiteral("update-vault-data"), pro->withFullSession(upload));

    EXPECT_FALSE(wait(engine->_launchProVaultSynchro(withoutPost())));
    ASSERT_EQ(engine->eventQueue.size(), 2u);
    EXPECT_TRUE(wait(engine->_launchProVaultSynchro(withoutPost())));

    const RawProVaultContent stored = storedContent();
    std::vector<QString> accounts;
    for (const InternetAccountDTO& account : stored.internetAccountList) {
        accounts.push_back(account.id + u' ' + account.name);
    }
    EXPECT_EQ(accounts, (std::vector<QString>{QStringLiteral("1 Account 1"), QStringLiteral("2 Bank"),
                                              QStringLiteral("3 Card")}));
    EXPECT_EQ(stored.lastElementIndex, 3);
    EXPECT_EQ(pro->state().dataVersion, 2);
    EXPECT_EQ(engine->rawProVaultContent(), stored);
    EXPECT_TRUE(engine->eventQueue.empty());
}

TEST_F(ProSynchroServerFaultsTest, AForgottenSessionIsRenewedOnceAndTheUploadRetriedOnce) {
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("Bank"))};
    const std::size_t authentications = pro->countOf(QStringLiteral("authenticate"));
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                            FakeReply::json(401, Json{{"error", "invalid_session"}}));
    EXPECT_TRUE(wait(engine->_launchProVaultSynchro(withoutPost())));
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), authentications + 1);
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 2u);
    EXPECT_TRUE(engine->eventQueue.empty());
}

TEST_F(ProSynchroServerFaultsTest, ARevokedDeviceShowsTheRevocationThenDeletesTheVault) {
    serverHoldsNewer();
    pro->reply(QStringLiteral("get-vault-data"), FakeReply::json(200, Json{{"error", "revoked"}}));
    bool cacheWhileShowing = false;
    bool shown = false;
    ProSynchroHooks::onProVaultRevokedUIEffect = [&]() -> QCoro::Task<> {
        // The deletion waits for the effect, which itself waits a turn of the loop.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        cacheWhileShowing = QFile::exists(TessarynFiles::getFile(QStringLiteral("vault3.OFFLINE_CACHE.json")));
        shown = true;
    };

    EXPECT_EQ(proapitest::outcomeOf(engine->_launchProVaultSynchro(withoutPost())), "ProDeviceRevokedException");

    EXPECT_TRUE(shown);
    EXPECT_TRUE(cacheWhileShowing);
    EXPECT_FALSE(TessarynFiles::hasFileStartingWith(QStringLiteral("vault3.")));
    EXPECT_TRUE(wait(RawVaultListPersistor::read()).proVaultList.empty());
    EXPECT_FALSE(vaultListOrchestrator().proVaultOrchestrators.contains(kVaultIndex));
    EXPECT_FALSE(syncLock().isLocked());
}

TEST_F(ProSynchroServerFaultsTest, AnAdoptionWithASharedVaultThatDoesNotOpenChangesNothing) {
    serverHoldsNewer();
    // A shared vault whose key is sealed to nobody this vault knows.
    const Base64KeyPair stranger = TessarynCryptographyV2::generateEncryptionKeyPair();
    Json shared = Json::array();
    shared.push_back(Json{{"id", 12},
                          {"name", "Team"},
                          {"accessLevel", "owner"},
                          {"encryptedData", "formatK002-AAAA-AAAA"},
                          {"encryptedKey", TessarynCryptographyV2::encryptWithPublicKey(
                                               testsupport::FakeProServer::randomBase64(32), stranger.publicKey)
                                               .toStdString()},
                          {"lastUpdatedAt", "stamp-1"}});
    pro->handle(QStringLiteral("get-vault-data"), [shared](const Json&, testsupport::FakeProServerState& s) {
        return FakeReply::json(200, Json{{"encryptedData", s.encryptedData.toStdString()},
                                         {"lastUpdatedAt", s.lastUpdatedAt.toStdString()},
                                         {"sharedVaults", shared},
                                         {"allowedToExport", true},
                                         {"allowedOffline", true},
                                         {"needsPasswordBackup", false}});
    });
    engine->lastUpdatedAt = QStringLiteral("stale");
    const Snapshot before = snapshot();

    EXPECT_EQ(proapitest::outcomeOf(engine->_launchProVaultSynchro(withoutPost())),
              "SharedVaultSecretKeyDecryptionError");
    expectUnchanged(before);
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 1u);
}

TEST_F(ProSynchroServerFaultsTest, ABlobWithArgon2CostsOutOfBoundsIsRefusedBeforeAnyDerivation) {
    // 64 GiB of memory: a derivation would fail or take minutes, the refusal takes none.
    QByteArray costly = testsupport::rawsodium::rawSeal("{}", kMasterPassword.toUtf8());
    costly.replace(testsupport::rawsodium::rawSealCostFields(), "-2-68719476736-");
    serverHoldsNewerText(QString::fromLatin1(costly));
    const Snapshot before = snapshot();
    // The server's data does not open under the password held: told as a
    // password changed elsewhere, the only cause a user can act on.
    EXPECT_EQ(proapitest::outcomeOf(engine->_launchProVaultSynchro(withoutPost())),
              "ProMasterPasswordChangedElsewhereException");
    expectUnchanged(before);
}

TEST_F(ProSynchroServerFaultsTest, ASilentServerEndsTheSectionWithTheInactivityError) {
    setUpLayer(testsupport::loopbackHttpSettings(pro->serverUrl(), std::chrono::milliseconds(300)));
    const Snapshot before = snapshot();
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                            FakeReply::noAnswer(), FaultTiming::beforeEffect, 4);

    ProSynchroOptions prevent = withoutPost();
    prevent.preventConfigUpdate = true;
    EXPECT_EQ(proapitest::outcomeOf(engine->_launchProVaultSynchro(prevent)), "InactivityTimeoutError");
    expectUnchanged(before);

    // Without the flag it counts as an unreachable server that did not move.
    EXPECT_FALSE(wait(engine->_launchProVaultSynchro(withoutPost())));
    EXPECT_EQ(personal->countOf(QStringLiteral("get-pro-server-redirection")), 1u);
    expectUnchanged(before);
}

}  // namespace
