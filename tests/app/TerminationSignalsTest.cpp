// SIGTERM and SIGINT reach the program from the event loop, never inside the
// signal handler; a SIGINT the process was started with ignored stays
// ignored; the former dispositions come back when the object goes. (The
// program's own end on these signals: ProgramEndTest.)

#include "app/TerminationSignals.h"
#include "support/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace termination_signals_test {

// The disposition of signalNumber now.
void (*dispositionOf(int signalNumber))(int) {
    struct sigaction action {};
    sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}

TEST(TerminationSignalsTest, EachSignalReachesTheHandlerFromTheEventLoop) {
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        const auto former = dispositionOf(signalNumber);
        std::vector<int> received;
        {
            const TerminationSignals taken([&received](int number) { received.push_back(number); });
            ASSERT_TRUE(taken.isActive());
            ASSERT_EQ(std::raise(signalNumber), 0);
            EXPECT_TRUE(received.empty());
            testsupport::spinUntil([&] { return !received.empty(); });
            testsupport::drainEvents();
            EXPECT_EQ(received, std::vector<int>{signalNumber});
        }
        EXPECT_EQ(dispositionOf(signalNumber), former);
    }
}

TEST(TerminationSignalsTest, AnIgnoredInterruptStaysIgnored) {
    const auto formerInterrupt = dispositionOf(SIGINT);
    std::signal(SIGINT, SIG_IGN);
    std::vector<int> received;
    {
        const TerminationSignals taken([&received](int number) { received.push_back(number); });
        EXPECT_EQ(dispositionOf(SIGINT), SIG_IGN);
        ASSERT_EQ(std::raise(SIGINT), 0);
        // SIGTERM is still taken: once it arrives, an interrupt would have too.
        ASSERT_EQ(std::raise(SIGTERM), 0);
        testsupport::spinUntil([&] { return !received.empty(); });
        testsupport::drainEvents();
        EXPECT_EQ(received, std::vector<int>{SIGTERM});
    }
    EXPECT_EQ(dispositionOf(SIGINT), SIG_IGN);
    std::signal(SIGINT, formerInterrupt);
}

}  // namespace termination_signals_test
