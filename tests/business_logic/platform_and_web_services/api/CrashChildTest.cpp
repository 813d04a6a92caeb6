// The crash-test harness: a child process runs a scenario against the fake
// personal server and is killed on a marker or when the fake applied a
// request; what it printed and how it ended are seen by the test.

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"

#include "support/CrashChild.h"
#include "support/FakePersonalServer.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using testsupport::CrashChild;
using testsupport::FakePersonalServer;

namespace {

// Fixture for tests that run a real child process against an in-process fake. The vault must exist
// before uploadChild is called, because its ID is passed to the child as an argument.
class CrashChildTest : public localfilestest::LocalFilesTestDirectory {
protected:
    void SetUp() override {
        LocalFilesTestDirectory::SetUp();
        vaultId = fake.state().createVault(QStringLiteral("code-1"));
    }

    // The upload scenario of three events against the fake.
    std::unique_ptr<CrashChild> uploadChild(const QString& code = QStringLiteral("code-1")) {
        // The child works under this test's home directory and application name. Its last three
        // arguments are the number of events, the vault ID and the code, so another code makes the
        // same scenario run into a refusal.
        return std::make_unique<CrashChild>(QStringLiteral(TESSARYN_CRASH_CHILD_PLATFORM), m_home.path(),
                                            QCoreApplication::applicationName(), fake.origin(),
                                            QStringLiteral("upload-events"),
                                            QStringList{QStringLiteral("3"), vaultId, code});
    }

    FakePersonalServer fake;
    QString vaultId;
};

TEST_F(CrashChildTest, runsItsScenarioToTheEnd) {
    auto child = uploadChild();
    child->start();
    child->waitForExit();
    EXPECT_FALSE(child->crashed());
    EXPECT_EQ(child->exitCode(), 0);
    EXPECT_EQ(child->markers(), (QStringList{"started", "uploading", "uploaded 3", "done 0"}));
    EXPECT_EQ(fake.state().vault(vaultId).log.size(), 3u);

    // A wrong code changes the third marker, where the first run printed "uploaded 3", and the
    // exit code. value(2) gives an empty string if the child printed fewer markers, so the test
    // fails there without an out-of-range read.
    auto refused = uploadChild(QStringLiteral("wrong"));
    refused->start();
    refused->waitForExit();
    EXPECT_EQ(refused->exitCode(), 3);
    EXPECT_EQ(refused->markers().value(2), QStringLiteral("failed UnexpectedApiResult"));
}

TEST_F(CrashChildTest, killedOnceTheServerAppliedItsRequest) {
    auto child = uploadChild();
    // The hook is set before start so that the request cannot slip past it. It kills the child
    // when the events are stored but not yet acknowledged: the log holds 3 events, yet "uploaded
    // 3" was not printed.
    fake.whenApplied(QStringLiteral("update-perso-vault-events"), [&child](const Json&) { child->kill(); });
    child->start();
    child->waitForExit();
    EXPECT_TRUE(child->crashed());
    EXPECT_EQ(child->markers(), (QStringList{"started", "uploading"}));
    EXPECT_EQ(fake.state().vault(vaultId).log.size(), 3u);
}

TEST_F(CrashChildTest, killedOnAMarker) {
    // Withholding the answer before the effect keeps the child waiting inside its upload, so the
    // kill cannot race with a finished upload and the log stays empty.
    fake.noAnswerNext(QStringLiteral("update-perso-vault-events"), testsupport::FaultTiming::beforeEffect);
    auto child = uploadChild();
    child->start();
    ASSERT_TRUE(child->waitForMarker(QStringLiteral("uploading")));
    child->kill();
    child->waitForExit();
    EXPECT_TRUE(child->crashed());
    EXPECT_FALSE(child->markers().contains(QStringLiteral("uploaded 3")));
    EXPECT_TRUE(fake.state().vault(vaultId).log.empty());
}

}  // namespace
