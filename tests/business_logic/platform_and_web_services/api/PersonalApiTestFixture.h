#pragma once

// The personal server client against a local fake: the HTTP layer set up for
// a FakeHttpServer whose origin is the personal service origin, and a
// TessarynApi with a test version talking to it. Tests script the fake's
// routes (answer()) and read what it received (server's recorder); a stateful
// fake personal server registers its handlers on `server` the same way.

#include "business_logic/platform_and_web_services/api/HttpLayerTestFixture.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "support/FakeHttpServer.h"

#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace personalapitest {

inline const QString kTestAppVersion = QStringLiteral("7.3.1");

// The four routes of the first API version.
inline bool isFirstVersionRoute(const QString& route) {
    return route == QStringLiteral("getEncryptedDataForOneTimeSync") ||
           route == QStringLiteral("getOneTimeSyncStatus") || route == QStringLiteral("cancelOneTimeSync") ||
           route == QStringLiteral("checkPartner");
}

// "/api/<route>" for the first version's routes, "/api2/<route>" otherwise.
inline QString apiPathOf(const QString& route) {
    return (isFirstVersionRoute(route) ? QStringLiteral("/api/") : QStringLiteral("/api2/")) + route;
}

// How a task ended: its exception's dynamic type and text, or none.
struct Outcome {
    std::optional<std::type_index> errorType;
    std::string message;

    bool succeeded() const { return !errorType; }
    bool failedWith(const std::type_info& type) const { return errorType && *errorType == std::type_index(type); }
};

inline Outcome outcomeOf(const std::exception_ptr& error) {
    Outcome outcome;
    if (!error) return outcome;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        outcome.errorType = std::type_index(typeid(e));
        outcome.message = e.what();
    } catch (...) {
        outcome.errorType = std::type_index(typeid(void));
    }
    return outcome;
}

class PersonalApiTest : public httplayertest::HttpLayerTest {
protected:
    void SetUp() override {
        HttpLayerTest::SetUp();
        setUpLayer(server.origin());
        api = std::make_shared<TessarynApi>(kTestAppVersion, server.origin());
    }

    // Every POST to the route gets reply.
    void answer(const QString& route, testsupport::FakeReply reply) {
        server.reply("POST", apiPathOf(route), std::move(reply));
    }

    // Runs the task to its end; how it ended.
    template <class T>
    Outcome run(QCoro::Task<T> task) {
        try {
            testsupport::runTask(std::move(task));
        } catch (...) {
            return outcomeOf(std::current_exception());
        }
        return {};
    }

    // The vault a shared-vault or trusted-contact call is made for.
    static PersoVaultServerAccess access() {
        return PersoVaultServerAccess{QStringLiteral("vault-9"), QStringLiteral("auth-9"), 2};
    }

    testsupport::FakeHttpServer server;
    std::shared_ptr<TessarynApi> api;
};

}  // namespace personalapitest
