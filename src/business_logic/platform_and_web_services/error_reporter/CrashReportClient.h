#pragma once

// The crash-report client: turns one report into an event of the
// crash-reporting service's published event protocol and posts it, in an
// envelope, to the project's address through the HTTP layer's crash-report
// client (so reports follow the proxy in force).
//
// An envelope is three lines of JSON: the envelope header (event id, the
// address of the project with its public key, time of sending), the item
// header ({"type":"event","length":<bytes>}) and the event:
//
//     event_id, timestamp, platform "native", level "error", release,
//     environment, user {id}, tags {storyName}, exception {values: [{type,
//     value, stacktrace {frames}}]}, extra (the report's hints),
//     breadcrumbs {values: [{timestamp, category "log", level "info", message}]}
//
// The client holds no secret: the public key only names the project.

#include "business_logic/platform_and_web_services/error_reporter/CrashReportDsn.h"
#include "business_logic/platform_and_web_services/error_reporter/StackTrace.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <mutex>
#include <stdexcept>
#include <vector>

struct CrashReportBreadcrumb {
    QDateTime timestamp;  // UTC
    QString message;
};

struct CrashReport {
    QString eventId;      // 32 lower-case hexadecimal digits
    QDateTime timestamp;  // UTC
    QString context;      // tag "storyName"
    QString exceptionType;
    QString exceptionText;
    StackTrace stackTrace;  // innermost frame first
    QVariantMap hints;
    std::vector<CrashReportBreadcrumb> breadcrumbs;  // oldest first

    // A new event id.
    static QString newEventId();
};

// The service did not take a report (any status outside 2xx). The text never
// quotes the service's answer.
class CrashReportRejectedError : public std::runtime_error {
public:
    explicit CrashReportRejectedError(int status);
    int status() const { return m_status; }

private:
    int m_status;
};

class CrashReportClient {
public:
    static constexpr const char* kLevel = "error";
    static constexpr const char* kStoryNameTag = "storyName";

    CrashReportClient(CrashReportDsn dsn, QString release, QString environment);

    // The user of every later report (the device identifier). Thread-safe.
    void setUserId(const QString& id);
    QString userId() const;

    const CrashReportDsn& dsn() const { return m_dsn; }
    const QString& release() const { return m_release; }
    const QString& environment() const { return m_environment; }

    // The body posted for report. Thread-safe.
    QByteArray envelopeFor(const CrashReport& report, const QDateTime& sentAt) const;

    // Posts an envelope. Completes when the service has taken it; fails with
    // the HTTP layer's error, or CrashReportRejectedError. UI thread only.
    QCoro::Task<> send(QByteArray envelope) const;

private:
    CrashReportDsn m_dsn;
    QString m_release;
    QString m_environment;
    mutable std::mutex m_mutex;
    QString m_userId;
};
