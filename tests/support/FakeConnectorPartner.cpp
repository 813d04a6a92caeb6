/*
 * Plays a partner's account service on a fake HTTP server, keeping accounts, buttons and unspent
 * tokens in maps that tests may also edit. The constructor registers the routes, each wrapped by
 * handle, which first looks for a pending echo and otherwise runs the route's own code. That code
 * reads the JSON body, changes the maps and passes its reply through answer, where a pending delay
 * is added. Other faults are handed to the server itself. The registered handlers hold a pointer
 * to this object, so it must outlive the requests they serve.
 */
#include "support/FakeConnectorPartner.h"

#include <QUrlQuery>

namespace testsupport {

namespace {

// A missing key and a value that is not a string both read as empty text. A request without
// "userId" is thus looked up under an empty id, which addAccount never gives out.
QString text(const Json& body, const char* key) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string()) return {};
    return QString::fromStdString(found->get<std::string>());
}

// Every text of a request body, in its order.
QStringList textsOf(const Json& body) {
    QStringList texts;
    if (!body.is_object()) return texts;
    // Only direct string members are taken; an array such as "data" is passed over with the texts
    // inside it. A body with "connectionToken" "token-1" and "newPassword" "n" gives those two
    // texts.
    for (const Json& value : body) {
        if (value.is_string()) texts << QString::fromStdString(value.get<std::string>());
    }
    return texts;
}

FakeReply message(int status, const QString& text) {
    Json body = Json::object();
    body["message"] = text.toStdString();
    return FakeReply::json(status, body);
}

}  // namespace

FakeConnectorPartner::FakeConnectorPartner(FakeHttpServer& http, QString basePath)
    : m_http(http), m_basePath(std::move(basePath)) {
    registerRoutes();
}

QString FakeConnectorPartner::baseUrl() const { return m_http.origin() + m_basePath; }

QString FakeConnectorPartner::pathOf(const QString& route) const { return m_basePath + u'/' + route; }

QByteArray FakeConnectorPartner::methodOf(const QString& route) const {
    // Faults and handlers both take their method from here, so that a fault is set on the same
    // method and path as its route.
    return route == u"button-config" ? QByteArray("GET") : QByteArray("POST");
}

QString FakeConnectorPartner::addAccount(const QString& password, Json fields) {
    // The counter only goes up, so the id of a deleted account is not given to a later one: after
    // "user-1" is removed, the next is "user-2".
    const QString userId = QStringLiteral("user-") + QString::number(m_nextUser++);
    accounts[userId] = {password, std::move(fields)};
    return userId;
}

// The user is not checked here; export-account does that when the token is spent.
QString FakeConnectorPartner::issueToken(const QString& userId) {
    const QString token = QStringLiteral("token-") + QString::number(m_nextToken++);
    unspentTokens[token] = userId;
    return token;
}

void FakeConnectorPartner::failNext(const QString& route, FakeReply reply, int times) {
    // Set before the effect, so the route's own code does not run: a failed export leaves the
    // token unspent and the password as it was.
    m_http.injectFault(methodOf(route), pathOf(route), std::move(reply), FaultTiming::beforeEffect, times);
}

void FakeConnectorPartner::refuseNext(const QString& route, const QString& text, int times) {
    failNext(route, message(403, text), times);
}

void FakeConnectorPartner::emptyNext(const QString& route, int times) {
    failNext(route, FakeReply::status(200, {}, {}), times);
}

void FakeConnectorPartner::malformedNext(const QString& route, int times) {
    // The text stops after the key, so a client gets status 200 and a parse error.
    failNext(route, FakeReply::jsonText(200, "{\"userId\": "), times);
}

void FakeConnectorPartner::delayNext(const QString& route, std::chrono::milliseconds delay, int times) {
    // Replaces a delay still pending on the route: 3 answers set and then 1 leaves 1, not 4.
    m_delays[route] = {delay, times};
}

void FakeConnectorPartner::echoNext(const QString& route, Echo form, int status) {
    // One echo is held for each route; a second call before the next request replaces the first.
    m_echoes[route] = {form, status};
}

void FakeConnectorPartner::handle(const QString& route, std::function<FakeReply(const RecordedRequest&)> handler) {
    auto answering = [this, route, handler = std::move(handler)](const RecordedRequest& request) {
        const auto echo = m_echoes.find(route);
        if (echo == m_echoes.end()) return handler(request);
        // Copied before the erase, which invalidates the iterator. Erasing first also makes the
        // echo serve a single request, with the route's state untouched and no pending delay used
        // up.
        const PendingEcho pending = echo->second;
        m_echoes.erase(echo);
        const QString quoted = textsOf(request.json()).join(u' ');
        switch (pending.form) {
            case Echo::plainText:
                return FakeReply::status(pending.status, ("Server error while handling " + quoted).toUtf8(),
                                         "text/plain");
            case Echo::html:
                // Escaping changes the quoted texts: "a<b" arrives as "a&lt;b", so a search of the
                // page for the raw text would miss it.
                return FakeReply::html(pending.status, ("<!DOCTYPE html><html><body><p>Server error while handling " +
                                                        quoted.toHtmlEscaped() + "</p></body></html>")
                                                           .toUtf8());
            // Leaves the switch for the return below, where the texts travel in the status line
            // and the body stays empty.
            case Echo::reasonPhrase: break;
        }
        return FakeReply::status(pending.status, {}, {}).withReason(("Refused " + quoted).toUtf8());
    };
    m_http.route(methodOf(route), pathOf(route), std::move(answering));
}

QStringList FakeConnectorPartner::calls() const {
    QStringList routes;
    for (const RecordedRequest& request : m_http.requests()) {
        // The slash in the prefix keeps out paths such as "/partner2/connect". With "/partner" (8
        // characters) the cut is at 9, so "/partner/connect" gives "connect". Requests answered by
        // an echo count too, if the server recorded them.
        if (request.path.startsWith(m_basePath + u'/')) routes << request.path.mid(m_basePath.size() + 1);
    }
    return routes;
}

Json FakeConnectorPartner::lastBodyOf(const QString& route) const {
    const std::vector<RecordedRequest> requests = m_http.requestsTo(pathOf(route));
    if (requests.empty()) return Json();
    return requests.back().json();
}

FakeReply FakeConnectorPartner::answer(const QString& route, FakeReply reply) {
    auto delay = m_delays.find(route);
    // A used-up entry stays in the map with 0 remaining, hence the second test.
    if (delay != m_delays.end() && delay->second.remaining > 0) {
        --delay->second.remaining;
        reply.after(delay->second.delay);
    }
    return reply;
}

void FakeConnectorPartner::registerRoutes() {
    handle(QStringLiteral("connect"), [this](const RecordedRequest& request) {
        const Json body = request.json();
        const auto account = accounts.find(text(body, "userId"));
        // An unknown user and a wrong password get the same answer, so a client cannot tell them
        // apart. The request's "buttonId" is not looked at.
        if (account == accounts.end() || account->second.password != text(body, "password")) {
            return answer(QStringLiteral("connect"), message(403, QStringLiteral("Wrong credentials")));
        }
        Json reply = Json::object();
        reply["connectionToken"] = issueToken(account->first).toStdString();
        reply["redirectionUri"] = redirection.toStdString();
        return answer(QStringLiteral("connect"), FakeReply::json(200, reply));
    });
    handle(QStringLiteral("create-account"), [this](const RecordedRequest& request) {
        const Json body = request.json();
        const auto data = body.find("data");
        // A missing "data", or one that is not an array, gives an account with an empty field
        // list, not an error.
        const QString userId =
            addAccount(text(body, "password"), data != body.end() && data->is_array() ? *data : Json::array());
        Json reply = Json::object();
        reply["userId"] = userId.toStdString();
        return answer(QStringLiteral("create-account"), FakeReply::json(200, reply));
    });
    handle(QStringLiteral("export-account"), [this](const RecordedRequest& request) {
        const Json body = request.json();
        const auto token = unspentTokens.find(text(body, "connectionToken"));
        // The account may have been deleted since the token was issued. In that case the answer is
        // 404 too, and the token stays in the map.
        if (token == unspentTokens.end() || !accounts.count(token->second)) {
            return answer(QStringLiteral("export-account"), FakeReply::status(404));
        }
        // The user id is copied because the erase below destroys the map entry it comes from.
        const QString userId = token->second;
        unspentTokens.erase(token);
        FakePartnerAccount& account = accounts[userId];
        // The old password stops working here, before the reply is sent; a delayed answer
        // therefore reaches the client after the change.
        account.password = text(body, "newPassword");
        Json reply = Json::object();
        reply["userId"] = userId.toStdString();
        reply["userData"] = account.fields;
        return answer(QStringLiteral("export-account"), FakeReply::json(200, reply));
    });
    handle(QStringLiteral("update-data"), [this](const RecordedRequest& request) {
        const Json body = request.json();
        const auto account = accounts.find(text(body, "userId"));
        if (account == accounts.end() || account->second.password != text(body, "password")) {
            return answer(QStringLiteral("update-data"), message(403, QStringLiteral("Unknown user")));
        }
        const auto data = body.find("data");
        // The list is replaced whole, with no merging: fields left out of the request are gone,
        // and "data" that is not an array empties the list.
        account->second.fields = data != body.end() && data->is_array() ? *data : Json::array();
        return answer(QStringLiteral("update-data"), FakeReply::json(200, Json::object()));
    });
    handle(QStringLiteral("button-config"), [this](const RecordedRequest& request) {
        // Full decoding matches the id as the test stored it: "a%20b" in the query finds the
        // button "a b".
        const QString buttonId = QUrlQuery(request.query).queryItemValue(QStringLiteral("buttonId"), QUrl::FullyDecoded);
        const auto button = buttons.find(buttonId);
        if (button == buttons.end()) return answer(QStringLiteral("button-config"), FakeReply::json(404, Json::object()));
        return answer(QStringLiteral("button-config"), FakeReply::json(200, button->second));
    });
    handle(QStringLiteral("delete-account-and-data"), [this](const RecordedRequest& request) {
        const Json body = request.json();
        const auto account = accounts.find(text(body, "userId"));
        if (account == accounts.end() || account->second.password != text(body, "password")) {
            // Wrong credentials give 401 here, unlike the 403 with a message that connect and
            // update-data answer.
            return answer(QStringLiteral("delete-account-and-data"), FakeReply::status(401));
        }
        // Tokens of the removed user stay in unspentTokens; export-account then answers 404 for
        // them because the account is gone.
        accounts.erase(account);
        Json reply = Json::object();
        reply["deletionStatus"] = "DONE";
        return answer(QStringLiteral("delete-account-and-data"), FakeReply::json(200, reply));
    });
}

}  // namespace testsupport
