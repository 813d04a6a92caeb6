#include "gui/widgets/TessarynToasts.h"

#include "business_logic/business_state/exceptions/Exceptions.h"
#include "gui/app/App.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace tessaryn_toasts_test {
namespace {

using namespace std::chrono_literals;

// Timers fired by hand, in order of their due time.
class ManualToastTimers final : public ToastTimerSource {
public:
    Handle start(std::chrono::milliseconds delay, std::function<void()> callback) override {
        const Handle handle = ++m_last;
        m_pending.emplace(handle, Pending{m_now + delay, std::move(callback)});
        return handle;
    }
    void cancel(Handle handle) override { m_pending.erase(handle); }

    // Runs every timer due within delay from now.
    void advance(std::chrono::milliseconds delay) {
        const std::chrono::milliseconds until = m_now + delay;
        for (;;) {
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                if (it->second.due <= until && (next == m_pending.end() || it->second.due < next->second.due)) next = it;
            }
            if (next == m_pending.end()) break;
            m_now = next->second.due;
            auto callback = std::move(next->second.callback);
            m_pending.erase(next);
            callback();
        }
        m_now = until;
    }
    std::size_t pendingCount() const { return m_pending.size(); }

private:
    struct Pending {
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
    int topGap(const QWidget* toast) const { return toast->geometry().top(); }

    QWidget layer;
    std::shared_ptr<ManualToastTimers> timers = std::make_shared<ManualToastTimers>();
    TessarynToasts toasts{&layer, timers};
};

TEST(ToastDurationTest, FifteenSecondsFromFiftyUtf16CodeUnits) {
    EXPECT_EQ(toastDuration(QString(49, QLatin1Char('a'))), 5000ms);
    EXPECT_EQ(toastDuration(QString(50, QLatin1Char('a'))), 15000ms);
    // "😀" is two UTF-16 code units: 48 + 2 = 50.
    EXPECT_EQ(toastDuration(QString(48, QLatin1Char('a')) + QString::fromUtf8("😀")), 15000ms);
    EXPECT_EQ(toastDuration(QString()), 5000ms);
}

TEST_F(TessarynToastsTest, ASingleToastDismissesTheShownOnesAndSitsEightBelowTheTopCentre) {
    toasts.info(QStringLiteral("first"));
    toasts.error(QStringLiteral("second"));
    const auto shown = toasts.visibleToasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->text(), QStringLiteral("second"));
    EXPECT_EQ(shown[0]->type(), NotificationType::error);
    EXPECT_EQ(topGap(shown[0]), 8);
    EXPECT_EQ(shown[0]->geometry().left(), (layer.width() - 240) / 2);
    EXPECT_EQ(shown[0]->width(), 240);
    // The first fades out in 250 ms, then is gone.
    EXPECT_EQ(layer.findChildren<TessarynToastWidget*>().size(), 2);
    timers->advance(250ms);
    EXPECT_EQ(layer.findChildren<TessarynToastWidget*>().size(), 1);
}

TEST_F(TessarynToastsTest, SeveralAtOnceStackBySixtyFourAndDismissNone) {
    toasts.info(QStringLiteral("before"));
    toasts.notifyWidgetMultiple({{QStringLiteral("a"), NotificationType::success},
                                 {QStringLiteral("b"), NotificationType::warning},
                                 {QStringLiteral("c"), NotificationType::error}});
    auto shown = toasts.visibleToasts();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(topGap(shown[1]), 8);
    EXPECT_EQ(topGap(shown[2]), 72);
    EXPECT_EQ(topGap(shown[3]), 136);
    EXPECT_EQ(shown[3]->type(), NotificationType::error);

    toasts.success(QStringLiteral("after"));
    shown = toasts.visibleToasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->text(), QStringLiteral("after"));
}

TEST_F(TessarynToastsTest, AToastExpiresWhenItsTimerFires) {
    toasts.info(QString(49, QLatin1Char('x')));
    timers->advance(4999ms);
    EXPECT_EQ(toasts.visibleToasts().size(), 1u);
    timers->advance(1ms);
    EXPECT_TRUE(toasts.visibleToasts().empty());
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
    TessarynToastWidget* shortToast = toasts.visibleToasts().front();
    EXPECT_EQ(shortToast->textPixelSize(), 14);
    EXPECT_EQ(shortToast->lines(), QStringList{QStringLiteral("Saved")});

    QString longText;
    while (longText.size() < 2000) longText += QStringLiteral("server says lorem ipsum dolor ");
    longText.truncate(2000);
    toasts.error(longText);
    TessarynToastWidget* longToast = toasts.visibleToasts().front();
    EXPECT_EQ(longToast->textPixelSize(), 12);
    EXPECT_EQ(longToast->lines().size(), 12);
    EXPECT_TRUE(longToast->lines().last().endsWith(QChar(0x2026))) << longToast->lines().last().toStdString();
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
        ASSERT_NE(shellToasts(), nullptr);
        ASSERT_EQ(shellToasts()->visibleToasts().size(), 1u);
        EXPECT_EQ(shellToasts()->visibleToasts().front()->parentWidget(), &app.toastLayer());
        EXPECT_EQ(shellToasts()->visibleToasts().front()->accessibleName(), QStringLiteral("from a story"));
        showErrorToast(std::make_exception_ptr(TimeOutAPIException()));
        EXPECT_EQ(shellToasts()->visibleToasts().front()->text(), QStringLiteral("The server request timed out."));
        showErrorToast(std::make_exception_ptr(std::runtime_error("raw")));
        EXPECT_EQ(shellToasts()->visibleToasts().front()->text(), QStringLiteral("An error occurred."));
    }

    ShellToastsRegistration registration(&app.toastLayer(), timers);
    auto* button = new QPushButton(QStringLiteral("under"), &app.toastLayer());
    button->setParent(&app);
    button->setGeometry(app.width() / 2 - 50, 4, 100, 40);  // under the toasts, at the top
    button->show();
    button->raise();
    app.toastLayer().raise();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    registration.toasts().info(QStringLiteral("over the button"));
    const QWidget* toast = registration.toasts().visibleToasts().front();
    const QPoint point = toast->geometry().center();
    ASSERT_TRUE(button->geometry().contains(point));
    QWidget* target = app.childAt(point);
    EXPECT_EQ(target, button);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&app, point));
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace tessaryn_toasts_test
