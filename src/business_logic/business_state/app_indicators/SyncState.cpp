/*
 * Holds one process-wide observable indicator that the three loader functions overwrite after
 * asserting the UI thread, whatever state it was in before.
 */
#include "business_logic/business_state/app_indicators/SyncState.h"

#include "business_logic/business_state/UiThread.h"

QString toString(SyncState state) {
    switch (state) {
    case SyncState::syncing: return QStringLiteral("SyncState.syncing");
    case SyncState::success: return QStringLiteral("SyncState.success");
    case SyncState::failure: return QStringLiteral("SyncState.failure");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it reads
    // as success, the same as the indicator's starting value.
    return QStringLiteral("SyncState.success");
}

ObservableValue<SyncState>& synchronizationState() {
    static ObservableValue<SyncState> value(SyncState::success, QStringLiteral("synchronizationState"));
    return value;
}

void syncLoaderStart() {
    assertUiThread();
    synchronizationState().setValue(SyncState::syncing);
}

void syncLoaderSuccess() {
    assertUiThread();
    synchronizationState().setValue(SyncState::success);
}

void syncLoaderFailure() {
    assertUiThread();
    synchronizationState().setValue(SyncState::failure);
}
