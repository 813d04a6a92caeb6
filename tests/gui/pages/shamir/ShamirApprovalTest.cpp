// The Shamir approval screens: the banner's and the page's view-models by
// tables, then the banner, the page and its dialogs driven through the
// recording stories.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "business_logic/business_state/exceptions/ShamirExceptions.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/shamir/ShamirApprovalScreens.h"
#include "gui/pages/shamir/ShamirTestSupport.h"
#include "gui/pages/shamir/StatusTag.h"
#include "gui/widgets/TabNav.h"
#include "gui/widgets/TessarynToasts.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingShamirScreenStories.h"

namespace shamir_approval_test {
namespace {

using namespace shamirtest;

// ---- view-models ----

struct BannerCase {
    // Goes to SCOPED_TRACE, so a failed expectation in the shared loop says which row it came
    // from.
    const char* name;
    // Only the number matters here: the loop builds that many requests with distinct e-mails, and
    // 0 leaves the vector empty.
    int requests;
    int changes;
    // Same order as the last three arguments of shamirBannerContent. The rows are positional, so
    // swapping two of these would silently test another alert.
    bool chain, sharing, signing;
    // Expected number of alerts, one per flag set in the row: three flags give 3 in "alerts only",
    // the chain flag alone gives 1 in "everything".
    std::size_t alerts;
    bool changesLine;
    // The inline form is for exactly one request. With two or more the requests move to bullets,
    // so a row never expects both.
    bool inlineRequest;
    // Stays 0 for a single request, since that one is inline. From two on there is one bullet per
    // request: 2 gives 2, 3 gives 3.
    int bullets;
    // True as soon as there is a request or a change to open the page for. Alerts alone give no
    // button.
    bool button;
    // True only for the row without requests, changes or alerts. One alert is enough to make the
    // banner non-empty, even though it brings no button.
    bool empty;
};

// The table checks the shape of the content (counts and flags) for combinations of inputs. The
// three calls after the loop then check the exact alert order and the exact texts, which the
// counts would not catch.
TEST(ShamirBannerContentTest, FollowsTheRequestsChangesAndAlerts) {
    const BannerCase cases[] = {
        {"nothing", 0, 0, false, false, false, 0, false, false, 0, false, true},
        {"alerts only", 0, 0, true, true, true, 3, false, false, 0, false, false},
        {"one alert", 0, 0, false, false, true, 1, false, false, 0, false, false},
        {"one request", 1, 0, false, false, false, 0, false, true, 0, true, false},
        {"two requests", 2, 0, false, false, false, 0, false, false, 2, true, false},
        {"changes only", 0, 2, false, false, false, 0, true, false, 0, true, false},
        {"everything", 3, 1, true, false, false, 1, true, false, 3, true, false},
    };
    for (const BannerCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ShamirRecoveryToApprove> requests;
        for (int i = 0; i < c.requests; ++i)
            requests.push_back(request(QStringLiteral("user%1@bank.example").arg(i), QStringLiteral("Bank")));
        // The changes reach the view-model as a bare count, not as a list. The table keeps it as
        // an int, hence the cast.
        const ShamirBannerContent content =
            shamirBannerContent(requests, static_cast<std::size_t>(c.changes), c.chain, c.sharing, c.signing);
        EXPECT_EQ(content.alerts.size(), c.alerts);
        EXPECT_EQ(content.showsChangesLine, c.changesLine);
        EXPECT_EQ(content.inlineRequest.has_value(), c.inlineRequest);
        EXPECT_EQ(content.requestBullets.size(), c.bullets);
        EXPECT_EQ(content.showsButton, c.button);
        EXPECT_EQ(content.isEmpty(), c.empty);
    }
    // Compared as an ordered vector: the broken chain comes first, then the sharing key, then the
    // signing key. Reordering the alerts in the view-model fails here even though their number
    // stays 3.
    const ShamirBannerContent all = shamirBannerContent({}, 0, true, true, true);
    EXPECT_EQ(all.alerts, (std::vector<SecurityAlertType>{SecurityAlertType::shamirConfigChainIntegrityBroken,
                                                           SecurityAlertType::sharingPublicKeyChanged,
                                                           SecurityAlertType::signingPublicKeyChanged}));
    // The inline text begins with an ordinary space, because it continues a sentence. The bullets
    // below begin with a non-breaking space instead.
    const ShamirBannerContent one = shamirBannerContent({request("ann@x.example", "North")}, 0, false, false, false);
    EXPECT_EQ(*one.inlineRequest, QStringLiteral(" ann@x.example - North"));
    const ShamirBannerContent two =
        shamirBannerContent({request("ann@x.example", "North"), request("bo@x.example", "South")}, 0, false, false, false);
    // Bullets keep the order of the requests, and the spaces on both sides of the dot are
    // non-breaking (U+00A0). An ordinary space in the expected string would not match.
    EXPECT_EQ(two.requestBullets, QStringList({QStringLiteral("\u00A0\u2022\u00A0ann@x.example - North"),
                                               QStringLiteral("\u00A0\u2022\u00A0bo@x.example - South")}));
}

// The two functions use the counts differently. The tab is configChange only with changes and no
// request, so {1, 1} still starts on the requests. The title looks at the changes alone, so {1, 1}
// and {0, 1} share the same one.
TEST(ShamirApprovalPageModelTest, InitialTabAndTitle) {
    struct Case {
        std::size_t requests, changes;
        ShamirTabs tab;
        const char* title;
    };
    const Case cases[] = {
        {0, 0, ShamirTabs::recoveryRequests, "Fallback unlocking requests"},
        {2, 0, ShamirTabs::recoveryRequests, "Fallback unlocking requests"},
        {0, 1, ShamirTabs::configChange, "Requests linked to the fallback procedure"},
        {1, 1, ShamirTabs::recoveryRequests, "Requests linked to the fallback procedure"},
    };
    for (const Case& c : cases) {
        // Message joins both counts into one trace line, since these rows have no name of their
        // own.
        SCOPED_TRACE(testing::Message() << c.requests << " requests, " << c.changes << " changes");
        EXPECT_EQ(initialShamirTab(c.requests, c.changes), c.tab);
        EXPECT_EQ(shamirApprovalPageTitle(c.changes), QString::fromUtf8(c.title));
    }
}

// The configuration always has five shareholders of one bank, so minShares is the only thing that
// varies. The colour is not monotonic: 2 is orange, 3 and 4 are teal, and 5 goes back to orange
// because needing everyone is impractical.
TEST(ConfigDescriptionRowsTest, SecurityFollowsMinShares) {
    struct Case {
        // Starts at 0, which must be handled like 1 and not as a separate level.
        int64_t minShares;
        QColor color;
        const char* level;
        // Only the number of explanations is checked: the insufficient level adds one, the others
        // none.
        int explanations;
    };
    const Case cases[] = {
        {0, kShamirLevelRed, "Insufficient security.", 1},
        {1, kShamirLevelRed, "Insufficient security.", 1},
        {2, kShamirLevelOrange, "Moderate security.", 0},
        {3, kShamirLevelTeal, "Good security.", 0},
        {4, kShamirLevelTeal, "Very good security.", 0},
        {5, kShamirLevelOrange, "Extremely secure, but probably not very practical.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minShares);
        // No previous configuration is given and the side is not the current one, so nothing here
        // depends on a comparison.
        const ConfigDescriptionRows rows = configDescriptionRows(
            config("C", c.minShares, {{1, "bank-1"}, {2, "bank-1"}, {3, "bank-1"}, {4, "bank-1"}, {5, "bank-1"}}),
            std::nullopt, false, banks(), emails());
        EXPECT_EQ(rows.security.color, c.color);
        EXPECT_EQ(rows.security.level, QString::fromUtf8(c.level));
        EXPECT_EQ(rows.security.explanations.size(), c.explanations);
    }
}

// The margin is the number of shareholders minus the 2 required. One shareholder gives -1 and two
// give 0, both without resilience; three, four and five give 1, 2 and 3, each with its own level.
TEST(ConfigDescriptionRowsTest, ResilienceFollowsTheMargin) {
    struct Case {
        int shareholders;  // with minShares 2
        QColor color;
        const char* level;
        // Compared with the last explanation only, so a level may list others before it without
        // failing the test.
        const char* lastExplanation;
    };
    // The first row has fewer shareholders than minShares, a negative margin that must read the
    // same as a margin of 0. In the last row the 3 in the sentence is the margin, 5 - 2, and not
    // the number of shareholders.
    const Case cases[] = {
        {1, kShamirLevelRed, "No resilience.", "The fallback protocol cannot be used to unlock a trusted person's vault."},
        {2, kShamirLevelRed, "No resilience.", "The fallback protocol cannot be used to unlock a trusted person's vault."},
        {3, kShamirLevelOrange, "Low resilience.",
         "The protocol can be used even in the absence of one trusted person, except if the vault to unlock belongs "
         "to another trusted person."},
        {4, kShamirLevelTeal, "Good resilience.",
         "The protocol can be used even in the absence of one trusted person and including to unlock another "
         "trusted person's vault."},
        {5, kShamirLevelTeal, "Very good resilience.",
         "The protocol can be used even in the absence of 3 trusted persons."},
    };
    for (const Case& c : cases) {
        // Traces the margin rather than the shareholder count, as the margin is what picks the
        // level.
        SCOPED_TRACE(c.shareholders - 2);
        std::vector<std::pair<int64_t, QString>> holders;
        // Ids run from 1 and all holders share one bank, so only their number differs between
        // rows.
        for (int i = 1; i <= c.shareholders; ++i) holders.emplace_back(i, QStringLiteral("bank-1"));
        const ConfigDescriptionRows rows =
            configDescriptionRows(config("C", 2, holders), std::nullopt, true, banks(), emails());
        EXPECT_EQ(rows.resilience.color, c.color);
        EXPECT_EQ(rows.resilience.level, QString::fromUtf8(c.level));
        EXPECT_EQ(rows.resilience.explanations.last(), QString::fromUtf8(c.lastExplanation));
    }
}

// Walks from no configuration at all to a first one, then to single changes. The arguments are the
// configuration to describe, then the one it is compared with. Struck values are the older texts
// that no longer hold, and they stay unset or empty where both sides agree.
TEST(ConfigDescriptionRowsTest, StruckValuesShowWhatAChangeRemoves) {
    // A first configuration: the current side has none, the new side strikes nothing.
    const ShamirConfigFootprint first = config("First", 2, {{1, "bank-1"}, {2, "bank-2"}, {3, "bank-1"}});
    // With no configuration to describe the rows are marked absent but still get a title and a
    // tag. The third argument makes this the current side, hence the blue "Current" tag; the new
    // side below gets orange.
    const ConfigDescriptionRows none = configDescriptionRows(std::nullopt, std::nullopt, true, banks(), emails());
    EXPECT_TRUE(none.absent);
    EXPECT_EQ(none.title, QStringLiteral("No fallback protocol"));
    EXPECT_EQ(none.tagLabel, QStringLiteral("Current"));
    EXPECT_EQ(none.tagType, StatusTagType::blue);
    const ConfigDescriptionRows fresh = configDescriptionRows(first, std::nullopt, false, banks(), emails());
    EXPECT_EQ(fresh.title, QStringLiteral("Fallback protocol First"));
    EXPECT_EQ(fresh.tagType, StatusTagType::orange);
    // The struck fields are optionals, and with nothing to compare with they must be unset rather
    // than hold an empty text.
    EXPECT_FALSE(fresh.struckConsensus);
    EXPECT_TRUE(fresh.struckShareholders.isEmpty());
    EXPECT_FALSE(fresh.struckSupportEmail);
    EXPECT_EQ(fresh.consensus, QStringLiteral("Minimum 2 trusted person(s) among 3 designated."));
    // Lines follow the order of the shareholders, so index 1 is id 2: bob in the e-mail map, and
    // bank-2, which the bank map names Bank of the South.
    EXPECT_EQ(fresh.shareholders.at(1), QStringLiteral("\u00A0\u2022\u00A0bob@bank.example - Bank of the South"));

    // Only the support e-mail changes.
    ShamirConfigFootprint newEmail = first;
    // Changed on a copy, so name, threshold and shareholders stay equal and any other struck field
    // would be a false difference.
    newEmail.supportEmail = QStringLiteral("help@bank.example");
    const ConfigDescriptionRows email = configDescriptionRows(newEmail, first, false, banks(), emails());
    EXPECT_EQ(email.struckSupportEmail, QStringLiteral("support@bank.example"));
    EXPECT_FALSE(email.struckConsensus);
    EXPECT_TRUE(email.struckShareholders.isEmpty());

    // A shareholder removed: one struck line, and the consensus line changed.
    const ShamirConfigFootprint fewer = config("First", 2, {{1, "bank-1"}, {3, "bank-1"}});
    // Removing bob also touches the consensus line although minShares stays 2, because that line
    // counts the designated persons: 3 before, 2 now.
    const ConfigDescriptionRows removed = configDescriptionRows(fewer, first, false, banks(), emails());
    EXPECT_EQ(removed.struckShareholders, QStringList{QStringLiteral("\u00A0\u2022\u00A0bob@bank.example - Bank of the South")});
    // The struck text is the old line, with 3 designated persons, and not the new one.
    EXPECT_EQ(removed.struckConsensus, QStringLiteral("Minimum 2 trusted person(s) among 3 designated."));

    // A shareholder unknown to the e-mail map and a bank unknown to the bank map.
    const ConfigDescriptionRows missing =
        configDescriptionRows(config("X", 1, {{9, "bank-9"}}), std::nullopt, false, banks(), emails());
    // Each missing name is replaced by "--" on its own side of the separator. The line stays in
    // the list, so an unknown shareholder is still counted and seen.
    EXPECT_EQ(missing.shareholders, QStringList{QStringLiteral("\u00A0\u2022\u00A0-- - --")});
}

// ---- widgets ----

class ShamirApprovalScreensTest : public ::testing::Test {
protected:
    // The window is shown and active before any test body runs, since the tests send real mouse
    // and key events and check visibility.
    ShamirApprovalScreensTest() { guitest::showActive(app); }
    // The routes are popped and the events drained while the fakes are still alive. Deferred
    // deletions are then sent explicitly, because processing events does not by itself guarantee
    // that deleteLater objects are destroyed; otherwise widgets could outlive the stories they
    // use.
    ~ShamirApprovalScreensTest() override {
        app.navigator().popToFirst();
        testsupport::drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <class T>
    T* push(T* route) {
        // Draining before the return lets the route finish its posted work, so callers can query
        // rows, tabs and dialogs at once. The pointer comes back with its own type for that
        // purpose.
        app.navigator().push(route);
        testsupport::drainEvents();
        return route;
    }
    template <class T>
    T* top() {
        // Null when the top route is of another type, so one call tells both whether the expected
        // screen is open and gives access to it.
        return dynamic_cast<T*>(app.navigator().top());
    }
    QStringList toasts() const {
        QStringList texts;
        // Only toasts visible at the moment of the call are listed. Comparing with a one-element
        // list therefore also proves that no other toast is on screen.
        for (const auto* toast : shellToasts()->visibleToasts()) texts.append(toast->text());
        return texts;
    }
    static QStringList labelTexts(QWidget* widget) {
        QStringList texts;
        for (QLabel* label : widget->findChildren<QLabel*>())
            if (label->isVisibleTo(widget)) texts.append(label->text());
        return texts;
    }
    void click(QPushButton* button) {
        // A fatal assertion ends only this helper. The calling test goes on after it, with the
        // failure recorded and no click made.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        testsupport::drainEvents();
    }

    // Order matters for these members. They are built from top to bottom and destroyed in reverse,
    // so the fakes and the story registration exist before the App is built and are still there
    // while it is destroyed.
    guitest::ScopedShellFakes fakes;
    std::shared_ptr<RecordingShamirScreenStories> stories = std::make_shared<RecordingShamirScreenStories>();
    // Takes the shared stories declared just above, which must therefore be built first. Screens
    // then reach the same recording object that the tests change and read.
    ScopedStoryInterface<ShamirScreenStories> registration{stories};
    App app;
};

// One banner lives through the whole test, so each step shows that it reacts to a change of the
// stories and not just to its state when built.
TEST_F(ShamirApprovalScreensTest, TheBannerTakesNoRoomWithNothingAndFollowsItsHooks) {
    auto* banner = new ShamirRequestsToApprove;
    auto* page = push(new Route);
    auto* column = new QVBoxLayout(page);
    column->addWidget(banner);
    testsupport::drainEvents();
    // The page itself is on screen, so a false here comes from the banner hiding itself and not
    // from a hidden parent.
    EXPECT_FALSE(banner->isVisible());

    stories->setChainBroken(true);
    testsupport::drainEvents();
    EXPECT_TRUE(banner->isVisible());
    // A broken chain alone makes the banner visible but gives nothing to open, so the button stays
    // hidden until a request arrives.
    EXPECT_FALSE(banner->showButton()->isVisibleTo(banner));

    stories->setRecoveries({request(QStringLiteral("<b>x</b>@bank.example"), QStringLiteral("North"))});
    testsupport::drainEvents();
    EXPECT_TRUE(banner->showButton()->isVisibleTo(banner));
    // Looked up by object name, so renaming the label in the banner breaks this test.
    auto* line = banner->findChild<QLabel*>(QStringLiteral("requestLine"));
    ASSERT_NE(line, nullptr);
    // A name holding markup shows as typed.
    EXPECT_TRUE(line->text().contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;@bank.example - North")));

    click(banner->showButton());
    EXPECT_NE(top<ShamirApprovalPage>(), nullptr);
}

TEST_F(ShamirApprovalScreensTest, ThePageStartsOnItsTabAndListsTheRequests) {
    // Set before the page is built, because the page picks its starting tab then. With one change
    // and no request it starts on the changes.
    stories->setChanges({threeOfFourChange()});
    auto* page = push(new ShamirApprovalPage);
    EXPECT_EQ(page->tab(), ShamirTabs::configChange);
    EXPECT_EQ(page->title(), QStringLiteral("Requests linked to the fallback procedure"));
    // Fatal on purpose: the checks after it make sense only if the change was listed.
    ASSERT_EQ(page->changeRows().size(), 1u);
    // Item 0 is the requests tab and item 1 the changes tab. The badge marks the tab that has
    // something waiting, whichever tab is open.
    EXPECT_FALSE(page->tabNav()->items().at(0)->descriptor().badge);
    EXPECT_TRUE(page->tabNav()->items().at(1)->descriptor().badge);

    // Only the tab bar changes the tab: new requests do not.
    stories->setRecoveries({request(QStringLiteral("ann@bank.example"), QStringLiteral("North"))});
    testsupport::drainEvents();
    EXPECT_EQ(page->tab(), ShamirTabs::configChange);
    QTest::mouseClick(page->tabNav()->items().at(0), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(page->tab(), ShamirTabs::recoveryRequests);
    ASSERT_EQ(page->requestRows().size(), 1u);
    // The empty label and the rows exclude each other: it is null while a request is listed and
    // comes back below once the list is emptied.
    EXPECT_EQ(page->emptyLabel(), nullptr);

    stories->setRecoveries({});
    testsupport::drainEvents();
    ASSERT_NE(page->emptyLabel(), nullptr);
    EXPECT_EQ(page->emptyLabel()->text(), QStringLiteral("No pending request for now."));
}

TEST_F(ShamirApprovalScreensTest, ChangesWithoutHistoryAreLeftOut) {
    // Only the bank is named and the configuration history stays empty, so there is no change to
    // describe.
    ShamirConfigChangeToApprove empty;
    empty.bankName = QStringLiteral("Nowhere");
    stories->setChanges({empty});
    auto* page = push(new ShamirApprovalPage);
    // Such an entry must be dropped before the counting: it neither selects the changes tab nor
    // alters the title, exactly as with zero changes.
    EXPECT_EQ(page->tab(), ShamirTabs::recoveryRequests);
    EXPECT_EQ(page->title(), QStringLiteral("Fallback unlocking requests"));
    QTest::mouseClick(page->tabNav()->items().at(1), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_TRUE(page->changeRows().empty());
    EXPECT_NE(page->emptyLabel(), nullptr);
}

// Follows one approval from end to end: the row's button starts the story, the story opens the
// dialog, and the dialog's answer goes back to the story, which drops the request. The toast and
// the row are then read from the page below.
TEST_F(ShamirApprovalScreensTest, ApprovingNeedsTheTickedBox) {
    stories->setRecoveries({request(QStringLiteral("ann@bank.example"), QStringLiteral("North"))});
    auto* page = push(new ShamirApprovalPage);
    click(page->requestRows().at(0)->approveButton());
    auto* dialog = top<ShamirApprovalConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    // Enter does nothing while the box is not ticked.
    QTest::keyClick(dialog, Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(top<ShamirApprovalConfirmationDialog>(), dialog);

    // Ticking the box is what enables the button, and it makes the same Return key, ignored a
    // moment ago, confirm.
    dialog->checkBox()->setChecked(true);
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Return);
    testsupport::drainEvents();
    // The whole list is compared, so the refused first Return must have left no trace: one opening
    // and one answer.
    EXPECT_EQ(stories->calls, QStringList({QStringLiteral("openRecoveryShares:ann@bank.example"),
                                           QStringLiteral("confirmed:true")}));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("You have successfully approved the request. Other trusted persons "
                                                   "may still need to approve the request as well.")});
    // The page is still the same object. Its rows follow the stories, so the approved request goes
    // away without the page being opened again.
    EXPECT_TRUE(page->requestRows().empty());
}

// The required check box and its whole label stay in sight in the default
// window in both languages, also when the texts above them scroll (the
// French ones do): only those texts scroll.
TEST_F(ShamirApprovalScreensTest, TheApprovalsCheckBoxShowsWholeInBothLanguages) {
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        SCOPED_TRACE(language == AppLanguage::french ? "French" : "English");
        // Lasts for one pass of the loop, and must come before the dialog is built so that its
        // texts are made in that language.
        guitest::ScopedLanguage scoped(language);
        // A long e-mail and bank name make the texts above the check box as tall as they are
        // likely to get.
        auto* dialog = push(new ShamirApprovalConfirmationDialog(
            request(QStringLiteral("camille.martin@banque-du-grand-ouest.example"),
                    QStringLiteral("Banque Populaire du Grand Ouest et des Pays de la Loire"))));
        QCheckBox* box = dialog->checkBox();
        // The visible region leaves out what parents or siblings cover. Its bounds equal the
        // widget's own rectangle only when no edge is cut off, for instance by a scroll area.
        EXPECT_EQ(box->visibleRegion().boundingRect(), box->rect());
        QLabel* text = nullptr;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->buddy() == box) text = label;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->visibleRegion().boundingRect(), text->rect()) << qPrintable(text->text());
        // Being unclipped is not enough: a label given too little height would cut its own wrapped
        // text, so the height is also checked against what its width needs.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        // The dialog leaves before the next language, so that the two never stack.
        app.navigator().popRoute(dialog);
        testsupport::drainEvents();
    }
}

// Escape counts as an answer and not as silence: the story receives false, then stops. No toast
// appears and the request stays listed.
TEST_F(ShamirApprovalScreensTest, EscapeAnswersFalseAndTheStoryGoesNoFurther) {
    stories->setRecoveries({request(QStringLiteral("ann@bank.example"), QStringLiteral("North"))});
    auto* page = push(new ShamirApprovalPage);
    click(page->requestRows().at(0)->approveButton());
    auto* dialog = top<ShamirApprovalConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    testsupport::drainEvents();
    EXPECT_EQ(top<ShamirApprovalPage>(), page);
    EXPECT_EQ(stories->calls, QStringList({QStringLiteral("openRecoveryShares:ann@bank.example"),
                                           QStringLiteral("confirmed:false")}));
    EXPECT_TRUE(toasts().isEmpty());
    EXPECT_EQ(page->requestRows().size(), 1u);
}

TEST_F(ShamirApprovalScreensTest, ABrokenChainDisablesApprovalButNotDenial) {
    stories->setChainBroken(true);
    stories->setRecoveries({request(QStringLiteral("ann@bank.example"), QStringLiteral("North"))});
    auto* page = push(new ShamirApprovalPage);
    // Approving relies on the configuration chain, so it is blocked while the chain is broken.
    // Refusing stays possible.
    EXPECT_FALSE(page->requestRows().at(0)->approveButton()->isEnabled());
    EXPECT_TRUE(page->requestRows().at(0)->refuseButton()->isEnabled());
    EXPECT_FALSE(page->findChildren<SecurityAlertText*>().isEmpty());
    stories->setChainBroken(false);
    testsupport::drainEvents();
    EXPECT_TRUE(page->requestRows().at(0)->approveButton()->isEnabled());
    // Accepts either way of taking the alert away: the widget is gone, or it still exists but is
    // hidden within the page.
    EXPECT_TRUE(page->findChildren<SecurityAlertText*>().isEmpty() ||
                !page->findChildren<SecurityAlertText*>().front()->isVisibleTo(page));
}

// Two requests are listed so that the row count, 2 down to 1, shows that the denial removes one
// row and does not clear the list.
TEST_F(ShamirApprovalScreensTest, DenyingARequestShowsNoToastAndDropsTheRow) {
    stories->setRecoveries({request(QStringLiteral("ann@bank.example"), QStringLiteral("North")),
                            request(QStringLiteral("bob@bank.example"), QStringLiteral("North"))});
    auto* page = push(new ShamirApprovalPage);
    click(page->requestRows().at(0)->refuseButton());
    auto* dialog = top<ShamirDenialConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    click(dialog->confirmButton());
    // The denial dialog needs no ticked box: a single click on its button answers true, and the
    // recorded story is the denial one, not openRecoveryShares.
    EXPECT_EQ(stories->calls, QStringList({QStringLiteral("storyDenyShamirRequest:ann@bank.example"),
                                           QStringLiteral("confirmed:true")}));
    EXPECT_TRUE(toasts().isEmpty());
    ASSERT_EQ(page->requestRows().size(), 1u);
}

// Approving, denying and a failing approval share one route through the page. The cases differ in
// the button, the dialog type, the toast and whether the row survives.
TEST_F(ShamirApprovalScreensTest, ConfigChangeAnswersAndErrors) {
    struct Case {
        bool approve;
        bool fail;
        QString toast;
    };
    const Case cases[] = {
        {true, false,
         QStringLiteral("You have successfully approved this config change. Other trusted persons may still need to "
                        "approve it as well.")},
        {false, false,
         QStringLiteral("You have successfully denied approval of this config change. However, other trusted persons "
                        "may still approve it.")},
        {true, true, QStringLiteral("The fallback recovery procedure has not been configured for your vault.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast.toStdString());
        // The stories object is shared by the whole loop, and at(0) below must be this case's call
        // and not an earlier one.
        stories->calls.clear();
        // A null exception pointer means that the story succeeds. The failing case carries a known
        // Shamir exception, whose own message is expected in the toast.
        stories->failure = c.fail ? std::make_exception_ptr(ShamirConfigNotFoundException()) : nullptr;
        // Set again on each pass, since a successful answer has removed the change from the
        // stories.
        stories->setChanges({threeOfFourChange()});
        auto* page = push(new ShamirApprovalPage);
        ASSERT_EQ(page->changeRows().size(), 1u);
        click(c.approve ? page->changeRows().at(0)->approveButton() : page->changeRows().at(0)->refuseButton());
        // The common base finds the dialog whichever button was clicked. The cast below then
        // checks that the approval type opened for an approval and did not open for a denial.
        ShamirConfirmationDialog* dialog = top<ShamirConfirmationDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dynamic_cast<ShamirConfigChangeApprovalConfirmationDialog*>(dialog) != nullptr, c.approve);
        click(dialog->confirmButton());
        // The recorded text carries the answer and the bank, for example
        // "storyApproveOrDenyShamirConfigChange:true:Bank of the North".
        EXPECT_EQ(stories->calls.at(0), QStringLiteral("storyApproveOrDenyShamirConfigChange:") +
                                            (c.approve ? QStringLiteral("true") : QStringLiteral("false")) +
                                            QStringLiteral(":Bank of the North"));
        EXPECT_EQ(toasts(), QStringList{c.toast});
        // After a failure the row stays, so the user can try again. After a success, approval or
        // denial alike, it goes.
        EXPECT_EQ(page->changeRows().size(), c.fail ? 1u : 0u);
        // Back to the first route, so the next pass builds its own page instead of stacking it on
        // this one.
        app.navigator().popToFirst();
        testsupport::drainEvents();
    }
}

TEST_F(ShamirApprovalScreensTest, AFailureOutsideTheFamilyShowsTheGenericText) {
    // Makes the story fail without one of the Shamir exceptions, so no specific message applies
    // and the page falls back to the generic one. The request must stay listed.
    stories->failWithNull = true;
    stories->setRecoveries({request(QStringLiteral("ann@bank.example"), QStringLiteral("North"))});
    auto* page = push(new ShamirApprovalPage);
    click(page->requestRows().at(0)->refuseButton());
    click(top<ShamirDenialConfirmationDialog>()->confirmButton());
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("An error occurred.")});
    EXPECT_EQ(page->requestRows().size(), 1u);
}

TEST_F(ShamirApprovalScreensTest, NamesFromTheServerShowAsTyped) {
    // The same markup serves as e-mail, bank and device name, so that each place showing one of
    // them is put to the test.
    const QString markup = QStringLiteral("<b>x</b>");
    ShamirRecoveryToApprove marked = request(markup, markup);
    marked.deviceName = markup;
    stories->setRecoveries({marked});
    auto* page = push(new ShamirApprovalPage);
    // The same name appears in two forms here. Rich labels must hold it escaped, and plain labels
    // must hold it raw, since escaping there would put the entities on screen.
    const QStringList texts = labelTexts(page->requestRows().at(0));
    EXPECT_TRUE(texts.filter(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")).size() >= 1);  // the rich "needs your help" line
    EXPECT_TRUE(texts.contains(QStringLiteral("From: device <b>x</b> (type desktop - linux)")));
    click(page->requestRows().at(0)->approveButton());
    auto* dialog = top<ShamirApprovalConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(labelTexts(dialog).contains(QStringLiteral("\u00A0\u2022\u00A0User email: <b>x</b> - <b>x</b>")));
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text().contains(markup)) {
            // By default QLabel guesses the format and would render this text as bold. A label
            // holding the raw tags must therefore be set to plain text explicitly.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

}  // namespace
}  // namespace shamir_approval_test

// A tag keeps one line where it fits and wraps inside a narrow column, instead
// of widening it past the window (which clipped the rows beside it).
TEST(StatusTagTest, OneLineWhenItFitsWrappedWhenNarrow) {
    const QString label = QStringLiteral("Expiration de la demande : 3 jours restants (jusqu'au 19/12/2026 à 11:55)");
    // The wide column should hold the label on one line, the narrow one should not. Which branch
    // applies is decided below from the measured text, as the font differs between machines.
    for (const int width : {900, 280}) {
        SCOPED_TRACE(width);
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* tag = new StatusTag(label, StatusTagType::blue, true);
        // Aligned left, so the tag takes the width it asks for instead of being stretched across
        // the column.
        layout->addWidget(tag, 0, Qt::AlignLeft);
        // Takes up the spare height. Without it the tag could be stretched vertically and the
        // height checks would mean nothing.
        layout->addStretch(1);
        column.resize(width, 400);
        column.show();
        QCoreApplication::processEvents();
        const int oneLine = tag->fontMetrics().horizontalAdvance(tag->text());
        // right() is x + width - 1 in Qt, so the last pixel inside a column of 280 is 279.
        EXPECT_LE(tag->geometry().right(), width - 1);
        // The 40 pixels leave room for what surrounds the text in the tag. With a text of 500
        // pixels, 900 > 540 takes the one-line branch and 280 takes the wrapped one.
        if (width > oneLine + 40) {
            EXPECT_GT(tag->width(), oneLine);
            // Less than two line heights, padding included, proves that the text did not wrap.
            EXPECT_LT(tag->height(), 2 * tag->fontMetrics().lineSpacing());
        } else {
            EXPECT_GE(tag->height(), 2 * tag->fontMetrics().lineSpacing());
            // Two lines may still be too few at this width, so the tag must also have the height
            // that its own width calls for.
            EXPECT_GE(tag->height(), tag->heightForWidth(tag->width()));
        }
    }
}
