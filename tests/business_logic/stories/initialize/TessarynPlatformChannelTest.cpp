#include "business_logic/stories/initialize/TessarynPlatformChannel.h"

#include "business_logic/stories/initialize/SessionLockScenario.h"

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
    std::optional<CurrentVault> current;
    AutolockPreference currentPreference;
    bool locksEveryVault;
};

TEST_F(TessarynPlatformChannelTest, OnlyTheCurrentVaultsPreferenceDecidesAndThenEveryVaultIsLocked) {
    const SessionLockCase cases[] = {
        {CurrentVault{1, false}, AutolockPreference::True, true},
        {CurrentVault{3, true}, AutolockPreference::True, true},
        {CurrentVault{1, false}, AutolockPreference::False, false},
        {CurrentVault{1, false}, AutolockPreference::Absent, false},
        {std::nullopt, AutolockPreference::True, false},
    };
    for (const SessionLockCase& c : cases) {
        restartVaults();
        reporter->logs.clear();
        const QString label = QStringLiteral("current %1, preference %2")
                                  .arg(c.current ? QString::number(c.current->index) : QStringLiteral("none"),
                                       QString::fromLatin1(sessionlocktest::describePreference(c.currentPreference)));
        SCOPED_TRACE(label.toStdString());
        // The other vaults ask the opposite: only the current one counts.
        const int64_t currentIndex = c.current ? c.current->index : 1;
        for (int64_t index : {1, 2, 3}) {
            if (index == currentIndex) setPreference(index, c.currentPreference);
            else setPreference(index, c.locksEveryVault ? AutolockPreference::False : AutolockPreference::True);
        }
        if (c.current) setCurrentVault(c.current->index, c.current->isPro);

        waitForTask(TessarynPlatformChannel::onMethodCall(kSessionLock));

        if (c.locksEveryVault) {
            EXPECT_TRUE(everyVaultLockedOnce());
            EXPECT_EQ(reporter->logs, (QStringList{kReceived, QStringLiteral("lockAll")}));
            EXPECT_FALSE(currentVault().value().has_value());
        } else {
            EXPECT_EQ(lockCalls(), 0);
            EXPECT_EQ(reporter->logs, QStringList{kReceived});
        }
        EXPECT_TRUE(reporter->reports.empty());
    }
}

TEST_F(TessarynPlatformChannelTest, OtherMethodsAreIgnored) {
    setPreference(1, AutolockPreference::True);
    setCurrentVault(1, false);
    for (const char* method : {"platformsessionlock", "platformSessionLock ", "getPlatformName", ""}) {
        waitForTask(TessarynPlatformChannel::onMethodCall(QString::fromLatin1(method)));
    }
    EXPECT_EQ(lockCalls(), 0);
    EXPECT_TRUE(reporter->logs.isEmpty());
}

TEST_F(TessarynPlatformChannelTest, AFailureIsReportedUnderTheListenersContextAndNotRaised) {
    // A preference of the wrong type cannot be read.
    placeFile(QStringLiteral("settings.json"), R"({"VAULT_1_AUTOLOCK_WITH_SESSION":"yes"})");
    setCurrentVault(1, false);

    waitForTask(TessarynPlatformChannel::onMethodCall(kSessionLock));

    EXPECT_EQ(lockCalls(), 0);
    EXPECT_EQ(reporter->logs, QStringList{kReceived});
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("TessarynPlatformChannel.addPlatformSessionLockListener"));
}

TEST_F(TessarynPlatformChannelTest, TheListenerIsInstalledOnThePlatformChannel) {
    QString channel;
    TessarynPlatformChannel::MethodCallHandler handler;
    TessarynPlatformChannel::addPlatformSessionLockListener(
        [&](const QString& name, TessarynPlatformChannel::MethodCallHandler given) {
            channel = name;
            handler = std::move(given);
        });
    ASSERT_TRUE(handler);
    EXPECT_EQ(channel, QStringLiteral("tessaryn_platform_channel"));

    setPreference(2, AutolockPreference::True);
    setCurrentVault(2, false);
    waitForTask(handler(kSessionLock));
    EXPECT_TRUE(everyVaultLockedOnce());
}

}  // namespace
