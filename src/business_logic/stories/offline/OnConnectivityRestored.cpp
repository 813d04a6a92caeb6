#include "business_logic/stories/offline/OnConnectivityRestored.h"

#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"
#include "business_logic/services/foundation/NotImplementedError.h"

QCoro::Task<> onConnectivityRestored() {
    throw NotImplementedError("onConnectivityRestored");
    co_return;
}

void installOnConnectivityRestored(TessarynConnectivity&) { throw NotImplementedError("installOnConnectivityRestored"); }
