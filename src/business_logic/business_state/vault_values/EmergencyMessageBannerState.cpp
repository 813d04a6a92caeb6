/*
 * Hashes the banner state and holds its single observable value, which starts from the struct's
 * defaults.
 */
#include "business_logic/business_state/vault_values/EmergencyMessageBannerState.h"

#include <QHashFunctions>

std::size_t std::hash<EmergencyMessageBannerState>::operator()(const EmergencyMessageBannerState& state) const {
    // An absent message counts as 0, so equal states without a message hash alike.
    const std::size_t message = state.message ? std::hash<EmergencyMessage>()(*state.message) : std::size_t{0};
    return qHashMulti(0, state.isExpanded, message);
}

ObservableValue<EmergencyMessageBannerState>& emergencyMessageBannerState() {
    static ObservableValue<EmergencyMessageBannerState> value(EmergencyMessageBannerState{},
                                                              QStringLiteral("emergencyMessageBannerState"));
    return value;
}
