#pragma once

// Timers of the application's schedules (startAppTimer) that never run by
// themselves: while a FakeAppTimers lives, every timer started is recorded and
// fires when the test says so. Destroying a recorded timer cancels it (the
// record stays, inactive). Restores the previous factory when destroyed.
//
//     FakeAppTimers timers;
//     ...code arms a timer...
//     ASSERT_EQ(timers.activeCount(), 1u);
//     EXPECT_EQ(timers.active(0)->interval, std::chrono::seconds(300));
//     timers.fire(*timers.active(0));

#include "business_logic/services/foundation/AppTimer.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace testsupport {

class FakeAppTimers {
public:
    struct Record {
        std::chrono::milliseconds interval{0};
        AppTimer::Mode mode = AppTimer::Mode::singleShot;
        std::function<void()> onTimeout;
        bool active = true;
        int fired = 0;
    };

    FakeAppTimers() {
        m_previous = setAppTimerFactory([records = m_records](std::chrono::milliseconds interval, AppTimer::Mode mode,
                                                              std::function<void()> onTimeout) {
            auto record = std::make_shared<Record>();
            record->interval = interval;
            record->mode = mode;
            record->onTimeout = std::move(onTimeout);
            records->push_back(record);
            return std::unique_ptr<AppTimer>(std::make_unique<Timer>(record));
        });
    }
    ~FakeAppTimers() { setAppTimerFactory(std::move(m_previous)); }
    FakeAppTimers(const FakeAppTimers&) = delete;
    FakeAppTimers& operator=(const FakeAppTimers&) = delete;

    // Every timer started, in order.
    const std::vector<std::shared_ptr<Record>>& all() const { return *m_records; }
    std::size_t activeCount() const {
        std::size_t n = 0;
        for (const auto& record : *m_records) n += record->active ? 1 : 0;
        return n;
    }
    // The n-th active timer, in start order (null when there are fewer).
    std::shared_ptr<Record> active(std::size_t n) const {
        for (const auto& record : *m_records) {
            if (!record->active) continue;
            if (n == 0) return record;
            --n;
        }
        return nullptr;
    }
    // Runs an active timer's callback as its expiry would (a single-shot one
    // is inactive first).
    static void fire(const std::shared_ptr<Record>& record) {
        if (!record || !record->active) throw std::logic_error("firing a timer that is not active");
        if (record->mode == AppTimer::Mode::singleShot) record->active = false;
        ++record->fired;
        const std::function<void()> callback = record->onTimeout;
        if (callback) callback();
    }
    // Fires every timer active now (those started meanwhile wait).
    void fireAllActive() const {
        std::vector<std::shared_ptr<Record>> now;
        for (const auto& record : *m_records)
            if (record->active) now.push_back(record);
        for (const auto& record : now)
            if (record->active) fire(record);
    }

    // A timer object the factory gave.
    class Timer final : public AppTimer {
    public:
        explicit Timer(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
        ~Timer() override { m_record->active = false; }
        bool isActive() const override { return m_record->active; }
        const std::shared_ptr<Record>& record() const { return m_record; }

    private:
        std::shared_ptr<Record> m_record;
    };

    // The record of a timer the factory gave (null for none or another timer).
    static std::shared_ptr<Record> recordOf(const AppTimer* timer) {
        const auto* fake = dynamic_cast<const Timer*>(timer);
        return fake ? fake->record() : nullptr;
    }

private:
    std::shared_ptr<std::vector<std::shared_ptr<Record>>> m_records =
        std::make_shared<std::vector<std::shared_ptr<Record>>>();
    AppTimerFactory m_previous;
};

}  // namespace testsupport
