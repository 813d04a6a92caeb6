/*
 * Keeps one flag for the whole process; init() clears it before awaiting the preference, so a
 * failed read leaves it false as well.
 */
#include "business_logic/business_state/app_indicators/Jailbroken.h"

#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"

namespace {

bool& jailbrokenFlag() {
    static bool flag = false;
    return flag;
}

}  // namespace

bool Jailbroken::jailbroken() { return jailbrokenFlag(); }

QCoro::Task<> Jailbroken::init() {
    jailbrokenFlag() = false;
    const bool ignored = co_await JailbreakWarningPersistor::shouldNotShowJailbreakWarning();
    Q_UNUSED(ignored);
}
