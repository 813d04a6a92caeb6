#pragma once

// The client of a partner website's account service (connector accounts).
//
// The service's base address is the "url" of the partner's link, kept with the
// connector account. Each call goes to urlWithCleanEnd(base) + "/" + route,
// read by the tolerant address reader, without "appVersion" and without any
// vault credential; the body's keys are exactly those listed. The address must
// be https (plain http only for this machine) and must read as an address:
// otherwise the call fails before anything is sent (UnsafeAddressError,
// UnreadableAddressError), since its body carries the user's partner password.
// Transport failures and server errors of the HTTP layer pass through (except
// in deleteAccountAndData, which never fails). A partner's text that becomes an
// error (a reason phrase, a "message") shows the request's passwords and
// tokens as "***" wherever it quotes them.

#include "business_logic/external_models/connector/ButtonFieldDeclaration.h"
#include "business_logic/external_models/connector/RequestableField.h"
#include "business_logic/external_models/connector/SharedFieldStructure.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <vector>

// The answer of a sign-in at a partner.
struct ConnectorConnectResult {
    QString connectionToken;
    QString redirectionUri;

    bool operator==(const ConnectorConnectResult&) const = default;
    // The token shows as "***".
    QString toString() const;
};

// An account import that the partner did not hand over: the message ("No
// content", or the answer's reason phrase, where the token and the new
// password show as "***") is shown to the user as it is.
class ConnectorImportError final : public std::runtime_error {
public:
    explicit ConnectorImportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A partner address that does not read as an address at all; it is never
// replaced by a guessed one.
class UnreadableAddressError final : public HttpTransportError {
public:
    UnreadableAddressError() : HttpTransportError(Kind::unsafeAddress, "The address cannot be read.") {}
};

namespace connector_api {

// urlWithCleanEnd(baseUrl) + "/" + pathAndQuery, read tolerantly (a missing
// scheme becomes https). UnreadableAddressError when it does not read,
// UnsafeAddressError when it is neither https nor http to this machine.
QUrl partnerAddress(const QString& baseUrl, const QString& pathAndQuery);

// POST "connect" {"userId", "password", "buttonId" (null when none)}. A status
// above 400 raises ConnectorAccountConnectionRefusedException with it; otherwise
// the body's "connectionToken" and "redirectionUri" (texts).
QCoro::Task<ConnectorConnectResult> connect(QString baseUrl, QString userId, QString password,
                                            std::optional<QString> buttonId);

// POST "export-account" {"connectionToken", "newPassword"}. Status 200 with a
// body: the body read as ImportedAccountData; 200 without body:
// ConnectorImportError "No content"; any other status: ConnectorImportError
// with the reason phrase.
QCoro::Task<ImportedAccountData> exportAccountWithToken(QString baseUrl, QString connectionToken,
                                                        QString newPassword);

// GET "button-config?buttonId=" + the identifier percent-encoded as a query
// value: the body read as ButtonConfig, whatever the status.
QCoro::Task<ButtonConfig> getConnectorButtonConfig(QString baseUrl, QString buttonId);

// POST "create-account" {"password", "data": the fields}. The body is read
// whatever the status: 403 raises ConnectorForbiddenException with its
// "message" (text, required); otherwise its "userId" (text).
QCoro::Task<QString> createAccount(QString baseUrl, QString password, std::vector<SharedFieldStructure> data);

// POST "update-data" {"userId", "password", "data"}. An empty body is done
// whatever the status; a body holding a "message" text raises
// ConnectorForbiddenException with it; any other object is done.
QCoro::Task<> updateData(QString baseUrl, QString userId, QString password, std::vector<SharedFieldStructure> data);

// POST "delete-account-and-data" {"userId", "password"}. Never fails: 401 is
// done (the partner no longer knows these credentials), 404 or a status above
// 499 is error, otherwise the body's "deletionStatus" ("PENDING", "DENIED",
// "CANCELED", "DONE", "ERROR"; any other text fails with "Value <text> not
// managed"). Any failure is reported under "connector_api.deleteAccountAndData"
// and gives error.
QCoro::Task<DeletionStatus> deleteAccountAndData(QString baseUrl, QString userId, QString password);

}  // namespace connector_api
