#pragma once

// Process-wide singletons, registered once at start-up and looked up by type at
// the moment they are needed (callers never keep them). Tests replace entries.

#include <QtGlobal>

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

class ServiceRegistry {
public:
    static ServiceRegistry& instance();

    template <class T>
    void registerService(std::shared_ptr<T> service) {
        std::lock_guard lock(m_mutex);
        m_services[std::type_index(typeid(T))] = std::move(service);
    }

    template <class T>
    void unregisterService() {
        std::lock_guard lock(m_mutex);
        m_services.erase(std::type_index(typeid(T)));
    }

    // nullptr when nothing of that type is registered.
    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(m_mutex);
        auto it = m_services.find(std::type_index(typeid(T)));
        if (it == m_services.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

private:
    ServiceRegistry() = default;
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_services;
};
