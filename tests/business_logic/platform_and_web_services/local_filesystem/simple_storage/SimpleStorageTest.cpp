#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"

#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferenceKeys.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/JsonRead.h"

#include "support/AsyncTestSupport.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

using localfilestest::modeOf;
using testsupport::runTask;

namespace {

class SimpleStorageTest : public localfilestest::LocalFilesTestDirectory {
protected:
    QByteArray settingsText() const { return readBytes(QStringLiteral("settings.json")); }
    QStringList damagedSettingsCopies() const {
        return fileNames().filter(QStringLiteral("v6-settings.json.damaged-"));
    }
    // As a new run would find the file.
    static void startNewRun() { localfilestest::forgetLocalFilesState(); }
};

const QString kSettingsFile = QStringLiteral("settings.json");

}  // namespace

TEST_F(SimpleStorageTest, WithoutAFileEveryPreferenceHasItsDefaultAndNoFileIsCreated) {
    EXPECT_FALSE(runTask(BrowserExtensionForceSafePersistor::get()));
    EXPECT_FALSE(runTask(JailbreakWarningPersistor::shouldNotShowJailbreakWarning()));
    EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(1)));
    EXPECT_FALSE(runTask(ShouldForceBackupUpdates::getForced(1)));
    EXPECT_EQ(runTask(LockDelayPersistor::getAutolockDelayInSeconds(1)), std::nullopt);
    EXPECT_EQ(runTask(ServerMaxLockDelayPersistor::get(1)), std::nullopt);
    EXPECT_EQ(runTask(ServerDefaultLockDelayPersistor::get(1)), std::nullopt);
    EXPECT_TRUE(runTask(FoldingStatePersistor::getFoldingState(1)).isEmpty());
    EXPECT_TRUE(runTask(LockWithSessionPersistor::getShouldAutolockWithSession(1)));
    EXPECT_TRUE(runTask(SecureClipboardPrefPersistor::isSecureClipboardActivated(1)));
    EXPECT_EQ(runTask(SimpleStorage::get<QString>(QString::fromLatin1(PreferenceKeys::kManualProxyConfig))),
              std::nullopt);
    EXPECT_FALSE(exists(kSettingsFile));

    runTask(HasPasswordPersistor::setHasPassword(3, true));
    EXPECT_EQ(settingsText(), R"({"VAULT_3_HAS_PASSWORD":true})");
    EXPECT_EQ(modeOf(pathOf(kSettingsFile)), 0600);
}

TEST_F(SimpleStorageTest, EveryPreferenceIsStoredUnderItsKeyWithItsType) {
    runTask(BrowserExtensionForceSafePersistor::set(true));
    runTask(JailbreakWarningPersistor::stopShowingJailbreakWarning());
    runTask(HasPasswordPersistor::setHasPassword(2, false));
    runTask(ShouldForceBackupUpdates::setForced(2));
    runTask(LockDelayPersistor::setAutolockDelayInSeconds(2, 300));
    runTask(ServerMaxLockDelayPersistor::set(2, 3600));
    runTask(ServerDefaultLockDelayPersistor::set(2, 600));
    runTask(FoldingStatePersistor::setFoldingState(2, {QStringLiteral("12"), QStringLiteral("1_4")}));
    runTask(LockWithSessionPersistor::setShouldAutolockWithSession(2, false));
    EXPECT_EQ(settingsText(),
              R"({"BROWSER_EXTENSION_FORCE_SAFE_PERSISTOR":true,"DO_NOT_SHOW_JAILBREAK_WARNING_AGAIN":true,)"
              R"("VAULT_2_HAS_PASSWORD":false,"VAULT_2_HAS_FORCED_BACKUP_UPDATES":true,)"
              R"("VAULT_2_AUTO_LOCK_DELAY_IN_SECONDS":300,"VAULT_2_AUTO_LOCK_DELAY_IN_SECONDS_SERVER_MAX":3600,)"
              R"("VAULT_2_AUTO_LOCK_DELAY_IN_SECONDS_SERVER_DEFAULT":600,"VAULT_2_FOLDED_FOLDERS":["12","1_4"],)"
              R"("VAULT_2_AUTOLOCK_WITH_SESSION":false})");

    startNewRun();
    EXPECT_TRUE(runTask(BrowserExtensionForceSafePersistor::get()));
    EXPECT_TRUE(runTask(JailbreakWarningPersistor::shouldNotShowJailbreakWarning()));
    EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(2)));
    EXPECT_TRUE(runTask(ShouldForceBackupUpdates::getForced(2)));
    EXPECT_EQ(runTask(LockDelayPersistor::getAutolockDelayInSeconds(2)), 300);
    EXPECT_EQ(runTask(ServerMaxLockDelayPersistor::get(2)), 3600);
    EXPECT_EQ(runTask(ServerDefaultLockDelayPersistor::get(2)), 600);
    EXPECT_EQ(runTask(FoldingStatePersistor::getFoldingState(2)), (QSet<QString>{QStringLiteral("12"), QStringLiteral("1_4")}));
    EXPECT_FALSE(runTask(LockWithSessionPersistor::getShouldAutolockWithSession(2)));

    // "Nothing" removes the server delays, and the force-safe choice has its own removal.
    runTask(ServerMaxLockDelayPersistor::set(2, std::nullopt));
    runTask(ServerDefaultLockDelayPersistor::set(2, std::nullopt));
    runTask(BrowserExtensionForceSafePersistor::remove());
    EXPECT_FALSE(settingsText().contains("SERVER_"));
    EXPECT_FALSE(settingsText().contains("FORCE_SAFE"));
}

TEST_F(SimpleStorageTest, KeysKeepTheirFirstPlaceAndRemovedKeysDisappear) {
    runTask(SimpleStorage::set<QString>(QStringLiteral("A"), QStringLiteral("a")));
    runTask(SimpleStorage::set<int64_t>(QStringLiteral("B"), 2));
    runTask(SimpleStorage::set<bool>(QStringLiteral("C"), true));
    runTask(SimpleStorage::set<QString>(QStringLiteral("A"), QStringLiteral("changed")));
    EXPECT_EQ(settingsText(), R"({"A":"changed","B":2,"C":true})");
    runTask(SimpleStorage::set<int64_t>(QStringLiteral("B"), std::nullopt));
    EXPECT_EQ(settingsText(), R"({"A":"changed","C":true})");
    runTask(SimpleStorage::set<int64_t>(QStringLiteral("B"), 5));
    EXPECT_EQ(settingsText(), R"({"A":"changed","C":true,"B":5})");

    // Records are stored as JSON values.
    Json cache = Json::object();
    cache["port"] = 52111;
    cache["authorizedSessions"] = Json::array();
    runTask(SimpleStorage::set<Json>(QString::fromLatin1(PreferenceKeys::kBrowserExtensionQuickModeCache), cache));
    EXPECT_EQ(runTask(SimpleStorage::get<Json>(QString::fromLatin1(PreferenceKeys::kBrowserExtensionQuickModeCache))),
              cache);
}

TEST_F(SimpleStorageTest, PurgingVaultThreeKeepsVaultsThirtyAndThirtyOneAndGlobalKeys) {
    EXPECT_EQ(SimpleStorage::buildKeyForVault(3, QStringLiteral("HAS_PASSWORD")), QStringLiteral("VAULT_3_HAS_PASSWORD"));
    runTask(HasPasswordPersistor::setHasPassword(30, true));
    runTask(HasPasswordPersistor::setHasPassword(3, true));
    runTask(JailbreakWarningPersistor::stopShowingJailbreakWarning());
    runTask(LockDelayPersistor::setAutolockDelayInSeconds(3, 60));
    runTask(HasPasswordPersistor::setHasPassword(31, false));

    runTask(SimpleStorage::deleteAllSettingsAssociatedWithVault(3));
    EXPECT_EQ(settingsText(),
              R"({"VAULT_30_HAS_PASSWORD":true,"DO_NOT_SHOW_JAILBREAK_WARNING_AGAIN":true,"VAULT_31_HAS_PASSWORD":false})");
    EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(3)));
    EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(30)));
}

TEST_F(SimpleStorageTest, TheFileIsReadOnceAndItsDefaultsLogged) {
    ScopedRecordingReporter reporter;
    placeFile(kSettingsFile, R"({"VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS":120})");
    EXPECT_EQ(runTask(LockDelayPersistor::getAutolockDelayInSeconds(1)), 120);
    EXPECT_EQ(runTask(LockDelayPersistor::getAutolockDelayInSeconds(2)), std::nullopt);
    EXPECT_EQ(reporter->logs, (QStringList{QStringLiteral("- getAutolockDelayInSeconds 120"),
                                           QStringLiteral("- getAutolockDelayInSeconds null")}));
    // Changed behind the application's back: not seen during the run, overwritten by the next change.
    placeFile(kSettingsFile, R"({"VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS":5})");
    EXPECT_EQ(runTask(LockDelayPersistor::getAutolockDelayInSeconds(1)), 120);
    runTask(HasPasswordPersistor::setHasPassword(1, true));
    EXPECT_EQ(settingsText(), R"({"VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS":120,"VAULT_1_HAS_PASSWORD":true})");
}

TEST_F(SimpleStorageTest, AStoredValueOfAnotherTypeFailsNamingTheKeyAndStays) {
    placeFile(kSettingsFile,
              R"({"VAULT_1_HAS_PASSWORD":"yes","VAULT_1_FOLDED_FOLDERS":["1",2],"VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS":1.5,"MANUAL_PROXY_CONFIG":null})");
    const auto expectTypeError = [](auto task, const char* key) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << key << " was read";
        } catch (const JsonTypeError& e) {
            EXPECT_EQ(e.key(), key);
        }
    };
    expectTypeError(HasPasswordPersistor::hasPassword(1), "VAULT_1_HAS_PASSWORD");
    expectTypeError(FoldingStatePersistor::getFoldingState(1), "VAULT_1_FOLDED_FOLDERS");
    expectTypeError(LockDelayPersistor::getAutolockDelayInSeconds(1), "VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS");
    // A stored null reads as absent.
    EXPECT_EQ(runTask(SimpleStorage::get<QString>(QString::fromLatin1(PreferenceKeys::kManualProxyConfig))),
              std::nullopt);
    runTask(JailbreakWarningPersistor::stopShowingJailbreakWarning());
    EXPECT_TRUE(settingsText().startsWith(R"({"VAULT_1_HAS_PASSWORD":"yes",)"));
}

TEST_F(SimpleStorageTest, ADamagedFileIsRepairedLoggedByLengthAndCopiedAsideAtTheFirstChange) {
    const QByteArray damaged = R"({"VAULT_1_HAS_PASSWORD":true,"MANUAL_PROXY_CONFIG":"http://bob:hunter2@proxy:3128"}x)";
    placeFile(kSettingsFile, damaged,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(1)));
    EXPECT_EQ(modeOf(pathOf(kSettingsFile)), 0600);  // it may hold session keys
    // Reading changes nothing in the directory but the rights.
    EXPECT_EQ(settingsText(), damaged);
    EXPECT_TRUE(damagedSettingsCopies().isEmpty());

    runTask(JailbreakWarningPersistor::stopShowingJailbreakWarning());
    const QStringList copies = damagedSettingsCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readBytes(copies[0].mid(3)), damaged);
    EXPECT_EQ(settingsText(),
              R"({"VAULT_1_HAS_PASSWORD":true,"MANUAL_PROXY_CONFIG":"http://bob:hunter2@proxy:3128","DO_NOT_SHOW_JAILBREAK_WARNING_AGAIN":true})");
    runTask(JailbreakWarningPersistor::stopShowingJailbreakWarning());
    EXPECT_EQ(damagedSettingsCopies().size(), 1);

    const QString log = logText();
    EXPECT_EQ(log.count(QStringLiteral(" - Settings file bad format exception : ") + QString::number(damaged.size()) +
                        u'\n'),
              1)
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(log.contains(QStringLiteral("VAULT_1")));
}

// A number too large for a double is damage like malformed JSON: the file is
// read as the empty map, and copied aside before the first change replaces it.
TEST_F(SimpleStorageTest, ANumberBeyondADoubleIsRepairedLikeMalformedJson) {
    const QByteArray damaged = R"({"VAULT_1_HAS_PASSWORD":true,"MAX_DELAY":1e400})";
    placeFile(kSettingsFile, damaged);
    EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(1)));
    runTask(JailbreakWarningPersistor::stopShowingJailbreakWarning());
    const QStringList copies = damagedSettingsCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readBytes(copies[0].mid(3)), damaged);
    EXPECT_EQ(settingsText(), R"({"DO_NOT_SHOW_JAILBREAK_WARNING_AGAIN":true})");
}

TEST_F(SimpleStorageTest, ShortOrHopelessTextsGiveAnEmptyMap) {
    for (const char* text : {"", "{}", "ab", "!!not json!!"}) {
        SCOPED_TRACE(text);
        startNewRun();
        placeFile(kSettingsFile, text);
        EXPECT_TRUE(runTask(SecureClipboardPrefPersistor::isSecureClipboardActivated(4)));
        EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(4)));
    }
}

TEST_F(SimpleStorageTest, AFileWhoseJsonIsNotAnObjectFailsEveryAccessAndIsKept) {
    placeFile(kSettingsFile, R"(["VAULT_1_HAS_PASSWORD"])");
    EXPECT_THROW(runTask(HasPasswordPersistor::hasPassword(1)), JsonTypeError);
    EXPECT_THROW(runTask(HasPasswordPersistor::setHasPassword(1, true)), JsonTypeError);
    EXPECT_THROW(runTask(SimpleStorage::deleteAllSettingsAssociatedWithVault(1)), JsonTypeError);
    EXPECT_EQ(settingsText(), R"(["VAULT_1_HAS_PASSWORD"])");
}

// A change that leaves the text as it is writes nothing (the file keeps its
// inode); a failed write is retried by the next identical change.
TEST_F(SimpleStorageTest, AChangeThatLeavesTheTextAsItIsIsNotWritten) {
    const auto inode = [&] {
        struct stat info {};
        return ::stat(QDir(directory()).filePath(QStringLiteral("v6-settings.json")).toLocal8Bit().constData(), &info) == 0
                   ? static_cast<long long>(info.st_ino)
                   : -1LL;
    };
    runTask(SimpleStorage::set<int64_t>(QStringLiteral("A"), 1));
    const long long first = inode();
    ASSERT_NE(first, -1);
    runTask(SimpleStorage::set<int64_t>(QStringLiteral("A"), 1));
    runTask(SimpleStorage::set<int64_t>(QStringLiteral("B"), std::nullopt));
    EXPECT_EQ(inode(), first);
    runTask(SimpleStorage::set<int64_t>(QStringLiteral("A"), 2));
    EXPECT_NE(inode(), first);
    EXPECT_EQ(settingsText(), R"({"A":2})");

    // Read from the file, the map is written at its first change even when its text stays.
    startNewRun();
    placeFile(kSettingsFile, R"({"A": 2})");
    runTask(SimpleStorage::set<int64_t>(QStringLiteral("A"), 2));
    EXPECT_EQ(settingsText(), R"({"A":2})");

    ASSERT_TRUE(QFile::remove(QDir(directory()).filePath(QStringLiteral("v6-settings.json"))));
    ASSERT_TRUE(QDir(directory()).mkdir(QStringLiteral("v6-settings.json")));
    EXPECT_THROW(runTask(SimpleStorage::set<int64_t>(QStringLiteral("A"), 3)), LocalFileException);
    QDir(directory()).rmdir(QStringLiteral("v6-settings.json"));
    runTask(SimpleStorage::set<int64_t>(QStringLiteral("A"), 3));
    EXPECT_EQ(settingsText(), R"({"A":3})");
}

TEST_F(SimpleStorageTest, AFailedWriteIsRaisedAndTheNewValueStaysInMemory) {
    EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(1)));  // map read: no file
    ASSERT_TRUE(QDir(directory()).mkdir(QStringLiteral("v6-settings.json")));
    EXPECT_THROW(runTask(HasPasswordPersistor::setHasPassword(1, true)), LocalFileException);
    EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(1)));
    QDir(directory()).rmdir(QStringLiteral("v6-settings.json"));
    runTask(JailbreakWarningPersistor::stopShowingJailbreakWarning());
    EXPECT_EQ(settingsText(), R"({"VAULT_1_HAS_PASSWORD":true,"DO_NOT_SHOW_JAILBREAK_WARNING_AGAIN":true})");
}
