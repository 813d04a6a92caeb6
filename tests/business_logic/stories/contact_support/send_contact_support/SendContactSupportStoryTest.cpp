/*
 * Runs the contact support story against a fake personal server on loopback and checks the body it
 * posts and the callbacks it fires. The fixture registers the API client, pins the device names
 * and fills the shared vault list, and send() then runs the story to its end. Loader changes and
 * both callbacks append to one trail, so a single list comparison also proves their relative
 * order. Services, device names and vault values are process-wide, which is why SetUp installs
 * them and TearDown undoes them for the next test.
 */
#include "business_logic/stories/contact_support/send_contact_support/SendContactSupportStory.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"

#include "support/AsyncTestSupport.h"
#include "support/FakePersonalServer.h"
#include "support/LoopbackHttpSettings.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

using testsupport::FakeReply;
using testsupport::runTask;

namespace {

const QString kSupportRoute = QStringLiteral("contact-support");

class SendContactSupportStoryTest : public localfilestest::LocalFilesTestDirectory {
protected:
    void SetUp() override {
        LocalFilesTestDirectory::SetUp();
        testsupport::setUpLoopbackTransport(personal.origin(), std::chrono::seconds(10));
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), personal.origin()));
        setDeviceNamesSource([] { return DeviceNames{QStringLiteral("Debian GNU/Linux 12"), QStringLiteral("desk")}; });
        // Answers the route with 200 and an empty object by default; a test wanting a failure
        // overrides the next reply with failNext.
        personal.handle(kSupportRoute, [](const Json&, testsupport::FakePersonalServerState&) {
            return FakeReply::json(200, Json::object());
        });
        vaultlisttest::resetVaultListValues();
        // Done before subscribing, so this change of the loader is not written to the trail.
        hideLoader();
        m_loader = loadingStateNotifier().subscribe([this](const LoadingState& s) {
            trail << (s.shown ? QStringLiteral("loader shown") : QStringLiteral("loader hidden"));
        });
    }
    void TearDown() override {
        // Goes first because the subscriber captures this and writes to trail; later resets must
        // not reach it.
        m_loader.unsubscribe();
        vaultlisttest::resetVaultListValues();
        setDeviceNamesSource({});
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        ProxiedRequest::tearDownProxy();
        LocalFilesTestDirectory::TearDown();
    }

    // Gives each vault both a list entry and an orchestrator under the same index, 1 for Home and
    // 3 for Bank, then recomputes the state from them. It adds orchestrators but removes none, so
    // callers reusing it must reset the vault values first.
    void withVaults(bool withPro) {
        PersistableVaultList list = PersistableVaultList::empty();
        list.persoVaultList = {{1, QStringLiteral("Home")}};
        vaultListOrchestrator().persoVaultOrchestrators[1] = vaultlisttest::FakePersoOrchestrator::make(1, QStringLiteral("Home"));
        if (withPro) {
            auto pro = vaultlisttest::FakeProOrchestrator::make(3, QStringLiteral("Bank"), QStringLiteral("a@bank.example"));
            list.proVaultList = {pro->description()};
            vaultListOrchestrator().proVaultOrchestrators[3] = pro;
        }
        vaultListOrchestrator().setRawVaultList(list);
        vaultListOrchestrator().recomputeState();
    }

    // Blocks until the story has finished, so the trail is complete on return. A vaultIndex of
    // nullopt stands for no vault chosen.
    void send(std::optional<int64_t> vaultIndex) {
        runTask(storySendContactSupport(QStringLiteral("me@home.example"), QStringLiteral("It does not sync."),
                                        QStringLiteral("Sync problem"), [this] { trail << QStringLiteral("onError"); },
                                        [this] { trail << QStringLiteral("onSuccess"); }, vaultIndex));
    }

    testsupport::FakePersonalServer personal;
    ScopedRecordingReporter reporter;
    QStringList trail;

private:
    Subscription m_loader;
};

// Pairs a vault setup and a choice with the expected body fields. A null Json means the field must
// be present and null, since at() throws on a missing key.
struct SupportBodyCase {
    const char* label;
    bool withPro;
    std::optional<int64_t> chosen;
    bool isPro;
    Json bankName;
    Json serverUrl;
};

TEST_F(SendContactSupportStoryTest, TheRequestDescribesTheDeviceTheChosenVaultAndCarriesTheLogs) {
    LocalLogger::shared().write(QStringLiteral("a line of today's log"));
    // isPro follows the presence of a Pro vault, not the choice: with Home (1) chosen beside Bank
    // (3) it is true, yet bankName and serverUrl stay null. Those two are filled only when index 3
    // is chosen.
    const SupportBodyCase cases[] = {
        {"only personal vaults", false, 1, false, nullptr, nullptr},
        {"a Pro vault present, a personal one chosen", true, 1, true, nullptr, nullptr},
        {"a Pro vault chosen", true, 3, true, "Bank", "https://pro.example"},
        {"no vault chosen", true, std::nullopt, true, nullptr, nullptr},
    };
    for (const SupportBodyCase& c : cases) {
        SCOPED_TRACE(c.label);
        vaultlisttest::resetVaultListValues();
        withVaults(c.withPro);
        trail.clear();
        // Drops the previous case's request, so the count of exactly one body below holds for
        // every case.
        personal.http().clearRecordedRequests();

        send(c.chosen);

        // The loader has to be hidden before onSuccess runs, not after.
        EXPECT_EQ(trail, (QStringList{QStringLiteral("loader shown"), QStringLiteral("loader hidden"),
                                      QStringLiteral("onSuccess")}));
        const std::vector<Json> bodies = personal.bodiesOf(kSupportRoute);
        ASSERT_EQ(bodies.size(), 1u);
        const Json& body = bodies[0];
        EXPECT_EQ(body.at("isPro"), c.isPro);
        EXPECT_EQ(body.at("bankName"), c.bankName);
        EXPECT_EQ(body.at("serverUrl"), c.serverUrl);
        EXPECT_EQ(body.at("osFamily"), "linux");
        EXPECT_EQ(body.at("osNameAndVersion"), "Debian GNU/Linux 12");
        EXPECT_EQ(body.at("deviceType"), "Linux");
        EXPECT_EQ(body.at("deviceName"), "desk");
        EXPECT_EQ(body.at("installType"), "store");
        EXPECT_EQ(body.at("appVersion"), getAppVersionWithBuildNumber().toStdString());
        EXPECT_EQ(body.at("emailObject"), "Sync problem");
        EXPECT_EQ(body.at("emailAddress"), "me@home.example");
        EXPECT_EQ(body.at("emailMessage"), "It does not sync.");
        const Json& logs = body.at("logs");
        ASSERT_TRUE(logs.is_object());
        // Only the number of log entries and the text are checked, leaving the entry's key open.
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs.begin().value().get<std::string>().find("a line of today's log"), std::string::npos);
    }
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(SendContactSupportStoryTest, AFailureCallsTheErrorCallbackAndIsNeitherLoggedNorReported) {
    withVaults(false);
    personal.failNext(kSupportRoute, FakeReply::json(400, Json{{"error", "bad_request"}}));
    // Discards what the setup logged, so the loop below judges only lines written during send().
    reporter->logs.clear();
    send(1);
    EXPECT_EQ(trail, (QStringList{QStringLiteral("loader shown"), QStringLiteral("loader hidden"),
                                  QStringLiteral("onError")}));
    EXPECT_TRUE(reporter->reports.empty());
    // Only the transport's line of the request itself.
    for (const QString& line : reporter->logs) EXPECT_TRUE(line.startsWith(QStringLiteral("POST "))) << line.toStdString();

    // No personal server client: the same.
    trail.clear();
    // With the client gone the story must still end in onError. Only the last trail entry is
    // compared here, so loader changes are left open, and TearDown unregisters the same service
    // again.
    ServiceRegistry::instance().unregisterService<TessarynApi>();
    send(1);
    EXPECT_EQ(trail.last(), QStringLiteral("onError"));
    EXPECT_TRUE(reporter->reports.empty());
}

}  // namespace
