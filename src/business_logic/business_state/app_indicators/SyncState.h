#pragma once

// The synchronisation indicator: a story sets it to syncing before a call that
// synchronises and to success or failure after it.

#include "business_logic/services/foundation/ObservableValue.h"

#include <QString>

enum class SyncState { syncing, success, failure };

// "SyncState." followed by the value's name ("SyncState.syncing").
QString toString(SyncState state);

// success at start. UI thread only.
ObservableValue<SyncState>& synchronizationState();

void syncLoaderStart();
void syncLoaderSuccess();
void syncLoaderFailure();
