// A process killed (SIGKILL) while it writes a vault file through the
// persistor leaves the file holding one complete text, and nothing the next
// start does not clear.

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"

#include "support/LoopingChildProcess.h"
#include "support/QtPrinters.h"
#include "support/VaultWriterCrashText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using localfilestest::modeOf;

namespace {

class VaultFileCrashTest : public localfilestest::LocalFilesTestDirectory {};

// True when the vault's data file shows a write under way: the file itself is
// not a whole text, or another file beside it carries its name.
bool crashTestWriteUnderWay(const QString& directory, qint64 fullSize) {
    const QString target = QStringLiteral("v6-vault1.DATA.txt");
    const QFileInfoList files =
        QDir(directory).entryInfoList({target + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    return std::any_of(files.begin(), files.end(), [&target, fullSize](const QFileInfo& file) {
        return file.fileName() != target || file.size() != fullSize;
    });
}

}  // namespace

TEST_F(VaultFileCrashTest, AKilledWriterLeavesOneCompleteText) {
    const QString fileName = QStringLiteral("vault1.DATA.txt");
    const qint64 fullSize = vaultwritercrash::textOfRound(1).size();
    // Killed at different moments of a write: at its start, and a little later
    // (the file being written shows under its name only once complete, so the
    // moment cannot be watched; a writer that changed the file in place would
    // be caught at once).
    for (int killAfterMs : {0, 100, 300}) {
        SCOPED_TRACE(killAfterMs);
        QProcess helper;
        ASSERT_TRUE(testsupport::startLoopingChild(helper, QStringLiteral(TESSARYN_VAULT_WRITER), m_home.path(),
                                                   {QCoreApplication::applicationName()}));

        // The second write starts: the file holds the first one's whole text.
        ASSERT_TRUE(testsupport::waitForChildLine(helper, "writing 2", 20000));
        QElapsedTimer sinceWriting;
        sinceWriting.start();
        while (sinceWriting.elapsed() < killAfterMs && !crashTestWriteUnderWay(directory(), fullSize)) {
            QThread::yieldCurrentThread();
        }
        helper.kill();  // SIGKILL
        ASSERT_TRUE(helper.waitForFinished(20000));
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);

        ASSERT_TRUE(vaultwritercrash::roundOfText(readBytes(fileName)).has_value())
            << "the file holds no complete text";
        EXPECT_EQ(modeOf(pathOf(fileName)), 0600);
        // A kill between the link of the finished temporary file and its rename
        // leaves it beside the target: the next start removes it, and nothing
        // else of an interrupted write stays behind under another name.
        TessarynFiles::removeInterruptedWrites();
        EXPECT_EQ(fileNames().filter(QStringLiteral("v6-vault1.")), QStringList{QStringLiteral("v6-vault1.DATA.txt")});
        TessarynFiles::deleteAllFilesStartingWith(QStringLiteral("vault1."));
    }
}
