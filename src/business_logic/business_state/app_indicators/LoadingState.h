#pragma once

// The full-screen loader that stories show while they work: shown or hidden,
// with an optional message under the spinner. Nothing counts nested uses: the
// first hideLoader() hides it. Equal states compare equal, so showing the
// loader twice with the same message notifies once.

#include "business_logic/services/foundation/ObservableValue.h"

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <optional>

struct LoadingState {
    bool shown = false;
    std::optional<QString> message;

    bool operator==(const LoadingState&) const = default;
};

std::size_t qHash(const LoadingState& state, std::size_t seed = 0) noexcept;

// Hidden at start. UI thread only.
ObservableValue<LoadingState>& loadingStateNotifier();

void showLoader(std::optional<QString> message = std::nullopt);
void hideLoader();
