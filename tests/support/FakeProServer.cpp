#include "support/FakeProServer.h"

#include <sodium.h>

#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

std::string fakeProText(const QString& text) { return text.toStdString(); }

QString fakeProString(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

bool fakeProHasText(const Json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string();
}

FakeReply fakeProOk(const Json& answer = Json::object()) { return FakeReply::json(200, answer); }

FakeReply fakeProError(int status, const char* error) { return FakeReply::json(status, Json{{"error", error}}); }

}  // namespace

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
            return fakeProError(400, "bad_json");
        }
        if (!body.is_object()) return fakeProError(400, "bad_json");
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
    if (!fakeProHasText(body, "deviceChallengeResponse")) return std::nullopt;
    const QByteArray signedMessage =
        QByteArray::fromBase64(fakeProString(body, "deviceChallengeResponse").toLatin1());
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
        if (!fakeProHasText(body, "deviceSession") || !state.deviceSessions.count(fakeProString(body, "deviceSession"))) {
            return fakeProError(401, "invalid_session");
        }
        return inner(body, state);
    };
}

FakeProServer::RouteHandler FakeProServer::withDeviceOnlySession(RouteHandler inner) {
    return [inner = std::move(inner)](const Json& body, FakeProServerState& state) {
        if (!fakeProHasText(body, "deviceOnlySession") ||
            !state.deviceOnlySessions.count(fakeProString(body, "deviceOnlySession"))) {
            return fakeProError(401, "badDeviceSession");
        }
        return inner(body, state);
    };
}

FakeReply FakeProServer::challengeAnswer() { return FakeReply::json(403, Json{{"deviceChallenge", fakeProText(issueDeviceChallenge())}}); }

// ---- authentication ---------------------------------------------------------------

void FakeProServer::registerAuthenticationRoutes() {
    handle(QStringLiteral("get-authentication-challenges"), [this](const Json& body, FakeProServerState& s) {
        if (fakeProString(body, "userEmail") != s.account.email || fakeProString(body, "deviceId") != s.account.deviceId) {
            return fakeProError(200, "unknown_device");
        }
        if (s.challengeError) return FakeReply::json(200, Json{{"error", fakeProText(*s.challengeError)}});
        const QString deviceChallenge = issueDeviceChallenge();
        if (!s.hasVaultData) {
            return fakeProOk(Json{{"error", "empty_data"}, {"deviceChallenge", fakeProText(deviceChallenge)}});
        }
        const QString passwordChallenge = randomBase64(32);
        s.passwordChallengeOf[deviceChallenge] = passwordChallenge;
        Json answer = Json::object();
        answer["deviceChallenge"] = fakeProText(deviceChallenge);
        answer["passwordChallenge"] = fakeProText(passwordChallenge);
        answer["passwordDerivationSalt"] = fakeProText(s.account.passwordDerivationSalt);
        if (s.account.dataFormat) answer["dataFormat"] = fakeProText(*s.account.dataFormat);
        answer["derivationAlgorithm"] = fakeProText(s.account.derivationAlgorithm);
        answer["cpuCost"] = s.account.cpuCost;
        answer["memoryCost"] = s.account.memoryCost;
        answer["hasPasswordBackup"] = s.account.hasPasswordBackup;
        return fakeProOk(answer);
    });

    handle(QStringLiteral("authenticate"), [this](const Json& body, FakeProServerState& s) {
        const std::optional<QString> challenge = provenChallenge(body);
        if (!challenge) return fakeProError(200, "bad_device_challenge_response");
        const auto passwordChallenge = s.passwordChallengeOf.find(*challenge);
        if (passwordChallenge == s.passwordChallengeOf.end() ||
            !isValidPasswordResponse(passwordChallenge->second, fakeProString(body, "passwordChallengeResponse"))) {
            return fakeProError(200, "bad_password");
        }
        s.passwordChallengeOf.erase(passwordChallenge);
        return fakeProOk(Json{{"deviceSession", fakeProText(grantDeviceSession())}});
    });

    handle(QStringLiteral("authenticate-device-only"), [this](const Json& body, FakeProServerState&) {
        if (!provenChallenge(body)) return fakeProError(200, "bad_device_challenge_response");
        return fakeProOk(Json{{"deviceOnlySession", fakeProText(grantDeviceOnlySession())}});
    });

    handle(QStringLiteral("disconnect"), [](const Json& body, FakeProServerState& s) {
        s.deviceSessions.erase(fakeProString(body, "deviceSession"));
        return fakeProOk();
    });
}

// ---- vault data -----------------------------------------------------------------------

void FakeProServer::registerVaultDataRoutes() {
    handle(QStringLiteral("get-vault-data"), withFullSession([](const Json&, FakeProServerState& s) {
        Json answer = Json::object();
        answer["encryptedData"] = fakeProText(s.encryptedData);
        answer["lastUpdatedAt"] = fakeProText(s.lastUpdatedAt);
        answer["sharedVaults"] = Json::array();
        answer["allowedToExport"] = s.allowedToExport;
        answer["allowedOffline"] = s.allowedOffline;
        answer["needsPasswordBackup"] = s.needsPasswordBackup;
        return fakeProOk(answer);
    }));

    handle(QStringLiteral("update-vault-data"), withFullSession([](const Json& body, FakeProServerState& s) {
        if (fakeProString(body, "lastUpdatedAt") != s.lastUpdatedAt) return fakeProError(200, "outdated");
        s.encryptedData = fakeProString(body, "newEncryptedData");
        s.lastVaultStats = body.contains("vaultStats") ? body.at("vaultStats") : Json();
        ++s.dataVersion;
        s.lastUpdatedAt = QStringLiteral("2024-01-01T00:00:%1.000Z").arg(s.dataVersion % 60, 2, 10, QChar(u'0'));
        return fakeProOk(Json{{"lastUpdatedAt", fakeProText(s.lastUpdatedAt)}});
    }));

    handle(QStringLiteral("add-new-data"), [this](const Json& body, FakeProServerState& s) {
        if (!provenChallenge(body)) return fakeProError(200, "expired");
        s.encryptedData = fakeProString(body, "newEncryptedData");
        s.sharingPublicKey = fakeProString(body, "sharingPublicKey");
        s.signingPublicKey = fakeProString(body, "signingPublicKey");
        s.hasVaultData = true;
        Json answer = Json::object();
        answer["lastUpdatedAt"] = fakeProText(s.lastUpdatedAt);
        answer["deviceSession"] = fakeProText(grantDeviceSession());
        answer["allowedOffline"] = s.allowedOffline;
        answer["allowedToExport"] = s.allowedToExport;
        return fakeProOk(answer);
    });

    handle(QStringLiteral("check-user-public-keys"), withFullSession([](const Json& body, FakeProServerState& s) {
        return fakeProOk(Json{{"matchesSharingPublicKey", fakeProString(body, "sharingPublicKey") == s.sharingPublicKey},
                              {"matchesSigningPublicKey", fakeProString(body, "signingPublicKey") == s.signingPublicKey}});
    }));
}

// ---- devices --------------------------------------------------------------------------

void FakeProServer::registerDeviceRoutes() {
    handle(QStringLiteral("get-authorized-devices"), withFullSession([](const Json&, FakeProServerState& s) {
        return fakeProOk(Json{{"devices", s.devices}});
    }));

    handle(QStringLiteral("rename-device"), withFullSession([](const Json& body, FakeProServerState& s) {
        for (Json& device : s.devices) {
            if (device.value("deviceId", std::string()) == fakeProText(fakeProString(body, "deviceToRename"))) {
                device["deviceName"] = fakeProText(fakeProString(body, "newName"));
                return fakeProOk();
            }
        }
        return fakeProError(400, "unknown_device");
    }));

    handle(QStringLiteral("update-device-metadata"), [this](const Json& body, FakeProServerState& s) {
        if (!provenChallenge(body)) return challengeAnswer();
        s.lastDeviceMetadata = body;
        return fakeProOk();
    });

    handle(QStringLiteral("request-device-access"), [](const Json& body, FakeProServerState& s) {
        s.lastDeviceAccessRequest = body;
        return fakeProOk(Json{{"authorizationStatus", fakeProText(s.deviceAccessStatus)}});
    });

    handle(QStringLiteral("check-device"), [this](const Json& body, FakeProServerState& s) {
        if (!fakeProHasText(body, "deviceChallengeResponse")) return s.deviceValidated ? fakeProOk() : challengeAnswer();
        if (!provenChallenge(body)) return fakeProError(403, "bad_device_challenge_response");
        if (fakeProString(body, "deviceValidationCode") != s.deviceValidationCode) return fakeProError(403, "bad_code");
        s.deviceValidated = true;
        return fakeProOk();
    });

    // Both ways of revoking share the route: with the full session any device of
    // the user, with a signed challenge this device itself.
    handle(QStringLiteral("revoke-device"), [this](const Json& body, FakeProServerState& s) {
        const auto revoke = [](const Json& b, FakeProServerState& state) {
            const QString device = fakeProString(b, "deviceToDelete");
            state.revokedDevices.push_back(device);
            Json kept = Json::array();
            for (const Json& d : state.devices) {
                if (d.value("deviceId", std::string()) != fakeProText(device)) kept.push_back(d);
            }
            state.devices = std::move(kept);
            return fakeProOk();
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
        return fakeProOk();
    }));

    handle(QStringLiteral("get-password-backup"), [this](const Json& body, FakeProServerState& s) {
        if (!provenChallenge(body)) return challengeAnswer();
        if (s.resetToken && fakeProString(body, "resetToken") != *s.resetToken) return fakeProError(403, "bad_token");
        return fakeProOk(Json{{"encryptedPasswordBackup", fakeProText(s.encryptedPasswordBackup)}});
    });

    handle(QStringLiteral("request-password-reset"), [this](const Json& body, FakeProServerState& s) {
        if (!provenChallenge(body)) return challengeAnswer();
        return fakeProOk(Json{{"resetStatus", fakeProText(s.resetStatus)}});
    });
}

// ---- configuration, single sign-on, browser preference ---------------------------------

void FakeProServer::registerConfigurationRoutes() {
    handle(QStringLiteral("bank-config"), [](const Json&, FakeProServerState& s) { return fakeProOk(s.bankConfig); });

    handle(QStringLiteral("url-list"), withFullSession([](const Json&, FakeProServerState& s) {
        return fakeProOk(Json{{"urlList", s.urlList}});
    }));

    handle(QStringLiteral("authenticate-with-openid-auth-code"), [](const Json& body, FakeProServerState& s) {
        if (fakeProString(body, "authCode") != s.validAuthCode) return fakeProError(200, "authentication_failed");
        const QString session = QStringLiteral("openidsession-") + randomBase64(18);
        s.grantedSessions.push_back(session);
        return fakeProOk(Json{{"openidSession", fakeProText(session)}, {"email", fakeProText(s.account.email)}});
    });

    handle(QStringLiteral("get-browser-setup-preference"), [](const Json&, FakeProServerState& s) {
        return fakeProOk(Json{{"adminForceSafeBrowserSetup", s.adminForceSafeBrowserSetup},
                              {"userUseSafeBrowserSetup", s.userUseSafeBrowserSetup}});
    });

    handle(QStringLiteral("set-browser-setup-preference"), withFullSession([](const Json& body, FakeProServerState& s) {
        const auto it = body.find("forceUseSafeBrowserSetup");
        if (it == body.end() || !it->is_boolean()) return fakeProError(400, "bad_value");
        s.userUseSafeBrowserSetup = it->get<bool>();
        return fakeProOk();
    }));
}

}  // namespace testsupport
