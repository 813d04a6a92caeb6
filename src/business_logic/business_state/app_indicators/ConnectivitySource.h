#pragma once

// Where the changes of the machine's network connections come from: each
// change is the list of the kinds of the active connections ([none] when
// there is none), and two consecutive changes never carry equal lists.

#include <QList>
#include <QString>

#include <functional>

enum class ConnectionKind { ethernet, wifi, mobile, vpn, other, none };

// "ethernet", "wifi", "mobile", "vpn", "other", "none".
QString toString(ConnectionKind kind);
// "[wifi, vpn]".
QString toString(const QList<ConnectionKind>& kinds);

class ConnectivitySource {
public:
    using ChangeListener = std::function<void(const QList<ConnectionKind>&)>;

    virtual ~ConnectivitySource() = default;

    // Starts delivering changes to onChange (on the UI thread), the first one
    // as soon as the current list is known. Called once.
    virtual void start(ChangeListener onChange) = 0;
};
