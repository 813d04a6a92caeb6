#pragma once

// An ErrorReporter that records what it is given; registered for the lifetime
// of the object, the previous reporter restored afterwards.

#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

#include <QStringList>

#include <memory>
#include <vector>

class RecordingErrorReporter : public ErrorReporter {
public:
    struct Report {
        std::exception_ptr error;
        QString context;
        QString message;
        QVariantMap hints;
    };

    void addLog(const QString& text) override { logs.append(text); }
    void reportException(std::exception_ptr error, const QString& context, const QString&,
                         const QVariantMap& hints) override {
        reports.push_back({error, context, describeException(error), hints});
    }

    QStringList logs;
    std::vector<Report> reports;
};

// Registers a fresh RecordingErrorReporter in the service registry for a scope.
class ScopedRecordingReporter {
public:
    ScopedRecordingReporter() : m_previous(ServiceRegistry::instance().get<ErrorReporter>()) {
        ServiceRegistry::instance().registerService<ErrorReporter>(m_reporter);
    }
    ~ScopedRecordingReporter() {
        if (m_previous) ServiceRegistry::instance().registerService<ErrorReporter>(m_previous);
        else ServiceRegistry::instance().unregisterService<ErrorReporter>();
    }
    RecordingErrorReporter* operator->() const { return m_reporter.get(); }
    RecordingErrorReporter& operator*() const { return *m_reporter; }

private:
    std::shared_ptr<RecordingErrorReporter> m_reporter = std::make_shared<RecordingErrorReporter>();
    std::shared_ptr<ErrorReporter> m_previous;
};
