/*
 * Sends the session-lock message to the platform channel and checks which unlocked vaults lock,
 * whether the app returns to its first screen, and what is logged or reported. Each vault follows
 * its own stored preference, and a missing or unreadable one means that it locks; the current
 * vault matters only for the return to the first screen. The tests call onMethodCall directly,
 * except the last, which goes through the handler given to the channel. Preferences and current
 * vault must be set before the message, since they are read while it is handled.
 */
#include "business_logic/stories/initialize/TessarynPlatformChannel.h"

#include "business_logic/stories/initialize/SessionLockScenario.h"
#include "business_logic/stories/security_features/autolock/UseAutolockWithTimer.h"

#include "support/RecordingErrorReporter.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

using sessionlocktest::AutolockPreference;
using testsupport::waitForTask;

namespace {

const QString kReceived = QStringLiteral("Received platformSessionLock notification.");
const QString kSessionLock = QStringLiteral("platformSessionLock");

class TessarynPlatformChannelTest : public sessionlocktest::SessionLockVaults {
protected:
    ScopedRecordingReporter reporter;
};

struct SessionLockCase {
    const char* label;
    std::optional<CurrentVault> current;
    // The preferences of vaults 1, 2 and 3.
    AutolockPreference preferences[3];
    // Whether vaults 1, 2 and 3 are locked.
    bool locked[3];
    // True only when the current vault is itself locked; locking the others leaves the user where
    // they are.
    bool returnsToFirstScreen;
};

TEST_F(TessarynPlatformChannelTest, EachUnlockedVaultsOwnPreferenceDecidesCurrentOrNot) {
    using P = AutolockPreference;
    const SessionLockCase cases[] = {
        {"current asks, others by default", CurrentVault{1, false}, {P::True, P::Absent, P::Absent}, {true, true, true}, true},
        {"current Pro vault asks", CurrentVault{3, true}, {P::False, P::False, P::True}, {false, false, true}, true},
        {"current refuses, others lock", CurrentVault{1, false}, {P::False, P::True, P::Absent}, {false, true, true}, false},
        {"nobody wants it", CurrentVault{1, false}, {P::False, P::False, P::False}, {false, false, false}, false},
        {"no current vault: vaults unlocked through an extension", std::nullopt, {P::Absent, P::True, P::False},
         {true, true, false}, false},
    };
    for (const SessionLockCase& c : cases) {
        SCOPED_TRACE(c.label);
        // New fakes bring the lock counters back to 0, and removing the settings makes Absent
        // really absent after a case that stored a value.
        restartVaults();
        // The reporter belongs to the fixture and is not renewed by restartVaults.
        reporter->logs.clear();
        int returns = 0;
        // Must exist before the message is sent and live until it is handled, as it carries the
        // callback counted here.
        const UseAutolockWithTimer screen([&returns] { ++returns; });
        for (int64_t index : {1, 2, 3}) setPreference(index, c.preferences[index - 1]);
        if (c.current) setCurrentVault(c.current->index, c.current->isPro);

        waitForTask(TessarynPlatformChannel::onMethodCall(kSessionLock));

        EXPECT_EQ(persoA->lockCalls, c.locked[0] ? 1 : 0);
        EXPECT_EQ(persoB->lockCalls, c.locked[1] ? 1 : 0);
        EXPECT_EQ(pro->lockCalls, c.locked[2] ? 1 : 0);
        EXPECT_EQ(returns, c.returnsToFirstScreen ? 1 : 0);
        EXPECT_EQ(reporter->logs, QStringList{kReceived});
        EXPECT_TRUE(reporter->reports.empty());
    }
}

TEST_F(TessarynPlatformChannelTest, LockedVaultsAreNotLockedAgain) {
    persoB->publish(std::make_shared<const PersoVaultStateLocked>());
    waitForTask(TessarynPlatformChannel::onMethodCall(kSessionLock));
    EXPECT_EQ(persoA->lockCalls, 1);
    EXPECT_EQ(persoB->lockCalls, 0);
    EXPECT_EQ(pro->lockCalls, 1);
}

TEST_F(TessarynPlatformChannelTest, OtherMethodsAreIgnored) {
    setPreference(1, AutolockPreference::True);
    setCurrentVault(1, false);
    // The name has to match exactly: another case, a trailing space, a different method and an
    // empty name all do nothing, though vault 1 asks to be locked.
    for (const char* method : {"platformsessionlock", "platformSessionLock ", "getPlatformName", ""}) {
        waitForTask(TessarynPlatformChannel::onMethodCall(QString::fromLatin1(method)));
    }
    EXPECT_EQ(lockCalls(), 0);
    EXPECT_TRUE(reporter->logs.isEmpty());
}

TEST_F(TessarynPlatformChannelTest, AnUnreadablePreferenceIsReportedAndCountsAsItsDefault) {
    // A preference of the wrong type cannot be read: the vault locks as by default.
    placeFile(QStringLiteral("settings.json"), R"({"VAULT_1_AUTOLOCK_WITH_SESSION":"yes"})");
    setCurrentVault(1, false);

    waitForTask(TessarynPlatformChannel::onMethodCall(kSessionLock));

    EXPECT_TRUE(everyVaultLockedOnce());
    EXPECT_EQ(reporter->logs, QStringList{kReceived});
    // One report for the one unreadable value; the other two vaults have no preference, which is
    // not an error.
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("TessarynPlatformChannel.addPlatformSessionLockListener"));
}

TEST_F(TessarynPlatformChannelTest, TheListenerIsInstalledOnThePlatformChannel) {
    QString channel;
    TessarynPlatformChannel::MethodCallHandler handler;
    // Stands in for the platform and keeps what it is given, so the test can send the message
    // itself.
    TessarynPlatformChannel::addPlatformSessionLockListener(
        [&](const QString& name, TessarynPlatformChannel::MethodCallHandler given) {
            channel = name;
            handler = std::move(given);
        });
    // Calling an empty handler would throw, so the test stops here if none was installed.
    ASSERT_TRUE(handler);
    EXPECT_EQ(channel, QStringLiteral("tessaryn_platform_channel"));

    setCurrentVault(2, false);
    waitForTask(handler(kSessionLock));
    EXPECT_TRUE(everyVaultLockedOnce());
    // Locking the current vault also clears the selection.
    EXPECT_FALSE(currentVault().value().has_value());
}

}  // namespace
