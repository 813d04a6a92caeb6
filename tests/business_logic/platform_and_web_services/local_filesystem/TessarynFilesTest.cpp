#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/AtomicFileWriter.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"

#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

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
    EXPECT_EQ(TessarynFiles::getFile(QStringLiteral("uuid")), directory() + QStringLiteral("/v6-uuid"));
    EXPECT_FALSE(QFile::exists(TessarynFiles::getFile(QStringLiteral("uuid"))));  // a name, no file

    // Asked once per run: a later change of the environment is not seen.
    QTemporaryDir other;
    qputenv("XDG_DATA_HOME", QFile::encodeName(other.path()));
    EXPECT_EQ(TessarynFiles::applicationDirectory(), directory());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
}

TEST_F(TessarynFilesTest, MissingParentsAreCreatedOwnerOnlyAndAWiderDirectoryIsNarrowed) {
    const QString base = m_home.path() + QStringLiteral("/deep/er");
    qputenv("XDG_DATA_HOME", QFile::encodeName(base));
    TessarynFiles::forgetApplicationDirectory();
    const QString created = TessarynFiles::applicationDirectory();
    EXPECT_EQ(modeOf(m_home.path() + QStringLiteral("/deep")), 0700);
    EXPECT_EQ(modeOf(base), 0700);
    EXPECT_EQ(modeOf(created), 0700);

    ASSERT_TRUE(QFile::setPermissions(created, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther));
    TessarynFiles::forgetApplicationDirectory();
    EXPECT_EQ(TessarynFiles::applicationDirectory(), created);
    EXPECT_EQ(modeOf(created), 0700);

    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    TessarynFiles::forgetApplicationDirectory();
}

TEST_F(TessarynFilesTest, NoUsableLocationFailsAndTheNextCallAsksAgain) {
    // A plain file where a parent directory should be.
    const QString blocker = m_home.path() + QStringLiteral("/blocker");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));
    TessarynFiles::forgetApplicationDirectory();
    EXPECT_THROW(TessarynFiles::applicationDirectory(), ReadFilesDirectoryException);
    EXPECT_THROW(TessarynFiles::getFile(QStringLiteral("uuid")), ReadFilesDirectoryException);

    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    EXPECT_EQ(TessarynFiles::applicationDirectory(), directory());
    QFile::remove(blocker);
}

TEST_F(TessarynFilesTest, ListingShowsFilesDirectoriesAndLinksWithoutFollowingLinks) {
    placeFile(QStringLiteral("b.txt"), "b");
    ASSERT_TRUE(QDir(directory()).mkdir(QStringLiteral("v6-a-directory"), kOwnerOnlyDirectory));
    ASSERT_TRUE(QFile::link(directory() + QStringLiteral("/v6-a-directory"), pathOf(QStringLiteral("c-link"))));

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
    const QStringList others = {QStringLiteral("vault10.DATA.txt"), QStringLiteral("vault11.OFFLINE_CACHE.json"),
                                QStringLiteral("vaults.json")};
    for (const QString& name : vaultOne + others) placeFile(name, "x");
    // Outside the directory, reached only through a link named like a file of vault 1.
    const QString outside = m_home.path() + QStringLiteral("/outside.txt");
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    ASSERT_TRUE(QFile::link(outside, pathOf(QStringLiteral("vault1.link.txt"))));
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
    for (const char* name : {"vault1.DATA.txt", "vault1.OFFLINE_CACHE.json", "vault12.sharedVault5.txt",
                             "vaults.json", "vault.DATA.txt", "vault07.DATA.txt", "vault3", "settings.json"}) {
        placeFile(QString::fromLatin1(name), "x");
    }
    std::vector<int64_t> indexes = TessarynFiles::vaultIndexesWithFiles();
    std::sort(indexes.begin(), indexes.end());
    EXPECT_EQ(indexes, (std::vector<int64_t>{1, 12}));
}

TEST_F(TessarynFilesTest, TheStartRemovesOnlyWhatInterruptedWritesLeft) {
    const QStringList leftovers = {QStringLiteral("vault1.DATA.txt.QDNCjZ"), QStringLiteral("uuid.a1B2c3"),
                                   QStringLiteral("vaults.json.000000")};
    const QStringList kept = {QStringLiteral("vault1.DATA.txt"), QStringLiteral("vaults.json"), QStringLiteral("uuid"),
                              QStringLiteral("vault1.DATA.txt.damaged-20261216-153000"),
                              QStringLiteral("vault1.DATA.txt.QDNCj"), QStringLiteral("vault1.DATA.txt.QDN-jZ"),
                              QStringLiteral("local-2026-12-16.log")};
    for (const QString& name : leftovers + kept) placeFile(name, "x");
    // Not of this application, a directory and a link: never touched.
    {
        QFile notes(directory() + QStringLiteral("/notes.QDNCjZ"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    ASSERT_TRUE(QDir(directory()).mkdir(QStringLiteral("v6-folder.QDNCjZ"), kOwnerOnlyDirectory));
    ASSERT_TRUE(QFile::link(pathOf(QStringLiteral("uuid")), pathOf(QStringLiteral("link.QDNCjZ"))));

    EXPECT_EQ(TessarynFiles::removeInterruptedWrites(), static_cast<int>(leftovers.size()));

    for (const QString& name : leftovers) EXPECT_FALSE(exists(name)) << name.toStdString();
    for (const QString& name : kept) EXPECT_TRUE(exists(name)) << name.toStdString();
    EXPECT_TRUE(QFile::exists(directory() + QStringLiteral("/notes.QDNCjZ")));
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("folder.QDNCjZ"))).isDir());
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("link.QDNCjZ"))).isSymLink());
    EXPECT_EQ(TessarynFiles::removeInterruptedWrites(), 0);

    QFile::remove(pathOf(QStringLiteral("link.QDNCjZ")));
}

TEST_F(TessarynFilesTest, AtomicWritesLeaveOwnerOnlyFilesWithTheWholeNewContent) {
    const QString path = pathOf(QStringLiteral("vault2.DATA.txt"));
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
    EXPECT_EQ(readBytes(QStringLiteral("vault2.DATA.txt")), QByteArray());
    // No temporary file is left behind.
    EXPECT_EQ(fileNames(), QStringList{QStringLiteral("v6-vault2.DATA.txt")});
}

TEST_F(TessarynFilesTest, AFailedWriteNamesTheFileButNotTheContent) {
    const QString path = directory() + QStringLiteral("/missing-folder/v6-x.txt");
    try {
        AtomicFileWriter::write(path, "secret-content");
        FAIL() << "write into a missing folder succeeded";
    } catch (const LocalFileException& e) {
        const QString text = e.text();
        EXPECT_TRUE(text.contains(QStringLiteral("v6-x.txt"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("secret-content")));
    }
}

TEST_F(TessarynFilesTest, ReadsAndDeletionsOfMissingFilesAreNotFailures) {
    EXPECT_EQ(TessarynFiles::readFile(pathOf(QStringLiteral("nothing"))), std::nullopt);
    EXPECT_FALSE(TessarynFiles::removeFile(pathOf(QStringLiteral("nothing"))));
    placeFile(QStringLiteral("something"), "x");
    EXPECT_TRUE(TessarynFiles::removeFile(pathOf(QStringLiteral("something"))));
    EXPECT_FALSE(exists(QStringLiteral("something")));
}
