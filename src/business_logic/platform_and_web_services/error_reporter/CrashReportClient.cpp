/*
 * Builds the body of a crash report and posts it. envelopeFor() joins a report with the release,
 * environment and user id held by the client and gives the finished text; send() posts such a text
 * and throws unless the status is a success. The two steps are separate, so an envelope can be
 * built on one thread and sent later from the UI thread. The user id is the one member that
 * changes after construction, and the mutex guards it alone.
 */
#include "business_logic/platform_and_web_services/error_reporter/CrashReportClient.h"

#include "business_logic/platform_and_web_services/api/HttpClient.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/services/foundation/Json.h"

#include <QUuid>

#include <memory>
#include <string>

namespace {

constexpr const char* kCrashReportClientName = "tessaryn.crash-reports";
constexpr const char* kCrashReportClientVersion = "1.0.0";

std::string crashReportUtf8(const QString& text) { return text.toStdString(); }

std::string crashReportTime(const QDateTime& time) {
    // Converted to UTC first, so the text ends in Z: 12:00:00.250 at two hours ahead of UTC
    // becomes 10:00:00.250Z.
    return time.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// Calls itself for the values of maps and lists, so nested hints keep their structure in the JSON.
Json crashReportJsonFromVariant(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return nullptr;
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar: return static_cast<int64_t>(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[crashReportUtf8(it.key())] = crashReportJsonFromVariant(it.value());
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json array = Json::array();
        for (const QVariant& item : value.toList()) array.push_back(crashReportJsonFromVariant(item));
        return array;
    }
    // Types not listed above go out as text, among them unsigned 64-bit integers, which might not
    // fit the signed type used for the other integers. A type without a text form gives an empty
    // string.
    default: return crashReportUtf8(value.toString());
    }
}

Json crashReportFrames(const StackTrace& trace) {
    // The protocol lists frames from the outermost call to the innermost.
    Json frames = Json::array();
    const std::vector<StackFrame>& list = trace.frames();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Json frame = Json::object();
        frame["function"] = it->function.isEmpty() ? std::string("??") : crashReportUtf8(it->function);
        if (!it->module.isEmpty()) frame["package"] = crashReportUtf8(it->module);
        // Zero stands for no known address and is left out; 4096 is written as "0x1000".
        if (it->address != 0) {
            frame["instruction_addr"] = "0x" + QString::number(it->address, 16).toStdString();
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace

QString CrashReport::newEventId() { return QUuid::createUuid().toString(QUuid::Id128); }

CrashReportRejectedError::CrashReportRejectedError(int status)
    : std::runtime_error("The crash-report service refused the report (status " + std::to_string(status) + ")."),
      m_status(status) {}

CrashReportClient::CrashReportClient(CrashReportDsn dsn, QString release, QString environment)
    : m_dsn(std::move(dsn)), m_release(std::move(release)), m_environment(std::move(environment)) {}

void CrashReportClient::setUserId(const QString& id) {
    std::lock_guard lock(m_mutex);
    m_userId = id;
}

QString CrashReportClient::userId() const {
    std::lock_guard lock(m_mutex);
    return m_userId;
}

QByteArray CrashReportClient::envelopeFor(const CrashReport& report, const QDateTime& sentAt) const {
    Json event = Json::object();
    event["event_id"] = crashReportUtf8(report.eventId);
    event["timestamp"] = crashReportTime(report.timestamp);
    event["platform"] = "native";
    event["level"] = kLevel;
    if (!m_release.isEmpty()) event["release"] = crashReportUtf8(m_release);
    event["environment"] = crashReportUtf8(m_environment);
    // Goes through userId() and its lock, as setUserId() may run on another thread at the same
    // moment.
    event["user"] = Json{{"id", crashReportUtf8(userId())}};
    event["tags"] = Json{{kStoryNameTag, crashReportUtf8(report.context)}};

    Json exception = Json::object();
    exception["type"] = crashReportUtf8(report.exceptionType);
    exception["value"] = crashReportUtf8(report.exceptionText);
    if (!report.stackTrace.isEmpty()) exception["stacktrace"] = Json{{"frames", crashReportFrames(report.stackTrace)}};
    event["exception"] = Json{{"values", Json::array({std::move(exception)})}};

    if (!report.hints.isEmpty()) event["extra"] = crashReportJsonFromVariant(report.hints);

    Json breadcrumbs = Json::array();
    for (const CrashReportBreadcrumb& breadcrumb : report.breadcrumbs) {
        Json item = Json::object();
        item["timestamp"] = crashReportTime(breadcrumb.timestamp);
        item["category"] = "log";
        item["level"] = "info";
        item["message"] = crashReportUtf8(breadcrumb.message);
        breadcrumbs.push_back(std::move(item));
    }
    event["breadcrumbs"] = Json{{"values", std::move(breadcrumbs)}};
    event["sdk"] = Json{{"name", kCrashReportClientName}, {"version", kCrashReportClientVersion}};

    Json header = Json::object();
    header["event_id"] = crashReportUtf8(report.eventId);
    header["dsn"] = crashReportUtf8(m_dsn.text);
    header["sent_at"] = crashReportTime(sentAt);

    // Turned into text once, because the length in the item header must match exactly the bytes
    // appended below.
    const std::string eventText = compactJson(event);
    Json itemHeader = Json::object();
    itemHeader["type"] = "event";
    // Counts bytes, not characters, and leaves out the closing line break: an event text of
    // {"a":1} has length 7.
    itemHeader["length"] = static_cast<int64_t>(eventText.size());

    // Line breaks separate the three parts, so each must be JSON on a single line; breaks inside a
    // message are escaped by JSON itself.
    std::string envelope = compactJson(header);
    envelope += '\n';
    envelope += compactJson(itemHeader);
    envelope += '\n';
    envelope += eventText;
    envelope += '\n';
    return QByteArray::fromStdString(envelope);
}

QCoro::Task<> CrashReportClient::send(QByteArray envelope) const {
    // Copied before the first wait, so nothing after that wait reads a member of this object.
    const QUrl endpoint = m_dsn.envelopeUrl;
    // The shared pointer keeps the HTTP client alive until the answer has arrived.
    const std::shared_ptr<HttpClient> client = co_await ProxiedRequest::errorReporterHttpClient();
    HttpClientRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = endpoint;
    request.headers = {{QByteArrayLiteral("content-type"), QByteArrayLiteral("text/plain;charset=UTF-8")}};
    request.body = std::move(envelope);
    const HttpClientResponse response = co_await client->send(std::move(request));
    // Redirects count as refusals too: 299 passes, while 302 or 429 throws with that status.
    if (response.statusCode < 200 || response.statusCode > 299) throw CrashReportRejectedError(response.statusCode);
}
