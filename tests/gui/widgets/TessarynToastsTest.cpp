/*
 * Checks toasts against a clock moved by hand, so that lifetimes of seconds and the fade are
 * tested to the millisecond without waiting. The fixture gives one ManualToastTimers to a
 * TessarynToasts on a bare 960 by 640 widget; its tests show toasts, read their text and geometry
 * through visibleToasts(), then call advance() to let them expire. The App test at the end follows
 * a notification from the call to the shell's toast layer, and a click through a toast to the
 * button beneath.
 */
#include "gui/widgets/TessarynToasts.h"

#include "business_logic/business_state/exceptions/Exceptions.h"
#include "gui/app/App.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/SearchFooter.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

namespace tessaryn_toasts_test {
namespace {

using namespace std::chrono_literals;

// Timers fired by hand, in order of their due time.
class ManualToastTimers final : public ToastTimerSource {
public:
    // Stores the due time on the manual clock and fires nothing, even for a delay of zero:
    // callbacks run in advance(). Handles count up from 1, so 0 is not given out at the start and
    // no live timer shares a handle.
    Handle start(std::chrono::milliseconds delay, std::function<void()> callback) override {
        const Handle handle = ++m_last;
        m_pending.emplace(handle, Pending{m_now + delay, std::move(callback)});
        return handle;
    }
    // Erasing by key does nothing for a handle that has fired or was cancelled before, so a late
    // cancel is harmless.
    void cancel(Handle handle) override { m_pending.erase(handle); }

    // Runs every timer due within delay from now.
    void advance(std::chrono::milliseconds delay) {
        // The end is fixed before the loop, because m_now moves with each timer that fires.
        const std::chrono::milliseconds until = m_now + delay;
        for (;;) {
            // Searches the whole map again at each turn, since the last callback may have added or
            // removed timers. The strict comparison keeps the lower handle when two are due
            // together, so they fire in the order they were started.
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                if (it->second.due <= until && (next == m_pending.end() || it->second.due < next->second.due)) next = it;
            }
            if (next == m_pending.end()) break;
            // The clock stands at the timer's own due time while its callback runs, so a timer
            // started there counts from that moment. With a 5000 ms toast, advance(5250ms) fires
            // the expiry at 5000 and then a 250 ms fade started by it, in one call.
            m_now = next->second.due;
            // The callback is moved out and its entry erased before the call: it may start or
            // cancel timers itself, and must not be destroyed or found again while it runs.
            auto callback = std::move(next->second.callback);
            m_pending.erase(next);
            callback();
        }
        // Time passes even when nothing was due, so that 4999 ms and then 1 ms add up to 5000.
        m_now = until;
    }
    std::size_t pendingCount() const { return m_pending.size(); }

private:
    struct Pending {
        // A point on the m_now clock, not a delay.
        std::chrono::milliseconds due;
        std::function<void()> callback;
    };
    std::chrono::milliseconds m_now{0};
    Handle m_last = 0;
    std::map<Handle, Pending> m_pending;
};

class TessarynToastsTest : public ::testing::Test {
protected:
    TessarynToastsTest() {
        layer.resize(960, 640);
        layer.show();
    }
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A toast whose last
    // row is 543 in a layer 640 high leaves 640 - 543 - 1 = 96 free rows.
    int bottomGap(const QWidget* toast) const { return layer.height() - toast->geometry().bottom() - 1; }

    // The layer and the timers are declared before toasts, which takes both in its constructor;
    // they are also destroyed after it.
    QWidget layer;
    std::shared_ptr<ManualToastTimers> timers = std::make_shared<ManualToastTimers>();
    TessarynToasts toasts{&layer, timers};
};

TEST(ToastDurationTest, FifteenSecondsFromFiftyUtf16CodeUnits) {
    EXPECT_EQ(toastDuration(QString(49, QLatin1Char('a'))), 5000ms);
    EXPECT_EQ(toastDuration(QString(50, QLatin1Char('a'))), 15000ms);
    // "😀" is two UTF-16 code units: 48 + 2 = 50.
    EXPECT_EQ(toastDuration(QString(48, QLatin1Char('a')) + QString::fromUtf8("😀")), 15000ms);
    // A null string counts as a short text and gets the 5 seconds.
    EXPECT_EQ(toastDuration(QString()), 5000ms);
}

TEST_F(TessarynToastsTest, ASingleToastDismissesTheShownOnesAndSitsAboveTheBottomBarsAtTheCentre) {
    toasts.info(QStringLiteral("first"));
    toasts.error(QStringLiteral("second"));
    // A dismissed toast leaves this list at once, though its widget still exists while it fades.
    const auto shown = toasts.visibleToasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->text(), QStringLiteral("second"));
    EXPECT_EQ(shown[0]->type(), NotificationType::error);
    EXPECT_EQ(bottomGap(shown[0]), 96);
    // In the 960 px layer the left edge is (960 - 240) / 2 = 360.
    EXPECT_EQ(shown[0]->geometry().left(), (layer.width() - 240) / 2);
    EXPECT_EQ(shown[0]->width(), 240);
    // The first fades out in 250 ms, then is gone.
    EXPECT_EQ(layer.findChildren<TessarynToastWidget*>().size(), 2);
    // Long enough for the fade of the first and far short of the 5 seconds of the second, so one
    // widget remains.
    timers->advance(250ms);
    EXPECT_EQ(layer.findChildren<TessarynToastWidget*>().size(), 1);
}

// Toasts stand at the bottom centre above the bottom bars, so that none, not
// even a toast of twelve lines or the first of several, covers for seconds
// the controls a user is about to press there: the search bar with its add
// button, or a form's Save bar. Centred and 240 wide, they also keep clear of
// the app bar's back arrow and action buttons at the window's ends.
TEST_F(TessarynToastsTest, ToastsCoverNeitherTheSearchBarNorTheSaveBarNorTheAppBarsEnds) {
    QWidget searchBar(&layer);
    QWidget saveBar(&layer);
    auto* saveRow = new QHBoxLayout(&saveBar);
    saveRow->setContentsMargins(16, 12, 16, 12);  // the forms' Save bar
    saveRow->addWidget(new FormSaveButton([] {}, QStringLiteral("Save")), 0, Qt::AlignHCenter);
    // 1000 characters, more than the twelve lines a toast can show, which gives the tallest toast;
    // being over 50 units, it also stays 15 seconds.
    const QString twelveLines = QString(QStringLiteral("word ")).repeated(200);
    for (const int width : {640, 960, 1440}) {
        SCOPED_TRACE(width);
        layer.resize(width, 640);
        searchBar.setGeometry(0, layer.height() - SearchFooter::kStripHeight, width, SearchFooter::kStripHeight);
        const int saveHeight = saveBar.sizeHint().height();
        saveBar.setGeometry(0, layer.height() - saveHeight, width, saveHeight);
        // The left end is a 56 px square and the right end four buttons of 48 px. In the narrowest
        // window, 640, the right end begins at 448 while a centred toast covers 200 to 439.
        const QRect appBarEnds[] = {QRect(0, 0, 56, 56), QRect(width - 4 * 48, 0, 4 * 48, 56)};
        for (const bool several : {false, true}) {
            if (several) {
                // The tall toast comes first, so it is the lowest and pushes the second up; the
                // layer check below then covers the higher one too.
                toasts.notifyWidgetMultiple({{twelveLines, NotificationType::error}, {QStringLiteral("b"), NotificationType::info}});
            } else {
                toasts.error(twelveLines);
            }
            for (const TessarynToastWidget* toast : toasts.visibleToasts()) {
                const QRect rect = toast->geometry();
                EXPECT_TRUE(layer.rect().contains(rect));
                EXPECT_FALSE(rect.intersects(searchBar.geometry())) << rect.bottom();
                EXPECT_FALSE(rect.intersects(saveBar.geometry())) << rect.bottom();
                for (const QRect& end : appBarEnds) EXPECT_FALSE(rect.intersects(end)) << rect.left();
            }
            // Lets the 15 second toast expire and fade before the next round. Toasts shown
            // together dismiss none, so any left over would still be in the list and be measured
            // again.
            timers->advance(15s + TessarynToasts::kFade);
        }
    }
}

TEST_F(TessarynToastsTest, SeveralAtOnceStackEvenlyAndDismissNone) {
    toasts.info(QStringLiteral("before"));
    toasts.notifyWidgetMultiple({{QStringLiteral("a"), NotificationType::success},
                                 {QStringLiteral("b"), NotificationType::warning},
                                 {QStringLiteral("c"), NotificationType::error}});
    // The list keeps the order of showing: "before" is at index 0 and the three new ones follow.
    auto shown = toasts.visibleToasts();
    ASSERT_EQ(shown.size(), 4u);
    // The new group starts at the usual 96 px although "before" is still shown. Each further toast
    // is 64 px higher, which is the height of a one-line toast plus the gap.
    EXPECT_EQ(bottomGap(shown[1]), 96);
    EXPECT_EQ(bottomGap(shown[2]), 160);
    EXPECT_EQ(bottomGap(shown[3]), 224);
    EXPECT_EQ(shown[3]->type(), NotificationType::error);

    toasts.success(QStringLiteral("after"));
    shown = toasts.visibleToasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->text(), QStringLiteral("after"));
    // Removes "after", so that the next group is alone in the list.
    timers->advance(5s + TessarynToasts::kFade);

    // Toasts of one, three and two lines: the same gap between each and the next.
    const QString words = QStringLiteral("several words on a line ");
    // The tallest toast is in the middle, so a stack built with a fixed step, or from the wrong
    // toast's height, would fail the gap check.
    toasts.notifyWidgetMultiple({{QStringLiteral("one"), NotificationType::info},
                                 {words.repeated(4), NotificationType::error},
                                 {words.repeated(2), NotificationType::warning}});
    shown = toasts.visibleToasts();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_LT(shown[0]->height(), shown[2]->height());
    EXPECT_LT(shown[2]->height(), shown[1]->height());
    EXPECT_EQ(bottomGap(shown[0]), 96);
    // Toast i stands above toast i - 1, so the free rows run from the bottom of i to the top of i
    // - 1.
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i - 1]->geometry().top() - shown[i]->geometry().bottom() - 1, TessarynToasts::kStackGap) << i;
}

// The keep-clear rule holds whenever the control shows: a toast shown before
// a form's page opens moves off the form's Save (a card saved, then the next
// form opened), and comes back down once the page has gone.
TEST_F(TessarynToastsTest, AToastShownBeforeAFormOpensDoesNotCoverItsSave) {
    // The manual clock is not advanced in this test, so the toast lives through all of it.
    toasts.success(QStringLiteral("Credit card saved"));
    const QRect before = toasts.visibleToasts().front()->geometry();

    QWidget page(&layer);
    page.hide();
    auto* column = new QVBoxLayout(&page);
    // The stretch takes the spare height and pushes the field and the Save to the bottom, where
    // the margin alone decides their place.
    column->addStretch(1);
    column->addWidget(new QLineEdit);
    auto* save = new FormSaveButton([] {}, QStringLiteral("Save"));
    column->addWidget(save, 0, Qt::AlignHCenter);
    // The Save stands under the fields, where the toast is.
    column->setContentsMargins(0, 0, 0, layer.height() - before.bottom() + before.height() / 2 - save->sizeHint().height());
    // With the bottom margin set above, the Save's top edge falls about halfway up the toast. The
    // margin is the space below the toast plus half the toast, less the Save's height, so the
    // Save's own height cancels out.
    page.setGeometry(layer.rect());
    page.show();
    testsupport::drainEvents();
    const QRect saveRect(save->mapTo(&layer, QPoint(0, 0)), save->size());
    // Without a real overlap at the start, the checks below would pass even if the toast had not
    // moved.
    ASSERT_TRUE(saveRect.intersects(before));

    const QRect toast = toasts.visibleToasts().front()->geometry();
    // The rectangle is grown by kClearance above and below, so the toast must keep that distance
    // and not merely avoid touching.
    EXPECT_FALSE(toast.adjusted(0, -TessarynToasts::kClearance, 0, TessarynToasts::kClearance).intersects(saveRect))
        << toast.bottom() << " " << saveRect.top();
    EXPECT_TRUE(layer.rect().contains(toast));

    page.hide();
    testsupport::drainEvents();
    EXPECT_EQ(toasts.visibleToasts().front()->geometry(), before);
}

TEST_F(TessarynToastsTest, AToastExpiresWhenItsTimerFires) {
    // 49 characters, the longest text that still gets 5 seconds; one millisecond decides between
    // shown and gone.
    toasts.info(QString(49, QLatin1Char('x')));
    timers->advance(4999ms);
    EXPECT_EQ(toasts.visibleToasts().size(), 1u);
    timers->advance(1ms);
    EXPECT_TRUE(toasts.visibleToasts().empty());
    // After the fade the widget itself is gone, and no timer is left waiting.
    timers->advance(250ms);
    EXPECT_TRUE(layer.findChildren<TessarynToastWidget*>().isEmpty());
    EXPECT_EQ(timers->pendingCount(), 0u);

    toasts.info(QString(50, QLatin1Char('x')));
    timers->advance(14999ms);
    EXPECT_EQ(toasts.visibleToasts().size(), 1u);
    timers->advance(1ms);
    EXPECT_TRUE(toasts.visibleToasts().empty());
}

TEST_F(TessarynToastsTest, LongTextsShrinkThenEndWithAnEllipsisOnTheTwelfthLine) {
    toasts.info(QStringLiteral("Saved"));
    // Checked before the next toast is shown, because that one dismisses this one and its widget
    // goes after the fade.
    TessarynToastWidget* shortToast = toasts.visibleToasts().front();
    EXPECT_EQ(shortToast->textPixelSize(), 14);
    EXPECT_EQ(shortToast->lines(), QStringList{QStringLiteral("Saved")});

    QString longText;
    while (longText.size() < 2000) longText += QStringLiteral("server says lorem ipsum dolor ");
    // The loop adds whole phrases of 30 characters and ends at 2010, so the text is cut to exactly
    // 2000.
    longText.truncate(2000);
    toasts.error(longText);
    TessarynToastWidget* longToast = toasts.visibleToasts().front();
    EXPECT_EQ(longToast->textPixelSize(), 12);
    EXPECT_EQ(longToast->lines().size(), 12);
    EXPECT_TRUE(longToast->lines().last().endsWith(QChar(0x2026))) << longToast->lines().last().toStdString();
    // Bounds the work of fitting the text: 2000 characters may not cost more than three layout
    // passes.
    EXPECT_LE(longToast->layoutMeasurements(), 3);
    // Markup is not read: the text is drawn as it is.
    toasts.error(QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(toasts.visibleToasts().front()->lines(), QStringList{QStringLiteral("<b>bold</b>")});
}

TEST(TessarynToastsAppTest, ClicksGoThroughToastsAndStoriesToastsReachTheLayer) {
    guitest::ScopedShellFakes fakes;
    App app;
    guitest::showActive(app);
    auto timers = std::make_shared<ManualToastTimers>();
    {
        // The App's own registration: a story's toast reaches its toast layer.
        TessarynNotifications::error(QStringLiteral("from a story"));
        // The pointer is asserted first, as the lines below dereference it.
        ASSERT_NE(shellToasts(), nullptr);
        ASSERT_EQ(shellToasts()->visibleToasts().size(), 1u);
        EXPECT_EQ(shellToasts()->visibleToasts().front()->parentWidget(), &app.toastLayer());
        EXPECT_EQ(shellToasts()->visibleToasts().front()->accessibleName(), QStringLiteral("from a story"));
        showErrorToast(std::make_exception_ptr(TimeOutAPIException()));
        EXPECT_EQ(shellToasts()->visibleToasts().front()->text(), QStringLiteral("The server request timed out."));
        // An exception without a text of its own for the user gets the general sentence, and its
        // raw message is not shown.
        showErrorToast(std::make_exception_ptr(std::runtime_error("raw")));
        EXPECT_EQ(shellToasts()->visibleToasts().front()->text(), QStringLiteral("An error occurred."));
    }

    // Registers toasts on the App's layer again, now with manual timers, so the toast cannot
    // expire while the click is prepared.
    ShellToastsRegistration registration(&app.toastLayer(), timers);
    auto* button = new QPushButton(QStringLiteral("under"), &app.toastLayer());
    // The button becomes a child of the App and no longer of the layer. QWidget::setParent() hides
    // the widget, hence the show() that follows.
    button->setParent(&app);
    button->setGeometry(app.width() / 2 - 50, app.height() - 140, 100, 40);  // under the toasts
    button->show();
    button->raise();
    // Raised last, the layer lies over the button, so a click that arrives has passed through it.
    app.toastLayer().raise();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    registration.toasts().info(QStringLiteral("over the button"));
    const QWidget* toast = registration.toasts().visibleToasts().front();
    const QPoint point = toast->geometry().center();
    ASSERT_TRUE(button->geometry().contains(point));
    // childAt() skips widgets that are transparent for mouse events, so getting the button here
    // shows that neither the toast nor its layer takes the click.
    QWidget* target = app.childAt(point);
    EXPECT_EQ(target, button);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&app, point));
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace tessaryn_toasts_test
