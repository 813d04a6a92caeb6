// The new-device code screen over its notifier and the recording quit story:
// what each state shows, the one toast of a failure, and each road out of it.

#include "gui/pages/devices/ConnectNewDeviceScreen.h"

#include "business_logic/business_state/devices/PairingCodeStateNotifier.h"
#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "gui/app/Loader.h"
#include "gui/widgets/QrCodeView.h"
#include "gui/widgets/ValueButtons.h"
#include "support/QtPrinters.h"
#include "gui/pages/devices/DeviceTestSupport.h"

#include <QLabel>

#include <stdexcept>

namespace connect_new_device_test {

using namespace devicetest;

const QString kCode = QStringLiteral("ABCD1234-EFGH5678-IJKL9012");

class ConnectNewDeviceScreenTest : public DeviceScreenTest {
public:
    // Each call pushes a new screen, so a test that loops must pop the previous one before it
    // opens the next.
    ConnectNewDeviceScreen* open() {
        auto* screen = new ConnectNewDeviceScreen;
        navigator->push(screen);
        testsupport::drainEvents();
        return screen;
    }
    // Only the top route is looked at, so this is also false while a dialog lies over the screen.
    bool isOpen() const { return navigator->top()->routeName() == QStringLiteral("ConnectNewDeviceScreen"); }
};

// The states are set straight on the notifier, so no code is generated and each step depends on
// the screen's reaction alone.
TEST_F(ConnectNewDeviceScreenTest, EachStateShowsItsContent) {
    ConnectNewDeviceScreen* screen = open();
    EXPECT_TRUE(screen->generateButton()->isVisible());
    EXPECT_EQ(screen->generateButton()->text(), QStringLiteral("Generate a device synchronization code"));
    EXPECT_EQ(screen->codeView(), nullptr);

    screen->notifier()->setValue(PairingCodeLoading{});
    testsupport::drainEvents();
    EXPECT_TRUE(screen->loader()->isVisible());
    EXPECT_FALSE(screen->generateButton()->isVisible());

    screen->notifier()->setValue(PairingCodeSuccess{kCode});
    testsupport::drainEvents();
    ASSERT_NE(screen->codeView(), nullptr);
    EXPECT_TRUE(screen->codeView()->isVisible());
    // The literal pins the link format that the other device has to read, and the next line ties
    // it to the story that builds it. A change of format must therefore be made in both places.
    EXPECT_EQ(screen->codeView()->qrCode()->text(), QStringLiteral("tessaryn://device-protocol?code=") + kCode);
    EXPECT_EQ(screen->codeView()->qrCode()->text(), stories->buildPairingLink(kCode));
    EXPECT_EQ(screen->codeView()->codeLabel()->text(), kCode);
    // The code can't be selected with the mouse or the keyboard, which leaves the copy button,
    // marked sensitive, as the way to take it from the view.
    EXPECT_EQ(screen->codeView()->codeLabel()->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_TRUE(screen->codeView()->copyButton()->isSensitive());
    EXPECT_TRUE(controls.toasts->shown.isEmpty());
}

TEST_F(ConnectNewDeviceScreenTest, AGenerationFailureShowsItsTranslationOnceAndTheButtonAgain) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString toast;
    };
    const std::vector<Case> cases = {
        {"translated", std::make_exception_ptr(ProServerNotFoundException()),
         QStringLiteral("error: Tessaryn PRO route not found.")},
        // A failure's own text never reaches the user.
        {"untranslated", std::make_exception_ptr(std::runtime_error("socket 7 reset by 10.0.0.3")),
         QStringLiteral("error: An error occurred.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls.toasts->shown.clear();
        ConnectNewDeviceScreen* screen = open();
        screen->notifier()->setValue(PairingCodeLoading{});
        // The error follows the loading state with no event loop pass between them, so the screen
        // has to end on the last state it was given.
        screen->notifier()->setValue(PairingCodeError{c.failure});
        testsupport::drainEvents();
        // Comparing the whole list, rather than looking for the text in it, is what proves that
        // the toast is shown once.
        EXPECT_EQ(controls.toasts->shown, QStringList{c.toast});
        EXPECT_TRUE(screen->generateButton()->isVisible());
        EXPECT_EQ(screen->codeView(), nullptr);
        // Removes the screen of this case so that the next one starts from a fresh notifier.
        navigator->popToFirst();
        testsupport::drainEvents();
    }
}

// Seven story outcomes are each run over three ways of leaving, 21 runs in all. The screen is
// expected to hand its state to the story, then to obey whichever callback the story makes,
// whatever road was taken.
TEST_F(ConnectNewDeviceScreenTest, LeavingAsksTheQuitStoryWhichDecides) {
    using Call = RecordingDeviceScreenStories::QuitCall;
    const auto failure = [] { return std::make_exception_ptr(ProServerNotFoundException()); };
    struct Case {
        const char* name;
        bool pending;                    // a code is shown
        std::optional<bool> confirm;     // the question asked, and its answer
        std::function<void(Call&)> then;  // what the story does after the answer
        // The full list of toasts for the run; an empty one means that the screen must leave, or
        // stay, silently.
        QStringList toasts;
        bool closes;
    };
    // Being unable to check the status closes the screen, while being unable to cancel keeps it
    // open with its code, since the transfer may still be pending.
    const std::vector<Case> cases = {
        {"ready", false, std::nullopt, [](Call& c) { c.onQuit(); }, {}, true},
        {"pending, stay", true, false, [](Call&) {}, {}, false},
        {"pending, cancel", true, true, [](Call& c) { c.onCancelled(); },
         {QStringLiteral("other: Pairing procedure cancelled")}, true},
        {"status error", true, std::nullopt, [failure](Call& c) { c.onStatusError(failure()); },
         {QStringLiteral("error: Cannot check pairing status : Tessaryn PRO route not found.")}, true},
        {"cancel error", true, true, [failure](Call& c) { c.onCancelError(failure()); },
         {QStringLiteral("error: Cannot cancel pairing procedure : Tessaryn PRO route not found.")}, false},
        {"expired", true, std::nullopt, [](Call& c) { c.onQuit(); }, {}, true},
        {"other failure", true, std::nullopt, [](Call& c) { c.onError(); }, {QStringLiteral("error: An error occurred.")},
         true},
    };
    // The fake story is installed once for all runs and reads the current case through this
    // pointer, so it must be set before the road is taken.
    const Case* running = nullptr;
    std::vector<bool> answers;
    // The coroutine uses its captures after it resumes. They stay valid because the lambda is
    // stored in the stories object and the captured locals live until the end of the test body.
    stories->quitOutcome = [&](Call& call) -> QCoro::Task<> {
        if (running->confirm) {
            // The story is suspended here while the dialog is open, so nothing is recorded and no
            // callback runs until the test answers. Cases without a question go straight to their
            // callback.
            QCoro::Task<bool> asking = call.confirm();
            answers.push_back(co_await std::move(asking));
        }
        running->then(call);
    };
    for (const Case& c : cases) {
        for (const char* road : {"back arrow", "escape", "alt+left"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + road);
            running = &c;
            controls.toasts->shown.clear();
            answers.clear();
            ConnectNewDeviceScreen* screen = open();
            if (c.pending) {
                screen->notifier()->setValue(PairingCodeSuccess{kCode});
                testsupport::drainEvents();
            }
            // Calls pile up over the runs, so the new one is counted against this number instead
            // of against zero.
            const size_t before = stories->quitCalls.size();
            // Escape is sent to a button that the current state shows, the generate button or the
            // copy button, so it has to travel up from the child to the screen. Alt+Left goes to
            // the screen itself.
            if (std::string(road) == "back arrow") QTest::mouseClick(screen->backButton(), Qt::LeftButton);
            else if (std::string(road) == "escape") QTest::keyClick(screen->generateButton()->isVisible()
                                                                        ? static_cast<QWidget*>(screen->generateButton())
                                                                        : screen->codeView()->copyButton(),
                                                                    Qt::Key_Escape);
            else QTest::keyClick(screen, Qt::Key_Left, Qt::AltModifier);
            testsupport::drainEvents();
            ASSERT_EQ(stories->quitCalls.size(), before + 1);
            // The story receives the state as it was on leaving. Its text form masks the code,
            // which keeps the code out of failure messages too.
            EXPECT_EQ(pairingCodeStateText(stories->quitCalls.back().codeState),
                      c.pending ? QStringLiteral("PairingCodeSuccess(code: ***)") : QStringLiteral("PairingCodeReady"));
            if (c.confirm) {
                ASSERT_NE(dialog(), nullptr);
                EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("The procedure is not complete"));
                EXPECT_EQ(dialog()->cancelButton()->text(), QStringLiteral("STAY"));
                EXPECT_EQ(dialog()->confirmButton()->text(), QStringLiteral("CANCEL PAIRING AND QUIT"));
                answer(*c.confirm);
                // One element with the expected value: the question was asked once and the answer
                // reached the story unchanged.
                EXPECT_EQ(answers, std::vector<bool>{*c.confirm});
            }
            EXPECT_EQ(controls.toasts->shown, c.toasts);
            EXPECT_EQ(isOpen(), !c.closes);
            if (!c.closes) {
                // The cases that stay open all have a code on show, so its view must still be
                // there with the same text. A new case that stays open without a code would fail
                // here.
                auto* kept = qobject_cast<ConnectNewDeviceScreen*>(navigator->top());
                ASSERT_NE(kept, nullptr);
                ASSERT_NE(kept->codeView(), nullptr);
                EXPECT_EQ(kept->codeView()->codeLabel()->text(), kCode);
            }
            // Clears the screens that stayed open. It asks no question, so it adds no call to the
            // next count.
            navigator->popToFirst();
            testsupport::drainEvents();
        }
    }
}

// Popping to the first route bypasses the quit story, which the loops above rely on to clean up
// between runs.
TEST_F(ConnectNewDeviceScreenTest, AForcedPopAsksNothing) {
    open();
    navigator->popToFirst();
    testsupport::drainEvents();
    EXPECT_TRUE(stories->quitCalls.empty());
}

}  // namespace connect_new_device_test
