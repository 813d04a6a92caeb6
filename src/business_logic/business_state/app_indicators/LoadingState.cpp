/*
 * Publishes the loader's state through one observable value, which each call replaces whole:
 * showing without a message drops the earlier one.
 */
#include "business_logic/business_state/app_indicators/LoadingState.h"

#include "business_logic/business_state/UiThread.h"

#include <utility>

std::size_t qHash(const LoadingState& state, std::size_t seed) noexcept {
    seed = qHashMulti(seed, state.shown, state.message.has_value(), state.action.has_value());
    // The action's function is left out: states differing only in it share a hash but compare
    // unequal, while equal states still hash alike.
    if (state.action) seed = qHash(state.action->label, seed);
    return state.message ? qHash(*state.message, seed) : seed;
}

ObservableValue<LoadingState>& loadingStateNotifier() {
    static ObservableValue<LoadingState> value(LoadingState{}, QStringLiteral("loadingStateNotifier"));
    return value;
}

void showLoader(std::optional<QString> message, std::optional<LoaderAction> action) {
    assertUiThread();
    loadingStateNotifier().setValue(LoadingState{true, std::move(message), std::move(action)});
}

void hideLoader() {
    assertUiThread();
    loadingStateNotifier().setValue(LoadingState{false, std::nullopt, std::nullopt});
}
