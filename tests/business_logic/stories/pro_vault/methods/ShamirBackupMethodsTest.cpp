// The Shamir backup steps that need no server: the configuration chain check
// with its exact messages, the signed change text (checked byte for byte and
// with raw libsodium), the shares handed out and sealed to their holders, a
// shareholder opening shares for a recovery, and the hourly gate.

#include "business_logic/business_state/exceptions/ShamirExceptions.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/stories/pro_vault/methods/ShamirBackupMethods.h"
#include "business_logic/stories/pro_vault/shamir/ShamirSecretSharing.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- keys and texts made with raw libsodium ----

struct BackupTestPerson {
    // The vault id ties the JSON parts together: it goes into the footprint as "vaultId", into the
    // holder list as "id" and into a signature as "holderVaultId".
    int64_t vaultId = 0;
    // Also the weight of this person's approval: with 2 shares an approval counts 2 towards the
    // threshold of the configuration that lists the person as a holder.
    int64_t nbShares = 1;
    QString signingPublicKey;
    // Secret keys stay raw bytes, as the libsodium calls here take them, while public keys are
    // base64 text, as the configuration JSON carries them. Code under test that wants a secret key
    // needs it encoded first.
    QByteArray signingSecretKey;
    QString sharingPublicKey;
    QByteArray sharingSecretKey;
};

// Makes two independent pairs, one for signing and one for sealed boxes. The keys are random on
// each call, so two persons with the same id still have unrelated keys, and no expected text that
// contains a key can be a constant. The buffers get their full size first, because libsodium
// writes through the pointer without knowing the length.
BackupTestPerson backupTestPerson(int64_t vaultId, int64_t nbShares) {
    BackupTestPerson p;
    p.vaultId = vaultId;
    p.nbShares = nbShares;
    QByteArray signPublic(crypto_sign_PUBLICKEYBYTES, '\0');
    p.signingSecretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(signPublic.data()),
                        reinterpret_cast<unsigned char*>(p.signingSecretKey.data()));
    p.signingPublicKey = QString::fromLatin1(signPublic.toBase64());
    QByteArray boxPublic(crypto_box_PUBLICKEYBYTES, '\0');
    p.sharingSecretKey = QByteArray(crypto_box_SECRETKEYBYTES, '\0');
    crypto_box_keypair(reinterpret_cast<unsigned char*>(boxPublic.data()),
                       reinterpret_cast<unsigned char*>(p.sharingSecretKey.data()));
    p.sharingPublicKey = QString::fromLatin1(boxPublic.toBase64());
    return p;
}

// Makes a detached signature: the 64 signature bytes alone, without the message, in base64. The
// length pointer may be null because the size is fixed at crypto_sign_BYTES.
QString backupTestSign(const QByteArray& message, const QByteArray& secretKey) {
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return QString::fromLatin1(signature.toBase64());
}

// Verifies without the classes under test, so a signature made by them is judged by libsodium
// alone.
bool backupTestVerify(const QByteArray& message, const QString& signature, const QString& publicKey) {
    const QByteArray sig = QByteArray::fromBase64(signature.toLatin1());
    const QByteArray key = QByteArray::fromBase64(publicKey.toLatin1());
    // The sizes are compared before the call, since libsodium reads a fixed 64 and 32 bytes
    // whatever the arrays hold; a shorter decoded text would be read past its end.
    return sig.size() == crypto_sign_BYTES && key.size() == crypto_sign_PUBLICKEYBYTES &&
           crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

// Opens a sealed box with the holder's pair. A failure comes back as a marker text instead of an
// exception, so a test can compare with "<not opened>" to show that the wrong person cannot read a
// share. The public key is needed too, because the nonce of a sealed box is derived from it.
QString backupTestOpen(const QString& sealedBase64, const BackupTestPerson& holder) {
    const QByteArray sealed = QByteArray::fromBase64(sealedBase64.toLatin1());
    const QByteArray publicKey = QByteArray::fromBase64(holder.sharingPublicKey.toLatin1());
    // Without this check the subtraction below would give a negative size for a text shorter than
    // the sealing overhead.
    if (sealed.size() < static_cast<qsizetype>(crypto_box_SEALBYTES)) return QStringLiteral("<short>");
    QByteArray clear(sealed.size() - static_cast<qsizetype>(crypto_box_SEALBYTES), '\0');
    if (crypto_box_seal_open(reinterpret_cast<unsigned char*>(clear.data()),
                             reinterpret_cast<const unsigned char*>(sealed.constData()),
                             static_cast<unsigned long long>(sealed.size()),
                             reinterpret_cast<const unsigned char*>(publicKey.constData()),
                             reinterpret_cast<const unsigned char*>(holder.sharingSecretKey.constData())) != 0) {
        // Reached for a wrong key as well as for altered bytes: the box is authenticated, and
        // libsodium does not tell the two apart.
        return QStringLiteral("<not opened>");
    }
    return QString::fromUtf8(clear);
}

// The signed change text written by hand: a JSON string with only '"', '\'
// and control characters escaped.
QByteArray backupTestJsonString(const QString& text) {
    QByteArray out = "\"";
    // Walks over UTF-8 bytes, not characters. The bytes of a non-ASCII character match no branch
    // but the last and are copied as they are, so "é" stays two bytes and is not turned into an
    // escape.
    for (const char c : text.toUtf8()) {
        // char may be signed, and then a byte such as 0xC3 would be negative and pass for a
        // control character in the comparison with 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == '\b') out += "\\b";
        else if (c == '\f') out += "\\f";
        else if (u < 0x20) out += QByteArray("\\u00") + QByteArray::number(u, 16).rightJustified(2, '0');
        else out += c;
    }
    return out + '"';
}

// Field order and the absence of spaces are part of what is signed, so the text is joined by hand
// and not left to a JSON library. The change, itself JSON, goes in as a string: its quotes are
// escaped once more. The id and the flag are bare values.
QByteArray backupTestSignedText(const QString& change, int64_t id, const QString& signedAt, bool approved) {
    return "{\"configChange\":" + backupTestJsonString(change) + ",\"shamirConfigId\":" + QByteArray::number(id) +
           ",\"signedAt\":" + backupTestJsonString(signedAt) + ",\"approved\":" + (approved ? "true" : "false") + "}";
}

// ---- a chain of configurations as the server lists them ----

struct ShamirChainSignature {
    // Not owned: the person must outlive the specification. Its vault id is sent with the
    // signature, and its key signs unless keyOf names someone else.
    const BackupTestPerson* signer;
    bool approved = true;
    // The "signedAt" text sent, and the one signed (the same unless given).
    QString signedAt = QStringLiteral("2024-03-02T09:30:00.123");
    // When set, the signature covers this text while the JSON carries signedAt, which lets a case
    // separate the date as received from the date as signed.
    std::optional<QString> signedAtSigned;
    // Signed with the other approval flag than the one sent.
    bool tampered = false;
    // Signed with this person's key instead of the signer's.
    const BackupTestPerson* keyOf = nullptr;
};

// The recipe for one configuration. buildShamirChain turns it into the server's JSON, with the
// same holders listed twice: as shareholders in the signed footprint and as holders beside it. The
// holder pointers are borrowed from the fixture.
struct ShamirChainConfig {
    // Also used as the day in the creation date "2024-03-0N", so it must be a single digit from 1
    // to 9, and increasing ids give increasing dates.
    int64_t id;
    int64_t minShares;
    std::vector<const BackupTestPerson*> holders;
    // Judged against the holders and threshold of the configuration before this one, not against
    // the holders above.
    std::vector<ShamirChainSignature> signatures;
    // Changes of the JSON before it is read.
    std::function<void(Json& thisFootprint, Json& config)> alter;
    // Replaces the previous configuration's footprint in the change.
    std::optional<Json> previousOverride;
};

// Builds the description that is embedded in the change text, once as "thisShamirConfig" and again
// as "previousShamirConfig" of the next configuration. It repeats the values of the configuration
// JSON, because the check compares the two.
Json shamirChainFootprint(const ShamirChainConfig& c) {
    Json shareholders = Json::array();
    for (const BackupTestPerson* h : c.holders) {
        shareholders.push_back(Json{{"vaultId", h->vaultId},
                                    {"vaultBankPublicId", "bank-A"},
                                    {"vaultSigningPubKey", toStd(h->signingPublicKey)},
                                    {"nbShares", h->nbShares}});
    }
    return Json{{"configId", c.id},
                {"configName", "Config " + std::to_string(c.id)},
                {"bankPublicId", "bank-A"},
                {"createdAt", "2024-03-0" + std::to_string(c.id) + "T10:00:00.000Z"},
                {"minShares", c.minShares},
                {"supportEmail", "help@bank.example"},
                {"creatorEmail", "admin@bank.example"},
                {"shareholders", shareholders}};
}

// Builds the list oldest first, linking each configuration to the one before through its
// footprint. The order inside the loop matters: alterations, then the change text, then signatures
// over that text, and last the parsing by the production reader.
std::vector<ShamirConfigForEndUser> buildShamirChain(const std::vector<ShamirChainConfig>& specs) {
    std::vector<ShamirConfigForEndUser> configs;
    // The first configuration has nothing before it; a null previous footprint is what marks it as
    // the seed.
    Json previous = nullptr;
    for (const ShamirChainConfig& c : specs) {
        Json thisFootprint = shamirChainFootprint(c);
        Json config = Json{{"id", c.id},
                           {"name", "Config " + std::to_string(c.id)},
                           {"minShares", c.minShares},
                           {"supportEmail", "help@bank.example"},
                           {"bankPublicId", "bank-A"},
                           {"createdAt", "2024-03-0" + std::to_string(c.id) + "T10:00:00.000Z"},
                           {"needsUpdate", false}};
        Json holders = Json::array();
        for (const BackupTestPerson* h : c.holders) {
            holders.push_back(Json{{"id", h->vaultId},
                                   {"sharingPublicKey", toStd(h->sharingPublicKey)},
                                   {"signingPublicKey", toStd(h->signingPublicKey)},
                                   {"nbShares", h->nbShares}});
        }
        config["holders"] = holders;
        // Runs before the change is written out, so an altered footprint is properly signed and
        // linked. The only thing wrong is then the mismatch between the footprint and the
        // configuration, not a signature or a link.
        if (c.alter) c.alter(thisFootprint, config);
        const Json change{{"previousShamirConfig", c.previousOverride ? *c.previousOverride : previous},
                          {"thisShamirConfig", thisFootprint}};
        // Kept as one exact text: the same characters are signed below and stored in the
        // configuration. Writing the JSON again for either use could differ in bytes.
        const QString rawChange = QString::fromStdString(compactJson(change));
        config["change"] = toStd(rawChange);
        Json signatures = Json::array();
        for (const ShamirChainSignature& s : c.signatures) {
            const QString signedAt = s.signedAtSigned.value_or(s.signedAt);
            // The inequality acts as an exclusive or. With approved false and tampered true, the
            // signed text says true while the JSON sent says false; with tampered false both say
            // the same.
            const QByteArray text = backupTestSignedText(rawChange, c.id, signedAt, s.approved != s.tampered);
            signatures.push_back(Json{{"holderVaultId", s.signer->vaultId},
                                      {"signedAt", toStd(s.signedAt)},
                                      {"approved", s.approved},
                                      {"signature", toStd(backupTestSign(text, (s.keyOf ? s.keyOf : s.signer)->signingSecretKey))}});
        }
        // Signatures lie outside the change text, so adding them alters neither what was signed
        // nor the footprint the next configuration refers to.
        config["changeSignatures"] = signatures;
        configs.push_back(ShamirConfigForEndUser::fromJson(config));
        // Takes the real footprint even when previousOverride was used, so an override breaks one
        // link only. With a null override on configuration 2, configuration 3 still names
        // configuration 2 correctly and the error points at 2.
        previous = thisFootprint;
    }
    return configs;
}

class ShamirBackupCryptoTest : public ::testing::Test {
protected:
    // Runs before googletest constructs the first fixture of the suite. The chain fixture already
    // makes keys in its member initialisers, so a call in SetUp would come after them.
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }
};
using ShamirSignedChangeTextTest = ShamirBackupCryptoTest;
using ShamirHolderSharesTest = ShamirBackupCryptoTest;
using ShamirOpenSharesTest = ShamirBackupCryptoTest;

// Owns the persons that the specifications point to. They are made anew for each test, with new
// keys, and live as long as the fixture.
class ShamirBackupChainTest : public ShamirBackupCryptoTest {
protected:
    // Configuration 1: A (2 shares) and B (1), threshold 2. Configuration 2:
    // C, D and E (1 share each), threshold 2, approved by A. Configuration 3:
    // C and D, approved by C alone: too few.
    BackupTestPerson a = backupTestPerson(11, 2), b = backupTestPerson(12, 1), c = backupTestPerson(21, 1),
                     d = backupTestPerson(22, 1), e = backupTestPerson(23, 1), outsider = backupTestPerson(99, 5);

    // Returns a new list on each call, so a case can change its copy without touching the next
    // one. In numbers: A's 2 shares reach the threshold 2 of configuration 1, so 2 is trusted; C's
    // single share misses the threshold 2 of configuration 2, so 3 is not.
    std::vector<ShamirChainConfig> specs() const {
        return {
            ShamirChainConfig{1, 2, {&a, &b}, {}, {}, {}},
            ShamirChainConfig{2, 2, {&c, &d, &e}, {ShamirChainSignature{&a}}, {}, {}},
            ShamirChainConfig{3, 2, {&c, &d}, {ShamirChainSignature{&c}}, {}, {}},
        };
    }
};

// Shared by two situations that the check does not tell apart: a footprint that is nowhere in the
// list, and one that is listed but lies beyond the last approved configuration.
const QString kShamirChainNotFound = QStringLiteral(
    "The trusted config stored in the vault was not found in the config chain, hence the config chain cannot be "
    "trusted.");

// Each case alters the standard chain of three and expects either the id of the last trusted
// configuration or the exact error. Too few approvals are not an error: trust stops at the
// configuration before. A bad signature, link or description is an error, even in configuration 3,
// which would not have been reached anyway.
TEST_F(ShamirBackupChainTest, Table) {
    struct Case {
        const char* name;
        // Left empty by the cases that use the standard chain.
        std::function<void(std::vector<ShamirChainConfig>&)> change;
        // Index of the configuration whose change text is the stored footprint; -1 none, -2 an unknown text.
        int footprint;
        std::optional<int64_t> trusted;  // or the message
        QString message;
    };
    // Approvals are summed in shares, one vote per holder, the last one counting. A refusing and B
    // approving give 1 of the 2 needed, so trust stays at 1. B approving twice still gives 1, not
    // 2. A refusal followed by A's approval gives 2 and reaches configuration 2.
    const std::vector<Case> cases = {
        {"2 approved, 3 not: 2", {}, -1, 2, {}},
        {"trusting 1 reaches 2", {}, 0, 2, {}},
        {"trusting 2 stays at 2", {}, 1, 2, {}},
        {"trusting 3 that lacks approvals", {}, 2, std::nullopt, kShamirChainNotFound},
        {"trusting a text not in the chain", {}, -2, std::nullopt, kShamirChainNotFound},
        {"a seed alone", [](auto& s) { s.resize(1); }, -1, 1, {}},
        {"a non-shareholder's refusal",
         [this](auto& s) { s[1].signatures.push_back(ShamirChainSignature{&c, false}); }, -1, std::nullopt,
         QStringLiteral("A signature of someone who was not entitled to sign was found for config 2.")},
        {"a shareholder of an older configuration signing config 3",
         [this](auto& s) { s[2].signatures.push_back(ShamirChainSignature{&a}); }, -1, std::nullopt,
         QStringLiteral("A signature of someone who was not entitled to sign was found for config 3.")},
        {"a signature over another approval",
         [this](auto& s) { s[1].signatures = {ShamirChainSignature{&a, false, QStringLiteral("2024-03-02T09:30:00.123"), {}, true}}; },
         -1, std::nullopt,
         QStringLiteral("A signature could not be verified for config 2. Something has been tampered with.")},
        {"a holder's signature made with another key",
         [this](auto& s) {
             // B holds a share in configuration 1 and so may sign; this isolates the key check
             // from the check of who is entitled.
             s[1].signatures = {ShamirChainSignature{&b}};
             // A is a shareholder as well, yet the signature has to match the key of the vault it
             // is sent for, which is B's.
             s[1].signatures[0].keyOf = &a;
         },
         -1, std::nullopt,
         QStringLiteral("A signature could not be verified for config 2. Something has been tampered with.")},
        {"verified refusals count nothing and break nothing",
         [this](auto& s) { s[1].signatures = {ShamirChainSignature{&a, false}, ShamirChainSignature{&b, true}}; }, -1, 1, {}},
        {"a later approval replaces a refusal",
         [this](auto& s) { s[1].signatures = {ShamirChainSignature{&a, false}, ShamirChainSignature{&a, true}}; }, -1, 2, {}},
        {"a later refusal replaces an approval",
         [this](auto& s) { s[1].signatures = {ShamirChainSignature{&a, true}, ShamirChainSignature{&a, false}}; }, 0, 1, {}},
        {"one holder signing twice counts once",
         [this](auto& s) { s[1].signatures = {ShamirChainSignature{&b, true}, ShamirChainSignature{&b, true}}; }, -1, 1, {}},
        {"enough approvals from several holders",
         [this](auto& s) {
             // A's 2 shares carry configuration 2, which is needed before 3 can be considered.
             s[1].signatures = {ShamirChainSignature{&a}};
             // C and D bring 1 + 1 = 2 shares, the threshold of configuration 2. E's refusal lies
             // between them to show that it neither subtracts nor ends the count.
             s[2].signatures = {ShamirChainSignature{&c}, ShamirChainSignature{&e, false}, ShamirChainSignature{&d}};
         },
         2, 3, {}},
        {"signed over the received date text",
         [this](auto& s) { s[1].signatures = {ShamirChainSignature{&a, true, QStringLiteral("2024-03-02T09:30:00Z")}}; }, -1, 2,
         {}},
        {"signed over the date text rebuilt from the parsed date",
         [this](auto& s) {
             // The JSON has no milliseconds, but the signer wrote them. The received text does not
             // verify, the one rebuilt from the parsed date does, and one match is enough.
             s[1].signatures = {ShamirChainSignature{&a, true, QStringLiteral("2024-03-02T09:30:00Z"),
                                               QStringLiteral("2024-03-02T09:30:00.000Z")}};
         },
         -1, 2, {}},
        {"signed over another date",
         [this](auto& s) {
             // One second later than the date sent, so neither the received text nor the rebuilt
             // one matches.
             s[1].signatures = {ShamirChainSignature{&a, true, QStringLiteral("2024-03-02T09:30:00Z"),
                                               QStringLiteral("2024-03-02T09:30:01.000Z")}};
         },
         -1, std::nullopt, QStringLiteral("A signature could not be verified for config 2. Something has been tampered with.")},
        {"a holder's share count differing from its description",
         [](auto& s) { s[1].alter = [](Json&, Json& config) { config["holders"][0]["nbShares"] = 2; }; }, -1, std::nullopt,
         QStringLiteral("The config 2 is not self matching.")},
        {"a threshold differing from its description",
         [](auto& s) { s[2].alter = [](Json& footprint, Json&) { footprint["minShares"] = 1; }; }, -1, std::nullopt,
         QStringLiteral("The config 3 is not self matching.")},
        {"a seed naming a previous configuration",
         [this](auto& s) { s[0].previousOverride = shamirChainFootprint(ShamirChainConfig{9, 1, {&a}, {}, {}, {}}); }, -1, std::nullopt,
         QStringLiteral("Missing a seed config")},
        {"a change naming another previous configuration",
         [this](auto& s) { s[2].previousOverride = shamirChainFootprint(ShamirChainConfig{1, 2, {&a, &b}, {}, {}, {}}); }, -1,
         std::nullopt, QStringLiteral("Change chain is broken at config 3")},
        {"a change naming no previous configuration",
         [](auto& s) { s[1].previousOverride = Json(nullptr); }, -1, std::nullopt,
         QStringLiteral("Change chain is broken at config 2")},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<ShamirChainConfig> s = specs();
        // Calling an empty std::function would throw std::bad_function_call.
        if (t.change) t.change(s);
        const std::vector<ShamirConfigForEndUser> chain = buildShamirChain(s);
        std::optional<QString> footprint;
        // Taken from the chain just built, because the text contains random keys and is known only
        // now.
        if (t.footprint >= 0) footprint = chain[static_cast<std::size_t>(t.footprint)].rawChange;
        if (t.footprint == -2) footprint = QStringLiteral("{\"previousShamirConfig\":null}");
        try {
            const ShamirConfigForEndUser trusted = ShamirBackupMethods::_verifyConfigChain(chain, footprint);
            // Stops the test when an expected error did not come; the optional below may not be
            // read without a value.
            ASSERT_TRUE(t.trusted.has_value()) << "no error, expected: " << t.message.toStdString();
            EXPECT_EQ(trusted.id, *t.trusted);
            // The ids run 1, 2, 3 in list order, so id N sits at index N - 1. Comparing the whole
            // object shows that the listed configuration itself comes back, not merely one with
            // its id.
            EXPECT_TRUE(trusted == chain[static_cast<std::size_t>(*t.trusted - 1)]);
        } catch (const IncorrectShamirConfigChainException& error) {
            // An error in a case that expected a trusted id fails here, with the error's text as
            // the hint.
            EXPECT_FALSE(t.trusted.has_value()) << error.what();
            EXPECT_EQ(error.reason(), t.message);
            // reason() is the bare message, while what() puts the class name in front; reports
            // show the longer form.
            EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("IncorrectShamirConfigChainException: ") + t.message);
        }
    }
}

// The line is tied to having no stored footprint, not to moving forward: the first call also gets
// from configuration 1 to 2 and logs nothing.
TEST_F(ShamirBackupChainTest, FirstTrustWritesOneLogLine) {
    const std::vector<ShamirConfigForEndUser> chain = buildShamirChain(specs());
    ScopedRecordingReporter reporter;
    ShamirBackupMethods::_verifyConfigChain(chain, chain[0].rawChange);
    EXPECT_TRUE(reporter->logs.isEmpty());
    ShamirBackupMethods::_verifyConfigChain(chain, std::nullopt);
    ASSERT_EQ(reporter->logs.size(), 1);
    EXPECT_EQ(reporter->logs[0], QStringLiteral("No Shamir config trusted yet for this vault: the seed config 1 is "
                                                 "trusted on first use, and the chain up to config 2."));
}

// The chain check reads its list as oldest first, so this ordering has to come before it when the
// server lists configurations otherwise.
TEST_F(ShamirBackupChainTest, SortsByCreationDateOldestFirst) {
    std::vector<ShamirConfigForEndUser> chain = buildShamirChain(specs());
    std::vector<ShamirConfigForEndUser> shuffled = {chain[2], chain[0], chain[1]};
    EXPECT_EQ(ShamirBackupMethods::sortedByCreatedAt(shuffled), chain);
    // Equal dates keep the server's order.
    shuffled = {chain[1], chain[0]};
    // As built, configuration 1 is dated a day earlier and would move to the front. With the dates
    // made equal, the order 2, 1 must survive, which needs a stable sort.
    shuffled[1].createdAt = shuffled[0].createdAt;
    const auto sorted = ShamirBackupMethods::sortedByCreatedAt(shuffled);
    EXPECT_EQ(sorted[0].id, 2);
    EXPECT_EQ(sorted[1].id, 1);
}

// The alert lists the whole chain, including the part that was never reached by trust, and the log
// line ends with the stored footprint unchanged.
TEST_F(ShamirBackupChainTest, BrokenChainAlertAndLogLine) {
    const std::vector<ShamirConfigForEndUser> chain = buildShamirChain(specs());
    const Json alert = parseJson(toStd(ShamirBackupMethods::brokenChainAlertText(chain)));
    ASSERT_TRUE(alert.is_array());
    ASSERT_EQ(alert.size(), 3u);
    // Compared as parsed values, so the order of the keys in the alert text does not matter here.
    for (std::size_t i = 0; i < chain.size(); ++i) EXPECT_TRUE(jsonDeepEquals(alert[i], chain[i].toMap()));
    EXPECT_EQ(ShamirBackupMethods::brokenChainLogLine(chain[0].rawChange),
              QStringLiteral("New Shamir config chain cannot be trusted. The last trusted Shamir config for this vault "
                             "was:\n") +
                  chain[0].rawChange);
}

// ---- the signed change text ----

TEST_F(ShamirSignedChangeTextTest, BytesAndSignatures) {
    // Fixes the signed text byte by byte, since one differing byte makes a signature worthless to
    // the other side. Each case then goes through both directions: signed by raw libsodium and
    // checked by the code under test, and the reverse.
    const BackupTestPerson signer = backupTestPerson(5, 1);
    struct Case {
        const char* name;
        QString change;
        int64_t id;
        DateTimeValue signedAt;
        bool approved;
        QByteArray expected;
    };
    const QString plain = QStringLiteral("{\"thisShamirConfig\":{\"configId\":12}}");
    // The change as it appears inside the outer JSON: each of its quotes has become a backslash
    // and a quote, doubled again here by the C++ literal.
    const QByteArray plainJson = "\"{\\\"thisShamirConfig\\\":{\\\"configId\\\":12}}\"";
    // The last date argument is in microseconds: 45000 prints as .045, 0 as .000, and 123456 needs
    // six digits. Local dates have no suffix, UTC dates end in Z. The id 4000000000 does not fit
    // in 32 signed bits, so a narrowing on the way would show.
    const std::vector<Case> cases = {
        {"zero milliseconds", plain, 12, *DateTimeValue::fromLocalFields(2024, 3, 1, 10, 5, 7, 0), true,
         "{\"configChange\":" + plainJson + ",\"shamirConfigId\":12,\"signedAt\":\"2024-03-01T10:05:07.000\",\"approved\":true}"},
        {"milliseconds", plain, 12, *DateTimeValue::fromLocalFields(2024, 3, 1, 10, 5, 7, 45000), false,
         "{\"configChange\":" + plainJson + ",\"shamirConfigId\":12,\"signedAt\":\"2024-03-01T10:05:07.045\",\"approved\":false}"},
        {"microseconds", plain, 12, *DateTimeValue::fromLocalFields(2024, 12, 31, 23, 59, 59, 123456), true,
         "{\"configChange\":" + plainJson + ",\"shamirConfigId\":12,\"signedAt\":\"2024-12-31T23:59:59.123456\",\"approved\":true}"},
        {"UTC", plain, 12, *DateTimeValue::fromUtcFields(2024, 3, 1, 9, 0, 0, 1000), true,
         "{\"configChange\":" + plainJson + ",\"shamirConfigId\":12,\"signedAt\":\"2024-03-01T09:00:00.001Z\",\"approved\":true}"},
        {"escapes", QString::fromUtf8("{\"n\":\"back\\\\slash \\\"quote\\\" \x01\x1f\t\n\r/\x7f\"}"), 3,
         *DateTimeValue::fromUtcFields(2024, 3, 1, 9, 0, 0, 0), true,
         "{\"configChange\":\"{\\\"n\\\":\\\"back\\\\\\\\slash \\\\\\\"quote\\\\\\\" \\u0001\\u001f\\t\\n\\r/\x7f\\\"}\","
         "\"shamirConfigId\":3,\"signedAt\":\"2024-03-01T09:00:00.000Z\",\"approved\":true}"},
        {"non-ASCII", QString::fromUtf8("{\"name\":\"Soci\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\"}"), 4000000000LL,
         *DateTimeValue::fromUtcFields(2024, 3, 1, 9, 0, 0, 0), false,
         "{\"configChange\":\"{\\\"name\\\":\\\"Soci\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\\\"}\","
         "\"shamirConfigId\":4000000000,\"signedAt\":\"2024-03-01T09:00:00.000Z\",\"approved\":false}"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const QString text = ShamirBackupMethods::signedChangeText(t.change, t.id, t.signedAt.toIso8601(), t.approved);
        EXPECT_EQ(text.toUtf8(), t.expected);
        // The hand-written form agrees, so the chain test's signatures are the signer's form.
        EXPECT_EQ(backupTestSignedText(t.change, t.id, t.signedAt.toIso8601(), t.approved), t.expected);

        // A signature made with raw libsodium over the expected bytes verifies, with the date as
        // received or only as parsed; another date or flag does not.
        ShamirConfigForEndUser config;
        config.id = t.id;
        config.rawChange = t.change;
        // The received date text is left empty at first, so the check has to rebuild it from the
        // parsed date.
        ShamirChangeSignature signature{signer.vaultId, t.signedAt, QString(), t.approved,
                                        backupTestSign(t.expected, signer.signingSecretKey)};
        EXPECT_TRUE(ShamirBackupMethods::isSignatureValid(config, signature, signer.signingPublicKey));
        signature.signedAtText = t.signedAt.toIso8601();
        EXPECT_TRUE(ShamirBackupMethods::isSignatureValid(config, signature, signer.signingPublicKey));
        ShamirChangeSignature flipped = signature;
        flipped.approved = !t.approved;
        EXPECT_FALSE(ShamirBackupMethods::isSignatureValid(config, flipped, signer.signingPublicKey));
        ShamirChangeSignature later = signature;
        // One millisecond, enough to change the printed date.
        later.signedAt = t.signedAt.addMicroseconds(1000);
        // Both forms of the date have to move. Since either may match, leaving the old text in
        // place would let the signature verify.
        later.signedAtText = later.signedAt.toIso8601();
        EXPECT_FALSE(ShamirBackupMethods::isSignatureValid(config, later, signer.signingPublicKey));
        EXPECT_FALSE(ShamirBackupMethods::isSignatureValid(config, signature, backupTestPerson(6, 1).signingPublicKey));
        // And the other way: raw libsodium verifies a signature made here over the text.
        EXPECT_TRUE(backupTestVerify(text.toUtf8(),
                                     TessarynCryptographyV2::signStringWithPrivateKey(
                                         text, QString::fromLatin1(signer.signingSecretKey.toBase64())),
                                     signer.signingPublicKey));
    }
}

// Malformed input has to give false and not an exception, as an exception would end the chain
// check with a different error than the one for a bad signature.
TEST_F(ShamirSignedChangeTextTest, MalformedSignaturesAndKeysDoNotVerify) {
    const BackupTestPerson signer = backupTestPerson(5, 1);
    ShamirConfigForEndUser config;
    config.id = 1;
    config.rawChange = QStringLiteral("{}");
    const DateTimeValue date = *DateTimeValue::fromUtcFields(2024, 3, 1);
    const QString good =
        backupTestSign(backupTestSignedText(config.rawChange, 1, date.toIso8601(), true), signer.signingSecretKey);
    // Proves that the unaltered signature verifies, so the refusals below come from the damage and
    // not from a mistake in the set-up.
    ASSERT_TRUE(ShamirBackupMethods::isSignatureValid(config, {5, date, {}, true, good}, signer.signingPublicKey));
    // A whole signature is 88 base64 characters; 40 of them decode to 30 bytes instead of 64, and
    // the doubled text is too long.
    for (const QString& signature : {QString(), QStringLiteral("not base64!"), good.left(40), good + good}) {
        EXPECT_FALSE(ShamirBackupMethods::isSignatureValid(config, {5, date, {}, true, signature}, signer.signingPublicKey));
    }
    // The same for keys: 20 characters give 15 bytes where 32 are needed.
    for (const QString& key : {QString(), QStringLiteral("###"), signer.sharingPublicKey.left(20)}) {
        EXPECT_FALSE(ShamirBackupMethods::isSignatureValid(config, {5, date, {}, true, good}, key));
    }
}

// ---- shares for the holders ----

TEST_F(ShamirHolderSharesTest, TwoHoldersWithTwoAndOneSharesThresholdTwo) {
    const BackupTestPerson first = backupTestPerson(31, 2), second = backupTestPerson(32, 1);
    ShamirConfigForEndUser config;
    config.id = 8;
    config.minShares = 2;
    // The total is 2 + 1 = 3 shares with threshold 2, so the first holder can recover the password
    // alone and the second cannot.
    config.holders = {{31, first.sharingPublicKey, first.signingPublicKey, 2},
                      {32, second.sharingPublicKey, second.signingPublicKey, 1}};
    // The accents take two bytes each in UTF-8, so a split that worked on characters or Latin-1
    // would not give the same text back.
    const QString password = QString::fromUtf8("M\xc3\xb4t de passe 2024 @");

    const std::vector<ShamirHolderShare> handed = ShamirBackupMethods::makeHolderShares(password, config);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].holderId, 31);
    EXPECT_EQ(handed[1].holderId, 32);
    ASSERT_EQ(handed[0].closedShares.size(), 2u);
    ASSERT_EQ(handed[1].closedShares.size(), 1u);
    // Each opened with raw libsodium by its own holder only.
    const QString s1 = backupTestOpen(handed[0].closedShares[0], first);
    const QString s2 = backupTestOpen(handed[0].closedShares[1], first);
    const QString s3 = backupTestOpen(handed[1].closedShares[0], second);
    EXPECT_EQ(backupTestOpen(handed[0].closedShares[0], second), QStringLiteral("<not opened>"));
    EXPECT_EQ(backupTestOpen(handed[1].closedShares[0], first), QStringLiteral("<not opened>"));
    // A set drops duplicates: three entries mean that no share was handed out twice, which would
    // leave a holder pair below the threshold.
    const std::set<QString> distinct{s1, s2, s3};
    EXPECT_EQ(distinct.size(), 3u);
    for (const QString& share : distinct) EXPECT_EQ(share.size(), 88);
    // The three possible pairs, in mixed order: neither the holder nor the order of the shares may
    // matter.
    EXPECT_EQ(ShamirSecretSharing::combine({s1, s2}), password);
    EXPECT_EQ(ShamirSecretSharing::combine({s2, s3}), password);
    EXPECT_EQ(ShamirSecretSharing::combine({s3, s1}), password);
    // From the password's UTF-8 bytes: the same hand-out.
    const QByteArray utf8 = password.toUtf8();
    // The view does not own its bytes, so utf8 has to stay alive during the call. Splitting and
    // sealing are random, so this result cannot be compared with the first one as text; it is
    // opened and combined instead.
    const std::vector<ShamirHolderShare> fromBytes = ShamirBackupMethods::makeHolderShares(QByteArrayView(utf8), config);
    ASSERT_EQ(fromBytes.size(), 2u);
    ASSERT_EQ(fromBytes[0].closedShares.size(), 2u);
    ASSERT_EQ(fromBytes[1].closedShares.size(), 1u);
    EXPECT_EQ(ShamirSecretSharing::combine({backupTestOpen(fromBytes[0].closedShares[1], first),
                                            backupTestOpen(fromBytes[1].closedShares[0], second)}),
              password);
    EXPECT_EQ(handed[0].toJson(), (Json{{"holderId", 31}, {"closedShares", {toStd(handed[0].closedShares[0]),
                                                                            toStd(handed[0].closedShares[1])}}}));
}

TEST_F(ShamirHolderSharesTest, RefusesCountsThatCannotBeSplit) {
    const BackupTestPerson holder = backupTestPerson(41, 1);
    // Gives all holders the same valid keys and ids counting from 1, so the counts are the only
    // thing that can be refused.
    const auto configWith = [&holder](int64_t minShares, std::vector<int64_t> counts) {
        ShamirConfigForEndUser config;
        config.minShares = minShares;
        int64_t id = 1;
        for (const int64_t n : counts) config.holders.push_back({id++, holder.sharingPublicKey, holder.signingPublicKey, n});
        return config;
    };
    struct Case {
        const char* name;
        ShamirConfigForEndUser config;
        QString reason;
    };
    // The counts 3 and -1 add up to 2, above the threshold 1, so a check of the sum alone would
    // accept them. Two times INT64_MAX does not fit in int64_t; the limit has to be noticed before
    // such a sum is formed.
    const std::vector<Case> cases = {
        {"threshold above the total", configWith(3, {1, 1}), QStringLiteral("the number of shares is below the threshold")},
        {"threshold 0", configWith(0, {1, 1}), QStringLiteral("the threshold is below 1")},
        {"no holder", configWith(1, {}), QStringLiteral("the number of shares is below 1")},
        {"a negative count", configWith(1, {3, -1}), QStringLiteral("a holder has a negative number of shares")},
        {"too many shares", configWith(1, {ShamirBackupMethods::kMaxTotalShares, 1}),
         QStringLiteral("the configuration asks for too many shares")},
        {"an overflowing count", configWith(1, {INT64_MAX, INT64_MAX}),
         QStringLiteral("the configuration asks for too many shares")},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        try {
            ShamirBackupMethods::makeHolderShares(QStringLiteral("password"), t.config);
            // Records the failure and goes on, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const ShamirSharingError& error) {
            EXPECT_EQ(error.reason(), t.reason);
        }
    }
    // An empty password is refused although its counts are valid.
    EXPECT_THROW(ShamirBackupMethods::makeHolderShares(QString(), configWith(1, {1})), ShamirSharingError);
    ShamirConfigForEndUser badKey = configWith(1, {1});
    // Eight base64 characters are too short for a 32-byte key. The counts are fine, so the refusal
    // comes from the sealing and has the cryptography error type, not the sharing one.
    badKey.holders[0].sharingPublicKey = QStringLiteral("c2hvcnQ=");
    EXPECT_THROW(ShamirBackupMethods::makeHolderShares(QStringLiteral("password"), badKey), CryptoInputError);
}

TEST_F(ShamirOpenSharesTest, OpensWithTheSharingPairAndSealsToTheRequester) {
    // The requester and the stranger have 0 shares, as only their keys are used.
    const BackupTestPerson holder = backupTestPerson(51, 2), requester = backupTestPerson(52, 0),
                           stranger = backupTestPerson(53, 0);
    const std::vector<QString> shares = ShamirSecretSharing::split(QStringLiteral("the password"), 3, 2);
    // Shares 0 and 2 are taken, leaving out 1, so the results below show that the given order is
    // kept.
    const std::vector<QString> closed = {TessarynCryptographyV2::encryptWithPublicKey(shares[0], holder.sharingPublicKey),
                                         TessarynCryptographyV2::encryptWithPublicKey(shares[2], holder.sharingPublicKey)};
    const Base64KeyPair pair{holder.sharingPublicKey, QString::fromLatin1(holder.sharingSecretKey.toBase64())};

    const std::vector<QString> opened = ShamirBackupMethods::openShares(closed, requester.sharingPublicKey, pair);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(backupTestOpen(opened[0], requester), shares[0]);
    EXPECT_EQ(backupTestOpen(opened[1], requester), shares[2]);
    // The result is sealed anew for the requester; the holder who opened the share cannot read it
    // in this form.
    EXPECT_EQ(backupTestOpen(opened[0], holder), QStringLiteral("<not opened>"));
    // An empty request is no error and gives an empty list.
    EXPECT_TRUE(ShamirBackupMethods::openShares({}, requester.sharingPublicKey, pair).empty());

    // A share sealed to someone else does not open: the whole call fails.
    const std::vector<QString> foreign = {closed[0],
                                          TessarynCryptographyV2::encryptWithPublicKey(shares[1], stranger.sharingPublicKey)};
    // The first share would open, but no partial list is returned. A box for another key raises
    // the library error, while text that is not base64 raises the input error below.
    EXPECT_THROW(ShamirBackupMethods::openShares(foreign, requester.sharingPublicKey, pair), CryptoLibraryError);
    EXPECT_THROW(ShamirBackupMethods::openShares({QStringLiteral("###")}, requester.sharingPublicKey, pair),
                 CryptoInputError);
}

// ---- the hourly gate ----

TEST(ShamirConfigsCheckGateTest, AtMostOnceAnHourUnlessForced) {
    DateTimeValue now = *DateTimeValue::fromUtcFields(2024, 3, 1, 12, 0, 0);
    // The gate reads the time through this function, and the lambda refers to the local variable,
    // so assigning to now moves the gate's clock.
    ShamirConfigsCheckGate gate([&now] { return now; });
    EXPECT_FALSE(gate.lastShamirConfigsCheckDate().has_value());
    // Asking and recording are one step: a true answer stores the current time, so a caller must
    // ask once per run and then really check.
    EXPECT_TRUE(gate._shouldRecheckShamirConfigs(false));
    EXPECT_EQ(gate.lastShamirConfigsCheckDate(), now);
    const DateTimeValue first = now;

    now = first.addMicroseconds(60LL * 1000000);
    EXPECT_FALSE(gate._shouldRecheckShamirConfigs(false));
    // A refusal leaves the date alone; otherwise frequent calls would push the next check ahead of
    // them for good.
    EXPECT_EQ(gate.lastShamirConfigsCheckDate(), first);
    // Exactly 3600 seconds is still too early. The comparison is strict, and one microsecond more
    // opens the gate.
    now = first.addMicroseconds(3600LL * 1000000);
    EXPECT_FALSE(gate._shouldRecheckShamirConfigs(false));
    now = first.addMicroseconds(3600LL * 1000000 + 1);
    EXPECT_TRUE(gate._shouldRecheckShamirConfigs(false));
    EXPECT_EQ(gate.lastShamirConfigsCheckDate(), now);

    // A forced check runs at once and records its time too.
    const DateTimeValue second = now;
    now = second.addMicroseconds(1);
    EXPECT_TRUE(gate._shouldRecheckShamirConfigs(true));
    EXPECT_EQ(gate.lastShamirConfigsCheckDate(), now);
    // Ten minutes after the forced check, whose recorded time now starts the hour, an ordinary
    // call is refused.
    now = now.addMicroseconds(10LL * 60 * 1000000);
    EXPECT_FALSE(gate._shouldRecheckShamirConfigs(false));
}

}  // namespace
