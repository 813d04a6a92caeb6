#pragma once

// A secret store held in memory for the browser-extension session keys, put
// in place while it lives (the previous store back when destroyed). It may
// act as if no secret store were reachable; it counts the operations and may
// hold them (CountingSessionSecretStore).

#include "support/CountingSessionSecretStore.h"

#include <QHash>

#include <memory>

namespace testsupport {

class MemorySessionSecretStore final : public CountingSessionSecretStore {
public:
    QHash<QString, QString> items;
    bool unavailable = false;

protected:
    QCoro::Task<Outcome> doWrite(QString sessionId, QString secret) override {
        if (unavailable) co_return Outcome::unavailable;
        items.insert(sessionId, secret);
        co_return Outcome::ok;
    }
    QCoro::Task<ReadResult> doRead(QString sessionId) override {
        if (unavailable) co_return ReadResult{Outcome::unavailable, {}};
        const auto found = items.constFind(sessionId);
        if (found == items.constEnd()) co_return ReadResult{Outcome::notFound, {}};
        co_return ReadResult{Outcome::ok, *found};
    }
    QCoro::Task<Outcome> doRemove(QString sessionId) override {
        if (unavailable) co_return Outcome::unavailable;
        items.remove(sessionId);
        co_return Outcome::ok;
    }
};

// Installs a MemorySessionSecretStore for a test's lifetime.
struct ScopedMemorySecretStore {
    ScopedMemorySecretStore() { SessionSecretStore::setCurrent(store); }
    ~ScopedMemorySecretStore() { SessionSecretStore::setCurrent(nullptr); }
    MemorySessionSecretStore* operator->() const { return store.get(); }
    std::shared_ptr<MemorySessionSecretStore> store = std::make_shared<MemorySessionSecretStore>();
};

}  // namespace testsupport
