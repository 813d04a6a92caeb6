/*
 * Sends links through TessarynAppLinks and checks which handler gets them, what the user is asked,
 * and what is logged or reported. The program keeps its handlers, confirmation, focus action and
 * link service in static slots, so the fixture swaps them for recorders before a test and puts
 * them back afterwards. A link is classified, may be dropped as too long, ambiguous or already in
 * progress, is confirmed if its kind needs it, and then reaches its handler. Handlers are
 * coroutines, so the event loop has to be drained before results are read. The links carry a
 * marker text that must not turn up in logs or report messages.
 */
#include "business_logic/stories/app_stories/app_links/TessarynAppLinks.h"

#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "business_logic/stories/trusted_contacts/ContactProtocolStories.h"

#include "support/AsyncTestSupport.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <array>
#include <optional>
#include <utility>
#include <vector>

using testsupport::drainEvents;
using testsupport::Gate;
using testsupport::runTask;

namespace {

// In every link's query: no log line or report may ever hold it.
const QString kCanary = QStringLiteral("CANARY7fq2");

struct Handled {
    AppLinkKind kind;
    QUrl uri;
};

// The order matters: savedHandler() uses a kind's numeric value as an index into handlers saved in
// this order. A list shorter than kAppLinkKindCount still compiles, and its spare places hold the
// kind of value 0. That kind would then be saved a second time, after its slot already holds the
// recorder, and TearDown would put the recorder back instead of the program's handler.
const std::array<AppLinkKind, kAppLinkKindCount> kAllKinds = {
    AppLinkKind::contactProtocol, AppLinkKind::connector, AppLinkKind::browserSetup, AppLinkKind::proSetup,
    AppLinkKind::devicePairing,   AppLinkKind::totp,      AppLinkKind::openidRedirect};

// Taken from the build's own settings, so the web links in the table match whatever host the tests
// are built for.
QString webAppHost() { return DeploymentSettings::fromBuild().webApplicationOriginUrl().host(); }

// Every handler replaced by one that records the link (and, for a kind in
// `gated`, waits for the gate); the slots and the service restored afterwards.
class TessarynAppLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (AppLinkKind kind : kAllKinds) {
            m_savedHandlers.push_back(TessarynAppLinks::handler(kind));
            // The captures live in the closure, not in the coroutine's frame, so the closure must
            // outlive a call that is waiting at the gate. The link is a by-value parameter and is
            // copied into the frame.
            TessarynAppLinks::handler(kind) = [this, kind](QUrl uri) -> QCoro::Task<> {
                handled.push_back({kind, uri});
                // A link found in `handled` but not yet in `finished` belongs to a handler still
                // waiting here, which is how a test holds one kind in progress.
                if (gatedKind == kind) co_await gate;
                finished.push_back({kind, uri});
            };
        }
        // std::exchange installs the recorder and hands back the previous slot in one step. The
        // recorder answers yes by default, so tests that are not about confirmation see their
        // links go straight on to the handler.
        m_savedConfirm = std::exchange(TessarynAppLinks::confirmLinkAction,
                                       [this](AppLinkKind kind, QString shown) -> QCoro::Task<bool> {
                                           confirmations.push_back({kind, shown});
                                           co_return confirmAnswer;
                                       });
        m_savedFocus = std::exchange(TessarynAppLinks::bringWindowForward, [this] { ++focusCount; });
        // Emptied so that a test works with no service but the one it sets itself.
        m_savedService = std::exchange(TessarynAppLinks::deepLinkService, nullptr);
    }

    void TearDown() override {
        // A handler still waiting uses this fixture and its gate, so it must run to its end before
        // the slots are restored and the fixture is destroyed. A test may have opened the gate
        // already, hence the check.
        if (!gate.isOpen()) gate.open();
        drainEvents();
        std::size_t i = 0;
        for (AppLinkKind kind : kAllKinds) TessarynAppLinks::handler(kind) = m_savedHandlers[i++];
        TessarynAppLinks::confirmLinkAction = m_savedConfirm;
        TessarynAppLinks::bringWindowForward = m_savedFocus;
        TessarynAppLinks::deepLinkService = m_savedService;
        // Runs after each test of the fixture, so a new test gets the check for leaked query text
        // without asking for it, as long as its links are built with link() and "$C".
        for (const QString& line : reporter->logs) EXPECT_FALSE(line.contains(kCanary)) << line.toStdString();
        for (const auto& report : reporter->reports) {
            EXPECT_FALSE(report.message.contains(kCanary)) << report.message.toStdString();
        }
    }

    // The text is copied first because replace() changes the string in place.
    static QUrl link(const QString& text) { return QUrl(QString(text).replace(QStringLiteral("$C"), kCanary)); }

    // The handler the program has for that kind.
    TessarynAppLinks::LinkHandler savedHandler(AppLinkKind kind) const {
        return m_savedHandlers[static_cast<std::size_t>(kind)];
    }

    // Draining lets the confirmation and the handler run on, so a test can check their effects as
    // soon as this returns. A handler held at the gate is still suspended at that point.
    void dispatch(const QUrl& uri) {
        TessarynAppLinks::_handleAppLink(uri);
        drainEvents();
    }

    ScopedRecordingReporter reporter;
    std::vector<Handled> handled;
    std::vector<Handled> finished;
    std::vector<std::pair<AppLinkKind, QString>> confirmations;
    bool confirmAnswer = true;
    int focusCount = 0;
    // No value means that no handler waits.
    std::optional<AppLinkKind> gatedKind;
    Gate gate;

private:
    std::vector<TessarynAppLinks::LinkHandler> m_savedHandlers;
    TessarynAppLinks::ConfirmLinkAction m_savedConfirm;
    std::function<void()> m_savedFocus;
    DeepLinkService* m_savedService = nullptr;
};

struct DispatchCase {
    const char* name;
    QString link;  // "$C" stands for the canary
    // No value means that no kind accepts the link.
    std::optional<AppLinkKind> kind;
};

TEST_F(TessarynAppLinksTest, EachLinkGoesToTheFirstKindThatAcceptsIt) {
    const QString web = QStringLiteral("https://") + webAppHost();
    // The rows fix three rules. Under the custom scheme the host picks the kind, even when
    // parameters of other kinds are present. Under https only contact and Pro set-up links count,
    // on the web application's own host and with a single path segment. A link without the
    // parameter its kind needs, such as code, secret or buttonId, has no kind at all.
    const std::vector<DispatchCase> cases = {
        {"contact link", "tessaryn://contact-protocol?code=$C", AppLinkKind::contactProtocol},
        {"contact link with the parameters of later kinds",
         "tessaryn://contact-protocol?code=$C&url=https%3A%2F%2Fpro.example&buttonId=b&secret=S",
         AppLinkKind::contactProtocol},
        {"contact link on the web application", web + "/contact-protocol?code=$C", AppLinkKind::contactProtocol},
        {"contact link on another host", "https://elsewhere.example/contact-protocol?code=$C", std::nullopt},
        {"contact link with two path segments", web + "/contact-protocol/more?code=$C", std::nullopt},
        {"contact link without code", "tessaryn://contact-protocol?name=$C", std::nullopt},
        {"connector link", "tessaryn://protocol?url=https%3A%2F%2Fpartner.example&buttonId=$C",
         AppLinkKind::connector},
        {"connector link under https", "https://protocol?url=https%3A%2F%2Fpartner.example&buttonId=$C", std::nullopt},
        {"connector link without buttonId", "tessaryn://protocol?url=$C", std::nullopt},
        {"browser set-up link", "tessaryn://browser-setup?k=$C", AppLinkKind::browserSetup},
        {"browser set-up link under https", "https://browser-setup?k=$C", std::nullopt},
        {"Pro set-up link", "tessaryn://pro-setup?url=https%3A%2F%2Fpro.example%2F$C", AppLinkKind::proSetup},
        {"Pro set-up link on the web application", web + "/pro-setup?url=https%3A%2F%2Fpro.example%2F$C",
         AppLinkKind::proSetup},
        {"Pro set-up link on another host", "https://elsewhere.example/pro-setup?url=$C", std::nullopt},
        {"Pro set-up link with two path segments", web + "/pro-setup/more?url=$C", std::nullopt},
        {"pairing link", "tessaryn://device-protocol?code=$C", AppLinkKind::devicePairing},
        {"pairing link without code", "tessaryn://device-protocol?other=$C", std::nullopt},
        {"pairing link under https", "https://device-protocol?code=$C", std::nullopt},
        {"one-time-password link", "otpauth://totp/Acme:alice?secret=$C&issuer=Acme", AppLinkKind::totp},
        {"one-time-password link without secret", "otpauth://totp/Acme:alice?issuer=$C", std::nullopt},
        {"sign-in answer", "tessaryn://openidconnect/?code=$C&state=s", AppLinkKind::openidRedirect},
        {"sign-in answer without the trailing slash", "tessaryn://openidconnect?code=$C&state=s",
         AppLinkKind::openidRedirect},
        {"unknown host", "tessaryn://elsewhere?code=$C", std::nullopt},
        {"unknown scheme", "mailto:someone@example.com?subject=$C", std::nullopt},
        {"unparseable text", "http://[::1?code=$C", std::nullopt},
        {"text without a scheme", "contact-protocol?code=$C", std::nullopt},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        handled.clear();
        const QUrl uri = link(c.link);
        // The classification is checked by itself first, so a failing row shows whether the kind
        // or the dispatch went wrong.
        EXPECT_EQ(TessarynAppLinks::appLinkKind(uri), c.kind);
        dispatch(uri);
        if (c.kind) {
            ASSERT_EQ(handled.size(), 1u);
            EXPECT_EQ(handled[0].kind, *c.kind);
            EXPECT_EQ(handled[0].uri, uri);
        } else {
            EXPECT_TRUE(handled.empty());
        }
    }
    // A link of no kind says nothing.
    EXPECT_TRUE(reporter->reports.empty());
    // "AppLink ignored" lines are for links that have a kind but are dropped; a link without a
    // kind leaves no such line.
    for (const QString& line : reporter->logs) EXPECT_FALSE(line.startsWith(QStringLiteral("AppLink ignored")));
}

TEST_F(TessarynAppLinksTest, SetUpAndPairingLinksActOnlyOnceConfirmed) {
    const QUrl setUp = link(QStringLiteral("tessaryn://pro-setup?url=https%3A%2F%2Fpro.example%3A8443%2F$C"));
    // The code has three parts joined by "-". Only T4711 may be shown, and the marker in the other
    // two would betray them in a log.
    const QUrl pairing = link(QStringLiteral("tessaryn://device-protocol?code=T4711-$C-$C"));

    confirmAnswer = false;
    dispatch(setUp);
    dispatch(pairing);
    EXPECT_TRUE(handled.empty());
    ASSERT_EQ(confirmations.size(), 2u);
    EXPECT_EQ(confirmations[0], std::make_pair(AppLinkKind::proSetup, QStringLiteral("pro.example")));
    // The pairing code's first part only: the parts that open the transfer are never shown.
    EXPECT_EQ(confirmations[1], std::make_pair(AppLinkKind::devicePairing, QStringLiteral("T4711")));
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("AppLink ignored: proSetup not confirmed")));
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("AppLink ignored: devicePairing not confirmed")));

    // No confirmation slot: no.
    TessarynAppLinks::confirmLinkAction = nullptr;
    // An empty confirmation slot has to count as a refusal, so the number of handled links stays
    // at 0.
    dispatch(setUp);
    dispatch(pairing);
    EXPECT_TRUE(handled.empty());

    TessarynAppLinks::confirmLinkAction = [this](AppLinkKind kind, QString shown) -> QCoro::Task<bool> {
        confirmations.push_back({kind, shown});
        co_return true;
    };
    dispatch(setUp);
    dispatch(pairing);
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].kind, AppLinkKind::proSetup);
    EXPECT_EQ(handled[0].uri, setUp);
    EXPECT_EQ(handled[1].kind, AppLinkKind::devicePairing);
    EXPECT_EQ(handled[1].uri, pairing);

    // The other kinds are not asked here.
    confirmations.clear();
    dispatch(link(QStringLiteral("tessaryn://contact-protocol?code=$C")));
    dispatch(link(QStringLiteral("otpauth://totp/Acme:alice?secret=$C")));
    EXPECT_TRUE(confirmations.empty());
    // The two confirmed links from before, plus the contact and one-time-password links, which
    // arrive without a question.
    EXPECT_EQ(handled.size(), 4u);
}

TEST_F(TessarynAppLinksTest, ALinkOfAKindInProgressIsDroppedWhileOtherKindsGoOn) {
    gatedKind = AppLinkKind::devicePairing;
    const QUrl first = link(QStringLiteral("tessaryn://device-protocol?code=first$C"));
    const QUrl second = link(QStringLiteral("tessaryn://device-protocol?code=second$C"));
    // The recorder notes the link and then waits at the gate, so this kind stays in progress until
    // the gate opens.
    dispatch(first);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_TRUE(TessarynAppLinks::isInProgress(AppLinkKind::devicePairing));

    dispatch(second);
    EXPECT_EQ(handled.size(), 1u);
    EXPECT_EQ(confirmations.size(), 1u);  // the dropped one is not even asked
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("AppLink ignored: devicePairing in progress")));

    const QUrl totp = link(QStringLiteral("otpauth://totp/Acme:alice?secret=$C"));
    // Progress is kept per kind: this link runs to its end while the pairing link still waits, and
    // so it comes first in `finished`.
    dispatch(totp);
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[1].kind, AppLinkKind::totp);

    gate.open();
    drainEvents();
    ASSERT_EQ(finished.size(), 2u);
    // Index 1 is the pairing link, which could finish only after the gate opened. The dropped
    // second link does not appear, so it was not queued for later.
    EXPECT_EQ(finished[1].uri, first);
    EXPECT_FALSE(TessarynAppLinks::isInProgress(AppLinkKind::devicePairing));

    // Once it ended, the next link of that kind is handled.
    dispatch(second);
    ASSERT_EQ(handled.size(), 3u);
    EXPECT_EQ(handled[2].uri, second);
}

TEST_F(TessarynAppLinksTest, AFailingHandlerEndsItsKindsProgressAndIsReported) {
    TessarynAppLinks::handler(AppLinkKind::totp) = [](QUrl) -> QCoro::Task<> {
        throw std::runtime_error("the handler failed");
        // Never reached, but the keyword makes the lambda a coroutine. The exception is therefore
        // kept in the task and appears when it is awaited, instead of leaving the call itself.
        co_return;
    };
    dispatch(link(QStringLiteral("otpauth://totp/Acme:alice?secret=$C")));
    // If a failure left the kind marked as in progress, later links of that kind would be dropped.
    EXPECT_FALSE(TessarynAppLinks::isInProgress(AppLinkKind::totp));
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("_handleAppLink"));
}

TEST_F(TessarynAppLinksTest, OversizedOrAmbiguousLinksAreDroppedWithALineWithoutTheirQuery) {
    struct Case {
        const char* name;
        QString link;
        QString line;
    };
    // The first two rows repeat a parameter, where either value could be the one meant; the third
    // adds 9000 characters to a link that is otherwise acceptable.
    const std::vector<Case> cases = {
        {"a parameter given twice", "tessaryn://pro-setup?url=https%3A%2F%2Fa.example&url=https%3A%2F%2F$C.example",
         "AppLink ignored: proSetup with a repeated parameter"},
        {"a code given twice", "tessaryn://device-protocol?code=$C&code=other",
         "AppLink ignored: devicePairing with a repeated parameter"},
        {"several kilobytes", "tessaryn://contact-protocol?code=$C" + QString(9000, u'a'),
         "AppLink ignored: contactProtocol too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dispatch(link(c.link));
        EXPECT_TRUE(reporter->logs.contains(c.line));
    }
    EXPECT_TRUE(handled.empty());
    // Set-up and pairing links normally ask the user, so an empty list shows that ambiguous ones
    // are dropped before the question.
    EXPECT_TRUE(confirmations.empty());

    // An invitation whose code is given twice is no invitation at all.
    dispatch(link(QStringLiteral("tessaryn://contact-protocol?code=$C&code=other")));
    // No log line is expected here, unlike the repeated parameters above: the text does not
    // qualify as a contact link in the first place.
    EXPECT_TRUE(handled.empty());
}

TEST_F(TessarynAppLinksTest, AnUnsetHandlerIsReportedAndTheLinkDropped) {
    // The connector handler's slot, and the browser set-up page's hook.
    TessarynAppLinks::handler(AppLinkKind::connector) = nullptr;
    // The program's own handler replaces the recorder, because it is the one that calls the dialog
    // hook emptied on the next line.
    TessarynAppLinks::handler(AppLinkKind::browserSetup) = savedHandler(AppLinkKind::browserSetup);
    const auto savedShow = std::exchange(BrowserExtensionConfigStories::showBrowserExtensionSetupsDialog, nullptr);
    dispatch(link(QStringLiteral("tessaryn://protocol?url=https%3A%2F%2Fpartner.example&buttonId=$C")));
    dispatch(link(QStringLiteral("tessaryn://browser-setup?k=$C")));
    // One report for each of the two links: an empty handler slot and an empty hook inside a real
    // handler end in the same kind of error.
    ASSERT_EQ(reporter->reports.size(), 2u);
    for (const auto& report : reporter->reports) {
        EXPECT_EQ(report.context, QStringLiteral("_handleAppLink"));
        EXPECT_TRUE(report.message.startsWith(QStringLiteral("UnsetCallbackSlotError"))) << report.message.toStdString();
    }
    EXPECT_FALSE(TessarynAppLinks::isInProgress(AppLinkKind::connector));
    EXPECT_FALSE(TessarynAppLinks::isInProgress(AppLinkKind::browserSetup));

    // Once the hook is set, the page opens.
    int shown = 0;
    BrowserExtensionConfigStories::showBrowserExtensionSetupsDialog = [&shown] { ++shown; };
    dispatch(link(QStringLiteral("tessaryn://browser-setup?k=$C")));
    // The same link now succeeds, so the earlier failure did not block its kind.
    EXPECT_EQ(shown, 1);
    // The hook refers to the local counter and must not stay in the static slot after this test
    // ends.
    BrowserExtensionConfigStories::showBrowserExtensionSetupsDialog = savedShow;
}

TEST_F(TessarynAppLinksTest, TheStoryDispatchesTheInitialLinkWithoutFocusAndEachLaterLinkWithFocus) {
    const QUrl initial = link(QStringLiteral("tessaryn://contact-protocol?code=$C"));
    DeepLinkService service(initial);
    TessarynAppLinks::deepLinkService = &service;
    // A link that came before the story listens waits for it.
    const QUrl early = link(QStringLiteral("otpauth://totp/Acme:early?secret=$C"));
    // Delivered before anything listens, so the service has to hold the link until the story
    // starts.
    service.deliverLink(early);

    runTask(TessarynAppLinks::storyReadInitialAppLinkAndListen());
    drainEvents();
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].uri, initial);
    EXPECT_EQ(handled[1].uri, early);
    EXPECT_EQ(focusCount, 1);  // the early link's, not the initial one's
    EXPECT_EQ(reporter->logs.value(0), QStringLiteral("storyReadInitialAppLinkAndListen"));
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("initial AppLink = tessaryn://contact-protocol/")));
    // The logged form is scheme, "://", authority, "/" and then the path, with the query left out.
    // The path here is "/Acme:early", which brings its own slash, hence the double one; the
    // contact link above has an empty path and shows a single slash.
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("AppLink = otpauth://totp//Acme:early")));

    const QUrl later = link(QStringLiteral("tessaryn://openidconnect/?code=$C&state=s"));
    service.deliverLink(later);
    drainEvents();
    ASSERT_EQ(handled.size(), 3u);
    EXPECT_EQ(handled[2].uri, later);
    EXPECT_EQ(focusCount, 2);
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("AppLink = tessaryn://openidconnect//")));

    // No kind: not handled, still brought forward.
    service.deliverLink(link(QStringLiteral("tessaryn://elsewhere:8080/path?x=$C")));
    drainEvents();
    EXPECT_EQ(handled.size(), 3u);
    EXPECT_EQ(focusCount, 3);
    // The port is part of the logged authority.
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("AppLink = tessaryn://elsewhere:8080//path")));

    // Started again, it listens once: each link is still handled once.
    runTask(TessarynAppLinks::storyReadInitialAppLinkAndListen());
    service.deliverLink(later);
    drainEvents();
    // One more than the 3 before. A second listener would have handled the link twice, and
    // dispatching the initial link again would also have raised the count.
    EXPECT_EQ(handled.size(), 4u);
    EXPECT_EQ(focusCount, 4);
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(TessarynAppLinksTest, TheStoryWithoutAnInitialLinkOnlyListens) {
    DeepLinkService service;
    TessarynAppLinks::deepLinkService = &service;
    runTask(TessarynAppLinks::storyReadInitialAppLinkAndListen());
    drainEvents();
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(focusCount, 0);
    // With no initial link the story writes no line about one, not even an empty one.
    for (const QString& line : reporter->logs) EXPECT_FALSE(line.startsWith(QStringLiteral("initial AppLink")));
}

}  // namespace
