// The recipient addition over the recording sharing stories and hand-fired
// debounce timers: the search threshold and debounce, picking and unpicking,
// the count of the floating button, and the submission's outcomes.

#include "gui/pages/vault/shared_vault/ProSharedVaultRecipientAdditionScreen.h"

#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/widgets/FloatingActionButton.h"
#include "gui/widgets/TextFields.h"
#include "gui/pages/vault/shared_vault/SharingTestSupport.h"

#include <QLabel>
#include <QLineEdit>

namespace recipient_addition_test {

using namespace sharingtest;
using Screen = ProSharedVaultRecipientAdditionScreen;

// Drives the screen inside a navigator with simulated keys and clicks, then reads the outcome from
// its rows, the recorded story calls, the toasts and the route's result. openAddition pushes the
// screen and starts a coroutine that waits for that result. Typing queues a debounce timer, which
// a test runs with fireAll before handing candidates to the stories, so a row must be supplied
// this way before tapRow can find it. A submission passes through a warning dialog, and
// proAddOutcome has to be set before that dialog is answered.
class RecipientAdditionTest : public SharingScreenTest {
public:
    Screen* openAddition() {
        timers = std::make_shared<ManualDebounceTimers>();
        auto* screen = new Screen(QStringLiteral("Payroll"), 12,
                                  {QStringLiteral("Old@Bank.example"), QStringLiteral("me@bank.example")}, timers);
        // A fresh holder for this opening. The coroutine shares ownership of it, so a late result
        // is written to valid memory even when the test has ended.
        result = std::make_shared<std::optional<bool>>();
        QCoro::Task<std::optional<bool>> pushed = navigator->pushFor<bool>(screen);
        fireAndForgetResult(std::move(pushed));
        testsupport::drainEvents();
        return screen;
    }
    // Static, with its arguments taken by value, so the suspended coroutine owns the task and the
    // holder and does not refer to the fixture object. The value is stored before closed turns
    // true, so a test that has seen closed can read the result at once.
    static QCoro::Task<> keepResult(QCoro::Task<std::optional<bool>> task, std::shared_ptr<std::optional<bool>> into) {
        *into = co_await std::move(task);
        closed = true;
    }
    void fireAndForgetResult(QCoro::Task<std::optional<bool>> pushed) {
        fireAndForget(keepResult(std::move(pushed), result), QStringLiteral("test"));
    }
    void type(Screen* screen, const QString& text) {
        QTest::keyClicks(screen->searchField()->lineEdit(), text);
        testsupport::drainEvents();
    }
    // The e-mails of the rows, "+" before a picked one, "~" before a greyed one.
    static QStringList rowsOf(Screen* screen) {
        QStringList texts;
        for (const RecipientRow& row : screen->listModel()->rows()) {
            if (row.kind != RecipientRowKind::recipient) continue;
            // Picked is looked at first, so a row both picked and greyed would show as "+".
            texts << (row.picked ? QStringLiteral("+") : row.greyed ? QStringLiteral("~") : QString()) + row.text;
        }
        return texts;
    }
    void tapRow(Screen* screen, const QString& email) {
        const auto& rows = screen->listModel()->rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].kind != RecipientRowKind::recipient || rows[i].text != email) continue;
            // The click uses the list's own geometry, so the row needs a visible place in the
            // viewport.
            const QRect rect = screen->list()->visualRect(screen->listModel()->index(int(i)));
            QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, rect.center());
            testsupport::drainEvents();
            // Leaving right after the click matters: a tap can change the model's rows, and the
            // loop holds a reference to them.
            return;
        }
        ADD_FAILURE() << "no row " << email.toStdString();
    }

    std::shared_ptr<ManualDebounceTimers> timers;
    std::shared_ptr<std::optional<bool>> result;
    // Static because keepResult has no fixture object. It keeps its value from one test to the
    // next and must be reset before a test waits on it.
    static inline bool closed = false;
};

TEST_F(RecipientAdditionTest, SearchesOnceFromThreeCharactersAfterTheDebounce) {
    Screen* screen = openAddition();
    EXPECT_TRUE(screen->searchField()->lineEdit()->hasFocus());
    EXPECT_EQ(screen->searchField()->lineEdit()->placeholderText(), QStringLiteral("Type an email"));
    EXPECT_EQ(screen->candidatePart(), Screen::CandidatePart::message);
    EXPECT_EQ(screen->messageLabel()->text(), QStringLiteral("Please type more than 3 characters"));
    EXPECT_FALSE(screen->clearButton()->isVisibleTo(screen));

    // Two characters are below the search threshold: the fired timer sets searchText to "ab" but
    // asks the stories for nothing.
    type(screen, QStringLiteral("ab"));
    EXPECT_EQ(timers->pending.size(), 1u);  // each keystroke replaced the one before
    timers->fireAll();
    EXPECT_TRUE(stories->searches.isEmpty());
    EXPECT_EQ(screen->searchText(), QStringLiteral("ab"));
    EXPECT_EQ(screen->messageLabel()->text(), QStringLiteral("Please type more than 3 characters"));
    EXPECT_TRUE(screen->clearButton()->isVisibleTo(screen));

    // The third character reaches the threshold, and "abc" is searched once the timer fires. The
    // 200 ms is read from the recorded delay, not waited for.
    type(screen, QStringLiteral("c"));
    EXPECT_TRUE(stories->searches.isEmpty());  // not before the timer
    ASSERT_EQ(timers->pending.size(), 1u);
    EXPECT_EQ(timers->delays.back(), std::chrono::milliseconds(200));
    timers->fireAll();
    EXPECT_EQ(stories->searches, QStringList{QStringLiteral("abc")});
    // The loading, error and empty answers are pushed by hand. An empty list gives "No result."
    // and not the hint for a short text.
    stories->setCandidatesLoading();
    EXPECT_EQ(screen->candidatePart(), Screen::CandidatePart::loading);
    stories->setCandidatesError();
    EXPECT_EQ(screen->candidatePart(), Screen::CandidatePart::error);
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    EXPECT_EQ(stories->candidateReloads, 1);
    stories->setCandidates({});
    EXPECT_EQ(screen->messageLabel()->text(), QStringLiteral("No result."));

    // Clearing empties the field and the search text at once.
    QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
    EXPECT_EQ(screen->searchField()->text(), QString());
    // No timer is fired after the click, so an empty searchText shows that clearing skips the
    // debounce.
    EXPECT_EQ(screen->searchText(), QString());
    EXPECT_FALSE(screen->clearButton()->isVisibleTo(screen));
}

TEST_F(RecipientAdditionTest, PicksAndUnpicksWithTheCountOnTheButton) {
    Screen* screen = openAddition();
    type(screen, QStringLiteral("ban"));
    timers->fireAll();
    stories->setCandidates({QStringLiteral("ann@bank.example"), QStringLiteral("old@bank.example"),
                            QStringLiteral("bob@bank.example")});
    EXPECT_EQ(rowsOf(screen), (QStringList{QStringLiteral("ann@bank.example"), QStringLiteral("~old@bank.example"),
                                           QStringLiteral("bob@bank.example")}));
    EXPECT_FALSE(screen->addButton()->isVisibleTo(screen));

    tapRow(screen, QStringLiteral("old@bank.example"));
    EXPECT_TRUE(screen->selectedEmails().isEmpty());

    tapRow(screen, QStringLiteral("ann@bank.example"));
    EXPECT_EQ(screen->searchField()->text(), QString());
    EXPECT_EQ(screen->searchText(), QStringLiteral("ban"));  // the candidates stay
    tapRow(screen, QStringLiteral("bob@bank.example"));
    // Picked rows move below the unpicked one: ann came first among the candidates and now follows
    // old.
    EXPECT_EQ(rowsOf(screen), (QStringList{QStringLiteral("~old@bank.example"), QStringLiteral("+ann@bank.example"),
                                           QStringLiteral("+bob@bank.example")}));
    EXPECT_TRUE(screen->addButton()->isVisibleTo(screen));
    EXPECT_EQ(screen->addButton()->label(), QStringLiteral("Add 2 users"));

    tapRow(screen, QStringLiteral("ann@bank.example"));
    EXPECT_EQ(screen->selectedEmails(), QStringList{QStringLiteral("bob@bank.example")});
    EXPECT_EQ(screen->addButton()->label(), QStringLiteral("Add 1 user"));
    EXPECT_EQ(screen->addButton()->accessibleName(), QStringLiteral("Add 1 user"));
    EXPECT_TRUE(stories->searches.size() == 1);
}

TEST_F(RecipientAdditionTest, APartialRefusalStaysWithTheRefusedPickedAndTheAddedGreyed) {
    Screen* screen = openAddition();
    type(screen, QStringLiteral("ban"));
    timers->fireAll();
    stories->setCandidates({QStringLiteral("ann@bank.example"), QStringLiteral("bob@bank.example")});
    tapRow(screen, QStringLiteral("ann@bank.example"));
    tapRow(screen, QStringLiteral("bob@bank.example"));
    // The call answers through callbacks: the first e-mail succeeds and the second fails.
    // onCompleted is not called here, unlike in the full success of the next test.
    stories->proAddOutcome = [](auto& call) {
        call.onRecipientSuccess(call.emails[0]);
        call.onRecipientError(call.emails[1], UnknownError(nullptr));
    };
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    testsupport::drainEvents();
    ConfirmationDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->titleLabel()->text(), QStringLiteral("Warning"));
    QStringList texts;
    for (const QLabel* label : shown->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "You are about to give these recipients access to Payroll:\n\nann@bank.example\nbob@bank.example\n\nProceed?")))
        << texts.join(u'|').toStdString();
    EXPECT_EQ(shown->confirmButton()->text(), QStringLiteral("PROCEED"));
    answer(true);
    ASSERT_EQ(stories->proAddCalls.size(), 1u);
    EXPECT_EQ(stories->proAddCalls[0].emails,
              (QStringList{QStringLiteral("ann@bank.example"), QStringLiteral("bob@bank.example")}));
    EXPECT_EQ(stories->proAddCalls[0].sharedVaultId, 12);
    // Both outcomes are gathered into a single toast entry, so neither message replaces the other.
    EXPECT_EQ(controls.toasts->shown,
              QStringList{QStringLiteral("several: success: Access granted to ann@bank.example | error: Cannot give "
                                         "access to bob@bank.example: Payroll")});
    EXPECT_EQ(navigator->top(), screen);
    // The refused e-mail stays selected, ready for another try. The accepted one is greyed as a
    // recipient, although openAddition did not pass it as one.
    EXPECT_EQ(screen->selectedEmails(), QStringList{QStringLiteral("bob@bank.example")});
    EXPECT_EQ(rowsOf(screen), (QStringList{QStringLiteral("~ann@bank.example"), QStringLiteral("+bob@bank.example")}));
    EXPECT_EQ(stories->candidateReloads, 0);
}

TEST_F(RecipientAdditionTest, WhenAllAreAddedItSearchesAgainAndClosesWithTrue) {
    // Set back before the screen opens, since a value of true left by an earlier test would make
    // spinUntil return at once.
    closed = false;
    Screen* screen = openAddition();
    type(screen, QStringLiteral("ban"));
    timers->fireAll();
    stories->setCandidates({QStringLiteral("ann@bank.example")});
    tapRow(screen, QStringLiteral("ann@bank.example"));
    stories->proAddOutcome = [](auto& call) {
        call.onRecipientSuccess(call.emails[0]);
        call.onCompleted();
    };
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    testsupport::drainEvents();
    answer(true);
    testsupport::spinUntil([] { return closed; });
    EXPECT_EQ(stories->candidateReloads, 1);
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("success: Access granted to ann@bank.example")});
    // This assertion guards the double dereference below: the first star reaches the optional and
    // the second its bool, and an empty optional must not be read.
    ASSERT_TRUE(result->has_value());
    EXPECT_TRUE(**result);
    EXPECT_EQ(navigator->routeNames().back(), QStringLiteral("VaultScreen"));
}

TEST_F(RecipientAdditionTest, CancellingTheWarningAddsNobody) {
    Screen* screen = openAddition();
    type(screen, QStringLiteral("ban"));
    timers->fireAll();
    stories->setCandidates({QStringLiteral("ann@bank.example")});
    tapRow(screen, QStringLiteral("ann@bank.example"));
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    testsupport::drainEvents();
    answer(false);
    // Refusing the warning ends the submission before the stories are called and keeps the pick,
    // so the user can go on from the same selection.
    EXPECT_TRUE(stories->proAddCalls.empty());
    EXPECT_EQ(screen->selectedEmails(), QStringList{QStringLiteral("ann@bank.example")});
}

}  // namespace recipient_addition_test
