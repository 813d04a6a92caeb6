// A process killed (SIGKILL) while it persists a 50,000-event vault in a loop
// leaves a vault file that opens and holds one whole snapshot.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"
#include "support/LoopingChildProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

using namespace enginetest;

namespace {

class PersoVaultPersistCrashTest : public EngineTest {};

}  // namespace

TEST_F(PersoVaultPersistCrashTest, AKilledPersistLeavesAFileHoldingOneWholeSnapshot) {
    const QString fileName = QStringLiteral("vault1.DATA.txt");
    // Killed right as a write starts, and a little later (inside the
    // serialising, the encryption or the file write).
    for (int killAfterMs : {0, 80}) {
        SCOPED_TRACE(killAfterMs);
        QProcess helper;
        ASSERT_TRUE(testsupport::startLoopingChild(helper, QStringLiteral(TESSARYN_PERSO_VAULT_PERSIST_LOOP),
                                                   m_home.path(), {QCoreApplication::applicationName()}));

        // The second round has started: the file holds the first one at least.
        ASSERT_TRUE(testsupport::waitForChildLine(helper, "persisting 2"));
        QElapsedTimer sinceStart;
        sinceStart.start();
        while (sinceStart.elapsed() < killAfterMs) QThread::yieldCurrentThread();
        helper.kill();  // SIGKILL
        ASSERT_TRUE(helper.waitForFinished(20000));
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);

        std::exception_ptr toReport;
        const PersoVaultFileUnlockResult result = PersoVaultFileUnlock::decryptAndRead(
            readBytes(fileName), QStringLiteral("crash test password"), toReport);
        ASSERT_TRUE(result.isSuccess) << "the file does not open";
        ASSERT_TRUE(result.content.has_value());
        EXPECT_EQ(result.content->eventList.size(), 50'000u);
        EXPECT_GE(result.content->metadata.lastElementIndex, 1);
        EXPECT_EQ(fileNames().filter(QStringLiteral("v6-vault1.DATA")), QStringList{QStringLiteral("v6-vault1.DATA.txt")});
        TessarynFiles::deleteAllFilesStartingWith(QStringLiteral("vault1."));
    }
}
