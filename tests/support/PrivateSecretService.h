#pragma once

// Tests against the desktop's real secret store run under ctest on a private
// session bus with an unlocked keyring daemon (tests/CMakeLists.txt), which
// says so with TESSARYN_PRIVATE_SECRET_SERVICE=1; other runs skip them.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

namespace testsupport {

inline bool onPrivateSecretServiceBus() { return qgetenv("TESSARYN_PRIVATE_SECRET_SERVICE") == "1"; }

// The keyring daemon was started before this program; its name may come on
// the bus a moment later. Whether it came.
inline bool waitForSecretService() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && QTest::qWaitFor([bus] { return bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); },
                                  30'000);
}

}  // namespace testsupport
