#pragma once

// What runs when the network comes back: the edits every unlocked Pro vault
// queued while offline are uploaded.

#include <QCoroTask>

class TessarynConnectivity;

// Nothing while the application is hidden. Otherwise every unlocked Pro vault,
// in the map's order, one after the other: sync indicator syncing, full
// synchronisation sending only queued edits, indicator success. A vault's
// failure is reported (indicator in failure) and the next vault still runs.
QCoro::Task<> onConnectivityRestored();

// Adds onConnectivityRestored (started without waiting) to the listeners of connectivity.
void installOnConnectivityRestored(TessarynConnectivity& connectivity);
