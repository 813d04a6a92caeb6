/*
 * Plays the Pro server for tests: the constructor registers a handler for each route, and the
 * handlers work on one shared m_state that tests can set up and inspect. A login goes from issued
 * device and password challenges, through a signature and a MAC over them, to a random session
 * token that the session wrappers look up later. The vault text has its own path, because it can
 * be megabytes long: it is cut out of the raw request, stored, and sent back as raw bytes where
 * possible, with the JSON tree as the fallback.
 */
#include "support/FakeProServer.h"

#include "support/FakeProBodies.h"

#include "business_logic/services/foundation/CompactJsonAppender.h"
#include "business_logic/services/foundation/LargeJsonText.h"

#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testsupport {

namespace {

// Whether bytes are a JSON string's content written as it is: printable ASCII
// without a quote or a backslash (the caller stops at the first quote). Eight
// bytes at a time: a byte below 0x20, above 0x7e or equal to a backslash sets
// a high bit in `bad` (borrows and carries only add bits where one is set).
bool fakeProIsPlainText(const char* data, std::size_t size) {
    // Multiplying `ones` by a character repeats it in all eight bytes, so one subtraction or xor
    // treats eight characters at once. `highs` then picks the top bit of each byte.
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    uint64_t bad = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t x;
        // The text may start at any address, so the eight bytes are copied rather than read
        // through a cast pointer. Byte order does not matter, as the question is just whether some
        // byte is bad.
        std::memcpy(&x, data + i, 8);
        const uint64_t slash = x ^ (ones * '\\');
        // Worked bytes: 0x0a - 0x20 gives 0xea, whose top bit survives the mask with ~x. 0x7f + 1
        // gives 0x80. A backslash xored with itself gives 0, and 0 - 1 gives 0xff. A plain 'A'
        // (0x41) leaves the top bit clear in all three terms.
        bad |= ((x - ones * 0x20) & ~x)       // a byte below 0x20
               | ((x + ones) | x)              // a byte above 0x7e
               | ((slash - ones) & ~slash);    // a backslash
    }
    // The lower bits of `bad` are noise, hence the mask. Testing once after the loop spares a
    // branch for each eight bytes. The loop below then checks the up to seven bytes left over.
    if ((bad & highs) != 0) return false;
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x20 || c > 0x7e || c == '\\') return false;
    }
    return true;
}

// From text[at] == '"', the index just past the string's closing quote; npos when unclosed.
std::size_t fakeProSkipString(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') return i + 1;
    }
    return std::string_view::npos;
}

// Skips the four blanks JSON allows. The result may equal text.size(), so callers check the bound
// before reading there.
std::size_t fakeProSkipBlanks(std::string_view text, std::size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    return i;
}

// Where the value of the top-level member `key` of a JSON object text lies
// (the bytes between its quotes), when that value is a plain text (see
// fakeProIsPlainText) and the key appears once, written without escapes like
// every other key. None otherwise (the caller parses the whole text). Only
// the structure is followed here: the rest of the text is checked by parsing
// it with this value emptied.
struct FakeProTextSpan {
    // Counted from the start of the whole text, to the first byte after the opening quote.
    std::size_t offset;
    std::size_t size;
};
// Walks the top-level members once, from key to value to comma. For {"a":1,"k":"xy"} and the key k
// it gives offset 12 and size 2. The walk goes on after a match, since a second member of the same
// name has to cancel the result.
std::optional<FakeProTextSpan> fakeProPlainMember(std::string_view text, std::string_view key) {
    std::optional<FakeProTextSpan> found;
    std::size_t i = fakeProSkipBlanks(text, 0);
    if (i >= text.size() || text[i] != '{') return std::nullopt;
    i = fakeProSkipBlanks(text, i + 1);
    if (i < text.size() && text[i] == '}') return std::nullopt;
    while (i < text.size()) {
        if (text[i] != '"') return std::nullopt;
        const std::size_t keyEnd = fakeProSkipString(text, i);
        if (keyEnd == std::string_view::npos) return std::nullopt;
        // keyEnd lies past the closing quote, so both quotes come off the length: for "a" at index
        // 1, keyEnd is 4 and the length 4 - 1 - 2 = 1.
        const std::string_view name = text.substr(i + 1, keyEnd - i - 2);
        // An escaped name could spell the wanted key in another way. Giving up leaves that
        // comparison to the parser.
        if (name.find('\\') != std::string_view::npos) return std::nullopt;
        i = fakeProSkipBlanks(text, keyEnd);
        if (i >= text.size() || text[i] != ':') return std::nullopt;
        i = fakeProSkipBlanks(text, i + 1);
        if (i >= text.size()) return std::nullopt;
        if (name == key) {
            if (found || text[i] != '"') return std::nullopt;
            // The first quote found could be an escaped one, but then a backslash stands before it
            // and the plain text check refuses the span. In an accepted span it is therefore the
            // closing quote.
            const void* quote = std::memchr(text.data() + i + 1, '"', text.size() - i - 1);
            if (!quote) return std::nullopt;
            const std::size_t close = static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
            if (!fakeProIsPlainText(text.data() + i + 1, close - i - 1)) return std::nullopt;
            found = FakeProTextSpan{i + 1, close - i - 1};
            i = close + 1;
        } else {
            // Any other value: up to the comma or brace that closes it at this depth.
            int depth = 0;
            // Strings are skipped whole, so brackets and commas inside them do not count. The loop
            // stops on the separator without consuming it, and if the text runs out first, the
            // bound check below returns none.
            while (i < text.size()) {
                const char c = text[i];
                if (c == '"') {
                    i = fakeProSkipString(text, i);
                    if (i == std::string_view::npos) return std::nullopt;
                    continue;
                }
                if (depth == 0 && (c == ',' || c == '}')) break;
                if (c == '{' || c == '[') ++depth;
                else if (c == '}' || c == ']') --depth;
                ++i;
            }
        }
        i = fakeProSkipBlanks(text, i);
        if (i >= text.size()) return std::nullopt;
        // Whatever follows this brace is not looked at here. It stays in the remaining text, which
        // the caller parses.
        if (text[i] == '}') return found;
        if (text[i] != ',') return std::nullopt;
        i = fakeProSkipBlanks(text, i + 1);
    }
    return std::nullopt;
}

// A slice of bytes that shares their buffer (no copy; the buffer lives as long as the slice).
QByteArray fakeProSharedSlice(const QByteArray& bytes, std::size_t offset, std::size_t size) {
    // The copy takes a reference on the buffer, then its view is narrowed by hand. Nothing checks
    // the range, so offset + size must lie within `bytes`. The slice has no terminating zero of
    // its own: use its size and never treat it as a C string.
    QByteArray slice = bytes;
    slice.data_ptr().ptr += offset;
    slice.data_ptr().size = static_cast<qsizetype>(size);
    return slice;
}

}  // namespace

FakeProServer::FakeProServer(FakeProAccount account) {
    // Must come before the first random bytes are drawn below. sodium_init gives 1 when the
    // library is already initialised, so just a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    // A salt given by the test is kept, which allows fixed key derivations. It must be base64 of
    // exactly crypto_pwhash_SALTBYTES bytes, or password responses are refused later.
    if (account.passwordDerivationSalt.isEmpty()) account.passwordDerivationSalt = randomBase64(crypto_pwhash_SALTBYTES);
    m_state.account = std::move(account);
    registerAuthenticationRoutes();
    registerVaultDataRoutes();
    registerDeviceRoutes();
    registerPasswordResetRoutes();
    registerConfigurationRoutes();
}

FakeProServer::~FakeProServer() {
    // data() detaches a shared byte array, so the wipe reaches the real key just while the map is
    // its sole holder. Do not hand out copies of these values.
    for (auto& [parameters, key] : m_authKeys) sodium_memzero(key.data(), static_cast<std::size_t>(key.size()));
}

QString FakeProServer::pathOf(const QString& route) { return QStringLiteral("/api2/") + route; }

// Handlers registered here can count on a JSON object: a body that does not parse, or parses to
// something else, is answered with 400 first.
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

// Works like handle, but takes a large vault text out of the body before parsing, so it is not
// copied into the tree. The handler then sees an empty text under newEncryptedData and must go
// through storeNewData to get the real one.
void FakeProServer::handleCarryingData(const QString& route, RouteHandler handler) {
    static const char* const kDataKey = "newEncryptedData";
    m_http.route("POST", pathOf(route), [this, handler = std::move(handler)](const RecordedRequest& request) {
        const std::string_view text(request.body.constData(), static_cast<std::size_t>(request.body.size()));
        Json body;
        std::optional<QByteArray> data;
        if (const std::optional<FakeProTextSpan> span = fakeProPlainMember(text, kDataKey)) {
            // The body with the text emptied, parsed: the same tree but for that text.
            std::string rest;
            // For example {"newEncryptedData":"AAAA","x":1} is parsed as
            // {"newEncryptedData":"","x":1}.
            rest.reserve(text.size() - span->size);
            rest.append(text.substr(0, span->offset)).append(text.substr(span->offset + span->size));
            try {
                body = parseLargeJsonText(rest);
                // The parser has to confirm the span: unless it sees an empty text under this key,
                // the slice is not used and the whole body is parsed instead.
                const auto it = body.find(kDataKey);
                if (it != body.end() && it->is_string() && it->get_ref<const std::string&>().empty()) {
                    data = fakeProSharedSlice(request.body, span->offset, span->size);
                }
            } catch (...) {
            }
        }
        // Also reached when the shortened body failed to parse. The full parse then decides, so a
        // bad body gets the same answer as in handle.
        if (!data) {
            try {
                body = request.json();
            } catch (...) {
                return fakepro::error(400, "bad_json");
            }
        }
        if (!body.is_object()) return fakepro::error(400, "bad_json");
        m_incomingData = std::move(data);
        // Clears the text when the handler returns or throws. Otherwise the request's buffer would
        // stay referenced, and a later storeNewData could take the text of an earlier request.
        struct Forget {
            std::optional<QByteArray>& incoming;
            ~Forget() { incoming.reset(); }
        } forget{m_incomingData};
        return handler(body, m_state);
    });
}

// Meant to be called from a handler registered with handleCarryingData, while m_incomingData
// belongs to the current request. It replaces the stored text and prepares the raw bytes for
// storedDataText.
void FakeProServer::storeNewData(const Json& body) {
    // Released first: the state's buffer, no longer shared, takes the new text in place.
    m_storedDataSource = QString();
    m_storedDataText = QByteArray();
    // No slice was taken, for instance because the text has escapes or characters beyond ASCII, so
    // the body still holds the whole text. The raw copy stays empty until storedDataText builds
    // one.
    if (!m_incomingData) {
        fakepro::assignTextOf(m_state.encryptedData, body, "newEncryptedData");
        return;
    }
    fakepro::assignAsciiText(m_state.encryptedData, *m_incomingData);
    m_storedDataText = *m_incomingData;
    // This second reference marks which text the raw bytes belong to. As the buffer is now shared,
    // a later change to encryptedData detaches to another buffer, and the comparison in
    // storedDataText notices it.
    m_storedDataSource = m_state.encryptedData;
}

// Gives the stored text as bytes that can stand between JSON quotes unchanged. An empty result
// means there is no text or it needs escaping, and the caller must then build the answer through
// the JSON tree.
QByteArray FakeProServer::storedDataText() {
    const QString& data = m_state.encryptedData;
    // Comparing addresses avoids comparing megabytes. It is reliable because m_storedDataSource
    // holds its buffer alive, so the address cannot be reused for another text meanwhile.
    if (!m_storedDataSource.isNull() && m_storedDataSource.constData() == data.constData() &&
        m_storedDataSource.size() == data.size()) {
        return m_storedDataText;
    }
    m_storedDataSource = QString();
    m_storedDataText = QByteArray();
    for (const QChar c : data) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == u'"' || c == u'\\') return {};
    }
    // Lossless, since the loop above let through just characters from 0x20 to 0x7e.
    m_storedDataText = data.toLatin1();
    m_storedDataSource = data;
    return m_storedDataText;
}

void FakeProServer::reply(const QString& route, FakeReply reply) { m_http.reply("POST", pathOf(route), std::move(reply)); }

void FakeProServer::replySequence(const QString& route, std::vector<FakeReply> replies) {
    m_http.replySequence("POST", pathOf(route), std::move(replies));
}

std::vector<RecordedRequest> FakeProServer::requestsTo(const QString& route) const {
    return m_http.requestsTo(pathOf(route));
}

// Parses the recorded requests anew at each call. Nothing is caught here, so a recorded body that
// is not JSON ends the call with the parser's exception.
std::vector<Json> FakeProServer::bodiesOf(const QString& route) const {
    std::vector<Json> bodies;
    for (const RecordedRequest& request : requestsTo(route)) bodies.push_back(request.json());
    return bodies;
}

// ---- building blocks ----------------------------------------------------------

QString FakeProServer::randomBase64(int bytes) {
    // The count is in raw bytes before encoding: 32 bytes become 44 characters with padding, 18
    // become 24 without.
    QByteArray random(bytes, '\0');
    randombytes_buf(random.data(), static_cast<std::size_t>(random.size()));
    return QString::fromLatin1(random.toBase64());
}

// The challenge stays open until a signature over it is accepted, and several can be open at once.
QString FakeProServer::issueDeviceChallenge() {
    const QString challenge = randomBase64(32);
    m_state.openDeviceChallenges.insert(challenge);
    return challenge;
}

// The response is base64 of a signature followed by the signed message, which is the raw
// challenge: 64 + 32 = 96 bytes. Opening it yields the challenge, and encoding that again gives
// the text that was issued. The text is returned so that "authenticate" can find the matching
// password challenge. A body without a response gives none and is not counted as refused.
std::optional<QString> FakeProServer::provenChallenge(const Json& body) {
    if (!fakepro::hasText(body, "deviceChallengeResponse")) return std::nullopt;
    const QByteArray signedMessage =
        QByteArray::fromBase64(fakepro::stringOf(body, "deviceChallengeResponse").toLatin1());
    const QByteArray publicKey = QByteArray::fromBase64(m_state.account.devicePublicKey.toLatin1());
    QByteArray message(signedMessage.size(), '\0');
    unsigned long long messageLength = 0;
    // The lengths are tested first because crypto_sign_open reads a key of fixed size, whatever
    // the byte array really holds.
    const bool opened =
        publicKey.size() == crypto_sign_PUBLICKEYBYTES && signedMessage.size() >= crypto_sign_BYTES &&
        crypto_sign_open(reinterpret_cast<unsigned char*>(message.data()), &messageLength,
                         reinterpret_cast<const unsigned char*>(signedMessage.constData()),
                         static_cast<unsigned long long>(signedMessage.size()),
                         reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
    if (opened) {
        message.truncate(static_cast<qsizetype>(messageLength));
        const QString challenge = QString::fromLatin1(message.toBase64());
        // Erasing makes a challenge good for one use. A second request with the same response has
        // a valid signature but finds nothing to erase, and counts as refused.
        if (m_state.openDeviceChallenges.erase(challenge) == 1) {
            ++m_state.acceptedDeviceSignatures;
            return challenge;
        }
    }
    ++m_state.refusedDeviceSignatures;
    return std::nullopt;
}

// The response must be a MAC over the password challenge, keyed with a key derived from the master
// password. That derivation is slow on purpose, so its result is kept in m_authKeys for each set
// of parameters.
bool FakeProServer::isValidPasswordResponse(const QString& passwordChallenge, const QString& response) {
    const FakeProAccount& a = m_state.account;
    // Anything that changes the key has to be part of this text, or a stale key would be used
    // after a test edits the account. The line breaks keep neighbouring numbers apart: costs 1 and
    // 23 must differ from 12 and 3.
    const QString parameters = a.masterPassword + u'\n' + a.passwordDerivationSalt + u'\n' + a.derivationAlgorithm +
                               u'\n' + QString::number(a.cpuCost) + u'\n' + QString::number(a.memoryCost) + u'\n' +
                               a.dataFormat.value_or(QStringLiteral("formatP002"));
    auto found = m_authKeys.find(parameters);
    if (found == m_authKeys.end()) {
        const QByteArray password = a.masterPassword.toUtf8();
        const QByteArray salt = QByteArray::fromBase64(a.passwordDerivationSalt.toLatin1());
        // crypto_pwhash reads a fixed number of salt bytes, so another length must not reach it.
        // This return and the one after a failed derivation leave both response counters
        // unchanged.
        if (salt.size() != crypto_pwhash_SALTBYTES) return false;
        QByteArray derived(64, '\0');
        // Any other algorithm name is treated as argon2id13.
        const int algorithm =
            a.derivationAlgorithm == u"argon2i13" ? crypto_pwhash_ALG_ARGON2I13 : crypto_pwhash_ALG_ARGON2ID13;
        if (crypto_pwhash(reinterpret_cast<unsigned char*>(derived.data()), 64, password.constData(),
                          static_cast<unsigned long long>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<unsigned long long>(a.cpuCost), static_cast<std::size_t>(a.memoryCost),
                          algorithm) != 0) {
            return false;
        }
        // The 64 derived bytes hold two keys of 32. Formats starting with formatP003 authenticate
        // with the second half, the others with the first. The half is copied into the map before
        // the whole is wiped.
        const bool p003 = a.dataFormat && a.dataFormat->startsWith(u"formatP003");
        found = m_authKeys.emplace(parameters, p003 ? derived.mid(32, 32) : derived.first(32)).first;
        sodium_memzero(derived.data(), static_cast<std::size_t>(derived.size()));
    }
    const QByteArray challenge = QByteArray::fromBase64(passwordChallenge.toLatin1());
    const QByteArray mac = QByteArray::fromBase64(response.toLatin1());
    // The length test guards the call, which reads crypto_auth_BYTES from the response regardless
    // of its size.
    const bool valid =
        mac.size() == crypto_auth_BYTES &&
        crypto_auth_verify(reinterpret_cast<const unsigned char*>(mac.constData()),
                           reinterpret_cast<const unsigned char*>(challenge.constData()),
                           static_cast<unsigned long long>(challenge.size()),
                           reinterpret_cast<const unsigned char*>(found->second.constData())) == 0;
    ++(valid ? m_state.acceptedPasswordResponses : m_state.refusedPasswordResponses);
    return valid;
}

// deviceSessions is what withFullSession consults, and "disconnect" removes from it.
// grantedSessions is a running record of the tokens given out, which "disconnect" leaves alone.
QString FakeProServer::grantDeviceSession() {
    const QString session = QStringLiteral("fullsession-") + randomBase64(18);
    m_state.deviceSessions.insert(session);
    m_state.grantedSessions.push_back(session);
    return session;
}

// Kept in a set of its own, so this token does not pass withFullSession.
QString FakeProServer::grantDeviceOnlySession() {
    const QString session = QStringLiteral("deviceonlysession-") + randomBase64(18);
    m_state.deviceOnlySessions.insert(session);
    m_state.grantedSessions.push_back(session);
    return session;
}

// The session is looked up at each request, not when the route is registered, so a token erased in
// between is refused and `inner` does not run.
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

// Answers a missing or refused proof with a new challenge, so the caller can sign it and send the
// request again.
FakeReply FakeProServer::challengeAnswer() { return FakeReply::json(403, Json{{"deviceChallenge", fakepro::text(issueDeviceChallenge())}}); }

// ---- authentication ---------------------------------------------------------------

void FakeProServer::registerAuthenticationRoutes() {
    handle(QStringLiteral("get-authentication-challenges"), [this](const Json& body, FakeProServerState& s) {
        // While a new address is set, a request under any other address learns just that address.
        // The first one using it, in lower case, moves the account over and continues as a normal
        // login.
        if (s.newEmailAddress) {
            if (fakepro::stringOf(body, "userEmail") != s.newEmailAddress->toLower()) {
                return fakepro::ok(Json{{"newEmailAddress", fakepro::text(*s.newEmailAddress)}});
            }
            s.account.email = s.newEmailAddress->toLower();
        }
        if (fakepro::stringOf(body, "userEmail") != s.account.email || fakepro::stringOf(body, "deviceId") != s.account.deviceId) {
            return fakepro::error(200, "unknown_device");
        }
        if (s.challengeError) return FakeReply::json(200, Json{{"error", fakepro::text(*s.challengeError)}});
        const QString deviceChallenge = issueDeviceChallenge();
        // Without vault data there is no password to check yet. The device challenge is still
        // given, as "add-new-data" needs a signed one.
        if (!s.hasVaultData) {
            return fakepro::ok(Json{{"error", "empty_data"}, {"deviceChallenge", fakepro::text(deviceChallenge)}});
        }
        const QString passwordChallenge = randomBase64(32);
        // Ties the two challenges together: "authenticate" receives no password challenge by name
        // and finds it through the device challenge that was signed.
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
        // The proof uses up the device challenge even when the password then turns out wrong.
        // Another attempt has to start again from "get-authentication-challenges".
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
        // Erasing an unknown or missing session changes nothing, so the answer is the same when
        // the route is called twice.
        s.deviceSessions.erase(fakepro::stringOf(body, "deviceSession"));
        return fakepro::ok();
    });
}

// ---- vault data -----------------------------------------------------------------------

void FakeProServer::registerVaultDataRoutes() {
    handle(QStringLiteral("get-vault-data"), withFullSession([this](const Json&, FakeProServerState& s) {
        Json rest = Json::object();
        rest["lastUpdatedAt"] = fakepro::text(s.lastUpdatedAt);
        rest["sharedVaults"] = Json::array();
        rest["allowedToExport"] = s.allowedToExport;
        rest["allowedOffline"] = s.allowedOffline;
        rest["needsPasswordBackup"] = s.needsPasswordBackup;
        const QByteArray data = storedDataText();
        if (data.isEmpty()) {
            Json answer = Json::object();
            answer["encryptedData"] = fakepro::text(s.encryptedData);
            answer.update(rest);
            return fakepro::ok(answer);
        }
        // The stored text goes out as it is, between the answer's other members.
        std::string tail = "\",";
        // The tail starts as a quote and a comma, and the appended object adds its brace at index
        // 2. With {"a":1} it becomes ",{"a":1} and, after the erase, ","a":1}, which closes the
        // text and continues the outer object. This needs `rest` to have at least one member.
        CompactJsonAppender(tail).value(rest);
        tail.erase(2, 1);  // the rest's opening brace
        return FakeReply::jsonParts(200, {QByteArray("{\"encryptedData\":\""), data,
                                          QByteArray(tail.data(), static_cast<qsizetype>(tail.size()))});
    }));

    handleCarryingData(QStringLiteral("update-vault-data"), withFullSession([this](const Json& body, FakeProServerState& s) {
        // The client must name the version it started from, so an upload based on older data is
        // refused. The test comes before storeNewData, which leaves the stored text untouched in
        // that case.
        if (fakepro::stringOf(body, "lastUpdatedAt") != s.lastUpdatedAt) return fakepro::error(200, "outdated");
        storeNewData(body);
        s.lastVaultStats = body.contains("vaultStats") ? body.at("vaultStats") : Json();
        ++s.dataVersion;
        // The stamp is derived from the version, so tests get predictable values. It wraps after
        // 60: versions 5 and 65 both give second 05.
        s.lastUpdatedAt = QStringLiteral("2024-01-01T00:00:%1.000Z").arg(s.dataVersion % 60, 2, 10, QChar(u'0'));
        return fakepro::ok(Json{{"lastUpdatedAt", fakepro::text(s.lastUpdatedAt)}});
    }));

    handleCarryingData(QStringLiteral("add-new-data"), [this](const Json& body, FakeProServerState& s) {
        // Proven by signature instead of a session, because the password login gives no session
        // while there is no vault data. The session is granted in this answer.
        if (!provenChallenge(body)) return fakepro::error(200, "expired");
        storeNewData(body);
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
        // Stops at the first device with the id. The entries must be objects, since value() throws
        // on anything else.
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
        const QString key = fakepro::stringOf(body, "devicePublicKey");
        // A new key for this account replaces the old one, so later signatures are checked against
        // it, and the device has to pass "check-device" again. The status answered does not depend
        // on this branch.
        if (fakepro::stringOf(body, "userEmail").compare(s.account.email, Qt::CaseInsensitive) == 0 &&
            key != s.account.devicePublicKey) {
            s.account.devicePublicKey = key;
            s.deviceValidated = false;
        }
        return fakepro::ok(Json{{"authorizationStatus", fakepro::text(s.deviceAccessStatus)}});
    });

    handle(QStringLiteral("check-device"), [this](const Json& body, FakeProServerState& s) {
        // Works in two rounds: without a response it tells whether the device is validated or
        // hands out a challenge. With one, the signature, revocation, expiry and code are checked
        // in that order, and a wrong code still costs the challenge.
        if (!fakepro::hasText(body, "deviceChallengeResponse")) return s.deviceValidated ? fakepro::ok() : challengeAnswer();
        if (!provenChallenge(body)) return fakepro::error(403, "bad_device_challenge_response");
        const QString deviceId = fakepro::stringOf(body, "deviceId");
        for (const QString& revoked : s.revokedDevices) {
            if (revoked == deviceId) return fakepro::error(403, "revoked");
        }
        if (s.deviceValidationCodeExpired) return fakepro::error(403, "expired_code");
        if (fakepro::stringOf(body, "deviceValidationCode") != s.deviceValidationCode) return fakepro::error(403, "bad_code");
        s.deviceValidated = true;
        return fakepro::ok();
    });

    // Both ways of revoking share the route: with the full session any device of
    // the user, with a signed challenge this device itself.
    handle(QStringLiteral("revoke-device"), [this](const Json& body, FakeProServerState& s) {
        // Captures nothing, so it can be wrapped by withFullSession or called directly. The id is
        // recorded as revoked even if it is not in the list, and "check-device" refuses it from
        // then on.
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
        // The mere presence of the key picks the way: a body with an invalid session gets 401 and
        // does not fall back to a challenge.
        if (body.contains("deviceSession")) return withFullSession(revoke)(body, s);
        if (!provenChallenge(body)) return challengeAnswer();
        return revoke(body, s);
    });
}

// ---- password reset ---------------------------------------------------------------------

void FakeProServer::registerPasswordResetRoutes() {
    handle(QStringLiteral("backup-password"), withFullSession([](const Json& body, FakeProServerState& s) {
        // Replaces the whole set, and a request without backups clears it.
        s.passwordBackups = body.contains("backups") ? body.at("backups") : Json::array();
        return fakepro::ok();
    }));

    handle(QStringLiteral("get-password-backup"), [this](const Json& body, FakeProServerState& s) {
        if (!provenChallenge(body)) return challengeAnswer();
        // The token matters just when the test has set one. The signature is already used up here,
        // so a wrong token means a new challenge for the next attempt.
        if (s.resetToken && fakepro::stringOf(body, "resetToken") != *s.resetToken) return fakepro::error(403, "bad_token");
        // The copy stored for the asking device, when "backup-password" stored one.
        const std::string device = fakepro::text(fakepro::stringOf(body, "deviceId"));
        // The entries are kept as the client sent them, so their shape is checked before reading.
        // Without a match, the answer falls back to the state's own encryptedPasswordBackup.
        for (const Json& backup : s.passwordBackups) {
            if (backup.is_object() && backup.value("deviceId", std::string()) == device && backup.contains("encryptedPassword")) {
                return fakepro::ok(Json{{"encryptedPasswordBackup", backup.at("encryptedPassword")}});
            }
        }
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
        std::optional<QString> email;
        // A redeemer set by the test decides alone, and validAuthCode is then not compared.
        // Leaving the email unset means refusal.
        if (s.openidCodeRedeemer) email = s.openidCodeRedeemer(body);
        else if (fakepro::stringOf(body, "authCode") == s.validAuthCode) email = s.account.email;
        if (!email) return fakepro::error(200, "authentication_failed");
        const QString session = QStringLiteral("openidsession-") + randomBase64(18);
        // Recorded but put in neither session set, so the token does not pass withFullSession or
        // withDeviceOnlySession.
        s.grantedSessions.push_back(session);
        return fakepro::ok(Json{{"openidSession", fakepro::text(session)}, {"email", fakepro::text(*email)}});
    });

    handle(QStringLiteral("get-browser-setup-preference"), [](const Json&, FakeProServerState& s) {
        return fakepro::ok(Json{{"adminForceSafeBrowserSetup", s.adminForceSafeBrowserSetup},
                              {"userUseSafeBrowserSetup", s.userUseSafeBrowserSetup}});
    });

    handle(QStringLiteral("set-browser-setup-preference"), withFullSession([](const Json& body, FakeProServerState& s) {
        const auto it = body.find("forceUseSafeBrowserSetup");
        // A number or text is refused rather than converted, and the stored preference keeps its
        // value.
        if (it == body.end() || !it->is_boolean()) return fakepro::error(400, "bad_value");
        s.userUseSafeBrowserSetup = it->get<bool>();
        return fakepro::ok();
    }));
}

}  // namespace testsupport
