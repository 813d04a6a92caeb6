#include "business_logic/platform_and_web_services/local_filesystem/FileWriteFaults.h"

#include <atomic>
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
        std::lock_guard lock(g_writeFaultsMutex);
        injector = g_writeFaults;
    }
    return injector ? (*injector)(fileName) : 0;
}

}  // namespace FileWriteFaults
