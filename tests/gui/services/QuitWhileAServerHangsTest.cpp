// Quit while the personal server takes the connection and never answers, with
// the real vault list, engine, file writer and stories behind the ordered end
// (only its clock is the test's): an unlocked vault's synchronisation waits on
// that server, holding the synchronisation lock, when Quit is asked. The
// requests get their grace, then are cancelled; the synchronisation fails as
// any transport failure does, the vault locks, its file lands, and the end
// runs to its ordered close well before its time limit; what was queued stays
// queued in the vault's file for the next run.

#include "gui/services/AppQuit.h"

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/HttpRequestsInFlight.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/perso_vault/PersoSynchroTestFixture.h"
#include "gui/services/ShellServices.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultUnlockStories.h"
#include "support/gui/FakeQuitPauses.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>

namespace quit_while_a_server_hangs_test {

using namespace std::chrono_literals;

class QuitWhileAServerHangsTest : public synchrotest::PersoSynchroTest {
protected:
    void SetUp() override {
        PersoSynchroTest::SetUp();
        // Accepts connections and never answers; the client would wait minutes.
        ASSERT_TRUE(m_silent.listen(QHostAddress::LocalHost));
        const QString silentOrigin = QStringLiteral("http://127.0.0.1:%1").arg(m_silent.serverPort());
        testsupport::setUpLoopbackTransport(silentOrigin, std::chrono::minutes(5));
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), silentOrigin));
        vaultListOrchestrator().resetForTests();
        AppQuit::resetForTests();
        AppQuit::setQuitForTests([this] { ++quits; });
    }
    void TearDown() override {
        AppQuit::setQuitForTests({});
        AppQuit::resetForTests();
        vaultListOrchestrator().resetForTests();
        PersoSynchroTest::TearDown();
    }

    QTcpServer m_silent;
    int quits = 0;
};

TEST_F(QuitWhileAServerHangsTest, TheEndCancelsTheWaitingRequestsLocksWritesAndClosesInOrderKeepingTheQueue) {
    ScopedStoryInterface<ShellServices> shell{ShellServices::makeProduction()};
    ScopedStoryInterface<VaultUnlockStories> unlock{VaultUnlockStories::makeProduction()};
    FakeQuitPauses pauses;

    const TessarynEvent queued = enginetest::account(QStringLiteral("1_7"), QStringLiteral("s3cret"));
    const std::shared_ptr<PersoVaultEngine> vault = engineOf(1, deviceContent(3, QStringLiteral("vault-1"), {queued}));
    vaultListOrchestrator().persoVaultOrchestrators[1] = vault;
    fireAndForget(vault->launchDeviceSynchro(), QStringLiteral("test"));
    testsupport::spinUntil([] { return HttpRequestInFlight::count() == 1; });
    ASSERT_TRUE(syncLock().isLocked());

    AppQuit::requestQuit();
    testsupport::drainEvents();
    EXPECT_EQ(quits, 0);
    // The quit's clock moves only here; the real writes land between its steps.
    while (quits == 0 && pauses.now < 3s) {
        testsupport::spinUntil([] { return storyInterface<ShellServices>().vaultFileWritesEnded(); });
        pauses.advance(AppQuit::kWritesPollInterval);
    }

    EXPECT_EQ(quits, 1);
    EXPECT_LT(pauses.now, 3s);
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("AppQuit: ordered"))) << m_reporter->logs.join(u'\n').toStdString();
    EXPECT_FALSE(m_reporter->logs.contains(QStringLiteral("AppQuit: time limit reached")));
    EXPECT_EQ(HttpRequestInFlight::count(), 0);
    EXPECT_FALSE(vault->unlockedState());
    EXPECT_FALSE(syncLock().isLocked());
    // The failed synchronisation kept its change for the next run.
    EXPECT_EQ(fileOf(1).eventQueue, std::vector<TessarynEvent>{queued});
}

}  // namespace quit_while_a_server_hangs_test
