// A process killed (SIGKILL) while it writes a vault file through the
// persistor leaves the file holding one complete text.

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"

#include "support/QtPrinters.h"
#include "support/VaultWriterCrashText.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using localfilestest::modeOf;

namespace {

class VaultFileCrashTest : public localfilestest::LocalFilesTestDirectory {};

// Reads the helper's output until it says `line`; false when it ended first.
bool crashTestWaitForLine(QProcess& process, const QByteArray& line, QByteArray& seen) {
    while (true) {
        while (process.canReadLine()) {
            const QByteArray read = process.readLine().trimmed();
            seen += read + ' ';
            if (read == line) return true;
        }
        if (!process.waitForReadyRead(20000)) return false;
    }
}

}  // namespace

TEST_F(VaultFileCrashTest, AKilledWriterLeavesOneCompleteText) {
    const QString fileName = QStringLiteral("vault1.DATA.txt");
    // Killed at different moments: right as a write starts, and further into the loop.
    for (int killAtRound : {2, 3, 5}) {
        SCOPED_TRACE(killAtRound);
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path());
        helper.setProcessEnvironment(environment);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(TESSARYN_VAULT_WRITER), {QCoreApplication::applicationName()});
        ASSERT_TRUE(helper.waitForStarted(20000));

        QByteArray seen;
        ASSERT_TRUE(crashTestWaitForLine(helper, "writing " + QByteArray::number(killAtRound), seen))
            << seen.toStdString();
        helper.kill();  // SIGKILL, in the middle of that round's write
        ASSERT_TRUE(helper.waitForFinished(20000));
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);

        const std::optional<int> round = vaultwritercrash::roundOfText(readBytes(fileName));
        ASSERT_TRUE(round.has_value()) << "the file holds no complete text";
        EXPECT_GE(*round, killAtRound - 1);
        EXPECT_LE(*round, killAtRound);
        EXPECT_EQ(modeOf(pathOf(fileName)), 0600);

        // Temporary files of the interrupted write may stay behind; they are the
        // vault's files by name, so they go with it.
        TessarynFiles::deleteAllFilesStartingWith(QStringLiteral("vault1."));
        EXPECT_TRUE(fileNames().filter(QStringLiteral("v6-vault1.")).isEmpty());
    }
}
