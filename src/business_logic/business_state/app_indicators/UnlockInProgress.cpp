/*
 * Keeps one process-wide flag in a function-local static, reached through a getter and a setter
 * that both assert the UI thread.
 */
#include "business_logic/business_state/app_indicators/UnlockInProgress.h"

#include "business_logic/business_state/UiThread.h"

namespace {

bool& unlockInProgressFlag() {
    static bool flag = false;
    return flag;
}

}  // namespace

bool unlockInProgress() {
    assertUiThread();
    return unlockInProgressFlag();
}

void setUnlockInProgress(bool inProgress) {
    assertUiThread();
    unlockInProgressFlag() = inProgress;
}
