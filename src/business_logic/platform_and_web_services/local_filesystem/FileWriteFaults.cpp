/*
 * Writes a byte array to a descriptor and returns 0 or an errno value; an injector set by tests
 * can supply the error before each system call.
 */
#include "business_logic/platform_and_web_services/local_filesystem/FileWriteFaults.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

namespace {

std::mutex g_writeFaultsMutex;
std::shared_ptr<const FileWriteFaults::Injector> g_writeFaults;
// Read without the mutex on every write: false in the program.
std::atomic<bool> g_writeFaultsSet{false};

}  // namespace

namespace FileWriteFaults {

void setWriteFaultsForTests(Injector injector) {
    std::lock_guard lock(g_writeFaultsMutex);
    g_writeFaults = injector ? std::make_shared<const Injector>(std::move(injector)) : nullptr;
    g_writeFaultsSet.store(g_writeFaults != nullptr, std::memory_order_release);
}

int injectedError(const QString& fileName) {
    if (!g_writeFaultsSet.load(std::memory_order_acquire)) return 0;
    std::shared_ptr<const Injector> injector;
    {
        // Copied under the mutex but called outside it: the injector may then replace itself, and
        // the copy keeps it alive meanwhile.
        std::lock_guard lock(g_writeFaultsMutex);
        injector = g_writeFaults;
    }
    return injector ? (*injector)(fileName) : 0;
}

int writeFrom(int fd, const QByteArray& bytes, qsizetype& done, const QString& fileName) {
    while (done < bytes.size()) {
        if (const int injected = injectedError(fileName); injected != 0) return injected;
        // A write may be partial: if 4 of 10 bytes are taken, done becomes 4 and the next turn
        // asks for the other 6.
        const ssize_t written = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno != 0 ? errno : EIO;
        }
        // No errno comes with zero bytes, and retrying could loop forever.
        if (written == 0) return ENOSPC;
        done += written;
    }
    return 0;
}

}  // namespace FileWriteFaults
