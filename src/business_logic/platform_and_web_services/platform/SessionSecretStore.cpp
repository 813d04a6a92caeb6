/*
 * Stores session secrets through QtKeychain jobs, each wrapped in a coroutine that starts the job,
 * awaits its finished signal and maps its error to an Outcome. Callers get a store from current(),
 * which prefers the one set by setCurrent and otherwise falls back to a shared SecretServiceStore.
 */
#include "business_logic/platform_and_web_services/platform/SessionSecretStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <utility>

namespace {

// Part of every item's address: if the application name changes, items stored under the old one
// are no longer found.
QString serviceName() { return QCoreApplication::applicationName() + QStringLiteral(" browser-extension sessions"); }

// Separates "no secret store here" (unavailable) from an error of a store that exists; errors not
// listed, such as a denied access, count as failed.
SessionSecretStore::Outcome outcomeOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError: return SessionSecretStore::Outcome::ok;
    case QKeychain::EntryNotFound: return SessionSecretStore::Outcome::notFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return SessionSecretStore::Outcome::unavailable;
    default: return SessionSecretStore::Outcome::failed;
    }
}

// Runs the job to its end; the job is deleted afterwards.
QCoro::Task<QKeychain::Error> runJob(QKeychain::Job* job) {
    // Jobs delete themselves after finishing by default; that would clash with the unique_ptr
    // below and with reading error() after the wait.
    job->setAutoDelete(false);
    // Never the clear-text fallback some builds offer.
    job->setInsecureFallback(false);
    std::unique_ptr<QKeychain::Job> owned(job);
    // Listening before the start: a job may end at once.
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
    co_return job->error();
}

class SecretServiceStore final : public SessionSecretStore {
public:
    QCoro::Task<Outcome> write(QString sessionId, QString secret) override {
        auto* job = new QKeychain::WritePasswordJob(serviceName());
        job->setKey(sessionId);
        job->setTextData(secret);
        co_return outcomeOf(co_await runJob(job));
    }
    QCoro::Task<ReadResult> read(QString sessionId) override {
        // Repeats the steps of runJob instead of calling it, because runJob destroys the job on
        // return and textData() is still needed here.
        auto* job = new QKeychain::ReadPasswordJob(serviceName());
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(sessionId);
        std::unique_ptr<QKeychain::ReadPasswordJob> owned(job);
        auto finished = qCoro(job, &QKeychain::Job::finished);
        job->start();
        co_await std::move(finished);
        ReadResult result;
        result.outcome = outcomeOf(job->error());
        if (result.outcome == Outcome::ok) result.secret = job->textData();
        co_return result;
    }
    QCoro::Task<Outcome> remove(QString sessionId) override {
        auto* job = new QKeychain::DeletePasswordJob(serviceName());
        job->setKey(sessionId);
        const Outcome outcome = outcomeOf(co_await runJob(job));
        // Makes removal repeatable: deleting the same session twice answers ok both times.
        co_return outcome == Outcome::notFound ? Outcome::ok : outcome;
    }
};

std::shared_ptr<SessionSecretStore>& installedSecretStore() {
    static std::shared_ptr<SessionSecretStore> store;
    return store;
}

}  // namespace

std::shared_ptr<SessionSecretStore> SessionSecretStore::secretService() {
    static const std::shared_ptr<SessionSecretStore> store = std::make_shared<SecretServiceStore>();
    return store;
}

std::shared_ptr<SessionSecretStore> SessionSecretStore::current() {
    // Looked up at each call, so a store set later does not affect callers that already hold a
    // pointer to the earlier one.
    return installedSecretStore() ? installedSecretStore() : secretService();
}

void SessionSecretStore::setCurrent(std::shared_ptr<SessionSecretStore> store) { installedSecretStore() = std::move(store); }
