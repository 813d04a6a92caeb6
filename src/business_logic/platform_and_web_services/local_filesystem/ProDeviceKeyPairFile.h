#pragma once

// The shared rules of the two Pro device key-pair files, which hold private
// keys in clear: the file is the key pair's compact JSON {"public", "private"},
// written owner-only (0600) and atomically; a file found with wider rights (an
// older version's) is still read and narrowed to 0600 on reading.

#include "business_logic/services/cryptography/Base64KeyPair.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class AsyncLock;

namespace ProDeviceKeyPairFile {

// The key pair in the file at path, or none when there is no file. A file that
// is not JSON fails with JsonFormatError, one whose "public" or "private" is
// missing or not a text with JsonTypeError naming that key.
std::optional<Base64KeyPair> read(const QString& path);

void write(const QString& path, const Base64KeyPair& keyPair);

// read and write of the file "v6-" + name inside a section of its lock.
QCoro::Task<std::optional<Base64KeyPair>> get(AsyncLock& lock, QString name);
QCoro::Task<> set(AsyncLock& lock, QString name, Base64KeyPair keyPair);

}  // namespace ProDeviceKeyPairFile
