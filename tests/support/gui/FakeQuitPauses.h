#pragma once

// The clock of AppQuit for tests: each pause of the ordered end (its time
// limit, the requests' grace, the polls of the file writers) waits until the
// test has advanced the time past its end.

#include "gui/services/AppQuit.h"

#include "support/AsyncTestSupport.h"

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

class FakeQuitPauses {
public:
    FakeQuitPauses() {
        AppQuit::setPauseForTests([this](std::chrono::milliseconds duration) { return pause(duration); });
    }
    // The pauses still waiting end (the end's run is over by then: they do nothing more).
    ~FakeQuitPauses() {
        for (const Pending& pending : std::exchange(m_pending, {})) pending.gate->open();
        AppQuit::setPauseForTests({});
    }
    FakeQuitPauses(const FakeQuitPauses&) = delete;
    FakeQuitPauses& operator=(const FakeQuitPauses&) = delete;

    void advance(std::chrono::milliseconds duration) {
        now += duration;
        bool opened = true;
        while (opened) {
            opened = false;
            for (std::size_t i = 0; i < m_pending.size(); ++i) {
                if (m_pending[i].due > now) continue;
                const std::shared_ptr<testsupport::Gate> gate = m_pending[i].gate;
                m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
                gate->open();
                opened = true;
                break;
            }
        }
        testsupport::drainEvents();
    }

    std::chrono::milliseconds now{0};

private:
    struct Pending {
        std::chrono::milliseconds due;
        std::shared_ptr<testsupport::Gate> gate;
    };
    QCoro::Task<> pause(std::chrono::milliseconds duration) {
        const auto gate = std::make_shared<testsupport::Gate>();
        m_pending.push_back({now + duration, gate});
        co_await *gate;
    }
    std::vector<Pending> m_pending;
};
