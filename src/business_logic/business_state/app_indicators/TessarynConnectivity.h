#pragma once

// Whether the machine is online (true at start), and the callbacks run when
// the network comes back.
//
// On each change of the active connections (from the source):
// 1. the log line "connectivityChange [wifi, vpn]" (the kinds of the change);
// 2. online := the list holds ethernet, wifi, mobile or vpn (other and none
//    alone are offline);
// 3. when the previous change left the machine offline and it is now online,
//    every restored listener runs, in list order; one added meanwhile runs
//    too, one removed before its turn does not. The first change never runs
//    them, even when it says online.
//
// Restored listeners are plain functions: asynchronous work goes through
// fireAndForget and is not waited for. A listener that throws is reported
// and the others still run. Each listener has an id, given when it is added,
// by which it is removed (a one-shot listener may remove itself while it runs).
//
// The Pro engine's onConnectivityRestored must be the first listener: the
// program adds it before anything else does.

#include "business_logic/business_state/app_indicators/ConnectivitySource.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TessarynConnectivity final : public ObservableValue<bool> {
public:
    using RestoredListener = std::function<void()>;
    using ListenerId = std::uint64_t;
    // Writes one line to the local log; the default writes to the shared daily log.
    using LogWriter = std::function<void(const QString&)>;

    // Starts source at once; it feeds this object for as long as it lives.
    explicit TessarynConnectivity(std::unique_ptr<ConnectivitySource> source, LogWriter log = {});
    ~TessarynConnectivity() override;

    ListenerId addConnectivityRestoredListener(RestoredListener listener);
    // Does nothing for an id that is not (or no longer) in the list.
    void removeConnectivityRestoredListener(ListenerId id);
    std::size_t connectivityRestoredListenerCount() const { return m_restored.size(); }

    // True when kinds holds ethernet, wifi, mobile or vpn.
    static bool isOnline(const QList<ConnectionKind>& kinds);

private:
    struct RestoredEntry {
        ListenerId id;
        RestoredListener listener;
    };

    void onConnectivityChanged(const QList<ConnectionKind>& kinds);
    void runRestoredListeners();

    LogWriter m_log;
    std::vector<RestoredEntry> m_restored;  // in order of addition, so by increasing id
    ListenerId m_lastId = 0;
    std::optional<bool> m_previousIsOnline;
    std::unique_ptr<ConnectivitySource> m_source;  // last: stops first
};

// The connectivity of the whole run, over NetworkManager on the system bus,
// created at first use. UI thread only.
TessarynConnectivity& connectivity();
