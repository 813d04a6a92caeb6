#pragma once

// The configuration routes of the fake Pro server and the Pro server move
// route of the fake personal server:
//
// - "bank-config" answers the server's configuration (FakeProServerState's
//   bankConfig) with "newUrl" when the server has moved; `unreachable` drops
//   every connection instead (the client sees the server as unreachable);
// - "update-device-metadata" keeps the device-challenge round of the server and
//   records each accepted body; `revoked` answers {"error": "device_deleted"}
//   (the device was revoked);
// - "get-pro-server-redirection" on the personal server answers
//   {"redirectionUrl": ...} from a table of moves (null for an address it does
//   not know).
//
//     FakeProServer pro(account);
//     FakeProConfigRoutes config(pro);
//     config.state().newUrl = other.serverUrl();
//     FakePersonalServer personal;
//     FakeProServerRedirections moves(personal);
//     moves.redirections[pro.serverUrl()] = other.serverUrl();
//
// Create them after their server; destroy them before.

#include "business_logic/services/foundation/Json.h"
#include "support/FakePersonalServer.h"
#include "support/FakeProServer.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace testsupport {

struct FakeProConfigState {
    // Answered as "newUrl" by "bank-config" when set.
    std::optional<QString> newUrl;
    // "bank-config" drops every connection.
    bool unreachable = false;
    // "update-device-metadata" answers that the device was revoked.
    bool revoked = false;
    // The accepted "update-device-metadata" bodies, in order.
    std::vector<Json> acceptedMetadata;
};

class FakeProConfigRoutes {
public:
    explicit FakeProConfigRoutes(FakeProServer& server);
    FakeProConfigState& state() { return m_state; }

private:
    FakeProServer& m_server;
    FakeProConfigState m_state;
};

class FakeProServerRedirections {
public:
    explicit FakeProServerRedirections(FakePersonalServer& server);
    // Asked address (as sent) -> the address the company's server moved to.
    std::map<QString, QString> redirections;
};

}  // namespace testsupport
