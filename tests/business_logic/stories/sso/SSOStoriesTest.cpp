// Enrolling a Pro vault with single sign-on, end to end: the fake provider
// serves its configuration and plays the browser from the page the app opens;
// the fake Pro server redeems codes through it. Redirect links are handed to
// SSO::onOpenidRedirect as the desktop's link dispatcher does.

#include "business_logic/stories/pro_setup/ProSetupTestFixture.h"

#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/stories/sso/SSO.h"
#include "business_logic/stories/sso/SSOStories.h"

#include "support/FakeOidcProvider.h"

#include <QUrlQuery>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace prosetuptest;
using testsupport::FakeOidcProvider;
using testsupport::FakeReply;

namespace {

// Bare route name: countOf and bodiesOf take it as it stands, while a fault injection needs the
// path that FakeProServer::pathOf makes of it.
const QString kRedeemRoute = QStringLiteral("authenticate-with-openid-auth-code");

// One enrolment story under way and what its screen was told.
struct RunningStory {
    // Shared with the four callbacks, which hold their own copies of the pointer, so moving or
    // returning a RunningStory doesn't cut them off from the list.
    std::shared_ptr<QStringList> told;
    // A QCoro task starts running as soon as it is called, so the story is already under way when
    // start() returns. finish() moves the task out, so a story can be finished once.
    QCoro::Task<> task;
};

// Values come back with their percent escapes decoded. A missing parameter gives an empty string,
// the same as an empty one.
QString queryValue(const QUrl& url, const char* name) {
    return QUrlQuery(url).queryItemValue(QString::fromUtf8(name), QUrl::FullyDecoded);
}

// The query is pasted in as text, so a test can write a link with missing or repeated parameters.
QUrl redirectLink(const QString& query) { return QUrl(QStringLiteral("tessaryn://openidconnect/?") + query); }

// Runs real enrolment stories against the two fakes. A test calls start(), takes the opened page
// with page(), lets the provider turn it into a link, hands that link to redirect() and then calls
// finish(). Browser, clock and expiry timer are replaced by the members below, so nothing waits
// for real time. The outcome is read from the story's told list, from the loader entries in the
// inherited trail and from what the servers received.
class SSOStoriesTest : public ProSetupTest {
protected:
    void SetUp() override {
        ProSetupTest::SetUp();
        idp = std::make_unique<FakeOidcProvider>();
        idp->attachTo(*pro);
        // Returning true tells the app that the page opened. The page itself is just kept, and the
        // test decides when, or whether, the browser answers.
        setUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        // Reads the member at each call, so adding to now moves the sign-in clock at once.
        SSO::setClockForTests([this] { return now; });
        // Nothing fires by itself: the callback waits in timers until a test calls it. The plain
        // QObject fills the place of the timer handle, and destroying it leaves the entry in
        // timers, so indexes there stay stable.
        SSO::setExpiryTimerArmForTests([this](std::chrono::milliseconds delay, std::function<void()> fire) {
            timers.push_back({delay, std::move(fire)});
            return std::make_unique<QObject>();
        });
    }

    // The pending check comes before the reset so that it sees what the test itself left behind.
    // The opener is cleared because it captures this fixture, and the server's redeemer is dropped
    // before the provider it redeems through is destroyed.
    void TearDown() override {
        EXPECT_TRUE(SSO::inProgressRequestStates().empty()) << "a sign-in is still pending";
        SSO::resetForTests();
        setUrlOpener({});
        testsupport::drainEvents();
        pro->state().openidCodeRedeemer = nullptr;
        idp.reset();
        ProSetupTest::TearDown();
    }

    // The ordinary setup configuration plus one sign-on entry, parsed from the provider's JSON. A
    // test that wants a server without single sign-on passes setupConfig() itself.
    ProVaultConfig ssoConfig() const {
        ProVaultConfig config = setupConfig();
        config.ssoConfigs = std::vector<SSOConfig>{SSOConfig::fromJson(idp->ssoConfig())};
        return config;
    }

    // Each callback appends one line, with the message or vault index after its name. Tests
    // compare the whole list, so a callback called twice, or one too many, fails them as surely as
    // a missing one.
    RunningStory start(std::optional<ProVaultConfig> config = std::nullopt) {
        auto told = std::make_shared<QStringList>();
        QCoro::Task<> task = SSOStories::enrollVaultWithSSO(
            pro->serverUrl(), config ? *config : ssoConfig(),
            [told](const QString& message) { *told << QStringLiteral("error ") + message; },
            [told] { *told << QStringLiteral("redirected"); },
            [told](int64_t index) { *told << QStringLiteral("vaultReady %1").arg(index); },
            [told](int64_t index) { *told << QStringLiteral("emailConfirmationNeeded %1").arg(index); });
        return RunningStory{told, std::move(task)};
    }
    void finish(RunningStory& story) { wait(std::move(story.task)); }

    // The page the app opened count-th.
    QUrl page(std::size_t count) {
        // The app fetches the provider's configuration before it opens a page, so the event loop
        // has to run first. Counting starts at 1 and covers the whole test, since opened is never
        // emptied: a second story's page is page(2).
        testsupport::spinUntil([this, count] { return opened.size() >= count; });
        return opened.at(count - 1);
    }
    // Returns once the link has been handled. The story may still have work to do after that,
    // which is what finish() waits for.
    void redirect(const QUrl& link) { wait(SSO::onOpenidRedirect(link)); }

    struct ArmedTimer {
        std::chrono::milliseconds delay;
        std::function<void()> fire;
    };

    // Held by pointer so that TearDown can destroy it at a chosen point, before the base fixture
    // goes down.
    std::unique_ptr<FakeOidcProvider> idp;
    std::vector<QUrl> opened;
    std::vector<ArmedTimer> timers;
    // Begins at the real time and then stands still until a test adds to it.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

TEST_F(SSOStoriesTest, theProvidersIdentityEnrolsTheVaultWithItsSession) {
    // With this status the enrolment ends in vaultReady. The overlapping sign-ins below leave the
    // status alone and end in emailConfirmationNeeded.
    pro->state().deviceAccessStatus = QStringLiteral("AUTHORIZED");
    RunningStory story = start();
    // This local hides the fixture's vector of the same name for the rest of the test.
    const QUrl opened = page(1);

    // The provider's page: its own parameter, then the ten in order ("prompt" replaced).
    EXPECT_EQ(opened.toString(QUrl::RemoveQuery), idp->http().origin() + QStringLiteral("/authorize"));
    QStringList names;
    for (const auto& [name, value] : QUrlQuery(opened).queryItems()) names << name;
    EXPECT_EQ(names, (QStringList{"tenant", "client_id", "response_type", "redirect_uri", "response_mode", "scope",
                                  "state", "code_challenge_method", "code_challenge", "nonce", "prompt"}));
    EXPECT_EQ(queryValue(opened, "prompt"), QStringLiteral("select_account"));
    EXPECT_EQ(queryValue(opened, "client_id"), idp->clientId);
    EXPECT_EQ(queryValue(opened, "tenant"), QStringLiteral("company"));
    EXPECT_TRUE(QUuid::fromString(queryValue(opened, "state")).version() == QUuid::Random);
    // A UUID without braces has 32 hex digits and 4 hyphens, 36 characters; with braces it would
    // be 38. The version check alone would accept both forms.
    EXPECT_EQ(queryValue(opened, "state").size(), 36);
    ASSERT_EQ(SSO::inProgressRequestStates().size(), 1u);
    EXPECT_TRUE(story.told->isEmpty());

    const QUrl back = idp->signIn(opened);
    redirect(back);
    finish(story);
    EXPECT_EQ(*story.told, (QStringList{"redirected", "vaultReady 1"}));
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden"}));
    EXPECT_TRUE(SSO::inProgressRequestStates().empty());

    // The vault of the address the provider vouched for, enrolled with the session.
    ASSERT_EQ(storedProVaults().size(), 1u);
    EXPECT_EQ(storedProVaults()[0].email(), idp->userEmail);
    const Json access = pro->state().lastDeviceAccessRequest;
    // The session in the device access request must be the one the server granted last, which ties
    // the enrolment to the redeemed code.
    EXPECT_EQ(QString::fromStdString(access["openidSession"].get<std::string>()), pro->state().grantedSessions.back());
    EXPECT_EQ(idp->redeemedCodes, 1);
    // The code went through the Pro server: nothing was posted to the provider's own token
    // endpoint.
    EXPECT_TRUE(idp->http().requestsTo(QStringLiteral("/token")).empty());

    // The same link again: no sign-in waits for it any more.
    redirect(back);
    EXPECT_EQ(pro->countOf(kRedeemRoute), 1u);
    EXPECT_EQ(story.told->size(), 2);

    // Nothing secret in the log or the reports.
    const Json redeemed = pro->bodiesOf(kRedeemRoute).at(0);
    // The verifier is not in the page's URL, which carries its challenge, so it has to be taken
    // from the body the Pro server received.
    for (const QString& secret :
         {queryValue(back, "code"), QString::fromStdString(redeemed["codeVerifier"].get<std::string>()),
          QString::fromStdString(redeemed["nonce"].get<std::string>()), pro->state().grantedSessions.back()}) {
        EXPECT_FALSE(anyLogOrReportHolds(secret)) << secret.toStdString();
    }
}

TEST_F(SSOStoriesTest, anAddressAlreadyEnrolledAsksForAccessAgainWithTheSession) {
    submit(kAliceEmail, pro->serverUrl());
    trail.clear();
    RunningStory story = start();
    redirect(idp->signIn(page(1)));
    finish(story);
    EXPECT_EQ(*story.told, (QStringList{"redirected", "vaultReady 1"}));
    const std::vector<Json> requests = pro->bodiesOf(QStringLiteral("request-device-access"));
    ASSERT_EQ(requests.size(), 2u);
    // The first request comes from submit(), the second from the sign-in. The same device key in
    // both, and one stored vault at the end, show that the existing enrolment was used again.
    EXPECT_EQ(requests[1]["devicePublicKey"], requests[0]["devicePublicKey"]);
    EXPECT_EQ(QString::fromStdString(requests[1]["openidSession"].get<std::string>()), pro->state().grantedSessions.back());
    EXPECT_EQ(storedProVaults().size(), 1u);
}

TEST_F(SSOStoriesTest, providerErrorsEndOnlyTheSignInTheyName) {
    struct Row {
        const char* error;
        std::optional<QString> description;
        const char* told;
        bool reported;
    };
    // A description, when there is one, is shown in place of the error code. The last two rows are
    // errors in the request itself, so they are also reported; the first five are told to the
    // screen and not reported.
    const std::vector<Row> rows = {
        {"access_denied", std::nullopt, "error access_denied", false},
        {"login_required", QStringLiteral("Sign in again"), "error Sign in again", false},
        {"interaction_required", std::nullopt, "error interaction_required", false},
        {"unauthorized_client", std::nullopt, "error unauthorized_client", false},
        {"temporarily_unavailable", QStringLiteral("Maintenance"), "error Maintenance", false},
        {"invalid_request", QStringLiteral("Bad scope"), "error Bad scope", true},
        {"unsupported_response_type", std::nullopt, "error unsupported_response_type", true},
    };
    // Runs on across the rows because opened keeps the earlier pages: the third row waits for the
    // third page.
    std::size_t pages = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        // Emptied per row so that the count below is this row's alone.
        m_reporter->reports.clear();
        RunningStory story = start();
        const QUrl opened = page(++pages);
        const QString error = QString::fromUtf8(row.error);
        // Another state, no state, or a value outside the known ones: the sign-in waits on.
        redirect(redirectLink(QStringLiteral("error=%1&state=%2").arg(error, QUuid::createUuid().toString(QUuid::WithoutBraces))));
        redirect(redirectLink(QStringLiteral("error=") + error));
        redirect(idp->errorLink(opened, QStringLiteral("something_else")));
        ASSERT_EQ(SSO::inProgressRequestStates().size(), 1u);
        EXPECT_TRUE(story.told->isEmpty());

        redirect(idp->errorLink(opened, error, row.description));
        finish(story);
        EXPECT_EQ(*story.told, QStringList{QString::fromUtf8(row.told)});
        EXPECT_TRUE(SSO::inProgressRequestStates().empty());
        EXPECT_EQ(reportsUnder(QStringLiteral("SSO.startProtocol")), row.reported ? 1u : 0u);
        if (row.reported) {
            // mid(6) cuts the leading "error ", six characters: "error Bad scope" gives
            // "SSOProgrammingError: Bad scope".
            EXPECT_EQ(m_reporter->reports.at(0).message,
                      QStringLiteral("SSOProgrammingError: ") + QString::fromUtf8(row.told).mid(6));
        }
    }
    EXPECT_EQ(pro->countOf(kRedeemRoute), 0u);
    EXPECT_TRUE(trail.isEmpty());  // the loader never showed
}

TEST_F(SSOStoriesTest, aConfigurationThatCannotBeUsedEndsTheStartWithItsError) {
    using Fault = FakeOidcProvider::DocumentFault;
    struct Row {
        const char* name;
        Fault fault;
        std::optional<QString> configurationUrl;
        const char* error;
    };
    // The first five rows spoil the document, so it is fetched once and then refused. The last two
    // give an address that is refused before a request is made.
    const std::vector<Row> rows = {
        {"not found", Fault::notFound, std::nullopt, "openid_configuration_fetch_failed"},
        {"not JSON", Fault::notJson, std::nullopt, "openid_configuration_fetch_failed"},
        {"no token endpoint", Fault::missingTokenEndpoint, std::nullopt, "openid_configuration_fetch_failed"},
        {"endpoint not a text", Fault::authorizationEndpointNotText, std::nullopt, "openid_configuration_fetch_failed"},
        {"http endpoint elsewhere", Fault::httpAuthorizationEndpoint, std::nullopt, "openid_configuration_invalid"},
        {"http document elsewhere", Fault::none,
         QStringLiteral("http://idp.company.example/.well-known/openid-configuration"), "openid_configuration_invalid"},
        {"not an address", Fault::none, QStringLiteral("://"), "openid_configuration_invalid"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        idp->documentFault = row.fault;
        const std::size_t requestsBefore = idp->http().requestCount();
        QStringList errors;
        // One recorder fills all four error callbacks, so a single entry in errors shows that one
        // of them was called, and once.
        const SSO::OnProviderError record = [&errors](const QString& error, const std::optional<QString>& description) {
            errors << error + QStringLiteral(" / ") + description.value_or(QStringLiteral("none"));
        };
        wait(SSO::startProtocol(idp->clientId, false, row.configurationUrl.value_or(idp->configurationUrl()),
                                pro->serverUrl(), {}, {}, {}, record, record, record, record));
        const QString description = QString::fromUtf8(row.error) == u"openid_configuration_invalid"
                                        ? QStringLiteral("OpenID Connect endpoints are empty.")
                                        : QStringLiteral("Cannot fetch OpenID Connect configuration.");
        EXPECT_EQ(errors, QStringList{QString::fromUtf8(row.error) + QStringLiteral(" / ") + description});
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(SSO::inProgressRequestStates().empty());
        // Counted as a difference because the provider's total grows over the rows: 0 for a row
        // with its own address, otherwise 1.
        EXPECT_EQ(idp->http().requestCount() - requestsBefore, row.configurationUrl ? 0u : 1u);
    }
    EXPECT_TRUE(m_reporter->logs.filter(QStringLiteral("Error fetching openid_configuration file: ")).size() >= 3);

    // Through the enrolment: the description reaches the screen, and the story ends.
    idp->documentFault = Fault::missingTokenEndpoint;
    RunningStory story = start();
    finish(story);
    EXPECT_EQ(*story.told, QStringList{"error Cannot fetch OpenID Connect configuration."});
    // The story ended before it had anything to ask of the Pro server.
    EXPECT_EQ(pro->http().requestCount(), 0u);
}

TEST_F(SSOStoriesTest, aCodeBoundToAnotherChallengeIsRefused) {
    RunningStory story = start();
    QUrl opened = page(1);
    // The provider binds its code to the challenge in the page it is given. Swapping that for the
    // challenge of a fresh verifier leaves the app holding the old verifier, which no longer fits
    // the code.
    QUrlQuery query(opened);
    query.removeAllQueryItems(QStringLiteral("code_challenge"));
    query.addQueryItem(QStringLiteral("code_challenge"), SSO::_generateCodeChallenge(SSO::_generateCodeVerifier()));
    opened.setQuery(query);
    redirect(idp->signIn(opened));
    finish(story);
    EXPECT_EQ(*story.told, (QStringList{"redirected", "error authentication_failed"}));
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden"}));
    EXPECT_EQ(idp->refusedRedemptions, 1);
    EXPECT_EQ(reportsUnder(QStringLiteral("SSO.startProtocol")), 1u);
    EXPECT_TRUE(storedProVaults().empty());
    EXPECT_EQ(pro->countOf(QStringLiteral("request-device-access")), 0u);
}

TEST_F(SSOStoriesTest, aServerFailureWhileRedeemingIsReportedAndEndsTheStory) {
    // Set before the story starts, so the redemption that follows the redirect meets it.
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(kRedeemRoute), FakeReply::status(500));
    RunningStory story = start();
    redirect(idp->signIn(page(1)));
    finish(story);
    ASSERT_EQ(story.told->size(), 2);
    EXPECT_EQ(story.told->at(0), QStringLiteral("redirected"));
    EXPECT_TRUE(story.told->at(1).startsWith(QStringLiteral("error ")));
    // A failing server must not be told to the user as a refused sign-in, which has its own
    // message.
    EXPECT_NE(story.told->at(1), QStringLiteral("error authentication_failed"));
    // The same failure is reported twice, by the redirect handler and by the waiting story.
    EXPECT_EQ(reportsUnder(QStringLiteral("SSO.onOpenidRedirect")), 1u);
    EXPECT_EQ(reportsUnder(QStringLiteral("SSO.startProtocol")), 1u);
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden"}));
    EXPECT_TRUE(storedProVaults().empty());
}

TEST_F(SSOStoriesTest, overlappingSignInsEachGetTheirOwnOutcome) {
    // Each page is awaited before the next start, which ties page 1 to alice, page 2 to bob and
    // page 3 to the denied sign-in. Starting all three first would leave that order to the
    // configuration fetches.
    RunningStory alice = start();
    const QUrl alicePage = page(1);
    RunningStory bob = start();
    const QUrl bobPage = page(2);
    RunningStory denied = start();
    const QUrl deniedPage = page(3);
    ASSERT_EQ(SSO::inProgressRequestStates().size(), 3u);

    const QUrl aliceBack = idp->signIn(alicePage);
    // The provider vouches for the address set at the time of signIn, so alice's link has to be
    // made before this change.
    idp->userEmail = QStringLiteral("bob@company.example");
    const QUrl bobBack = idp->signIn(bobPage);

    redirect(idp->errorLink(deniedPage, QStringLiteral("access_denied")));
    finish(denied);
    redirect(bobBack);
    finish(bob);
    redirect(aliceBack);
    finish(alice);

    EXPECT_EQ(*denied.told, QStringList{"error access_denied"});
    // Vault indexes follow the order of completion, not of starting: bob's link comes back first
    // and gets 1, alice gets 2.
    EXPECT_EQ(*bob.told, (QStringList{"redirected", "emailConfirmationNeeded 1"}));
    EXPECT_EQ(*alice.told, (QStringList{"redirected", "emailConfirmationNeeded 2"}));
    const std::vector<ProVaultPublicDescription> stored = storedProVaults();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].email(), QStringLiteral("bob@company.example"));
    EXPECT_EQ(stored[1].email(), kAliceEmail);
}

TEST_F(SSOStoriesTest, aSignInEndsTenMinutesAfterItStarted) {
    RunningStory late = start();
    const QUrl latePage = page(1);
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].delay, std::chrono::minutes(10));
    // Clock and timer are separate fakes, so the test moves both, as real time would.
    now += std::chrono::minutes(10);
    timers[0].fire();
    finish(late);
    EXPECT_EQ(*late.told, QStringList{"error sign_in_expired"});
    EXPECT_TRUE(SSO::inProgressRequestStates().empty());
    EXPECT_EQ(reportsUnder(QStringLiteral("SSO.startProtocol")), 1u);
    // Its code, arriving now, is ignored.
    redirect(idp->signIn(latePage));
    EXPECT_EQ(pro->countOf(kRedeemRoute), 0u);

    // A link that arrives past the lifetime before the timer did (a machine asleep).
    RunningStory asleep = start();
    const QUrl asleepPage = page(2);
    // The second timer is never fired. The link itself has to find that 11 minutes exceed the 10
    // allowed.
    now += std::chrono::minutes(11);
    redirect(idp->signIn(asleepPage));
    finish(asleep);
    EXPECT_EQ(*asleep.told, QStringList{"error sign_in_expired"});
    EXPECT_EQ(pro->countOf(kRedeemRoute), 0u);
    EXPECT_TRUE(trail.isEmpty());
}

TEST_F(SSOStoriesTest, linksForNoPendingSignInOrMalformedAreIgnored) {
    pro->state().deviceAccessStatus = QStringLiteral("AUTHORIZED");
    RunningStory story = start();
    const QUrl back = idp->signIn(page(1));
    const QString code = queryValue(back, "code");
    const QString state = queryValue(back, "state");
    // Each link spoils the good one in one way: a foreign state, no state, no code, a doubled
    // state (even with equal values), a doubled code, an overlong query, and no query.
    const std::vector<QUrl> ignored = {
        redirectLink(QStringLiteral("code=%1&state=%2").arg(code, QUuid::createUuid().toString(QUuid::WithoutBraces))),
        redirectLink(QStringLiteral("code=%1").arg(code)),
        redirectLink(QStringLiteral("state=%1").arg(state)),
        redirectLink(QStringLiteral("code=%1&state=%2&state=%2").arg(code, state)),
        redirectLink(QStringLiteral("code=%1&code=other&state=%2").arg(code, state)),
        redirectLink(QStringLiteral("code=%1&state=%2&padding=%3").arg(code, state, QString(9000, u'a'))),
        QUrl(QStringLiteral("tessaryn://openidconnect/")),
    };
    for (const QUrl& link : ignored) {
        // Cut to 120 characters so that the padded link doesn't flood a failure message.
        SCOPED_TRACE(link.toString().left(120).toStdString());
        redirect(link);
        EXPECT_EQ(SSO::inProgressRequestStates().size(), 1u);
        EXPECT_EQ(pro->countOf(kRedeemRoute), 0u);
        EXPECT_TRUE(story.told->isEmpty());
    }
    EXPECT_FALSE(anyLogOrReportHolds(code));
    EXPECT_FALSE(anyLogOrReportHolds(state));

    // The untouched link still works, so none of the ignored ones used up the code or the pending
    // state.
    redirect(back);
    finish(story);
    EXPECT_EQ(*story.told, (QStringList{"redirected", "vaultReady 1"}));
}

TEST_F(SSOStoriesTest, aServerWithoutSingleSignOnEndsTheStory) {
    RunningStory story = start(setupConfig());
    finish(story);
    EXPECT_EQ(*story.told, QStringList{"error No single sign-on is configured for this Pro server"});
    EXPECT_EQ(reportsUnder(QStringLiteral("SSO.startProtocol")), 1u);
    // Without a configuration the story fails before it opens a page.
    EXPECT_TRUE(opened.empty());
}

}  // namespace
