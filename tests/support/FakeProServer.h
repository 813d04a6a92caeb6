#pragma once

// A company's Pro server for tests: a FakeHttpServer whose routes are handlers
// over one state record (FakeProServerState). It knows one user and device
// (FakeProAccount) and does what a real Pro server does with them:
//
// - it sends device challenges and checks every signed answer with libsodium
//   against the device's public key (each challenge is good once);
// - it sends password challenges and recomputes each password response from
//   the challenge it sent and the account's master password (Argon2 with the
//   account's costs, then the keyed hash of the challenge);
// - it grants full and device-only sessions, answers 401 to a full-session call
//   whose "deviceSession" it did not grant (and {"error": "badDeviceSession"} to
//   a device-only call whose session it did not grant);
// - it keeps the vault data, devices, password backups and preferences that the
//   calls change, in the state record, where tests read and set them.
//
//     FakeProServer pro(account);                       // account.devicePublicKey from the test's key pair
//     pro.state().hasVaultData = false;                 // "empty_data"
//     pro.reply("get-vault-data", FakeReply::json(200, Json{{"authorizationStatus", "PENDING"}}));
//     pro.handle("url-list", pro.withFullSession([](const Json&, FakeProServerState& s) {
//         return FakeReply::json(200, Json{{"urlList", s.urlList}});
//     }));
//     EXPECT_EQ(pro.countOf("authenticate"), 1u);
//
// Routes are registered by group (registerAuthenticationRoutes, ...): a new
// group of calls adds its state to FakeProServerState and one register
// function of handlers. A route's default handler can be replaced by a
// handler, fixed answers or a sequence (handle / reply / replySequence), and
// faults injected through http().injectFault(FakeProServer::pathOf(route), ...).
// Challenge answers use status 403 (the client reads 200 as "done" on some
// routes and 401 as "done" on the self-revocation).

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/Json.h"
#include "support/FakeHttpServer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace testsupport {

struct FakeProAccount {
    QString email = QStringLiteral("alice@company.example");
    QString deviceId = QStringLiteral("device-alice-1");
    QString devicePublicKey;  // base64 Ed25519 public key of the device
    QString masterPassword;
    // The password challenge's parameters (a random salt when empty).
    QString passwordDerivationSalt;
    QString derivationAlgorithm = QStringLiteral("argon2id13");
    std::optional<QString> dataFormat = QStringLiteral("formatP003");
    // By default the costs the test program writes with (production: 2 passes, 64 MiB).
    int64_t cpuCost = static_cast<int64_t>(TessarynCryptographyV2::argon2WriteCosts().opsLimit);
    int64_t memoryCost = static_cast<int64_t>(TessarynCryptographyV2::argon2WriteCosts().memLimit);
    bool hasPasswordBackup = false;
};

struct FakeProServerState {
    FakeProAccount account;

    // ---- authentication ----
    // false: "get-authentication-challenges" answers "empty_data".
    bool hasVaultData = true;
    // An "error" answered by "get-authentication-challenges" ("revoked", ...).
    std::optional<QString> challengeError;
    // The user's address changed on the server: "get-authentication-challenges"
    // asked with any other address answers {"newEmailAddress": this text};
    // asked with it in lower case, the server takes it as the account's
    // address from then on and answers as usual.
    std::optional<QString> newEmailAddress;
    std::set<QString> deviceSessions;      // granted, still valid
    std::set<QString> deviceOnlySessions;  // granted, still valid
    std::set<QString> openDeviceChallenges;
    std::map<QString, QString> passwordChallengeOf;  // device challenge -> password challenge sent with it
    std::vector<QString> grantedSessions;            // every session text ever granted, in order
    // What the server's checks found.
    int acceptedDeviceSignatures = 0;
    int refusedDeviceSignatures = 0;
    int acceptedPasswordResponses = 0;
    int refusedPasswordResponses = 0;

    // ---- vault data ----
    QString encryptedData = QStringLiteral("formatP003-initial-data");
    QString lastUpdatedAt = QStringLiteral("2024-01-01T00:00:00.000Z");
    int dataVersion = 0;
    bool allowedToExport = true;
    bool allowedOffline = true;
    bool needsPasswordBackup = false;
    QString sharingPublicKey;
    QString signingPublicKey;
    Json lastVaultStats;
    // The auto-lock delays (seconds) "add-new-data" answers; left out when none.
    std::optional<int64_t> defaultAutolockDelay;
    std::optional<int64_t> maxAutolockDelay;

    // ---- devices ----
    Json devices = Json::array();  // ProAuthorizedDevice objects
    Json lastDeviceMetadata;       // the last accepted "update-device-metadata" body
    // The last "request-device-access" body. A request for the account's
    // address (any letter case) registers its "devicePublicKey" as the
    // account's device key (a new key makes the device unvalidated again).
    Json lastDeviceAccessRequest;
    QString deviceAccessStatus = QStringLiteral("MAIL_SENT");
    QString deviceValidationCode = QStringLiteral("472913");
    // "check-device" answers "expired_code" to a proven request.
    bool deviceValidationCodeExpired = false;
    bool deviceValidated = false;
    // Also answered "revoked" by "check-device".
    std::vector<QString> revokedDevices;

    // ---- password reset ----
    // What the last "backup-password" stored ({"encryptedPassword", "deviceId"}
    // objects); "get-password-backup" answers the asking device's copy from
    // it, else encryptedPasswordBackup.
    Json passwordBackups = Json::array();
    QString resetStatus = QStringLiteral("mail_sent");
    std::optional<QString> resetToken;  // required by "get-password-backup" when set
    QString encryptedPasswordBackup = QStringLiteral("sealed-password-backup");

    // ---- configuration, single sign-on, browser preference ----
    Json bankConfig = Json{{"bankName", "Company"}};
    Json urlList = Json::array();
    // "authenticate-with-openid-auth-code" takes this code, unless a redeemer
    // is set: it then gets the request's body and answers the signed-in user's
    // e-mail address, or none for "authentication_failed" (FakeOidcProvider::attachTo).
    QString validAuthCode = QStringLiteral("valid-auth-code");
    std::function<std::optional<QString>(const Json& body)> openidCodeRedeemer;
    bool adminForceSafeBrowserSetup = false;
    bool userUseSafeBrowserSetup = false;
};

class FakeProServer {
public:
    using RouteHandler = std::function<FakeReply(const Json& body, FakeProServerState& state)>;

    explicit FakeProServer(FakeProAccount account);
    ~FakeProServer();
    FakeProServer(const FakeProServer&) = delete;
    FakeProServer& operator=(const FakeProServer&) = delete;

    FakeHttpServer& http() { return m_http; }
    FakeProServerState& state() { return m_state; }
    // The server address to give the client ("http://127.0.0.1:<port>").
    QString serverUrl() const { return m_http.origin(); }
    // "/api2/" + route.
    static QString pathOf(const QString& route);

    // ---- routes ----
    void handle(const QString& route, RouteHandler handler);
    void reply(const QString& route, FakeReply reply);
    void replySequence(const QString& route, std::vector<FakeReply> replies);
    std::vector<RecordedRequest> requestsTo(const QString& route) const;
    std::size_t countOf(const QString& route) const { return requestsTo(route).size(); }
    // The bodies received by the route, in order.
    std::vector<Json> bodiesOf(const QString& route) const;

    // ---- building blocks of handlers ----
    // A new device challenge (base64 of 32 random bytes), good for one answer.
    QString issueDeviceChallenge();
    // The challenge proved by body["deviceChallengeResponse"] (a signature that
    // opens with the device's public key into an open challenge, which is then
    // used up); none when the key is absent, null or the signature is refused.
    std::optional<QString> provenChallenge(const Json& body);
    // Recomputes the response to passwordChallenge from the account's password.
    bool isValidPasswordResponse(const QString& passwordChallenge, const QString& response);
    QString grantDeviceSession();
    QString grantDeviceOnlySession();
    // Wraps a handler: 401 {"error": "invalid_session"} unless body["deviceSession"]
    // is a session the server granted.
    RouteHandler withFullSession(RouteHandler inner);
    // Wraps a handler: 401 {"error": "badDeviceSession"} unless
    // body["deviceOnlySession"] is a device-only session the server granted.
    RouteHandler withDeviceOnlySession(RouteHandler inner);

    // A random base64 text of `bytes` random bytes.
    static QString randomBase64(int bytes);

private:
    void registerAuthenticationRoutes();
    void registerVaultDataRoutes();
    void registerDeviceRoutes();
    void registerPasswordResetRoutes();
    void registerConfigurationRoutes();

    // The answer of a route that needs a device proof and got none (or a refused one).
    FakeReply challengeAnswer();

    // Like handle, for a route whose body carries a vault's encrypted data under
    // "newEncryptedData": a plain text there is not parsed (the handler sees an
    // empty text) but kept as a slice of the received body, which storeNewData
    // then stores.
    void handleCarryingData(const QString& route, RouteHandler handler);
    // Stores the body's "newEncryptedData" as the vault's encrypted data.
    void storeNewData(const Json& body);
    // The stored encrypted data as a plain JSON text (ASCII needing no escape),
    // kept while state().encryptedData is unchanged; null when it is not plain.
    QByteArray storedDataText();

    FakeHttpServer m_http;
    FakeProServerState m_state;
    // The account's derived authentication key, by the parameters it was derived with.
    std::map<QString, QByteArray> m_authKeys;
    // "newEncryptedData" of the request being handled, when handleCarryingData took it out.
    // A slice of the request's body: not NUL-terminated, use it with its size only.
    std::optional<QByteArray> m_incomingData;
    // storedDataText's bytes, and the text they were made from: a copy sharing
    // the state's buffer, so that any change of state().encryptedData (which
    // detaches or replaces that buffer) shows as another buffer. It may be a
    // slice of a request's body: not NUL-terminated, use it with its size only.
    QByteArray m_storedDataText;
    QString m_storedDataSource;
};

}  // namespace testsupport
