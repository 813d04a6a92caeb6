// A process killed (SIGKILL) while it persists a 50,000-event vault in a loop
// leaves a vault file that opens and holds one whole snapshot.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

using namespace enginetest;

namespace {

class PersoVaultPersistCrashTest : public EngineTest {};

// Reads the helper's output until a line starts with `prefix`; false when it ended first.
bool persistCrashWaitForLine(QProcess& process, const QByteArray& prefix) {
    while (true) {
        while (process.canReadLine()) {
            if (process.readLine().startsWith(prefix)) return true;
        }
        if (!process.waitForReadyRead(60000)) return false;
    }
}

}  // namespace

TEST_F(PersoVaultPersistCrashTest, AKilledPersistLeavesAFileHoldingOneWholeSnapshot) {
    const QString fileName = QStringLiteral("vault1.DATA.txt");
    // Killed right as a write starts, and a little later (inside the
    // serialising, the encryption or the file write).
    for (int killAfterMs : {0, 80}) {
        SCOPED_TRACE(killAfterMs);
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path());
        helper.setProcessEnvironment(environment);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(TESSARYN_PERSO_VAULT_PERSIST_LOOP), {QCoreApplication::applicationName()});
        ASSERT_TRUE(helper.waitForStarted(20000));

        // The second round has started: the file holds the first one at least.
        ASSERT_TRUE(persistCrashWaitForLine(helper, "persisting 2"));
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
