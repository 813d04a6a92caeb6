#pragma once

// A secret store for the browser-extension session keys that counts the
// operations asked of it (and how many ran at once) and may hold each of them
// at a gate, as a store that does not answer. The operations themselves are
// those of another store (the desktop's, for instance), or a subclass's.

#include "business_logic/platform_and_web_services/platform/SessionSecretStore.h"

#include "support/AsyncTestSupport.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace testsupport {

class CountingSessionSecretStore : public SessionSecretStore {
public:
    explicit CountingSessionSecretStore(std::shared_ptr<SessionSecretStore> inner = nullptr) : m_inner(std::move(inner)) {}

    QCoro::Task<Outcome> write(QString sessionId, QString secret) final {
        ++writes;
        const Running busy(*this);
        if (hold) co_await *hold;
        QCoro::Task<Outcome> operation = doWrite(std::move(sessionId), std::move(secret));
        co_return co_await std::move(operation);
    }
    QCoro::Task<ReadResult> read(QString sessionId) final {
        ++reads;
        const Running busy(*this);
        if (hold) co_await *hold;
        QCoro::Task<ReadResult> operation = doRead(std::move(sessionId));
        co_return co_await std::move(operation);
    }
    QCoro::Task<Outcome> remove(QString sessionId) final {
        ++removes;
        const Running busy(*this);
        if (hold) co_await *hold;
        QCoro::Task<Outcome> operation = doRemove(std::move(sessionId));
        co_return co_await std::move(operation);
    }

    // While set, every operation waits for this gate to open.
    Gate* hold = nullptr;
    // The operations asked so far, those running now and the most that ran at once.
    int writes = 0;
    int reads = 0;
    int removes = 0;
    int runningNow = 0;
    int mostRunning = 0;

protected:
    virtual QCoro::Task<Outcome> doWrite(QString sessionId, QString secret) { return m_inner->write(sessionId, secret); }
    virtual QCoro::Task<ReadResult> doRead(QString sessionId) { return m_inner->read(sessionId); }
    virtual QCoro::Task<Outcome> doRemove(QString sessionId) { return m_inner->remove(sessionId); }

private:
    struct Running {
        explicit Running(CountingSessionSecretStore& store) : m_store(store) {
            m_store.mostRunning = std::max(m_store.mostRunning, ++m_store.runningNow);
        }
        ~Running() { --m_store.runningNow; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        CountingSessionSecretStore& m_store;
    };

    std::shared_ptr<SessionSecretStore> m_inner;
};

}  // namespace testsupport
