#pragma once

// The program's start for the tests of this program: the business logic's
// steps as the program builds them, with the platform flags fetched once per
// process (a second fetch is refused), the browser-extension bridge
// registered but not started (started, it would announce its port to the
// deployment's personal server; its start has its own tests), and no
// automatic lock (it would outlive the test and lock the vaults of the next
// ones while no window is active; it has its own tests).

#include "app/StartSteps.h"

#include <QCoroTask>

#include <functional>

namespace programtest {

// Whether a start of this process has fetched the platform flags.
inline bool g_platformFlagsFetched = false;

inline std::function<QCoro::Task<>()> oncePerProcess(std::function<QCoro::Task<>()> step) {
    return [step = std::move(step)]() -> QCoro::Task<> {
        if (g_platformFlagsFetched) co_return;
        g_platformFlagsFetched = true;
        co_await step();
    };
}

// The program's business-logic steps for a test (no host messenger).
inline BusinessLogicSteps programBusinessLogic() {
    BusinessLogicSteps logic = BusinessLogicSteps::production(nullptr);
    logic.platformChecks = oncePerProcess(logic.platformChecks);
    logic.startServerSocket = [] {};
    logic.autolockWatcher = [] {};
    return logic;
}

}  // namespace programtest
