/*
 * Runs the coroutines that read, write and delete a vault's large files against real files,
 * checking round trips, the refusal of malformed shared vault ids, and the locks that keep
 * operations on one file in order. To create a queue, a test takes the lock itself, starts
 * operations that then suspend on it, releases it and runs them to their end. Shared vaults have a
 * lock for each file name, whereas the personal vault and the offline cache give out theirs
 * without naming a vault.
 */
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoSharedVaultPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoVaultPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProVaultOfflineCachePersistor.h"
#include "business_logic/services/foundation/AsyncLock.h"

#include "support/AsyncTestSupport.h"
#include "support/QtPrinters.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using testsupport::runTask;

namespace {

class VaultFilePersistorsTest : public localfilestest::LocalFilesTestDirectory {};

// Takes a lock from the test, as another operation would hold it.
QCoro::Task<SyncScope> vaultFilesTakeLock(AsyncLock& lock) { co_return co_await lock.acquire(); }

}  // namespace

TEST_F(VaultFilePersistorsTest, LargeFilesRoundTripAndAMissingFileReadsAsNothing) {
    // Holds a line break and characters that take two and three bytes in UTF-8, so that a wrong
    // encoding or a changed line end shows when the bytes are compared.
    const QString text = QStringLiteral("formatP003-…\nsecond line é ✓");
    struct Case {
        const char* name;
        QString file;
        // A function and not a task, because a task can be run only once and each case reads
        // twice, before and after the write.
        std::function<QCoro::Task<std::optional<QString>>()> read;
        std::function<QCoro::Task<>()> write;
    };
    const Case cases[] = {
        {"personal vault", QStringLiteral("vault7.DATA.txt"), [] { return PersoVaultPersistor::read(7); },
         [&text] { return PersoVaultPersistor::write(7, text); }},
        {"shared vault", QStringLiteral("vault7.sharedVault3_12.txt"),
         [] { return PersoSharedVaultPersistor::read(7, QStringLiteral("3_12")); },
         [&text] { return PersoSharedVaultPersistor::write(7, QStringLiteral("3_12"), text); }},
        {"offline cache", QStringLiteral("vault7.OFFLINE_CACHE.json"),
         [] { return ProVaultOfflineCachePersistor::read(7); },
         [&text] { return ProVaultOfflineCachePersistor::write(7, text); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before the first write: a missing file is nullopt and not an empty text, and the
        // next check shows that reading does not create it.
        EXPECT_EQ(runTask(c.read()), std::nullopt);
        EXPECT_FALSE(exists(c.file));
        runTask(c.write());
        EXPECT_EQ(readBytes(c.file), text.toUtf8());
        EXPECT_EQ(runTask(c.read()), text);
    }
    EXPECT_TRUE(PersoSharedVaultPersistor::hasFile(7, QStringLiteral("3_12")));
    // The vault and the first part of the id match the file just written, so the whole id has to
    // be compared.
    EXPECT_FALSE(PersoSharedVaultPersistor::hasFile(7, QStringLiteral("3_13")));
}

TEST_F(VaultFilePersistorsTest, SharedVaultIdsOtherThanDigitsAndUnderscoresAreRefusedBeforeAnyFileAccess) {
    placeFile(QStringLiteral("vault1.sharedVault5.txt"), "x");
    const QStringList before = fileNames();
    // The last entry is a full-width digit five. It is a digit in Unicode, so a check with
    // QChar::isDigit would accept it; only the ASCII digits may pass.
    for (const char* id : {"", "../x", "5/../../x", "1a", "5.txt", " 5", "５"}) {
        SCOPED_TRACE(id);
        const QString sharedVaultId = QString::fromUtf8(id);
        // The call and the run of the task are both inside the assertion, so it does not matter
        // whether the id is refused at once or when the task runs.
        EXPECT_THROW(runTask(PersoSharedVaultPersistor::write(1, sharedVaultId, QStringLiteral("t"))),
                     InvalidSharedVaultIdException);
        EXPECT_THROW(runTask(PersoSharedVaultPersistor::read(1, sharedVaultId)), InvalidSharedVaultIdException);
        EXPECT_THROW(runTask(PersoSharedVaultPersistor::deleteFile(1, sharedVaultId)), InvalidSharedVaultIdException);
        EXPECT_THROW(PersoSharedVaultPersistor::hasFile(1, sharedVaultId), InvalidSharedVaultIdException);
    }
    // Nothing was added, and the file of shared vault 5, which some of these ids come close to,
    // was not deleted.
    EXPECT_EQ(fileNames(), before);
    EXPECT_EQ(PersoSharedVaultPersistor::fileName(1, QStringLiteral("0_12_3")),
              QStringLiteral("vault1.sharedVault0_12_3.txt"));
}

TEST_F(VaultFilePersistorsTest, EachSharedVaultFileHasItsOwnLockServedInCallOrder) {
    // Locks are found by file name, so this is the very lock that the writes to shared vault 5
    // below have to take.
    AsyncLock& lockOfFive = PersoSharedVaultPersistor::lockFor(PersoSharedVaultPersistor::fileName(1, QStringLiteral("5")));
    SyncScope held = runTask(vaultFilesTakeLock(lockOfFive));

    // Both writes start when they are called and suspend at the held lock, which is why two are
    // waiting before either is passed to runTask.
    auto first = PersoSharedVaultPersistor::write(1, QStringLiteral("5"), QStringLiteral("first"));
    auto second = PersoSharedVaultPersistor::write(1, QStringLiteral("5"), QStringLiteral("second"));
    EXPECT_EQ(lockOfFive.waitingCount(), 2U);

    // Another shared vault of the same vault is written meanwhile.
    runTask(PersoSharedVaultPersistor::write(1, QStringLiteral("6"), QStringLiteral("other")));
    EXPECT_EQ(readBytes(QStringLiteral("vault1.sharedVault6.txt")), "other");
    // Neither pending write has touched its file, while the one for shared vault 6 went through on
    // its own lock.
    EXPECT_FALSE(exists(QStringLiteral("vault1.sharedVault5.txt")));

    held.release();
    runTask(std::move(first));
    runTask(std::move(second));
    // The lock serves the waiting writes in the order of the calls, so the later text is the one
    // that remains.
    EXPECT_EQ(readBytes(QStringLiteral("vault1.sharedVault5.txt")), "second");
}

TEST_F(VaultFilePersistorsTest, ADeleteWaitsForPendingWritesSoNoDeletedFileComesBack) {
    struct Case {
        const char* name;
        QString file;
        // A pointer to the persistor's own lock: holding any other lock would not make the
        // operations below wait.
        AsyncLock* lock;
        std::function<QCoro::Task<>()> write;
        std::function<QCoro::Task<>()> remove;
    };
    const Case cases[] = {
        {"shared vault", QStringLiteral("vault2.sharedVault9.txt"),
         &PersoSharedVaultPersistor::lockFor(QStringLiteral("vault2.sharedVault9.txt")),
         [] { return PersoSharedVaultPersistor::write(2, QStringLiteral("9"), QStringLiteral("late")); },
         [] { return PersoSharedVaultPersistor::deleteFile(2, QStringLiteral("9")); }},
        {"offline cache", QStringLiteral("vault2.OFFLINE_CACHE.json"), &ProVaultOfflineCachePersistor::lock(),
         [] { return ProVaultOfflineCachePersistor::write(2, QStringLiteral("late")); },
         [] { return ProVaultOfflineCachePersistor::deleteFile(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeFile(c.file, "current");
        SyncScope held = runTask(vaultFilesTakeLock(*c.lock));
        // Called before the delete, so it is first in the queue. If the delete overtook it, the
        // write would put "late" into a file that had just been deleted.
        auto write = c.write();
        auto remove = c.remove();
        EXPECT_TRUE(exists(c.file));  // the delete waits its turn
        held.release();
        runTask(std::move(write));
        runTask(std::move(remove));
        EXPECT_FALSE(exists(c.file));
        // Deleting a missing file is not a failure.
        runTask(c.remove());
    }
}

TEST_F(VaultFilePersistorsTest, TheVaultFileLockIsReleasedWhenAWriteFails) {
    // A directory where the file should be: the write cannot replace it.
    ASSERT_TRUE(QDir(directory()).mkdir(QStringLiteral("v6-vault3.DATA.txt")));
    EXPECT_THROW(runTask(PersoVaultPersistor::write(3, QStringLiteral("text"))), LocalFileException);
    // A lock left held by the failed write would keep the second write below waiting for ever.
    EXPECT_FALSE(PersoVaultPersistor::lock().isLocked());
    // Frees the name, so that the same write can now succeed and show that the lock can be taken
    // again.
    QDir(directory()).rmdir(QStringLiteral("v6-vault3.DATA.txt"));
    runTask(PersoVaultPersistor::write(3, QStringLiteral("text")));
    EXPECT_EQ(runTask(PersoVaultPersistor::read(3)), QStringLiteral("text"));
}
