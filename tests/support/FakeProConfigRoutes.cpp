/*
 * Registers handlers that capture `this` on a server built beforehand, so a test's later change to
 * the state or the table shows in the next request. The object therefore has to stay at one
 * address for as long as the server may call it.
 */
#include "support/FakeProConfigRoutes.h"

#include "support/FakeProBodies.h"

namespace testsupport {

FakeProConfigRoutes::FakeProConfigRoutes(FakeProServer& server) : m_server(server) {
    m_server.handle(QStringLiteral("bank-config"), [this](const Json&, FakeProServerState& s) {
        if (m_state.unreachable) return FakeReply::dropConnection();
        Json answer = s.bankConfig;
        if (m_state.newUrl) answer["newUrl"] = fakepro::text(*m_state.newUrl);
        return fakepro::ok(answer);
    });
    m_server.handle(QStringLiteral("update-device-metadata"), [this](const Json& body, FakeProServerState& s) {
        if (m_state.revoked) return fakepro::error(403, "device_deleted");
        // A missing or refused signature gets a fresh challenge, and nothing is recorded until a
        // later request proves one.
        if (!m_server.provenChallenge(body)) {
            return FakeReply::json(403, Json{{"deviceChallenge", fakepro::text(m_server.issueDeviceChallenge())}});
        }
        s.lastDeviceMetadata = body;
        m_state.acceptedMetadata.push_back(body);
        return fakepro::ok();
    });
}

FakeProServerRedirections::FakeProServerRedirections(FakePersonalServer& server) {
    server.handle(QStringLiteral("get-pro-server-redirection"), [this](const Json& body, FakePersonalServerState&) {
        // The match is exact, so an address differing by a final slash answers null.
        const auto found = redirections.find(fakepro::stringOf(body, "url"));
        if (found == redirections.end()) return fakepro::ok(Json{{"redirectionUrl", nullptr}});
        return fakepro::ok(Json{{"redirectionUrl", fakepro::text(found->second)}});
    });
}

}  // namespace testsupport
