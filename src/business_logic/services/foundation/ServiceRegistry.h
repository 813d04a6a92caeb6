#pragma once

// Process-wide singletons, registered once at start-up and looked up by type at
// the moment they are needed (callers never keep them). Tests replace entries.
//
// The registry is the one owner of the services of the run, and it releases
// them in one order: the program's end calls releaseAll (while the
// application object still exists), which releases the latest registered
// first, so that a service goes before those it was built on. The registry of
// the process is never destroyed itself: no service is ever destroyed by a
// static destructor after main has returned, nor by an exit() during the run.
// A service is always released outside the registry's lock: its destructor
// may still look up the services registered before it.

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

class ServiceRegistry {
public:
    // The registry of the process. Tests may also make registries of their own.
    static ServiceRegistry& instance();
    ServiceRegistry() = default;
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    // Registers service (it counts as the latest registered), releasing the
    // one it replaces.
    template <class T>
    void registerService(std::shared_ptr<T> service) {
        std::shared_ptr<void> replaced;
        {
            std::lock_guard lock(m_mutex);
            Entry& entry = m_services[std::type_index(typeid(T))];
            replaced = std::exchange(entry.service, std::move(service));
            entry.order = ++m_lastOrder;
        }
    }

    template <class T>
    void unregisterService() {
        std::shared_ptr<void> released;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_services.find(std::type_index(typeid(T)));
            if (it == m_services.end()) return;
            released = std::move(it->second.service);
            m_services.erase(it);
        }
    }

    // nullptr when nothing of that type is registered.
    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(m_mutex);
        auto it = m_services.find(std::type_index(typeid(T)));
        if (it == m_services.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second.service);
    }

    // Unregisters every service, one at a time, the latest registered first.
    void releaseAll();

private:
    struct Entry {
        std::shared_ptr<void> service;
        uint64_t order = 0;
    };

    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, Entry> m_services;
    uint64_t m_lastOrder = 0;
};
