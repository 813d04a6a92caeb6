/*
 * Builds the JSON requests of partner account calls, sends them through ProxiedRequest and turns
 * the answers into values or typed errors. POST calls go through partnerPost while the GET call
 * builds its address itself, so both pass partnerAddress before a request exists. Each route
 * judges its answer by its own rules, since they differ in the statuses they refuse and in how
 * they take an empty body. No state is kept between calls.
 */
#include "business_logic/platform_and_web_services/api/ConnectorApi.h"

#include "business_logic/business_state/exceptions/ConnectorExceptions.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/services/SafeUri.h"
#include "business_logic/services/ServerAddress.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

#include <QByteArray>

namespace {

// The call to jsonread::object serves only as a check that the top level is an object; the whole
// parsed value is returned. The parser reads through a view into utf8, so that buffer has to
// outlive the parse.
Json connectorBodyObject(const TessarynApiResponse& response) {
    const QByteArray utf8 = response.body.toUtf8();
    Json parsed = parseJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    (void)jsonread::object(parsed);
    return parsed;
}

Json connectorFieldList(const std::vector<SharedFieldStructure>& data) {
    Json list = Json::array();
    for (const SharedFieldStructure& field : data) list.push_back(field.toMap());
    return list;
}

// Not a coroutine itself: the address is built and checked during the call, and the references are
// used up before the task is returned. An address error therefore leaves this function before
// postForJSON is called.
QCoro::Task<TessarynApiResponse> partnerPost(const QString& baseUrl, const QString& route, Json body) {
    QUrl address = connector_api::partnerAddress(baseUrl, route);
    return ProxiedRequest::postForJSON(std::move(address), std::move(body));
}

}  // namespace

QString ConnectorConnectResult::toString() const {
    return TextForm(QStringLiteral("ConnectorConnectResult"))
        .secret("connectionToken")
        .field("redirectionUri", redirectionUri)
        .str();
}

namespace connector_api {

QUrl partnerAddress(const QString& baseUrl, const QString& pathAndQuery) {
    const std::optional<QUrl> address = tryParseUnsafeUri(urlWithCleanEnd(baseUrl) + u'/' + pathAndQuery);
    if (!address) throw UnreadableAddressError();
    // The check runs on the parsed address in encoded form, not on the typed text, so it judges
    // the same address that is returned.
    if (!isAcceptableServerAddress(address->toString(QUrl::FullyEncoded))) throw UnsafeAddressError();
    return *address;
}

// Parameters are taken by value because the coroutine can outlive the call expression: references
// to a caller's temporaries could dangle after a suspension.
QCoro::Task<ConnectorConnectResult> connect(QString baseUrl, QString userId, QString password,
                                            std::optional<QString> buttonId) {
    Json body = Json::object();
    body["userId"] = toStd(userId);
    body["password"] = toStd(password);
    // The key is sent even without a button, holding null.
    body["buttonId"] = buttonId ? Json(toStd(*buttonId)) : Json(nullptr);
    QCoro::Task<TessarynApiResponse> request = partnerPost(baseUrl, QStringLiteral("connect"), std::move(body));
    const TessarynApiResponse response = co_await std::move(request);
    if (response.statusCode > 400) throw ConnectorAccountConnectionRefusedException(response.statusCode);
    const Json object = connectorBodyObject(response);
    co_return ConnectorConnectResult{jsonread::requiredString(object, "connectionToken"),
                                     jsonread::requiredString(object, "redirectionUri")};
}

QCoro::Task<ImportedAccountData> exportAccountWithToken(QString baseUrl, QString connectionToken,
                                                        QString newPassword) {
    Json body = Json::object();
    body["connectionToken"] = toStd(connectionToken);
    body["newPassword"] = toStd(newPassword);
    QCoro::Task<TessarynApiResponse> request = partnerPost(baseUrl, QStringLiteral("export-account"), std::move(body));
    const TessarynApiResponse response = co_await std::move(request);
    if (response.statusCode != 200) throw ConnectorImportError(response.reasonPhrase);
    // Checked before parsing, so that an empty answer gives this message instead of a parse
    // failure.
    if (response.body.isEmpty()) throw ConnectorImportError(QStringLiteral("No content"));
    co_return ImportedAccountData::fromMap(connectorBodyObject(response));
}

QCoro::Task<ButtonConfig> getConnectorButtonConfig(QString baseUrl, QString buttonId) {
    // Encoded as a query value: an identifier cannot add parameters or a fragment.
    const QString pathAndQuery = QStringLiteral("button-config?buttonId=") + QString::fromLatin1(QUrl::toPercentEncoding(buttonId));
    // An identifier a&b arrives here as buttonId=a%26b, still one parameter.
    QUrl address = partnerAddress(baseUrl, pathAndQuery);
    const TessarynApiResponse response = co_await ProxiedRequest::getForJSON(std::move(address));
    co_return ButtonConfig::fromMap(connectorBodyObject(response));
}

QCoro::Task<QString> createAccount(QString baseUrl, QString password, std::vector<SharedFieldStructure> data) {
    Json body = Json::object();
    body["password"] = toStd(password);
    body["data"] = connectorFieldList(data);
    QCoro::Task<TessarynApiResponse> request = partnerPost(baseUrl, QStringLiteral("create-account"), std::move(body));
    const TessarynApiResponse response = co_await std::move(request);
    // Parsed ahead of the status check because both outcomes take a text from the object; a 403
    // without a JSON object fails here, not as ConnectorForbiddenException.
    const Json object = connectorBodyObject(response);
    if (response.statusCode == 403) {
        throw ConnectorForbiddenException(response.masked(jsonread::requiredString(object, "message")));
    }
    co_return jsonread::requiredString(object, "userId");
}

QCoro::Task<> updateData(QString baseUrl, QString userId, QString password, std::vector<SharedFieldStructure> data) {
    Json body = Json::object();
    body["userId"] = toStd(userId);
    body["password"] = toStd(password);
    body["data"] = connectorFieldList(data);
    QCoro::Task<TessarynApiResponse> request = partnerPost(baseUrl, QStringLiteral("update-data"), std::move(body));
    const TessarynApiResponse response = co_await std::move(request);
    // An empty body would not parse, so it has to be accepted first.
    if (response.body.isEmpty()) co_return;
    if (std::optional<QString> message = jsonread::optionalString(connectorBodyObject(response), "message")) {
        throw ConnectorForbiddenException(response.masked(*message));
    }
}

QCoro::Task<DeletionStatus> deleteAccountAndData(QString baseUrl, QString userId, QString password) {
    try {
        Json body = Json::object();
        body["userId"] = toStd(userId);
        body["password"] = toStd(password);
        QCoro::Task<TessarynApiResponse> request =
            partnerPost(baseUrl, QStringLiteral("delete-account-and-data"), std::move(body));
        const TessarynApiResponse response = co_await std::move(request);
        // The status decides before the body is read, so a 401 without JSON still gives done.
        // Errors decided by status are returned unreported, while exceptions from the address
        // check, the request or the parsing reach the catch below and are reported.
        if (response.statusCode == 401) co_return DeletionStatus::done;
        if (response.statusCode == 404 || response.statusCode > 499) co_return DeletionStatus::error;
        co_return deletionStatusFromString(
            jsonread::requiredString(connectorBodyObject(response), "deletionStatus"));
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("connector_api.deleteAccountAndData"));
    }
    co_return DeletionStatus::error;
}

}  // namespace connector_api
