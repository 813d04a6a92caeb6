#include "support/FakeProServer.h"

#include "support/FakeProBodies.h"

#include <sodium.h>

#include <stdexcept>
#include <string>

namespace testsupport {

FakeProServer::FakeProServer(FakeProAccount account) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    if (account.passwordDerivationSalt.isEmpty()) account.passwordDerivationSalt = randomBase64(crypto_pwhash_SALTBYTES);
    m_state.account = std::move(account);
    registerAuthenticationRoutes();
    registerVaultDataRoutes();
    registerDeviceRoutes();
    registerPasswordResetRoutes();
    registerConfigurationRoutes();
}

FakeProServer::~FakeProServer() {
    for (auto& [parameters, key] : m_authKeys) sodium_memzero(key.data(), static_cast<std::size_t>(key.size()));
}

QString FakeProServer::pathOf(const QString& route) { return QStringLiteral("/api2/") + route; }

void FakeProServer::handle(const QString& route, RouteHandler handler) {
    m_http.route("POST", pathOf(route), [this, handler = std::move(handler)](const RecordedRequest& request) {
        Json body;
        try {
            body = request.json();
        } catch (...) {
            return fakepro::error(400, "bad_json");
        }
        if (!body.is_object()) return fakepro::error(400, "bad_json");
        return handler(body, m_state);
    });
}

void FakeProServer::reply(const QString& route, FakeReply reply) { m_http.reply("POST", pathOf(route), std::move(reply)); }

void FakeProServer::replySequence(const QString& route, std::vector<FakeReply> replies) {
    m_http.replySequence("POST", pathOf(route), std::move(replies));
}

std::vector<RecordedRequest> FakeProServer::requestsTo(const QString& route) const {
    return m_http.requestsTo(pathOf(route));
}

std::vector<Json> FakeProServer::bodiesOf(const QString& route) const {
    std::vector<Json> bodies;
    for (const RecordedRequest& request : requestsTo(route)) bodies.push_back(request.json());
    return bodies;
}

// ---- building blocks ----------------------------------------------------------

QString FakeProServer::randomBase64(int bytes) {
    QByteArray random(bytes, '\0');
    randombytes_buf(random.data(), static_cast<std::size_t>(random.size()));
    return QString::fromLatin1(random.toBase64());
}

QString FakeProServer::issueDeviceChallenge() {
    const QString challenge = randomBase64(32);
    m_state.openDeviceChallenges.insert(challenge);
    return challenge;
}

std::optional<QString> FakeProServer::provenChallenge(const Json& body) {
    if (!fakepro::hasText(body, "deviceChallengeResponse")) return std::nullopt;
    const QByteArray signedMessage =
        QByteArray::fromBase64(fakepro::stringOf(body, "deviceChallengeResponse").toLatin1());
    const QByteArray publicKey = QByteArray::fromBase64(m_state.account.devicePublicKey.toLatin1());
    QByteArray message(signedMessage.size(), '\0');
    unsigned long long messageLength = 0;
    const bool opened =
        publicKey.size() == crypto_sign_PUBLICKEYBYTES && signedMessage.size() >= crypto_sign_BYTES &&
        crypto_sign_open(reinterpret_cast<unsigned char*>(message.data()), &messageLength,
                         reinterpret_cast<const unsigned char*>(signedMessage.constData()),
                         static_cast<unsigned long long>(signedMessage.size()),
                         reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
    if (opened) {
        message.truncate(static_cast<qsizetype>(messageLength));
        const QString challenge = QString::fromLatin1(message.toBase64());
        if (m_state.openDeviceChallenges.erase(challenge) == 1) {
            ++m_state.acceptedDeviceSignatures;
            return challenge;
        }
    }
    ++m_state.refusedDeviceSignatures;
    return std::nullopt;
}

bool FakeProServer::isValidPasswordResponse(const QString& passwordChallenge, const QString& response) {
    const FakeProAccount& a = m_state.account;
    const QString parameters = a.masterPassword + u'\n' + a.passwordDerivationSalt + u'\n' + a.derivationAlgorithm +
                               u'\n' + QString::number(a.cpuCost) + u'\n' + QString::number(a.memoryCost) + u'\n' +
                               a.dataFormat.value_or(QStringLiteral("formatP002"));
    auto found = m_authKeys.find(parameters);
    if (found == m_authKeys.end()) {
        const QByteArray password = a.masterPassword.toUtf8();
        const QByteArray salt = QByteArray::fromBase64(a.passwordDerivationSalt.toLatin1());
        if (salt.size() != crypto_pwhash_SALTBYTES) return false;
        QByteArray derived(64, '\0');
        const int algorithm =
            a.derivationAlgorithm == u"argon2i13" ? crypto_pwhash_ALG_ARGON2I13 : crypto_pwhash_ALG_ARGON2ID13;
        if (crypto_pwhash(reinterpret_cast<unsigned char*>(derived.data()), 64, password.constData(),
                          static_cast<unsigned long long>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<unsigned long long>(a.cpuCost), static_cast<std::size_t>(a.memoryCost),
                          algorithm) != 0) {
            return false;
        }
        const bool p003 = a.dataFormat && a.dataFormat->startsWith(u"formatP003");
        found = m_authKeys.emplace(parameters, p003 ? derived.mid(32, 32) : derived.first(32)).first;
        sodium_memzero(derived.data(), static_cast<std::size_t>(derived.size()));
    }
    const QByteArray challenge = QByteArray::fromBase64(passwordChallenge.toLatin1());
    const QByteArray mac = QByteArray::fromBase64(response.toLatin1());
    const bool valid =
        mac.size() == crypto_auth_BYTES &&
        crypto_auth_verify(reinterpret_cast<const unsigned char*>(mac.constData()),
                           reinterpret_cast<const unsigned char*>(challenge.constData()),
                           static_cast<unsigned long long>(challenge.size()),
                           reinterpret_cast<const unsigned char*>(found->second.constData())) == 0;
    ++(valid ? m_state.acceptedPasswordResponses : m_state.refusedPasswordResponses);
    return valid;
}

QString FakeProServer::grantDeviceSession() {
    const QString session = QStringLiteral("fullsession-") + randomBase64(18);
    m_state.deviceSessions.insert(session);
    m_state.grantedSessions.push_back(session);
    return session;
}

QString FakeProServer::grantDeviceOnlySession() {
    const QString session = QStringLiteral("deviceonlysession-") + randomBase64(18);
    m_state.deviceOnlySessions.insert(session);
    m_state.grantedSessions.push_back(session);
    return session;
}

FakeProServer::RouteHandler FakeProServer::withFullSession(RouteHandler inner) {
    return [inner = std::move(inner)](const Json& body, FakeProServerState& state) {
        if (!fakepro::hasText(body, "deviceSession") || !state.deviceSessions.count(fakepro::stringOf(body, "deviceSession"))) {
            return fakepro::error(401, "invalid_session");
        }
        return inner(body, state);
    };
}

FakeProServer::RouteHandler FakeProServer::withDeviceOnlySession(RouteHandler inner) {
    return [inner = std::move(inner)](const Json& body, FakeProServerState& state) {
        if (!fakepro::hasText(body, "deviceOnlySession") ||
            !state.deviceOnlySessions.count(fakepro::stringOf(body, "deviceOnlySession"))) {
            return fakepro::error(401, "badDeviceSession");
        }
        return inner(body, state);
    };
}

FakeReply FakeProServer::challengeAnswer() { return FakeReply::json(403, Json{{"deviceChallenge", fakepro::text(issueDeviceChallenge())}}); }

// ---- authentication ---------------------------------------------------------------

void FakeProServer::registerAuthenticationRoutes() {
    handle(QStringLiteral("get-authentication-challenges"), [this](const Json& body, FakeProServerState& s) {
        if (fakepro::stringOf(body, "userEmail") != s.account.email || fakepro::stringOf(body, "deviceId") != s.account.deviceId) {
            return fakepro::error(200, "unknown_device");
        }
        if (s.challengeError) return FakeReply::json(200, Json{{"error", fakepro::text(*s.challengeError)}});
        const QString deviceChallenge = issueDeviceChallenge();
        if (!s.hasVaultData) {
            return fakepro::ok(Json{{"error", "empty_data"}, {"deviceChallenge", fakepro::text(deviceChallenge)}});
        }
        const QString passwordChallenge = randomBase64(32);
        s.passwordChallengeOf[deviceChallenge] = passwordChallenge;
        Json answer = Json::object();
        answer["deviceChallenge"] = fakepro::text(deviceChallenge);
        answer["passwordChallenge"] = fakepro::text(passwordChallenge);
        answer["passwordDerivationSalt"] = fakepro::text(s.account.passwordDerivationSalt);
        if (s.account.dataFormat) answer["dataFormat"] = fakepro::text(*s.account.dataFormat);
        answer["derivationAlgorithm"] = fakepro::text(s.account.derivationAlgorithm);
        answer["cpuCost"] = s.account.cpuCost;
        answer["memoryCost"] = s.account.memoryCost;
        answer["hasPasswordBackup"] = s.account.hasPasswordBackup;
        return fakepro::ok(answer);
    });

    handle(QStringLiteral("authenticate"), [this](const Json& body, FakeProServerState& s) {
        const std::optional<QString> challenge = provenChallenge(body);
        if (!challenge) return fakepro::error(200, "bad_device_challenge_response");
        const auto passwordChallenge = s.passwordChallengeOf.find(*challenge);
        if (passwordChallenge == s.passwordChallengeOf.end() ||
            !isValidPasswordResponse(passwordChallenge->second, fakepro::stringOf(body, "passwordChallengeResponse"))) {
            return fakepro::error(200, "bad_password");
        }
        s.passwordChallengeOf.erase(passwordChallenge);
        return fakepro::ok(Json{{"deviceSession", fakepro::text(grantDeviceSession())}});
    });

    handle(QStringLiteral("authenticate-device-only"), [this](const Json& body, FakeProServerState&) {
        if (!provenChallenge(body)) return fakepro::error(200, "bad_device_challenge_response");
        return fakepro::ok(Json{{"deviceOnlySession", fakepro::text(grantDeviceOnlySession())}});
    });

    handle(QStringLiteral("disconnect"), [](const Json& body, FakeProServerState& s) {
        s.deviceSessions.erase(fakepro::stringOf(body, "deviceSession"));
        return fakepro::ok();
    });
}

// ---- vault data -----------------------------------------------------------------------

void FakeProServer::registerVaultDataRoutes() {
    handle(QStringLiteral("get-vault-data"), withFullSession([](const Json&, FakeProServerState& s) {
        Json answer = Json::object();
        answer["encryptedData"] = fakepro::text(s.encryptedData);
        answer["lastUpdatedAt"] = fakepro::text(s.lastUpdatedAt);
        answer["sharedVaults"] = Json::array();
        answer["allowedToExport"] = s.allowedToExport;
        answer["allowedOffline"] = s.allowedOffline;
        answer["needsPasswordBackup"] = s.needsPasswordBackup;
        return fakepro::ok(answer);
    }));

    handle(QStringLiteral("update-vault-data"), withFullSession([](const Json& body, FakeProServerState& s) {
        if (fakepro::stringOf(body, "lastUpdatedAt") != s.lastUpdatedAt) return fakepro::error(200, "outdated");
        fakepro::assignTextOf(s.encryptedData, body, "newEncryptedData");
        s.lastVaultStats = body.contains("vaultStats") ? body.at("vaultStats") : Json();
        ++s.dataVersion;
        s.lastUpdatedAt = QStringLiteral("2024-01-01T00:00:%1.000Z").arg(s.dataVersion % 60, 2, 10, QChar(u'0'));
        return fakepro::ok(Json{{"lastUpdatedAt", fakepro::text(s.lastUpdatedAt)}});
    }));

    handle(QStringLiteral("add-new-data"), [this](const Json& body, FakeProServerState& s) {
        if (!provenChallenge(body)) return fakepro::error(200, "expired");
        fakepro::assignTextOf(s.encryptedData, body, "newEncryptedData");
        s.sharingPublicKey = fakepro::stringOf(body, "sharingPublicKey");
        s.signingPublicKey = fakepro::stringOf(body, "signingPublicKey");
        s.hasVaultData = true;
        ++s.dataVersion;
        s.lastUpdatedAt = QStringLiteral("2024-01-01T00:00:%1.000Z").arg(s.dataVersion % 60, 2, 10, QChar(u'0'));
        Json answer = Json::object();
        answer["lastUpdatedAt"] = fakepro::text(s.lastUpdatedAt);
        answer["deviceSession"] = fakepro::text(grantDeviceSession());
        answer["allowedOffline"] = s.allowedOffline;
        answer["allowedToExport"] = s.allowedToExport;
        if (s.defaultAutolockDelay) answer["defaultAutolockDelay"] = *s.defaultAutolockDelay;
        if (s.maxAutolockDelay) answer["maxAutolockDelay"] = *s.maxAutolockDelay;
        return fakepro::ok(answer);
    });

    handle(QStringLiteral("check-user-public-keys"), withFullSession([](const Json& body, FakeProServerState& s) {
        return fakepro::ok(Json{{"matchesSharingPublicKey", fakepro::stringOf(body, "sharingPublicKey") == s.sharingPublicKey},
                              {"matchesSigningPublicKey", fakepro::stringOf(body, "signingPublicKey") == s.signingPublicKey}});
    }));
}

// ---- devices --------------------------------------------------------------------------

void FakeProServer::registerDeviceRoutes() {
    handle(QStringLiteral("get-authorized-devices"), withFullSession([](const Json&, FakeProServerState& s) {
        return fakepro::ok(Json{{"devices", s.devices}});
    }));

    handle(QStringLiteral("rename-device"), withFullSession([](const Json& body, FakeProServerState& s) {
        for (Json& device : s.devices) {
            if (device.value("deviceId", std::string()) == fakepro::text(fakepro::stringOf(body, "deviceToRename"))) {
                device["deviceName"] = fakepro::text(fakepro::stringOf(body, "newName"));
                return fakepro::ok();
            }
        }
        return fakepro::error(400, "unknown_device");
    }));

    handle(QStringLiteral("update-device-metadata"), [this](const Json& body, FakeProServerState& s) {
        if (!provenChallenge(body)) return challengeAnswer();
        s.lastDeviceMetadata = body;
        return fakepro::ok();
    });

    handle(QStringLiteral("request-device-access"), [](const Json& body, FakeProServerState& s) {
        s.lastDeviceAccessRequest = body;
        return fakepro::ok(Json{{"authorizationStatus", fakepro::text(s.deviceAccessStatus)}});
    });

    handle(QStringLiteral("check-device"), [this](const Json& body, FakeProServerState& s) {
        if (!fakepro::hasText(body, "deviceChallengeResponse")) return s.deviceValidated ? fakepro::ok() : challengeAnswer();
        if (!provenChallenge(body)) return fakepro::error(403, "bad_device_challenge_response");
        if (fakepro::stringOf(body, "deviceValidationCode") != s.deviceValidationCode) return fakepro::error(403, "bad_code");
        s.deviceValidated = true;
        return fakepro::ok();
    });

    // Both ways of revoking share the route: with the full session any device of
    // the user, with a signed challenge this device itself.
    handle(QStringLiteral("revoke-device"), [this](const Json& body, FakeProServerState& s) {
        const auto revoke = [](const Json& b, FakeProServerState& state) {
            const QString device = fakepro::stringOf(b, "deviceToDelete");
            state.revokedDevices.push_back(device);
            Json kept = Json::array();
            for (const Json& d : state.devices) {
                if (d.value("deviceId", std::string()) != fakepro::text(device)) kept.push_back(d);
            }
            state.devices = std::move(kept);
            return fakepro::ok();
        };
        if (body.contains("deviceSession")) return withFullSession(revoke)(body, s);
        if (!provenChallenge(body)) return challengeAnswer();
        return revoke(body, s);
    });
}

// ---- password reset ---------------------------------------------------------------------

void FakeProServer::registerPasswordResetRoutes() {
    handle(QStringLiteral("backup-password"), withFullSession([](const Json& body, FakeProServerState& s) {
        s.passwordBackups = body.contains("backups") ? body.at("backups") : Json::array();
        return fakepro::ok();
    }));

    handle(QStringLiteral("get-password-backup"), [this](const Json& body, FakeProServerState& s) {
        if (!provenChallenge(body)) return challengeAnswer();
        if (s.resetToken && fakepro::stringOf(body, "resetToken") != *s.resetToken) return fakepro::error(403, "bad_token");
        return fakepro::ok(Json{{"encryptedPasswordBackup", fakepro::text(s.encryptedPasswordBackup)}});
    });

    handle(QStringLiteral("request-password-reset"), [this](const Json& body, FakeProServerState& s) {
        if (!provenChallenge(body)) return challengeAnswer();
        return fakepro::ok(Json{{"resetStatus", fakepro::text(s.resetStatus)}});
    });
}

// ---- configuration, single sign-on, browser preference ---------------------------------

void FakeProServer::registerConfigurationRoutes() {
    handle(QStringLiteral("bank-config"), [](const Json&, FakeProServerState& s) { return fakepro::ok(s.bankConfig); });

    handle(QStringLiteral("url-list"), withFullSession([](const Json&, FakeProServerState& s) {
        return fakepro::ok(Json{{"urlList", s.urlList}});
    }));

    handle(QStringLiteral("authenticate-with-openid-auth-code"), [](const Json& body, FakeProServerState& s) {
        if (fakepro::stringOf(body, "authCode") != s.validAuthCode) return fakepro::error(200, "authentication_failed");
        const QString session = QStringLiteral("openidsession-") + randomBase64(18);
        s.grantedSessions.push_back(session);
        return fakepro::ok(Json{{"openidSession", fakepro::text(session)}, {"email", fakepro::text(s.account.email)}});
    });

    handle(QStringLiteral("get-browser-setup-preference"), [](const Json&, FakeProServerState& s) {
        return fakepro::ok(Json{{"adminForceSafeBrowserSetup", s.adminForceSafeBrowserSetup},
                              {"userUseSafeBrowserSetup", s.userUseSafeBrowserSetup}});
    });

    handle(QStringLiteral("set-browser-setup-preference"), withFullSession([](const Json& body, FakeProServerState& s) {
        const auto it = body.find("forceUseSafeBrowserSetup");
        if (it == body.end() || !it->is_boolean()) return fakepro::error(400, "bad_value");
        s.userUseSafeBrowserSetup = it->get<bool>();
        return fakepro::ok();
    }));
}

}  // namespace testsupport
