/*
 * Hands every caller the same function-local static lock, whichever engine asks.
 */
#include "business_logic/business_state/app_indicators/SyncLock.h"

AsyncLock& syncLock() {
    static AsyncLock lock;
    return lock;
}
