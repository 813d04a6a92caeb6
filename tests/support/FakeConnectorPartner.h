#pragma once

// A partner website's account service for tests: a companion over a
// FakeHttpServer (plain http on 127.0.0.1, which the connector client accepts
// for this machine) serving, under a base path ("/partner" by default):
//
// - POST "connect" {userId, password, buttonId}: the user's password must
//   match (else 403); issues a new connection token and answers
//   {"connectionToken", "redirectionUri": the address set in redirection};
// - POST "create-account" {password, data}: a new account "user-<n>" holding
//   that password and those fields; {"userId"};
// - POST "export-account" {connectionToken, newPassword}: a token issued and
//   not yet spent (spent by this call) sets the account's password and
//   answers {"userId", "userData": its fields}; another token 404;
// - POST "update-data" {userId, password, data}: replaces the account's
//   fields ({}), or 403 {"message": "Unknown user"} for wrong credentials;
// - GET "button-config?buttonId=": the button's configuration as stored, 404
//   {} for another button;
// - POST "delete-account-and-data" {userId, password}: removes the account,
//   {"deletionStatus": "DONE"}.
//
// Faults replace the next answers of a route before its effect: any answer
// (failNext), a 403 refusal with its "message", 200 without a body, a body
// that is not JSON; delayNext answers after a delay (after the effect).
// echoNext makes the next answers quote every text of the request's body, as
// a partner's error page may: in a text/plain body, in an HTML page (escaped
// as HTML) or in the reason phrase of an answer without a body.
//
//     FakeHttpServer http;
//     FakeConnectorPartner partner(http);
//     partner.buttons["b1"] = Json::parse(R"({"fields": [...], "generalConfigVersion": "1"})");
//     const QString user = partner.addAccount("pw", Json::array());
//     const QString token = partner.issueToken(user);
//     partner.refuseNext("update-data", "Address refused");
//     partner.echoNext("export-account", FakeConnectorPartner::Echo::reasonPhrase, 409);
//     EXPECT_EQ(partner.calls(), (QStringList{"button-config", "connect"}));

#include "business_logic/services/foundation/Json.h"
#include "support/FakeHttpServer.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>

namespace testsupport {

struct FakePartnerAccount {
    QString password;
    Json fields = Json::array();
};

class FakeConnectorPartner {
public:
    explicit FakeConnectorPartner(FakeHttpServer& http, QString basePath = QStringLiteral("/partner"));

    // The partner's base address, as its links give it.
    QString baseUrl() const;
    // The path of a route ("/partner/connect").
    QString pathOf(const QString& route) const;

    // An account as if the user had made it at the partner; its user id.
    QString addAccount(const QString& password, Json fields);
    // A connection token for the user, as the partner's site hands one to a link.
    QString issueToken(const QString& userId);

    // ---- faults (the next `times` answers of the route) ----
    void failNext(const QString& route, FakeReply reply, int times = 1);
    // 403 {"message": message}.
    void refuseNext(const QString& route, const QString& message, int times = 1);
    // 200 without a body.
    void emptyNext(const QString& route, int times = 1);
    // 200 with a body that is not JSON.
    void malformedNext(const QString& route, int times = 1);
    void delayNext(const QString& route, std::chrono::milliseconds delay, int times = 1);
    // The texts of the request's body (in its order, space-separated), quoted
    // by the next answer of the route, before its effect:
    // plainText  status, text/plain "Server error while handling <texts>";
    // html       status, an HTML page "<p>Server error while handling <texts></p>";
    // reasonPhrase  status without body, reason "Refused <texts>".
    enum class Echo { plainText, html, reasonPhrase };
    void echoNext(const QString& route, Echo form, int status);

    // The routes called, in order ("connect", "export-account", ...).
    QStringList calls() const;
    // The body of the last request to the route (null JSON when none).
    Json lastBodyOf(const QString& route) const;

    // ---- state ----
    std::map<QString, FakePartnerAccount> accounts;  // by user id
    std::map<QString, Json> buttons;                 // configurations by button id
    std::map<QString, QString> unspentTokens;        // token → user id
    QString redirection = QStringLiteral("https://partner.example/welcome?from=partner");

private:
    QByteArray methodOf(const QString& route) const;
    FakeReply answer(const QString& route, FakeReply reply);
    // The route's handler, answered by a pending echo when there is one.
    void handle(const QString& route, std::function<FakeReply(const RecordedRequest&)> handler);
    void registerRoutes();

    FakeHttpServer& m_http;
    QString m_basePath;
    int m_nextUser = 1;
    int m_nextToken = 1;
    struct PendingDelay {
        std::chrono::milliseconds delay{0};
        int remaining = 0;
    };
    std::map<QString, PendingDelay> m_delays;
    struct PendingEcho {
        Echo form;
        int status;
    };
    std::map<QString, PendingEcho> m_echoes;
};

}  // namespace testsupport
