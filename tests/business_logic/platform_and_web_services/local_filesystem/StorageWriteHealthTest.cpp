// Whether changes can be saved in the application directory, as the writer
// of its files and the start's check tell it (storageWriteHealth), for a full
// disk and a read-only file system.

#include "business_logic/platform_and_web_services/local_filesystem/StorageWriteHealth.h"

#include "business_logic/platform_and_web_services/local_filesystem/AtomicFileWriter.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"

#include "support/AsyncTestSupport.h"
#include "support/FailingWrites.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <optional>

using testsupport::runTask;

namespace {

class StorageWriteHealthTest : public localfilestest::LocalFilesTestDirectory {
protected:
    void SetUp() override {
        LocalFilesTestDirectory::SetUp();
        StorageWriteNotes::forgetForTests();
    }
    void TearDown() override {
        StorageWriteNotes::forgetForTests();
        LocalFilesTestDirectory::TearDown();
    }
    static std::optional<QString> shown() { return storageWriteHealth().value().failure; }
    static QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
};

}  // namespace

// A failed write stands, with the system's reason, until a write of that
// same file succeeds or the file is deleted: a small file that still fits
// does not hide a vault file that does not.
TEST_F(StorageWriteHealthTest, AFailedWriteStandsUntilThatFileIsWrittenOrDeleted) {
    const QString vault = pathOf(QStringLiteral("vault1.DATA.txt"));
    const QString settings = pathOf(QStringLiteral("settings.json"));
    for (const int error : {ENOSPC, EROFS}) {
        SCOPED_TRACE(std::strerror(error));
        std::vector<std::optional<QString>> seen;
        Subscription watching =
            storageWriteHealth().subscribe([&seen](const StorageWriteHealth& h) { seen.push_back(h.failure); });
        testsupport::FailingWrites disk;
        disk.fail(QStringLiteral("v6-vault1.DATA.txt"), error);
        try {
            AtomicFileWriter::write(vault, "content");
            ADD_FAILURE() << "the write went through";
        } catch (const StorageWriteException& e) {
            EXPECT_EQ(e.reason(), reason(error));
            EXPECT_EQ(e.text(), QStringLiteral("StorageWriteException: cannot write v6-vault1.DATA.txt: ") + reason(error));
        }
        EXPECT_EQ(shown(), reason(error));
        AtomicFileWriter::write(settings, "{}");
        EXPECT_EQ(shown(), reason(error)) << "another file's write does not clear it";

        disk.clear();
        AtomicFileWriter::write(vault, "content");
        EXPECT_EQ(shown(), std::nullopt);

        disk.fail(QStringLiteral("v6-vault1.DATA.txt"), error);
        EXPECT_THROW(AtomicFileWriter::write(vault, "more"), StorageWriteException);
        EXPECT_EQ(readBytes(QStringLiteral("vault1.DATA.txt")), "content") << "the file is untouched";
        EXPECT_TRUE(TessarynFiles::removeFile(vault));
        EXPECT_EQ(shown(), std::nullopt) << "a deleted file's failure no longer stands";
        EXPECT_EQ(seen, (std::vector<std::optional<QString>>{reason(error), std::nullopt, reason(error), std::nullopt}));
    }
}

// The large files are written in workers: the value changes on the UI
// thread, through its event loop. A file written elsewhere (an export) does
// not count.
TEST_F(StorageWriteHealthTest, WritesInWorkersReachTheValueAndFilesOutsideTheDirectoryDoNotCount) {
    testsupport::FailingWrites disk;
    disk.fail(QStringLiteral("v6-vault2.DATA.txt"), ENOSPC);
    EXPECT_THROW(runTask(TessarynFiles::writeBytesInWorker(pathOf(QStringLiteral("vault2.DATA.txt")), "x")),
                 StorageWriteException);
    testsupport::spinUntil([] { return storageWriteHealth().value().failure.has_value(); });
    EXPECT_EQ(shown(), reason(ENOSPC));

    QTemporaryDir elsewhere;
    disk.fail(QStringLiteral("export.csv"), EROFS);
    EXPECT_THROW(AtomicFileWriter::write(elsewhere.filePath(QStringLiteral("export.csv")), "x"), StorageWriteException);
    testsupport::drainEvents();
    EXPECT_EQ(shown(), reason(ENOSPC));

    disk.clear();
    runTask(TessarynFiles::writeBytesInWorker(pathOf(QStringLiteral("vault2.DATA.txt")), "x"));
    testsupport::spinUntil([] { return !storageWriteHealth().value().failure.has_value(); });
}

// Started on a directory whose largest file could not be written again (no
// room for a new copy beside it, or a read-only file system): the check at
// start tells it before any change is tried, and the first write that goes
// through in the directory clears it.
TEST_F(StorageWriteHealthTest, TheStartsCheckTellsWhatTheFirstWriteThatGoesThroughClears) {
    EXPECT_EQ(StorageWriteNotes::directoryProblem(directory()), std::nullopt);
    StorageWriteNotes::checkDirectory(directory());
    EXPECT_EQ(shown(), std::nullopt);

    placeFile(QStringLiteral("vault1.DATA.txt"), QByteArray(4096, 'v'));
    placeFile(QStringLiteral("settings.json"), "{}");
    for (const int error : {ENOSPC, EROFS}) {
        SCOPED_TRACE(std::strerror(error));
        testsupport::FailingWrites disk;
        disk.fail(QStringLiteral("v6-vault1.DATA.txt"), error);
        StorageWriteNotes::checkDirectory(directory());
        EXPECT_EQ(shown(), reason(error));
        disk.clear();
        AtomicFileWriter::write(pathOf(QStringLiteral("settings.json")), "{}");
        EXPECT_EQ(shown(), std::nullopt);
    }
}

// A damaged file's copy kept aside gets a name of its own that is never
// written again: a failure of its write stands only until a write in the
// directory goes through (space freed), not for the rest of the run.
TEST_F(StorageWriteHealthTest, AFailedCopyKeptAsideStandsUntilAWriteInTheDirectoryGoesThrough) {
    const QDateTime now(QDate(2026, 12, 17), QTime(20, 46, 0));
    const QString vault = pathOf(QStringLiteral("vault1.DATA.txt"));
    for (const int error : {ENOSPC, EROFS}) {
        SCOPED_TRACE(std::strerror(error));
        testsupport::FailingWrites disk;
        disk.fail(QFileInfo(vault).fileName() + QStringLiteral(".damaged-20261217-204600"), error);
        EXPECT_THROW(TessarynFiles::copyAside(vault, "damaged", now), StorageWriteException);
        EXPECT_EQ(shown(), reason(error));
        disk.clear();
        AtomicFileWriter::write(pathOf(QStringLiteral("settings.json")), "{}");
        EXPECT_EQ(shown(), std::nullopt);
    }
}

// On a file system mounted read-only, every failed save gives the system's
// reason: the first, which could not even make its new copy, and the next
// ones alike, never a text naming where the user's files are.
TEST_F(StorageWriteHealthTest, AReadOnlyFileSystemIsToldAsSuchAndNeverByAPath) {
    const QByteArray target = QFile::encodeName(directory());
    if (::mount("tmpfs", target.constData(), "tmpfs", 0, "size=1m,mode=0700") != 0) {
        GTEST_SKIP() << "mounting a file system needs more rights than this test has: " << std::strerror(errno);
    }
    struct Unmount {
        QByteArray target;
        ~Unmount() { ::umount(target.constData()); }
    } unmount{target};
    placeFile(QStringLiteral("vault1.DATA.txt"), "content");
    ASSERT_EQ(::mount("tmpfs", target.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m,mode=0700"), 0)
        << std::strerror(errno);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            AtomicFileWriter::write(pathOf(QStringLiteral("vault1.DATA.txt")), "more");
            ADD_FAILURE() << "the write went through";
        } catch (const StorageWriteException& e) {
            EXPECT_EQ(e.reason(), reason(EROFS));
            EXPECT_FALSE(e.text().contains(directory())) << e.text().toStdString();
        }
        EXPECT_EQ(shown(), reason(EROFS));
    }
}
