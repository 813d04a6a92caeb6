/*
 * Derives one flag from the hold count and the two window flags, computing it afresh from their
 * current values whenever one of the three notifies.
 */
#include "business_logic/business_state/app_indicators/AutolockHold.h"

#include "business_logic/business_state/app_indicators/AppVisibility.h"

namespace {

bool computeShownForAutolock() {
    return autolockHoldCount().value() > 0 || (isAppVisibleNotifier().value() && isAppActiveNotifier().value());
}

}  // namespace

ObservableValue<int>& autolockHoldCount() {
    static ObservableValue<int> value(0, QStringLiteral("autolockHoldCount"));
    return value;
}

ObservableValue<bool>& isAppShownForAutolock() {
    // Members are initialised in the order written, so value exists before the callbacks that set
    // it; the static object stays in place, which keeps the captured this valid.
    struct Derived {
        ObservableValue<bool> value{computeShownForAutolock(), QStringLiteral("isAppShownForAutolock")};
        Subscription visible = isAppVisibleNotifier().subscribe([this](const bool&) { update(); });
        Subscription active = isAppActiveNotifier().subscribe([this](const bool&) { update(); });
        Subscription holds = autolockHoldCount().subscribe([this](const int&) { update(); });
        void update() { value.setValue(computeShownForAutolock()); }
    };
    static Derived derived;
    return derived.value;
}

AutolockHold::AutolockHold() {
    (void)isAppShownForAutolock();  // follows the count from now on
    // Holds nest: with two alive the count is 2, and destroying one leaves 1, which still keeps
    // the flag true.
    autolockHoldCount().setValue(autolockHoldCount().value() + 1);
}

AutolockHold::~AutolockHold() { autolockHoldCount().setValue(autolockHoldCount().value() - 1); }
