#pragma once

// The announcement of the bridge's port, run once the server listens:
// 1. activeSocketPort := port;
// 2. the port written to the quick-mode cache through the registered
//    BrowserExtensionPortCache (skipped while none is registered), so that it
//    is tried first at the next start;
// 3. the port posted to the personal server ("set-device-socket-port" with
//    the device UUID);
// 4. portSyncedToServer := true.
// A failure is reported under "cacheDeviceSocketPort" and never reaches the
// caller. When it happened while offline, steps 3 and 4 run again once at the
// next offline-to-online change (a failure then reported under
// "cacheDeviceSocketPort/onConnectivityRestoredCallback"); the listener
// removes itself whatever the outcome. A failure while online is not retried.

#include <QCoroTask>

#include <memory>

class TessarynApi;
class TessarynConnectivity;

// Where the quick-mode cache of the pairing flows keeps the port.
class BrowserExtensionPortCache {
public:
    virtual ~BrowserExtensionPortCache() = default;
    // Writes the cache back with this port and the sessions it held (none
    // when there was no cache).
    virtual QCoro::Task<> rememberPort(int port) = 0;
};

// With the connectivity of the run and the registered personal-server client.
QCoro::Task<> cacheDeviceSocketPort(int port);
QCoro::Task<> cacheDeviceSocketPort(int port, TessarynConnectivity& connectivity, std::shared_ptr<TessarynApi> api);
