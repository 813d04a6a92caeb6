#pragma once

// The emergency-message banner of the application shell: the message shown
// (none: no banner) and whether its text is expanded or only a strip with a
// toggle. Compared by value.

#include "business_logic/external_models/emergency_message/EmergencyMessage.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <cstddef>
#include <optional>

struct EmergencyMessageBannerState {
    bool isExpanded = false;
    std::optional<EmergencyMessage> message;

    bool operator==(const EmergencyMessageBannerState&) const = default;
};

template <>
struct std::hash<EmergencyMessageBannerState> {
    std::size_t operator()(const EmergencyMessageBannerState& state) const;
};

// Collapsed, no message at start; set by the emergency-message stories.
ObservableValue<EmergencyMessageBannerState>& emergencyMessageBannerState();
