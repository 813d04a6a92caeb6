#include "business_logic/platform_and_web_services/error_reporter/StackTrace.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

// Not static and not inlined: the stack trace must name it from the program's
// exported symbols.
__attribute__((noinline)) StackTrace stackTraceTestProbe(int skip) {
    StackTrace trace = StackTrace::capture(skip);
    asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
    return trace;
}

TEST(StackTraceTest, CaptureNamesTheCallersInnermostFirst) {
    const StackTrace trace = stackTraceTestProbe(0);
    ASSERT_GE(trace.frames().size(), 2U);
    EXPECT_TRUE(trace.frames()[0].function.startsWith(QStringLiteral("stackTraceTestProbe(int)")))
        << trace.toText().toStdString();
    EXPECT_FALSE(trace.frames()[0].module.isEmpty());
    EXPECT_NE(trace.frames()[0].address, 0U);
    EXPECT_LE(trace.frames().size(), static_cast<std::size_t>(StackTrace::kMaxFrames));

    // skip leaves out the frames above capture's own.
    const StackTrace skipped = stackTraceTestProbe(1);
    ASSERT_FALSE(skipped.isEmpty());
    EXPECT_FALSE(skipped.frames()[0].function.startsWith(QStringLiteral("stackTraceTestProbe")));
}

TEST(StackTraceTest, TextFormReadsBack) {
    const StackTrace trace({
        StackFrame{0x5581c0a1b2c3, QStringLiteral("ServerClient::call(QString const&) const"), QStringLiteral("tessaryn"),
                   0x1b2c3},
        StackFrame{0x7f1e2d3c4b5a, QString(), QStringLiteral("libstdc++.so.6"), 0x2c4b5a},
        StackFrame{0x10, QStringLiteral("(anonymous namespace)::run()"), QString(), 0},
    });
    const QString text = trace.toText();
    EXPECT_EQ(text, QStringLiteral("#0 0x00005581c0a1b2c3 in ServerClient::call(QString const&) const (tessaryn+0x1b2c3)\n"
                                   "#1 0x00007f1e2d3c4b5a in ?? (libstdc++.so.6+0x2c4b5a)\n"
                                   "#2 0x0000000000000010 in (anonymous namespace)::run()"));
    EXPECT_EQ(StackTrace::fromText(text), trace);

    // A trace of another form keeps each line as a frame's function.
    const StackTrace foreign = StackTrace::fromText(QStringLiteral("at main.dart:12\n\n  at zone.dart:3  \n"));
    ASSERT_EQ(foreign.frames().size(), 2U);
    EXPECT_EQ(foreign.frames()[0].function, QStringLiteral("at main.dart:12"));
    EXPECT_EQ(foreign.frames()[1].function, QStringLiteral("at zone.dart:3"));
    EXPECT_TRUE(StackTrace::fromText(QString()).isEmpty());
}
