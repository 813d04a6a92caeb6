#pragma once

// Turns Nagle's algorithm off on this process's TCP connections to a port.
//
// Qt's HTTP client leaves Nagle's algorithm on and gives no access to its
// sockets. At the end of a large request body, the last partial segment then
// waits until the server acknowledges the data before it, and servers delay
// that acknowledgement (40 ms on Linux, up to 200 ms elsewhere): every large
// upload ended with such a pause. Turning TCP_NODELAY on once the body has
// been handed to the socket sends that segment at once, and the connection
// keeps the option for its later requests.
//
// The sockets are found among the process's open descriptors by their peer's
// port. Only connected TCP sockets are touched, and only their TCP_NODELAY
// option, which changes how the data are cut into segments, never the data:
// setting it on another connection to the same port is harmless.

#include <QtGlobal>

class TcpLowDelay {
public:
    // Turns TCP_NODELAY on for every connected TCP socket of this process
    // whose peer listens on peerPort; returns how many were turned on
    // (those that had it already are not counted).
    static int applyToConnectionsTo(quint16 peerPort);
};
