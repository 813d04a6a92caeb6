#pragma once

// The full-screen loader that stories show while they work: shown or hidden,
// with an optional message under the spinner and, under it, an optional
// button that stops what the story waits for (run on the UI thread when
// pressed). Nothing counts nested uses: the first hideLoader() hides it. Equal
// states compare equal (a button by its label and its very function), so
// showing the loader twice with the same message notifies once.

#include "business_logic/services/foundation/ObservableValue.h"

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

struct LoaderAction {
    QString label;
    std::shared_ptr<const std::function<void()>> run;

    bool operator==(const LoaderAction& other) const { return label == other.label && run == other.run; }
};

struct LoadingState {
    bool shown = false;
    std::optional<QString> message;
    std::optional<LoaderAction> action;

    bool operator==(const LoadingState&) const = default;
};

std::size_t qHash(const LoadingState& state, std::size_t seed = 0) noexcept;

// Hidden at start. UI thread only.
ObservableValue<LoadingState>& loadingStateNotifier();

void showLoader(std::optional<QString> message = std::nullopt, std::optional<LoaderAction> action = std::nullopt);
void hideLoader();
