/*
 * Drives the loader and the synchronisation indicator through their free functions and compares
 * the recorded notifications with the expected ones. Both keep their state for the whole process,
 * so what an earlier test leaves behind matters. In both, setting a state equal to the current one
 * notifies nobody.
 */
#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"

#include <gtest/gtest.h>

#include <QSet>

#include <vector>

namespace {

TEST(LoadingStateTest, theLoaderNotifiesOnlyWhenWhatItShowsChanges) {
    // Puts the shared loader into its hidden state before subscribing, so the first recorded entry
    // comes from the first showLoader.
    hideLoader();
    std::vector<LoadingState> seen;
    Subscription subscription = loadingStateNotifier().subscribe([&](const LoadingState& s) { seen.push_back(s); });

    showLoader(QStringLiteral("Synchronising"));
    showLoader(QStringLiteral("Synchronising"));  // equal: nobody told
    showLoader();                                   // no message: another state
    showLoader(QStringLiteral("Saving"));
    hideLoader();
    hideLoader();  // equal: nobody told
    EXPECT_EQ(seen, (std::vector<LoadingState>{{true, QStringLiteral("Synchronising")},
                                               {true, std::nullopt},
                                               {true, QStringLiteral("Saving")},
                                               {false, std::nullopt}}));
    // A default-constructed state equals the hidden loader without a message.
    EXPECT_EQ(loadingStateNotifier().value(), LoadingState{});
}

TEST(LoadingStateTest, equalStatesHashAlike) {
    // The two entries with "a" collapse into one, so five entries leave four. An empty QString is
    // still a message and stays distinct from std::nullopt.
    const QSet<LoadingState> states{{true, QStringLiteral("a")}, {true, QStringLiteral("a")}, {true, std::nullopt},
                                    {false, std::nullopt}, {true, QString()}};
    EXPECT_EQ(states.size(), 4);
}

TEST(SyncStateTest, theIndicatorFollowsTheStoriesAndHasItsTextForm) {
    // Needs the indicator untouched, or left at success, by whatever ran before in this process.
    EXPECT_EQ(synchronizationState().value(), SyncState::success);
    std::vector<SyncState> seen;
    Subscription subscription = synchronizationState().subscribe([&](const SyncState& s) { seen.push_back(s); });
    syncLoaderStart();
    syncLoaderFailure();
    syncLoaderFailure();
    syncLoaderStart();
    syncLoaderSuccess();
    // Five calls give four entries, because the second failure repeats the current state.
    EXPECT_EQ(seen, (std::vector<SyncState>{SyncState::syncing, SyncState::failure, SyncState::syncing,
                                            SyncState::success}));
    EXPECT_EQ(toString(SyncState::syncing), QStringLiteral("SyncState.syncing"));
    EXPECT_EQ(toString(SyncState::success), QStringLiteral("SyncState.success"));
    EXPECT_EQ(toString(SyncState::failure), QStringLiteral("SyncState.failure"));
}

}  // namespace
