// The fake Pro server's vault-data routes, checked against the plain reading of
// each request: whatever shape the body has, the stored text, the statistics
// and the answers are those of the whole body parsed as JSON, and the stored
// text served back is the state's current one, however a test changed it.

#include "support/FakeProServer.h"

#include "business_logic/platform_and_web_services/api/HttpClient.h"
#include "business_logic/services/foundation/LargeJsonText.h"
#include "support/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using testsupport::FakeProServer;

namespace {

// Sends hand-built bodies to a fake Pro server over HTTP and compares its state and answers with a
// reference worked out in the test itself. For an upload the reference is the same body read by
// parseLargeJsonText: a body it refuses must give 400 and leave the state alone, any other must
// store what the parsed tree holds. For serving, the expected answer is rebuilt from the state at
// that moment and compared as text. Requests carry the session granted in the constructor, and an
// upload also needs the state's current lastUpdatedAt to be accepted.
class FakeProVaultDataTest : public ::testing::Test {
protected:
    // The session is granted by the fake directly, so these tests need no authentication calls
    // before the first request.
    FakeProVaultDataTest() : pro(testsupport::FakeProAccount{}) {
        HttpClientOptions options;
        options.connectTimeout = std::chrono::seconds(10);
        options.inactivityTimeout = std::chrono::seconds(10);
        options.proxyTextForUrl = [](const QUrl&) { return QStringLiteral("DIRECT"); };
        m_client = HttpClient::create(options);
        session = pro.grantDeviceSession();
    }

    // Blocks until the answer is there: runTask drives the client's coroutine to its end, so the
    // state can be examined as soon as this returns.
    HttpClientResponse post(const QString& route, const QByteArray& body) {
        HttpClientRequest request;
        request.method = "POST";
        request.url = QUrl(pro.serverUrl() + FakeProServer::pathOf(route));
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.body = body;
        return testsupport::runTask(m_client->send(request));
    }

    // The answer of "get-vault-data" as the straightforward form writes it.
    QByteArray expectedVaultData() {
        // Read afresh on each call, so a test must finish changing the state before it asks for
        // the expected text.
        const testsupport::FakeProServerState& s = pro.state();
        Json answer = Json::object();
        answer["encryptedData"] = s.encryptedData.toStdString();
        answer["lastUpdatedAt"] = s.lastUpdatedAt.toStdString();
        answer["sharedVaults"] = Json::array();
        answer["allowedToExport"] = s.allowedToExport;
        answer["allowedOffline"] = s.allowedOffline;
        answer["needsPasswordBackup"] = s.needsPasswordBackup;
        return QByteArray::fromStdString(compactJson(answer));
    }

    void expectServedAsStored() {
        const HttpClientResponse answer = post(QStringLiteral("get-vault-data"), sessionBody());
        EXPECT_EQ(answer.statusCode, 200);
        EXPECT_EQ(answer.body.toStdString(), expectedVaultData().toStdString());
    }

    // The session text is put between the quotes without escaping, so it must hold no quote,
    // backslash or control byte.
    QByteArray sessionBody() const { return R"({"deviceSession":")" + session.toUtf8() + R"("})"; }

    // Declared before the client, so it is destroyed after it: the server outlives the client that
    // talks to it.
    FakeProServer pro;
    QString session;

private:
    std::shared_ptr<HttpClient> m_client;
};

TEST_F(FakeProVaultDataTest, uploadsAreReadAsTheWholeBodyParsed) {
    QByteArray plain;  // every byte a text may hold unescaped but the quote and backslash
    // i % 95 walks through 0x20 to 0x7E. The 3000 steps are 31 full rounds and 55 more characters;
    // 32 quotes and 31 backslashes are left out, so the text is 2937 bytes long.
    for (int i = 0; i < 3000; ++i) {
        const char c = static_cast<char>(0x20 + i % 95);
        if (c != '"' && c != '\\') plain += c;
    }
    const QByteArray sessionMember = R"("deviceSession":")" + session.toUtf8() + R"(")";
    struct Row {
        const char* name;
        QByteArray members;  // after the session member; the stamp is filled in
    };
    // Rows name no expected result, since the parse in the loop decides it. Each text goes
    // straight after the closing quote of the stamp, so it brings its own separators and the
    // closing brace. In the control byte row the literal is split after \x01 because the b would
    // otherwise be read as another hexadecimal digit.
    const std::vector<Row> rows = {
        {"plain", R"("newEncryptedData":")" + plain + R"(","vaultStats":{"a":[1,"}\"]",{"b":null}]}})"},
        {"plain, spaced", R"( , "newEncryptedData" :  ")" + plain + "\"\n}"},
        {"stats before the text", R"(,"vaultStats":{"k":"v,}"},"newEncryptedData":"abc"})"},
        {"escapes", R"(,"newEncryptedData":"a\"b\\c\nd\u00e9"})"},
        {"escapes but no quote", R"(,"newEncryptedData":"a\\b\/c\n"})"},
        {"non-ASCII", ",\"newEncryptedData\":\"caf\xC3\xA9-\xE2\x82\xAC\"}"},
        {"a byte above 0x7e", ",\"newEncryptedData\":\"x\x7Fy\"}"},
        {"the key twice", R"(,"newEncryptedData":"first","newEncryptedData":"second"})"},
        {"the key escaped", R"(,"newEncryptedData":"raw","new\u0045ncryptedData":"escaped"})"},
        {"nested only", R"(,"inner":{"newEncryptedData":"deep"}})"},
        {"not a text", R"(,"newEncryptedData":42})"},
        {"empty text", R"(,"newEncryptedData":""})"},
        {"control byte", ",\"newEncryptedData\":\"a\x01" "b\"}"},
        {"unclosed text", R"(,"newEncryptedData":"abc)"},
        {"unclosed object", R"(,"newEncryptedData":"abc")"},
        {"trailing bytes", R"(,"newEncryptedData":"abc"} x)"},
        {"broken member after", R"(,"newEncryptedData":"abc","vaultStats":})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row, because every accepted upload before it has changed the state.
        const QString before = pro.state().encryptedData;
        const Json statsBefore = pro.state().lastVaultStats;
        // The stamp is read from the state for each row too, so an upload accepted earlier cannot
        // make this one outdated.
        const QByteArray body = "{" + sessionMember + R"(,"lastUpdatedAt":")" + pro.state().lastUpdatedAt.toUtf8() +
                                "\"" + row.members;
        Json parsed;
        bool valid = true;
        try {
            // The view only borrows the bytes of body, which stays alive and unchanged through the
            // parse and the post.
            parsed = parseLargeJsonText(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        } catch (...) {
            valid = false;
        }

        const HttpClientResponse answer = post(QStringLiteral("update-vault-data"), body);
        if (!valid) {
            EXPECT_EQ(answer.statusCode, 400);
            // A refused body must leave no half-done work: neither the text nor the statistics may
            // change, even where the fault comes after a complete text, as in "trailing bytes".
            EXPECT_EQ(pro.state().encryptedData, before);
            EXPECT_EQ(pro.state().lastVaultStats, statsBefore);
            continue;
        }
        EXPECT_EQ(answer.statusCode, 200);
        const auto data = parsed.find("newEncryptedData");
        // Only a top-level member that is a text counts. With 42, or with the key only inside
        // "inner", the expected text is empty, not the one of the row before.
        EXPECT_EQ(pro.state().encryptedData, data != parsed.end() && data->is_string()
                                                 ? QString::fromStdString(data->get<std::string>())
                                                 : QString());
        // An accepted upload without statistics resets them to null; those of an earlier row must
        // not linger.
        EXPECT_EQ(pro.state().lastVaultStats, parsed.contains("vaultStats") ? parsed.at("vaultStats") : Json());
        expectServedAsStored();
    }
    // A stale stamp changes nothing.
    const QString stored = pro.state().encryptedData;
    // "old" is not the state's stamp. The refusal is told by the error in the body, and the stored
    // text must still be that of the last accepted row.
    const HttpClientResponse outdated = post(QStringLiteral("update-vault-data"),
                                             "{" + sessionMember + R"(,"lastUpdatedAt":"old","newEncryptedData":"new"})");
    EXPECT_EQ(outdated.body, QByteArray(R"({"error":"outdated"})"));
    EXPECT_EQ(pro.state().encryptedData, stored);
}

TEST_F(FakeProVaultDataTest, servesTheStateAsTheTestLastSetIt) {
    expectServedAsStored();  // the initial text
    const QByteArray upload = R"({"deviceSession":")" + session.toUtf8() + R"(","lastUpdatedAt":")" +
                              pro.state().lastUpdatedAt.toUtf8() + R"(","newEncryptedData":"uploaded-text"})";
    // Asserted, because the change in place below needs a text with at least one character.
    ASSERT_EQ(post(QStringLiteral("update-vault-data"), upload).statusCode, 200);
    expectServedAsStored();
    expectServedAsStored();  // served again unchanged

    // The length stays 13 and only the first letter differs ("Uploaded-text"), so a change cannot
    // be noticed by the size alone.
    pro.state().encryptedData[0] = u'U';  // changed in place
    expectServedAsStored();
    pro.state().encryptedData.append(QStringLiteral("-more"));
    expectServedAsStored();
    // Quotes must be escaped in the answer, unlike the characters of the texts before.
    pro.state().encryptedData = QStringLiteral("with \"quotes\" and \u00e9");
    expectServedAsStored();
    // A null QString is served as an empty text, not as a JSON null.
    pro.state().encryptedData = QString();
    expectServedAsStored();
    pro.state().encryptedData = QStringLiteral("set-by-test");
    // Text and flag change together, so the answer must follow both.
    pro.state().allowedOffline = false;
    expectServedAsStored();
}

}  // namespace
