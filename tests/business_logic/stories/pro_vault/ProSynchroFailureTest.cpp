// The failures of a Pro vault synchronisation: an unreachable server that did
// not move, a server error with the server-move check failing too, and the
// revocation answers of the outdated path.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"

#include "business_logic/stories/pro_vault/ProSynchroTestEvents.h"
#include "support/FakePersonalServer.h"
#include "support/FakeProConfigRoutes.h"

using namespace proenginetest;
using testsupport::FakeReply;

namespace {

// Breaks the routes that _launchProVaultSynchro calls and checks what survives: the queued edit,
// the offline cache and the error that reaches the caller. SetUp leaves one creation queued, the
// engine and the fake server agreeing on stamp and public keys, and an offline cache already
// written. A test then spoils one or two routes, on the Pro server or on the personal server that
// answers the move check, and launches. Request counts on both fakes tell which path the launch
// took.
class ProSynchroFailureTest : public ProEngineTest {
protected:
    // Order matters: TessarynApi is built with the origin of the personal server, so that server
    // must exist first, and the public keys can only be copied once the engine is unlocked.
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        personal = std::make_unique<testsupport::FakePersonalServer>();
        moves = std::make_unique<testsupport::FakeProServerRedirections>(*personal);
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), personal->origin()));
        unlockEngine(proContentOf({}));
        // Equal stamps keep the launch off the outdated path; the last test sets another stamp to
        // enter it.
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
        pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;
        // The recognisable values let a test tell an untouched cache from a rewritten or a removed
        // one.
        wait(ProVaultOfflineCache::updateFullOfflineCache(true, true, QStringLiteral("cached-stamp"),
                                                          QStringLiteral("cached-blob"), {}, kVaultIndex));
        engine->eventQueue = {synchroCreation(QStringLiteral("1"), QStringLiteral("Account 1"))};
    }

    // Pending events are drained while both fakes still exist, and moves goes before the personal
    // server it was built on.
    void TearDown() override {
        testsupport::drainEvents();
        ProSynchroHooks::reset();
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        moves.reset();
        personal.reset();
        ProEngineTest::TearDown();
    }

    std::optional<RawProVaultOfflineCacheContent> cache() { return wait(ProVaultOfflineCache::readOfflineCache(kVaultIndex)); }

    std::unique_ptr<testsupport::FakePersonalServer> personal;
    std::unique_ptr<testsupport::FakeProServerRedirections> moves;
};

TEST_F(ProSynchroFailureTest, AnUnreachableServerThatDidNotMoveIsGivenUpQuietlyThenTheNextSyncUploadsOnce) {
    const std::optional<RawProVaultOfflineCacheContent> before = cache();
    // The drop comes before the server stores anything and hits one request only, so the second
    // launch below gets through without any reset.
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                            FakeReply::dropConnection(), testsupport::FaultTiming::beforeEffect);

    EXPECT_FALSE(wait(engine->_launchProVaultSynchro()));

    EXPECT_EQ(personal->countOf(QStringLiteral("get-pro-server-redirection")), 1u);
    EXPECT_EQ(engine->eventQueue.size(), 1u);
    EXPECT_EQ(cache(), before);
    EXPECT_EQ(pro->countOf(QStringLiteral("check-user-public-keys")), 0u);
    EXPECT_TRUE(m_reporter->logs.contains(
        QStringLiteral("ProSynchro._launchProVaultSynchro: server unreachable, 1 edits waiting")));

    EXPECT_TRUE(wait(engine->_launchProVaultSynchro()));
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_EQ(engine->rawProVaultContent().internetAccountList.size(), 1u);
    // Two launches but a single stored version: the dropped one left no trace on the server.
    EXPECT_EQ(pro->state().dataVersion, 1);
    EXPECT_EQ(cache()->lastUpdatedAt, pro->state().lastUpdatedAt);
}

// Both servers fail here, and the caller sees the error of the move check, not the 500 that led to
// it.
TEST_F(ProSynchroFailureTest, AServerErrorWithTheMoveCheckFailingRaisesTheCheckFailure) {
    pro->reply(QStringLiteral("update-vault-data"), FakeReply::json(500, Json::object()));
    personal->http().reply("POST", testsupport::FakePersonalServer::pathOf(QStringLiteral("get-pro-server-redirection")), FakeReply::dropConnection());
    EXPECT_EQ(proapitest::outcomeOf(engine->_launchProVaultSynchro()), "ServerUnreachableError");
    EXPECT_EQ(engine->eventQueue.size(), 1u);
}

// The same 500 as in the previous test, but without a move check it comes out as its own
// exception.
TEST_F(ProSynchroFailureTest, PreventConfigUpdateRaisesTheServerFailure) {
    pro->reply(QStringLiteral("update-vault-data"), FakeReply::json(500, Json::object()));
    ProSynchroOptions options;
    options.preventConfigUpdate = true;
    EXPECT_EQ(proapitest::outcomeOf(engine->_launchProVaultSynchro(options)), "ServerInternalErrorException");
    EXPECT_EQ(personal->countOf(QStringLiteral("get-pro-server-redirection")), 0u);
    EXPECT_EQ(engine->eventQueue.size(), 1u);
}

TEST_F(ProSynchroFailureTest, RevokedByAdminOnTheOutdatedPathRemovesTheCacheAndRaises) {
    engine->lastUpdatedAt = QStringLiteral("stale");
    // The refusal travels in the body of a 200 answer, so the HTTP status alone does not reveal
    // it.
    pro->reply(QStringLiteral("get-vault-data"), FakeReply::json(200, Json{{"error", "revoked_by_admin"}}));
    EXPECT_EQ(proapitest::outcomeOf(engine->_launchProVaultSynchro()), "RevokedByAdminException");
    // Revocation deletes the cached vault but leaves the unsent edit in the queue.
    EXPECT_FALSE(cache().has_value());
    EXPECT_EQ(engine->eventQueue.size(), 1u);
}

}  // namespace
