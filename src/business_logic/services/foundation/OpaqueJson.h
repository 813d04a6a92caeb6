#pragma once

// A JSON value carried as it came (unknown events, partner account data, merge
// sources): immutable, cheap to copy (shared), compared deeply with objects
// regardless of key order, and hashed the same way.

#include "business_logic/services/foundation/Json.h"

#include <functional>
#include <memory>

class OpaqueJson {
public:
    OpaqueJson() : m_value(std::make_shared<const Json>()) {}
    explicit OpaqueJson(Json value) : m_value(std::make_shared<const Json>(std::move(value))) {}

    const Json& json() const { return *m_value; }
    const Json* operator->() const { return m_value.get(); }
    const Json& operator*() const { return *m_value; }

    bool operator==(const OpaqueJson& other) const {
        return m_value == other.m_value || jsonDeepEquals(*m_value, *other.m_value);
    }

private:
    std::shared_ptr<const Json> m_value;
};

template <>
struct std::hash<OpaqueJson> {
    std::size_t operator()(const OpaqueJson& v) const { return jsonDeepHash(v.json()); }
};
