#pragma once

// Pro server addresses as the user gives them: typed, or carried by a set-up
// link, and their normalised form, under which a Pro vault's server is stored
// and compared.
//
// Set-up links carry the server address, percent-encoded, in their "url" query
// parameter:
//   - "tessaryn://pro-setup?url=<address>";
//   - "https://<web application host>/pro-setup?url=<address>" (the web
//     application's origin of the deployment settings); a typed text may also
//     use the public web site's host.
//
// Pure functions: nothing here contacts a server.

#include "business_logic/platform_and_web_services/DeploymentSettings.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

// A Pro server address that cannot be read as an address with a scheme and a
// host. Outside the TessarynException family: the enrolment screens show it as
// an unexpected failure.
class InvalidServerUrlError final : public std::runtime_error {
public:
    InvalidServerUrlError() : std::runtime_error("Not a valid server url") {}
};

namespace ProSetupLinks {

// True for "tessaryn://pro-setup?url=..." and for an https link on the web
// application's host whose path is exactly "/pro-setup", with a "url" parameter.
bool isProSetupLink(const QUrl& uri, const DeploymentSettings& deployment = DeploymentSettings::fromBuild());

// The link's "url" query parameter, decoded; none when it has none.
std::optional<QString> serverUrlParameter(const QUrl& uri);

// For a set-up link ("tessaryn://pro-setup", or https on the web application's
// or the public web site's host with the path "/pro-setup") holding a "url"
// parameter: that parameter trimmed, then percent-decoded once more. Anything
// else: the text trimmed.
QString extractServerUrlFromSetupUrl(const QString& text,
                                     const DeploymentSettings& deployment = DeploymentSettings::fromBuild());

// The address with the server's default organisation when it names none: an
// empty path or "/" becomes "/1"; any other path is kept. InvalidServerUrlError
// for a text that is not an address with a scheme and a host.
QUrl serverUriWithDefaultBankId(const QString& serverUrl);

// serverUriWithDefaultBankId's text form: what a new Pro vault stores.
QString storedServerUrl(const QString& serverUrl);

// Whether both addresses name the same server and organisation: equal once
// given the default organisation and normalised (scheme and host in lower
// case, default port dropped, one trailing "/"). False when either is no
// address.
bool isSameServer(const QString& a, const QString& b);

}  // namespace ProSetupLinks
