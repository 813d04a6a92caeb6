/*
 * Checks how the list of vaults is read, written and repaired, by placing a text in vaults.json,
 * calling read or persist, and comparing both the returned list and the bytes on disk. Three kinds
 * of content are told apart: very short texts count as the empty list and are left alone, texts
 * that don't parse are copied aside and replaced by what could be recovered, and valid JSON of the
 * wrong shape is an error that changes nothing. The last tests cover the next index when a vault's
 * data file is still present, and persisting over a damaged file that was not read first.
 */
#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"

#include "business_logic/external_models/persistable_vault_list/VaultListFileRules.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/services/foundation/AsyncLock.h"
#include "business_logic/services/foundation/JsonRead.h"

#include "support/AsyncTestSupport.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using testsupport::runTask;

namespace {

class RawVaultListPersistorTest : public localfilestest::LocalFilesTestDirectory {
protected:
    // The vault's name also serves as the marker that must not turn up in the log.
    static PersistableVaultList vaultListWithAlice() {
        return PersistableVaultList{3, {PersoVaultPublicDescription{2, QStringLiteral("Alice private vault")}}, {}};
    }
    // Expected bytes come from the same rules that write the list; the literal JSON is spelled out
    // in the first-start test.
    static QByteArray textOf(const PersistableVaultList& list) {
        return QByteArray::fromStdString(VaultListFileRules::toText(list));
    }
    // These are names as on disk, with "v6-". Callers cut those three characters off with mid(3)
    // before readBytes, which adds them itself.
    QStringList damagedCopies() const {
        return fileNames().filter(QStringLiteral("v6-vaults.json.damaged-"));
    }
};

const QString kVaultsFile = QStringLiteral("vaults.json");

}  // namespace

TEST_F(RawVaultListPersistorTest, FirstStartCreatesTheEmptyList) {
    EXPECT_EQ(runTask(RawVaultListPersistor::read()), PersistableVaultList::empty());
    // Reading is what created this file: a missing list is written out as the empty one, and the
    // next read finds it.
    EXPECT_EQ(readBytes(kVaultsFile), R"({"nextVaultIndex":1,"persoVaultList":[],"proVaultList":[]})");
    EXPECT_EQ(runTask(RawVaultListPersistor::read()), PersistableVaultList::empty());
}

TEST_F(RawVaultListPersistorTest, PersistThenReadGivesTheSameList) {
    runTask(RawVaultListPersistor::persist(vaultListWithAlice()));
    EXPECT_EQ(readBytes(kVaultsFile), textOf(vaultListWithAlice()));
    EXPECT_EQ(runTask(RawVaultListPersistor::read()), vaultListWithAlice());
    EXPECT_TRUE(damagedCopies().isEmpty());
}

TEST_F(RawVaultListPersistorTest, ShortTextsReadAsTheEmptyListWithoutTouchingTheFile) {
    // None has more than two characters. They give the empty list without a copy, a rewrite or a
    // bad format line in the log.
    for (const char* text : {"{}", "", "x"}) {
        SCOPED_TRACE(text);
        placeFile(kVaultsFile, text);
        EXPECT_EQ(runTask(RawVaultListPersistor::read()), PersistableVaultList::empty());
        EXPECT_EQ(readBytes(kVaultsFile), QByteArray(text));
    }
    EXPECT_TRUE(damagedCopies().isEmpty());
    EXPECT_FALSE(logText().contains(QStringLiteral("Vault list file bad format exception")));
}

TEST_F(RawVaultListPersistorTest, DamagedTextIsRepairedCopiedAsideAndNeverLogged) {
    struct Case {
        const char* name;
        QByteArray text;
        PersistableVaultList expected;
    };
    const QByteArray valid = textOf(vaultListWithAlice());
    // In the first two cases the complete list stands before the extra bytes and is recovered
    // whole. In the third there is nothing to recover, so the result is the empty list.
    const Case cases[] = {
        {"two characters after the object", valid + "zq", vaultListWithAlice()},
        {"torn write ending in NUL bytes", valid + QByteArray(3, '\0'), vaultListWithAlice()},
        {"never parses", "Alice private vault, not JSON at all", PersistableVaultList::empty()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the copies of the case before, so that the single copy expected below belongs to
        // this one.
        for (const QString& copy : damagedCopies()) QFile::remove(directory() + u'/' + copy);
        placeFile(kVaultsFile, c.text);

        EXPECT_EQ(runTask(RawVaultListPersistor::read()), c.expected);

        // The damaged text is kept whole beside the list, which is rewritten repaired.
        const QStringList copies = damagedCopies();
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readBytes(copies[0].mid(3)), c.text);
        EXPECT_EQ(readBytes(kVaultsFile), textOf(c.expected));
        // Read again: nothing left to repair.
        EXPECT_EQ(runTask(RawVaultListPersistor::read()), c.expected);
        EXPECT_EQ(damagedCopies().size(), 1);
    }
    const QString log = logText();
    // The log is not cleared between the cases: three damaged reads leave three lines, and the
    // repeated reads of the repaired file add none.
    EXPECT_EQ(log.count(QStringLiteral("Vault list file bad format exception : ")), 3) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Alice"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("zq"))) << log.toStdString();
}

TEST_F(RawVaultListPersistorTest, ListsThatParseButAreWrongFailAndStayAsTheyAre) {
    for (const char* text : {R"([1,2,3])", R"({"nextVaultIndex":"one","persoVaultList":[],"proVaultList":[]})"}) {
        SCOPED_TRACE(text);
        placeFile(kVaultsFile, text);
        // Unlike damaged text, this parses, so it is not repaired: the caller gets the error and
        // the file keeps its bytes.
        EXPECT_THROW(runTask(RawVaultListPersistor::read()), JsonTypeError);
        EXPECT_EQ(readBytes(kVaultsFile), QByteArray(text));
    }
    // The lock was released by the failure.
    EXPECT_FALSE(RawVaultListPersistor::lock().isLocked());
}

TEST_F(RawVaultListPersistorTest, AnIndexThatStillHasFilesIsNeverGivenAgain) {
    // The list forgot vault 4, whose data file is still here.
    placeFile(QStringLiteral("vault4.DATA.txt"), "encrypted");
    runTask(RawVaultListPersistor::persist(vaultListWithAlice()));
    const PersistableVaultList read = runTask(RawVaultListPersistor::read());
    // The persisted list says 3, but vault4.DATA.txt exists, so the next index is 4 + 1. Handing
    // out 4 again would give a new vault the name of the old data file.
    EXPECT_EQ(read.nextVaultIndex, 5);
    EXPECT_EQ(read.persoVaultList, vaultListWithAlice().persoVaultList);
    // The raised index is in the file as well, not only in the returned list.
    EXPECT_EQ(readBytes(kVaultsFile), textOf(read));

    // The same with no list file at all.
    QFile::remove(pathOf(kVaultsFile));
    // The empty list would start at 1; the data file that is still there raises it here too.
    EXPECT_EQ(runTask(RawVaultListPersistor::read()).nextVaultIndex, 5);
}

TEST_F(RawVaultListPersistorTest, PersistOverADamagedFileNotYetReadKeepsACopy) {
    const QByteArray damaged = textOf(vaultListWithAlice()) + "#";
    placeFile(kVaultsFile, damaged);
    // No read comes first, so persist itself has to notice that the text it is about to replace is
    // damaged.
    runTask(RawVaultListPersistor::persist(PersistableVaultList::empty()));
    const QStringList copies = damagedCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readBytes(copies[0].mid(3)), damaged);
    EXPECT_EQ(readBytes(kVaultsFile), textOf(PersistableVaultList::empty()));

    // Once this run has written the file, later writes replace it directly.
    runTask(RawVaultListPersistor::persist(vaultListWithAlice()));
    EXPECT_EQ(damagedCopies().size(), 1);
}
