#pragma once

// The HTTP layer set up against local fakes: an empty application directory
// (settings and log), a recording error reporter, an environment of the
// test's own (no proxy variable leaks in from the machine), and the proxy
// resolver and transport registered with short time-outs. The personal
// service origin is whatever the test names (a fake's origin, usually).

#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/SystemProxy.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "support/LoopbackHttpSettings.h"
#include "support/AsyncTestSupport.h"
#include "support/RecordingErrorReporter.h"

#include <QHash>

#include <chrono>
#include <memory>
#include <optional>

namespace httplayertest {

class HttpLayerTest : public localfilestest::LocalFilesTestDirectory {
protected:
    void TearDown() override {
        ProxiedRequest::tearDownProxy();
        LocalFilesTestDirectory::TearDown();
    }

    // Settings for a personal service at origin, with the test's time-outs.
    HttpTransportSettings settingsFor(const QString& personalOrigin) const {
        return testsupport::loopbackHttpSettings(personalOrigin);
    }

    void setUpLayer(HttpTransportSettings settings) {
        auto environment = m_environment;
        testsupport::runTask(ProxiedRequest::setupProxy(
            std::move(settings), [environment](const char* name) { return environment->value(QString::fromLatin1(name)); }));
    }
    void setUpLayer(const QString& personalOrigin) { setUpLayer(settingsFor(personalOrigin)); }

    void setEnvironment(const QString& name, const QString& value) { m_environment->insert(name, value); }

    std::shared_ptr<SystemProxy> resolver() const { return ProxiedRequest::httpsProxyConfigState(); }

    // Runs the event loop until the task ends (a watchdog fails a hung test).
    template <class T>
    T wait(QCoro::Task<T> task) {
        return testsupport::runTask(std::move(task));
    }

    // The exception a task ends with (none: the test fails).
    template <class T>
    std::exception_ptr failureOf(QCoro::Task<T> task) {
        try {
            testsupport::runTask(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the task did not fail";
        return nullptr;
    }

    ScopedRecordingReporter m_reporter;
    std::shared_ptr<QHash<QString, QString>> m_environment = std::make_shared<QHash<QString, QString>>();
};

// Rethrows error and checks its type; gives the typed error's text.
template <class E>
QString textOfFailure(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const E& e) {
        return QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected error: " << typeid(e).name() << ": " << e.what();
        return {};
    } catch (...) {
        ADD_FAILURE() << "unexpected non-standard error";
        return {};
    }
    ADD_FAILURE() << "no error";
    return {};
}

}  // namespace httplayertest
