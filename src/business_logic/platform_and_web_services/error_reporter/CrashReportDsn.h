#pragma once

// The crash-report address (a deployment setting), in the crash-reporting
// service's published form:
//
//     <scheme>://<public key>[:<secret>]@<host>[:<port>][/<path>]/<project id>
//
// Reports of a project are posted to
// <scheme>://<host>[:<port>][/<path>]/api/<project id>/envelope/.
// The address must be one the HTTP layer accepts (https, plain http only for
// loopback hosts).

#include <QString>
#include <QUrl>

#include <optional>

struct CrashReportDsn {
    QString text;  // as configured (trimmed): sent with each report, it names the project and its key
    QString publicKey;
    QString projectId;
    QUrl envelopeUrl;

    bool operator==(const CrashReportDsn&) const = default;

    // None when text is not such an address.
    static std::optional<CrashReportDsn> parse(const QString& text);
};
