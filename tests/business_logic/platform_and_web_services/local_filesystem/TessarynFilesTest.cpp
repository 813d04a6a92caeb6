/*
 * Exercises the application's data directory on a real file system: how its location is found and
 * created, how its entries are listed, matched by prefix and deleted, which leftovers of
 * interrupted writes are cleared, and what an atomic write leaves on success and on failure. The
 * location comes from XDG_DATA_HOME and is remembered once found, so a test that wants a changed
 * variable to take effect calls forgetApplicationDirectory first, and again after putting the
 * variable back. Names given to pathOf, placeFile and exists lack the v6- prefix, while listings
 * and paths built from directory() carry it.
 */
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/AtomicFileWriter.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"

#include "support/FailingWrites.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

using localfilestest::modeOf;

namespace {

class TessarynFilesTest : public localfilestest::LocalFilesTestDirectory {};

// What a test plants is owner-only like the rest, for the walk after the run.
constexpr QFileDevice::Permissions kOwnerOnlyDirectory =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

}  // namespace

TEST_F(TessarynFilesTest, DirectoryIsTheApplicationsDataLocationCreatedOwnerOnlyAndKept) {
    EXPECT_EQ(directory(), m_home.path() + u'/' + QCoreApplication::applicationName());
    EXPECT_EQ(modeOf(directory()), 0700);
    // The name is prefixed with v6- and joined to the directory, so "uuid" becomes v6-uuid inside
    // it.
    EXPECT_EQ(TessarynFiles::getFile(QStringLiteral("uuid")), directory() + QStringLiteral("/v6-uuid"));
    EXPECT_FALSE(QFile::exists(TessarynFiles::getFile(QStringLiteral("uuid"))));  // a name, no file

    // Asked once per run: a later change of the environment is not seen.
    QTemporaryDir other;
    qputenv("XDG_DATA_HOME", QFile::encodeName(other.path()));
    EXPECT_EQ(TessarynFiles::applicationDirectory(), directory());
    // Put back although the remembered path hides the change: a later forgetApplicationDirectory
    // would otherwise lead to the path of "other", which is deleted at the end of this test.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
}

TEST_F(TessarynFilesTest, MissingParentsAreCreatedOwnerOnlyAndAWiderDirectoryIsNarrowed) {
    const QString base = m_home.path() + QStringLiteral("/deep/er");
    // Two levels are missing below the home, deep and deep/er, and the application directory makes
    // a third. Each mode is checked below, because a recursive creation that left the parents to
    // the umask could give them wider rights than the last directory.
    qputenv("XDG_DATA_HOME", QFile::encodeName(base));
    TessarynFiles::forgetApplicationDirectory();
    const QString created = TessarynFiles::applicationDirectory();
    EXPECT_EQ(modeOf(m_home.path() + QStringLiteral("/deep")), 0700);
    EXPECT_EQ(modeOf(base), 0700);
    EXPECT_EQ(modeOf(created), 0700);

    // Gives mode 0705: the owner's rights stay complete and others may list and enter the
    // directory.
    ASSERT_TRUE(QFile::setPermissions(created, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther));
    // Makes the next call look for the location afresh, as a new run would, so that it meets a
    // directory that already exists and is too wide.
    TessarynFiles::forgetApplicationDirectory();
    EXPECT_EQ(TessarynFiles::applicationDirectory(), created);
    EXPECT_EQ(modeOf(created), 0700);

    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    // Without this the tests that follow in the same process would still be answered with the
    // directory below deep/er.
    TessarynFiles::forgetApplicationDirectory();
}

TEST_F(TessarynFilesTest, NoUsableLocationFailsAndTheNextCallAsksAgain) {
    // A plain file where a parent directory should be.
    const QString blocker = m_home.path() + QStringLiteral("/blocker");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The wanted path runs through a plain file, so no directory can be made there whatever rights
    // the user has, root included.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));
    TessarynFiles::forgetApplicationDirectory();
    EXPECT_THROW(TessarynFiles::applicationDirectory(), ReadFilesDirectoryException);
    // A file's path is built from the directory, so getFile fails in the same way instead of
    // returning a path that leads nowhere.
    EXPECT_THROW(TessarynFiles::getFile(QStringLiteral("uuid")), ReadFilesDirectoryException);

    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    // There is no forgetApplicationDirectory between the failure and this call: a failure is not
    // remembered, so the corrected variable is taken up at once.
    EXPECT_EQ(TessarynFiles::applicationDirectory(), directory());
    QFile::remove(blocker);
}

// A first start on a full disk (or a read-only one, or one this user may
// not write to): the directory that cannot be made is told with the
// system's reason, a user error, never by its path; once the machine lets
// it, the next call makes it.
TEST_F(TessarynFilesTest, ADirectoryTheMachineRefusesToMakeIsToldWithTheSystemsReason) {
    QString base;
    // The errors are simulated, so the test needs neither a full disk nor a second user.
    for (const int error : {ENOSPC, EDQUOT, EROFS, EACCES, EPERM}) {
        SCOPED_TRACE(std::strerror(error));
        // A missing parent, then the directory itself (its parent made).
        const QString parent = QStringLiteral("first-start-%1").arg(error);
        base = m_home.path() + u'/' + parent;
        qputenv("XDG_DATA_HOME", QFile::encodeName(base));
        // For ENOSPC, 28 on Linux, the parent is first-start-28. The first pass refuses that
        // directory; the second lets it be made and refuses the application directory inside it.
        // The parent carries the error number so that the first pass of each error finds it
        // missing.
        for (const QString& refused : {parent, QCoreApplication::applicationName()}) {
            // Declared inside the loop so that the refusal ends with the pass: the second pass
            // needs the parent to be created, and the call after both loops needs everything to
            // be.
            testsupport::FailingWrites machine;
            machine.fail(refused, error);
            TessarynFiles::forgetApplicationDirectory();
            try {
                (void)TessarynFiles::applicationDirectory();
                // ADD_FAILURE records the failure and goes on, so the variable is still put back
                // at the end of the test; FAIL would return before that.
                ADD_FAILURE() << "no failure";
            } catch (const StorageWriteException& e) {
                EXPECT_EQ(e.reason(), QString::fromLocal8Bit(std::strerror(error)));
                // For the parent and ENOSPC, in an English locale, this is "StorageWriteException:
                // cannot write first-start-28: No space left on device". Only the last part of the
                // path is named.
                EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("StorageWriteException: cannot write ") + refused +
                                                           QStringLiteral(": ") + e.reason());
                EXPECT_FALSE(QString::fromUtf8(e.what()).contains(m_home.path()));
            }
            // The refusal still holds here. The failed attempt above left nothing remembered, so
            // getFile tries again and meets the same error.
            EXPECT_THROW((void)TessarynFiles::getFile(QStringLiteral("uuid")), StorageWriteException);
        }
    }
    TessarynFiles::forgetApplicationDirectory();
    // The variable still names the location of the last error, EPERM. Its parent was made in the
    // second pass, so only the application directory is missing, and this call creates it.
    EXPECT_EQ(TessarynFiles::applicationDirectory(), base + u'/' + QCoreApplication::applicationName());
    EXPECT_EQ(modeOf(TessarynFiles::applicationDirectory()), 0700);

    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    TessarynFiles::forgetApplicationDirectory();
}

// The same on a file system mounted read-only, where the data directory's
// parent exists and the directory does not.
TEST_F(TessarynFilesTest, AReadOnlyFileSystemGivesItsReasonAtTheFirstStart) {
    const QString mountPoint = m_home.path() + QStringLiteral("/read-only");
    ASSERT_TRUE(QDir().mkdir(mountPoint, kOwnerOnlyDirectory));
    const QByteArray target = QFile::encodeName(mountPoint);
    // The new file system is empty and read-only from the start, so the application directory
    // cannot be in it and creating it fails with EROFS. The environment is still unchanged at this
    // point, so skipping has nothing to put back.
    if (::mount("tmpfs", target.constData(), "tmpfs", MS_RDONLY, "size=1m,mode=0700") != 0) {
        GTEST_SKIP() << "mounting a file system needs more rights than this test has: " << std::strerror(errno);
    }
    // Unmounts on every way out of the test body, which comes before the fixture's clean-up; a
    // file system still mounted would keep the folder below it from being removed.
    struct Unmount {
        QByteArray target;
        ~Unmount() { ::umount(target.constData()); }
    } unmount{target};
    // The mount point itself is the parent, so the refused step is the creation of the application
    // directory and not that of a missing parent.
    qputenv("XDG_DATA_HOME", target);
    TessarynFiles::forgetApplicationDirectory();
    try {
        (void)TessarynFiles::applicationDirectory();
        ADD_FAILURE() << "no failure";
    } catch (const StorageWriteException& e) {
        EXPECT_EQ(e.reason(), QString::fromLocal8Bit(std::strerror(EROFS)));
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(mountPoint)) << e.what();
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    TessarynFiles::forgetApplicationDirectory();
}

TEST_F(TessarynFilesTest, ListingShowsFilesDirectoriesAndLinksWithoutFollowingLinks) {
    placeFile(QStringLiteral("b.txt"), "b");
    // The name is written with v6- because this goes to the directory itself and not through
    // pathOf, which adds the prefix.
    ASSERT_TRUE(QDir(directory()).mkdir(QStringLiteral("v6-a-directory"), kOwnerOnlyDirectory));
    ASSERT_TRUE(QFile::link(directory() + QStringLiteral("/v6-a-directory"), pathOf(QStringLiteral("c-link"))));

    // The vector is compared in order, so the entries have to come sorted by name although b.txt
    // was planted first. The link leads to a directory and still has to be listed as a link, which
    // shows that it was not resolved.
    const std::vector<DirectoryEntry> expected = {
        {QStringLiteral("v6-a-directory"), DirectoryEntry::Kind::directory},
        {QStringLiteral("v6-b.txt"), DirectoryEntry::Kind::file},
        {QStringLiteral("v6-c-link"), DirectoryEntry::Kind::link},
    };
    EXPECT_EQ(TessarynFiles::listDirectoryContent(), expected);
}

TEST_F(TessarynFilesTest, DeletingVaultOnesFilesKeepsVaultsTenAndElevenDirectoriesAndLinks) {
    const QStringList vaultOne = {QStringLiteral("vault1.DATA.txt"), QStringLiteral("vault1.sharedVault3_4.txt"),
                                  QStringLiteral("vault1.OFFLINE_CACHE.json"),
                                  QStringLiteral("vault1.deviceAuthenticationKeyPair.txt")};
    // These share "vault1" or "vault" with the files to delete, but not the prefix "vault1." with
    // its dot. Without that dot, vault 1's deletion would also match vault10.DATA.txt and
    // vault11.OFFLINE_CACHE.json.
    const QStringList others = {QStringLiteral("vault10.DATA.txt"), QStringLiteral("vault11.OFFLINE_CACHE.json"),
                                QStringLiteral("vaults.json")};
    for (const QString& name : vaultOne + others) placeFile(name, "x");
    // Outside the directory, reached only through a link named like a file of vault 1.
    const QString outside = m_home.path() + QStringLiteral("/outside.txt");
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // The link has the prefix and leads to a plain file, so a check that followed links would take
    // it for one. Both the link and its target have to survive.
    ASSERT_TRUE(QFile::link(outside, pathOf(QStringLiteral("vault1.link.txt"))));
    // A directory whose name has the prefix: the match by name alone is not enough, the entry has
    // to be a plain file too.
    ASSERT_TRUE(QDir(directory()).mkdir(QStringLiteral("v6-vault1.folder"), kOwnerOnlyDirectory));

    EXPECT_TRUE(TessarynFiles::hasFileStartingWith(QStringLiteral("vault1.")));
    TessarynFiles::deleteAllFilesStartingWith(QStringLiteral("vault1."));

    for (const QString& name : vaultOne) EXPECT_FALSE(exists(name)) << name.toStdString();
    for (const QString& name : others) EXPECT_TRUE(exists(name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("vault1.link.txt"))).isSymLink());
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("vault1.folder"))).isDir());
    // What is left of vault 1 is a link and a directory: no plain file.
    EXPECT_FALSE(TessarynFiles::hasFileStartingWith(QStringLiteral("vault1.")));
    EXPECT_TRUE(TessarynFiles::hasFileStartingWith(QStringLiteral("vault10.")));

    QFile::remove(pathOf(QStringLiteral("vault1.link.txt")));
}

TEST_F(TessarynFilesTest, VaultIndexesWithFilesAreThoseOfVaultFileNames) {
    // What counts is "vault", a number without a leading zero, and a dot. Vault 12 is found
    // through a shared vault's file alone. Of the rest, vaults.json and vault.DATA.txt have no
    // number, vault07 has a leading zero, vault3 has no dot after the number, and settings.json is
    // no vault's file.
    for (const char* name : {"vault1.DATA.txt", "vault1.OFFLINE_CACHE.json", "vault12.sharedVault5.txt",
                             "vaults.json", "vault.DATA.txt", "vault07.DATA.txt", "vault3", "settings.json"}) {
        placeFile(QString::fromLatin1(name), "x");
    }
    std::vector<int64_t> indexes = TessarynFiles::vaultIndexesWithFiles();
    // Sorted because the order of the result is left open. Duplicates are not taken out here, so
    // the two files of vault 1 have to give one index already in the result.
    std::sort(indexes.begin(), indexes.end());
    EXPECT_EQ(indexes, (std::vector<int64_t>{1, 12}));
}

// One file to plant and whether the clean-up has to remove it. The name is the full one on disk,
// so that a row can also lack the v6- prefix or have something before it.
struct InterruptedWriteRow {
    const char* name;  // in the application directory
    bool removed;
};

// What a writer killed while it wrote leaves: its temporary file, the
// target's name + "." + six letters (QSaveFile's). The start removes exactly
// those of the files the application writes; anything else stays, look-alikes
// included.
TEST_F(TessarynFilesTest, TheStartRemovesOnlyWhatInterruptedWritesLeft) {
    // A removed name is v6-, a name the application writes, and a dot with exactly six letters. A
    // damaged copy counts as such a name when its stamp has eight and six digits, with or without
    // a further number. In v6-vault1.DATA.txt.QDNCjZ.QDNCjZ the last six letters fit, but what
    // stands before them is itself a temporary name, so the file stays.
    const std::vector<InterruptedWriteRow> rows = {
        // The writer's temporary files.
        {"v6-vault1.DATA.txt.QDNCjZ", true},
        {"v6-vault12.sharedVault5_2.txt.abcDEF", true},
        {"v6-vault3.PRO_PENDING.txt.ZZZzzz", true},
        {"v6-vault0.OFFLINE_CACHE.json.qwErty", true},
        {"v6-vault4.deviceAuthenticationKeyPair.txt.AAAAAA", true},
        {"v6-vault4.devicePasswordBackupKeyPair.txt.zzzzzz", true},
        {"v6-vaults.json.XyZabc", true},
        {"v6-settings.json.MnOpQr", true},
        {"v6-uuid.aBcDeF", true},
        {"v6-vaults.json.damaged-20261216-153000.KlMnOp", true},
        {"v6-settings.json.damaged-20261216-153000-2.KlMnOp", true},
        // The application's own files.
        {"v6-vault1.DATA.txt", false},
        {"v6-vaults.json", false},
        {"v6-settings.json", false},
        {"v6-uuid", false},
        {"v6-vault1.DATA.txt.damaged-20261216-153000", false},
        {"v6-local-2026-12-16.log", false},
        {"v6-instance.lock", false},
        // Look-alikes: not six letters after a name the application writes.
        {"v6-vault1.DATA.txt.QDNCj", false},
        {"v6-vault1.DATA.txt.QDNCjZa", false},
        {"v6-vault1.DATA.txt.QDN-jZ", false},
        {"v6-vault1.DATA.txt.000000", false},
        {"v6-uuid.a1B2c3", false},
        {"v6-vaults.json.000000", false},
        {"v6-vault1.DATA.txt.QDNCjZ.QDNCjZ", false},
        {"v6-vault1.DATA.txt.damaged-2026121-153000.QDNCjZ", false},
        {"v6-notes.txt.QDNCjZ", false},
        {"v6-vault.DATA.txt.QDNCjZ", false},
        {"v6-vault07.DATA.txt.QDNCjZ", false},
        {"v6-vault1.sharedVaultab.txt.QDNCjZ", false},
        {"v6-vault1.NOTES.txt.QDNCjZ", false},
        {"v6-gpo-configuration.json.QDNCjZ", false},
        {"v6-export.xlsx.QDNCjZ", false},
        // Not of this application.
        {"notes.QDNCjZ", false},
        {"vault1.DATA.txt.QDNCjZ", false},
        {".v6-vault1.DATA.txt.QDNCjZ", false},
    };
    for (const InterruptedWriteRow& row : rows) {
        // Built without pathOf, which would add v6- to the rows that test its absence.
        QFile file(directory() + u'/' + QString::fromLatin1(row.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) << row.name;
    }
    // A directory and a link under a temporary file's name: never touched.
    ASSERT_TRUE(QDir(directory()).mkdir(QStringLiteral("v6-vault2.DATA.txt.QDNCjZ"), kOwnerOnlyDirectory));
    // The link leads to v6-uuid, a plain file that has to stay, so a clean-up that followed links
    // would wrongly see a removable file here.
    ASSERT_TRUE(QFile::link(pathOf(QStringLiteral("uuid")), pathOf(QStringLiteral("vault3.DATA.txt.QDNCjZ"))));
    // Counted from the table, 11 with the rows above, so that a new row needs no second change.
    const auto removedRows = std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.removed; });

    EXPECT_EQ(TessarynFiles::removeInterruptedWrites(), static_cast<int>(removedRows));

    for (const InterruptedWriteRow& row : rows) {
        // Checked row by row, since the right number could also come from removing the wrong
        // files.
        EXPECT_EQ(QFile::exists(directory() + u'/' + QString::fromLatin1(row.name)), !row.removed) << row.name;
    }
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("vault2.DATA.txt.QDNCjZ"))).isDir());
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("vault3.DATA.txt.QDNCjZ"))).isSymLink());
    // The directory and the link still match by name, so this also shows that entries passed over
    // are not counted.
    EXPECT_EQ(TessarynFiles::removeInterruptedWrites(), 0);

    QFile::remove(pathOf(QStringLiteral("vault3.DATA.txt.QDNCjZ")));
}

// The temporary names the writer's QSaveFile makes are those of QTemporaryFile
// for the template "<target>.XXXXXX": every one of a sample is recognised.
TEST_F(TessarynFilesTest, TheTemporaryNamesOfThisQtAreRecognised) {
    const QString target = pathOf(QStringLiteral("vault1.DATA.txt"));
    QStringList made;
    // The letters are chosen at random, so a single name would prove little about the pattern.
    for (int i = 0; i < 200; ++i) {
        QTemporaryFile file(target + QStringLiteral(".XXXXXX"));
        // The file has to outlive its object, as it does when a process is killed; by default the
        // destructor would delete it and leave nothing to recognise.
        file.setAutoRemove(false);
        ASSERT_TRUE(file.open());
        made << QFileInfo(file.fileName()).fileName();
    }
    // Each file still exists when the next name is chosen, so no two names are equal and 200
    // removals are expected. The names are printed on failure, to show which form was missed.
    EXPECT_EQ(TessarynFiles::removeInterruptedWrites(), static_cast<int>(made.size())) << made.join(u' ').toStdString();
    EXPECT_TRUE(fileNames().filter(QStringLiteral("vault1.DATA.txt.")).isEmpty());
}

TEST_F(TessarynFilesTest, AtomicWritesLeaveOwnerOnlyFilesWithTheWholeNewContent) {
    const QString path = pathOf(QStringLiteral("vault2.DATA.txt"));
    // There is no file yet, so the mode checked below comes from the writer and not from a file it
    // replaces.
    AtomicFileWriter::write(path, "first");
    EXPECT_EQ(readBytes(QStringLiteral("vault2.DATA.txt")), "first");
    EXPECT_EQ(modeOf(path), 0600);

    // A file an older version left readable by others is narrowed by the next write.
    placeFile(QStringLiteral("vault2.DATA.txt"), "old",
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    AtomicFileWriter::write(path, "second, longer than the first");
    EXPECT_EQ(readBytes(QStringLiteral("vault2.DATA.txt")), "second, longer than the first");
    EXPECT_EQ(modeOf(path), 0600);

    AtomicFileWriter::write(path, QByteArray());
    // The file list below shows that writing nothing leaves an empty file in place and does not
    // remove it.
    EXPECT_EQ(readBytes(QStringLiteral("vault2.DATA.txt")), QByteArray());
    // No temporary file is left behind.
    EXPECT_EQ(fileNames(), QStringList{QStringLiteral("v6-vault2.DATA.txt")});
}

TEST_F(TessarynFilesTest, AFailedWriteNamesTheFileButNotTheContent) {
    const QString path = directory() + QStringLiteral("/missing-folder/v6-x.txt");
    try {
        // The folder is missing and the write does not create it. The content is a recognisable
        // text, so that its absence from the error can be checked.
        AtomicFileWriter::write(path, "secret-content");
        FAIL() << "write into a missing folder succeeded";
    } catch (const LocalFileException& e) {
        const QString text = e.text();
        EXPECT_TRUE(text.contains(QStringLiteral("v6-x.txt"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("secret-content")));
    }
}

// A write that the file system takes only in part (here a file size limit,
// as a nearly full disk does) fails with the system's reason, not an
// unknown error, and leaves the file as it was and no temporary file.
TEST_F(TessarynFilesTest, AShortWriteFailsWithTheSystemsReason) {
    const QString path = pathOf(QStringLiteral("vault4.DATA.txt"));
    AtomicFileWriter::write(path, "before");
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write call fails with EFBIG instead.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    // Only the soft limit is lowered, so it can be raised again without extra rights. 8192 bytes
    // leave room for the start of the 65536 written below, so the write stops part way and not at
    // its first byte.
    limited.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Carries the error out of the try block. The limit applies to the whole process, so it is
    // lifted before an assertion can return from the test or print to a file.
    std::optional<QString> text;
    try {
        AtomicFileWriter::write(path, QByteArray(64 * 1024, 'x'));
    } catch (const LocalFileException& e) {
        text = e.text();
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Put back after the limit and not before: with the limit still in force, the default action
    // could end the process.
    std::signal(SIGXFSZ, previousSignal);
    ASSERT_TRUE(text.has_value()) << "the write went through";
    // With an English locale the text is "LocalFileException: cannot write v6-vault4.DATA.txt:
    // File too large".
    EXPECT_EQ(*text, QStringLiteral("LocalFileException: cannot write v6-vault4.DATA.txt: ") +
                         QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(readBytes(QStringLiteral("vault4.DATA.txt")), "before");
    EXPECT_EQ(fileNames(), QStringList{QStringLiteral("v6-vault4.DATA.txt")});
}

TEST_F(TessarynFilesTest, ReadsAndDeletionsOfMissingFilesAreNotFailures) {
    EXPECT_EQ(TessarynFiles::readFile(pathOf(QStringLiteral("nothing"))), std::nullopt);
    // The result tells whether a file was removed, so false means that there was none and is no
    // error.
    EXPECT_FALSE(TessarynFiles::removeFile(pathOf(QStringLiteral("nothing"))));
    placeFile(QStringLiteral("something"), "x");
    EXPECT_TRUE(TessarynFiles::removeFile(pathOf(QStringLiteral("something"))));
    EXPECT_FALSE(exists(QStringLiteral("something")));
}
