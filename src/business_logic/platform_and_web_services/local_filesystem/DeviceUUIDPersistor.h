#pragma once

// The device identifier file "v6-uuid": a random version-4 UUID in its
// lower-case 36-character form, no line feed. Made at the first start and
// never changed afterwards.

#include <QCoroTask>
#include <QString>

class AsyncLock;

class DeviceUUIDPersistor {
public:
    static constexpr const char* kFileName = "uuid";

    // The device identifier. When the file is missing, or holds anything but a
    // UUID (empty after a crash, damaged), a new lower-case version-4 UUID is
    // made, written atomically and synced to disk, and returned; replacing an
    // unusable file is logged (without its content).
    static QCoro::Task<QString> get();

    static AsyncLock& lock();
};
