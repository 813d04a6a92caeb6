// The report of an emptied route stack, and the vault list that refills it.

#include "gui/app/RouteStackMonitor.h"

#include "gui/app/App.h"
#include "gui/pages/vault_list/VaultListScreen.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Drives a RouteStackMonitor by hand through scripted pushes, pops and replaces, then a whole App
// through its navigator. In the first test a case pairs a list of steps with the reports expected
// of them; the loop turns the steps into calls on the monitor, then compares what the recording
// reporter caught and how often the emptied callback ran. The second test follows the same report
// to its effect: popping the app's single screen has to be reported first, then answered with a
// new vault list.
struct Step {
    enum Kind { push, pop, replace } kind;
    QString route;
    QString other;  // pop: the route below; replace: the old route
};

// An unset previousRoute means that the hint must be absent from the report, which is not the same
// as present and empty.
struct Report {
    QString trigger;
    QVariantList stackBefore;
    std::optional<QString> previousRoute;
};

// The monitor goes by what it was told, not by what lies below: in the first case A is popped with
// Home under it and still reports, since A is the one route it saw pushed.
TEST(RouteStackMonitorTest, AnEmptiedStackIsReportedOnceBetweenTwoPushes) {
    const QVariant null;
    const struct {
        const char* title;
        std::vector<Step> steps;
        std::vector<Report> reports;
    } cases[] = {
        {"an emptying pop reports, with the route below when there is one",
         {{Step::push, "A", ""}, {Step::pop, "A", "Home"}},
         {{"didPop", {"A"}, "Home"}}},
        {"a second emptying pop reports nothing",
         {{Step::push, "A", ""}, {Step::pop, "A", ""}, {Step::pop, "Home", ""}},
         {{"didPop", {"A"}, std::nullopt}}},
        {"a push, then another emptying pop, reports again",
         {{Step::push, "A", ""}, {Step::pop, "A", ""}, {Step::push, "B", ""}, {Step::push, "C", ""},
          {Step::pop, "C", "B"}, {Step::pop, "B", ""}},
         {{"didPop", {"A"}, std::nullopt}, {"didPop", {"B"}, std::nullopt}}},
        {"the snapshot is taken before the pop, in push order",
         {{Step::push, "A", ""}, {Step::push, "B", ""}, {Step::pop, "B", "A"}, {Step::pop, "A", ""}},
         {{"didPop", {"A"}, std::nullopt}}},
        {"an unnamed route is a null entry",
         {{Step::push, "", ""}, {Step::pop, "", ""}},
         {{"didPop", {null}, std::nullopt}}},
        {"a pop before any push never reports", {{Step::pop, "A", ""}, {Step::pop, "B", ""}}, {}},
        {"a replace never reports",
         {{Step::push, "A", ""}, {Step::replace, "B", "A"}, {Step::replace, "C", "B"}},
         {}},
    };
    for (const auto& c : cases) {
        ScopedRecordingReporter reporter;
        int emptied = 0;
        RouteStackMonitor monitor([&emptied] { ++emptied; });
        // Routes by name, created on first mention (never pushed on a navigator).
        std::map<QString, std::unique_ptr<Route>> routes;
        // Gives the same object for the same name, so a pop hands the monitor the pointer its push
        // did. An empty name gets a Route built without one; the entry then exists, so the second
        // line leaves it alone.
        auto route = [&routes](const QString& name) -> Route* {
            if (name.isEmpty() && !routes.count(name)) routes[name] = std::make_unique<Route>();
            if (!routes.count(name)) routes[name] = std::make_unique<Route>(name);
            return routes[name].get();
        };
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case Step::push:
                    monitor.didPush(route(step.route), nullptr);
                    break;
                case Step::pop:
                    // An empty other stands for no route below, told to the monitor as a null
                    // pointer.
                    monitor.didPop(route(step.route), step.other.isEmpty() ? nullptr : route(step.other));
                    break;
                case Step::replace:
                    monitor.didReplace(route(step.route), route(step.other));
                    break;
            }
        }
        // Stops on a wrong count, because the loop below indexes the recorded reports by the
        // expected ones.
        ASSERT_EQ(reporter->reports.size(), c.reports.size()) << c.title;
        EXPECT_EQ(emptied, static_cast<int>(c.reports.size())) << c.title;
        for (std::size_t i = 0; i < c.reports.size(); ++i) {
            const RecordingErrorReporter::Report& made = reporter->reports[i];
            EXPECT_EQ(made.context, QStringLiteral("RouteStackMonitor")) << c.title;
            EXPECT_EQ(made.message, QStringLiteral("Navigator stack became empty")) << c.title;
            EXPECT_EQ(made.hints.value("trigger").toString(), c.reports[i].trigger) << c.title;
            EXPECT_EQ(made.hints.value("stackBefore").toList(), c.reports[i].stackBefore) << c.title;
            EXPECT_EQ(made.hints.contains("previousRoute"), c.reports[i].previousRoute.has_value()) << c.title;
            if (c.reports[i].previousRoute) {
                EXPECT_EQ(made.hints.value("previousRoute").toString(), *c.reports[i].previousRoute) << c.title;
            }
        }
    }
}

TEST(RouteStackMonitorTest, AppRefillsAnEmptiedStackWithAVaultListAfterTheReport) {
    guitest::ScopedShellFakes fakes;
    ScopedRecordingReporter reporter;
    App app;
    guitest::showActive(app);
    Route* firstList = app.navigator().top();
    ASSERT_NE(dynamic_cast<VaultListScreen*>(firstList), nullptr);
    EXPECT_EQ(app.navigator().routeNames(), QStringList{"VaultListScreen"});

    // The report is examined before the test drains events, so pop() has to make it by itself; the
    // refill has until after the drain.
    app.navigator().pop();
    ASSERT_EQ(reporter->reports.size(), 1U);
    EXPECT_EQ(reporter->reports[0].hints.value("stackBefore").toList(), QVariantList{"VaultListScreen"});
    testsupport::drainEvents();
    ASSERT_EQ(app.navigator().depth(), 1);
    EXPECT_NE(dynamic_cast<VaultListScreen*>(app.navigator().top()), nullptr);
    EXPECT_TRUE(app.navigator().top()->isVisible());
    // The navigation log has a line per change.
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("Navigation: pop VaultListScreen")));
    // Two pushes: the list the app opened with and the one that took its place. A list merely left
    // standing would give one.
    EXPECT_EQ(reporter->logs.count(QStringLiteral("Navigation: push VaultListScreen")), 2);
}

}  // namespace
