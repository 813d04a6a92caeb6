#pragma once

// Where the keys of remembered browser-extension sessions are kept: one item
// per session id in the desktop's secret store (the Secret Service over
// D-Bus), never in a file of the application. Without a reachable secret
// store nothing is written anywhere: the operations answer `unavailable`.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

class SessionSecretStore {
public:
    enum class Outcome { ok, notFound, unavailable, failed };
    struct ReadResult {
        Outcome outcome = Outcome::failed;
        // The stored text (a base64 key) when outcome is ok.
        QString secret;
    };

    virtual ~SessionSecretStore() = default;
    virtual QCoro::Task<Outcome> write(QString sessionId, QString secret) = 0;
    virtual QCoro::Task<ReadResult> read(QString sessionId) = 0;
    // A missing item counts as removed (ok).
    virtual QCoro::Task<Outcome> remove(QString sessionId) = 0;

    // The store of the run: the Secret Service through qtkeychain unless a
    // test set another one.
    static std::shared_ptr<SessionSecretStore> current();
    // None restores the Secret Service.
    static void setCurrent(std::shared_ptr<SessionSecretStore> store);
    // The Secret Service store (service name: the application's name +
    // " browser-extension sessions").
    static std::shared_ptr<SessionSecretStore> secretService();
};
