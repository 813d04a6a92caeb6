/*
 * Checks the two values a user's search starts from, the typed text and the filter, through their
 * setters and subscriptions. They differ on repetition: an equal text is not published again,
 * while a filter reset publishes each time.
 */
#include "business_logic/business_state/search/SearchAndFilter.h"

#include <gtest/gtest.h>

namespace {

// Both values are process-wide, so they are reset before and after each test; otherwise a text
// left by one test would reach the next.
class SearchAndFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        setSearch(QString());
        resetFilter();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(SearchAndFilterTest, SearchTextIsKeptAsTypedAndAnEqualTextNotifiesNobody) {
    int calls = 0;
    Subscription subscription = searchState().subscribe([&calls](const QString&) { ++calls; });
    setSearch(QStringLiteral("  Bank/ÉTÉ "));
    EXPECT_EQ(searchState().value(), QStringLiteral("  Bank/ÉTÉ "));
    setSearch(QStringLiteral("  Bank/ÉTÉ "));
    EXPECT_EQ(calls, 1);
    setSearch(QString());
    EXPECT_EQ(calls, 2);
}

TEST_F(SearchAndFilterTest, ResetFilterPublishesANewEmptyFilterEvenWhenNothingWasFiltered) {
    int calls = 0;
    Subscription subscription = credentialFilterState().subscribe([&calls](const CredentialFilterPtr&) { ++calls; });
    const CredentialFilterPtr before = credentialFilterState().value();
    // The old pointer is kept in before, so the new filter can't take its address and the
    // comparison of pointers is meaningful.
    resetFilter();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(credentialFilterState().value(), before);
    EXPECT_FALSE(credentialFilterState().value()->hasFilters());
}

TEST_F(SearchAndFilterTest, RootsOfTheCascade) {
    EXPECT_EQ(CascadeStateNotifier::shared().levelOf(searchState().cascadeIdx()), 0);
    EXPECT_EQ(CascadeStateNotifier::shared().levelOf(credentialFilterState().cascadeIdx()), 0);
}

}  // namespace
