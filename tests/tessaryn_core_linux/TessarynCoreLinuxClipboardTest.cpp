/*
 * Checks how TessarynCoreLinux removes sensitive copies from the system clipboard, without waiting
 * in real time. SecureClipboard hands a sensitive copy to the registered platform, which asks its
 * injected scheduler for a clearing 45 seconds later. The fixture supplies a scheduler on a
 * hand-moved clock, so a test copies, advances the clock and then reads both the real clipboard
 * and the recorded entries. The last test uses the event loop's own scheduler instead.
 */
#include "tessaryn_core_linux/TessarynCoreLinux.h"

#include "business_logic/platform_and_web_services/platform/SecureClipboard.h"
#include "business_logic/platform_and_web_services/platform/SystemClipboard.h"
#include "business_logic/services/foundation/NotImplementedError.h"

#include "support/AsyncTestSupport.h"
#include "support/QtPrinters.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A scheduler on a clock the test moves by hand.
class ClipboardFakeClock {
public:
    // One scheduled call, with its due time counted from the clock's zero. The clock and the
    // handle share it, so a test can still read the flags after the platform has dropped the
    // handle.
    struct Entry {
        std::chrono::milliseconds due;
        std::function<void()> call;
        bool cancelled = false;
        bool fired = false;
    };

    // The returned function keeps a pointer to this clock, so the clock must outlive whatever
    // holds the scheduler.
    TessarynCoreLinux::Scheduler scheduler() {
        return [this](std::chrono::milliseconds delay, std::function<void()> call) {
            auto entry = std::make_shared<Entry>(Entry{m_now + delay, std::move(call)});
            m_entries.push_back(entry);
            return std::unique_ptr<TessarynCoreLinux::ScheduledCall>(std::make_unique<Call>(entry));
        };
    }

    // Moves the clock forward, running every call that falls due on the way.
    void advance(std::chrono::milliseconds by) {
        const auto target = m_now + by;
        // Searches again after each call, because a call may schedule or cancel others. Of entries
        // due at the same time, the one scheduled first runs first.
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& e : m_entries) {
                if (!e->cancelled && !e->fired && e->due <= target && (!next || e->due < next->due)) next = e;
            }
            if (!next) break;
            // Time stands at the due moment during the call, so a delay requested inside it counts
            // from there and not from the target.
            m_now = next->due;
            // Set before the call, since the call may destroy its own handle, which would
            // otherwise mark the entry as cancelled.
            next->fired = true;
            next->call();
        }
        m_now = target;
    }

    // Entries are never removed, so the size counts every call ever scheduled, in order, including
    // fired and cancelled ones.
    const std::vector<std::shared_ptr<Entry>>& entries() const { return m_entries; }

private:
    class Call final : public TessarynCoreLinux::ScheduledCall {
    public:
        explicit Call(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        // Dropping the handle is how a call is cancelled; after it has fired, this changes
        // nothing.
        ~Call() override {
            if (!m_entry->fired) m_entry->cancelled = true;
        }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    std::chrono::milliseconds m_now{0};
    std::vector<std::shared_ptr<Entry>> m_entries;
};

class TessarynCoreLinuxClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Gives the clipboard a known text, so nothing left by an earlier test can satisfy an
        // expectation.
        SystemClipboard::putPlainText(QStringLiteral("before the test"));
        TessarynCorePlatform::setInstance(platform);
    }
    void TearDown() override { TessarynCorePlatform::setInstance(nullptr); }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }
    // KDE's clipboard tools read this MIME type to recognise passwords.
    static bool clipboardHasHint() {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->data(QStringLiteral("x-kde-passwordManagerHint")) == "secret";
    }

    // Must stay declared before platform, whose initialiser calls clock.scheduler(), and which is
    // then destroyed first.
    ClipboardFakeClock clock;
    std::shared_ptr<TessarynCoreLinux> platform = std::make_shared<TessarynCoreLinux>(clock.scheduler());
};

}  // namespace

TEST_F(TessarynCoreLinuxClipboardTest, ASensitiveCopyIsClearedFortyFiveSecondsLater) {
    // The first flag marks the text as sensitive, the second says whether the secure clipboard is
    // on.
    SecureClipboard::set(QStringLiteral("pa55word"), true, true);
    EXPECT_EQ(clipboardText(), "pa55word");
    EXPECT_TRUE(clipboardHasHint());
    ASSERT_EQ(clock.entries().size(), 1u);
    EXPECT_EQ(clock.entries()[0]->due, 45s);

    clock.advance(44999ms);
    EXPECT_EQ(clipboardText(), "pa55word");
    EXPECT_TRUE(platform->hasPendingClipboardClearing());
    clock.advance(1ms);
    EXPECT_EQ(clipboardText(), "");
    EXPECT_FALSE(platform->hasPendingClipboardClearing());
}

TEST_F(TessarynCoreLinuxClipboardTest, ANewerSensitiveCopyCancelsTheFirstClearingAndIsClearedAfterItsOwnDelay) {
    SecureClipboard::set(QStringLiteral("first"), true, true);
    clock.advance(30s);
    SecureClipboard::set(QStringLiteral("second"), true, true);
    ASSERT_EQ(clock.entries().size(), 2u);
    EXPECT_TRUE(clock.entries()[0]->cancelled);
    // Copied at 30 s, so due at 30 + 45 = 75 s.
    EXPECT_EQ(clock.entries()[1]->due, 75s);

    clock.advance(15s);  // 45 s after the first copy
    EXPECT_EQ(clipboardText(), "second");
    clock.advance(29999ms);
    EXPECT_EQ(clipboardText(), "second");
    clock.advance(1ms);  // 45 s after the second copy
    EXPECT_EQ(clipboardText(), "");
}

TEST_F(TessarynCoreLinuxClipboardTest, AClipboardTheUserChangedMeanwhileIsLeftAlone) {
    SecureClipboard::set(QStringLiteral("pa55word"), true, true);
    clock.advance(10s);
    QGuiApplication::clipboard()->setText(QStringLiteral("copied by the user"));
    clock.advance(35s);
    EXPECT_EQ(clipboardText(), "copied by the user");
    // The due call has run and found a different text; the clearing counts as done although
    // nothing was cleared.
    EXPECT_FALSE(platform->hasPendingClipboardClearing());

    // A plain copy through the service counts as a change too.
    SecureClipboard::set(QStringLiteral("pa55word"), true, true);
    SecureClipboard::set(QStringLiteral("a login"), false, true);
    clock.advance(45s);
    EXPECT_EQ(clipboardText(), "a login");
}

TEST_F(TessarynCoreLinuxClipboardTest, WithTheSecureClipboardOffASensitiveCopyStaysAndStillCarriesTheHint) {
    SecureClipboard::set(QStringLiteral("first"), true, true);
    SecureClipboard::set(QStringLiteral("kept"), true, false);
    EXPECT_TRUE(clock.entries()[0]->cancelled);  // the pending clearing of the first copy is gone too
    // Still one entry: the second copy scheduled nothing.
    EXPECT_EQ(clock.entries().size(), 1u);
    EXPECT_FALSE(platform->hasPendingClipboardClearing());
    clock.advance(1h);
    EXPECT_EQ(clipboardText(), "kept");
    EXPECT_TRUE(clipboardHasHint());
}

TEST_F(TessarynCoreLinuxClipboardTest, OnlySensitiveCopiesCarryThePasswordManagerHint) {
    SecureClipboard::set(QStringLiteral("a login"), false, true);
    EXPECT_EQ(clipboardText(), "a login");
    EXPECT_FALSE(clipboardHasHint());
    EXPECT_TRUE(clock.entries().empty());

    SecureClipboard::set(QStringLiteral("pa55word"), true, true);
    EXPECT_TRUE(clipboardHasHint());
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->text(), "pa55word");
}

TEST_F(TessarynCoreLinuxClipboardTest, QuittingWithAClearingPendingClearsAtOnce) {
    SecureClipboard::set(QStringLiteral("pa55word"), true, true);
    // Emits the signal by name without ending the application; the direct connection runs its
    // receivers before the call returns.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(clipboardText(), "");
    EXPECT_FALSE(platform->hasPendingClipboardClearing());
    // Cancelled and not fired: the clearing was done at once, outside the clock.
    EXPECT_TRUE(clock.entries()[0]->cancelled);

    // Nothing pending: quitting leaves the clipboard as it is.
    SecureClipboard::set(QStringLiteral("kept"), true, false);
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(clipboardText(), "kept");

    // Nor does it clear a text the user copied over the pending secret.
    SecureClipboard::set(QStringLiteral("pa55word"), true, true);
    QGuiApplication::clipboard()->setText(QStringLiteral("copied by the user"));
    platform->finishPendingClipboardClearing();
    EXPECT_EQ(clipboardText(), "copied by the user");
}

TEST_F(TessarynCoreLinuxClipboardTest, WithoutAPlatformASensitiveCopyFailsAndAPlainOneWorks) {
    TessarynCorePlatform::setInstance(nullptr);
    EXPECT_THROW(SecureClipboard::set(QStringLiteral("pa55word"), true, true), NotImplementedError);
    // The failed copy must leave the previous text in place.
    EXPECT_EQ(clipboardText(), "before the test");
    SecureClipboard::set(QStringLiteral("plain"), false, true);
    EXPECT_EQ(clipboardText(), "plain");
}

TEST(TessarynCoreLinuxSchedulerTest, TheEventLoopSchedulerRunsOnceAndADroppedCallNeverRuns) {
    const auto schedule = TessarynCoreLinux::eventLoopScheduler();
    int firstRuns = 0;
    int droppedRuns = 0;
    // The handle has to be kept, because dropping it would cancel the call.
    auto first = schedule(1ms, [&] { ++firstRuns; });
    auto dropped = schedule(1ms, [&] { ++droppedRuns; });
    dropped.reset();
    testsupport::spinUntil([&] { return firstRuns > 0; });
    testsupport::drainEvents();
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(droppedRuns, 0);
}
