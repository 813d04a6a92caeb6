/*
 * Converts a key pair to and from its JSON file, with read and write doing the plain file work and
 * get and set wrapping them in the caller's lock.
 */
#include "business_logic/platform_and_web_services/local_filesystem/ProDeviceKeyPairFile.h"

#include "business_logic/platform_and_web_services/local_filesystem/AtomicFileWriter.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/foundation/AsyncLock.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <string>
#include <string_view>

namespace ProDeviceKeyPairFile {

std::optional<Base64KeyPair> read(const QString& path) {
    const std::optional<QByteArray> bytes = TessarynFiles::readFile(path);
    if (!bytes) return std::nullopt;
    // Runs before parsing, so the rights are narrowed even when the content turns out to be
    // malformed. If narrowing fails, the exception ends the read and no key pair is returned.
    TessarynFiles::restrictToOwner(path);
    return Base64KeyPair::fromJson(parseJson(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size()))));
}

void write(const QString& path, const Base64KeyPair& keyPair) {
    const std::string text = compactJson(keyPair.toJson());
    AtomicFileWriter::write(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

QCoro::Task<std::optional<Base64KeyPair>> get(AsyncLock& lock, QString name) {
    // The lock is held by reference and must outlive the task.
    SyncScope scope = co_await lock.acquire();
    co_return read(TessarynFiles::getFile(name));
}

QCoro::Task<> set(AsyncLock& lock, QString name, Base64KeyPair keyPair) {
    SyncScope scope = co_await lock.acquire();
    write(TessarynFiles::getFile(name), keyPair);
}

}  // namespace ProDeviceKeyPairFile
