// Reading an answer while taking one large text out of it gives what the
// whole tree gives.
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"

#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

namespace {

// What bodyObject reads, with the text under "encryptedData" taken out as
// bodyObjectTakingText takes it; the error's key when the body is refused.
struct ProAnswerReading {
    // Keeps its default value when the body is refused.
    Json tree;
    // Empty when the key is absent or its value is not a text.
    std::optional<QString> taken;
    std::string refusedAt;
};

// The reference: reads the full tree first, then moves the text out by hand, leaving an empty
// string under the key. The member itself stays, so both readings must keep it in the tree.
ProAnswerReading proAnswerAsWhole(const TessarynApiResponse& answer) {
    ProAnswerReading reading;
    try {
        reading.tree = proapi::bodyObject(answer);
    } catch (const JsonTypeError& e) {
        reading.refusedAt = e.key();
        return reading;
    }
    const auto found = reading.tree.find("encryptedData");
    if (found != reading.tree.end() && found->is_string()) {
        // Must come before the member is overwritten, since it reads the text from the same tree.
        reading.taken = jsonread::requiredString(reading.tree, "encryptedData");
        *found = std::string();
    }
    return reading;
}

ProAnswerReading proAnswerTakingText(const TessarynApiResponse& answer) {
    ProAnswerReading reading;
    try {
        reading.tree = proapi::bodyObjectTakingText(answer, "encryptedData", reading.taken);
    } catch (const JsonTypeError& e) {
        // Nothing is reset here. As the reference has no text for a refused body,
        // bodyObjectTakingText must not leave one in its output argument either, for instance
        // after "x" in the body with trailing bytes.
        reading.refusedAt = e.key();
    }
    return reading;
}

}  // namespace

TEST(ProApiAnswers, takingTheLargeTextOutReadsAsTheWholeTree) {
    std::string large(100'000, 'A');
    // The bodies aim at places where a separate search for the key could differ from a parse:
    // repeated keys, an escaped key name, byte order marks before and inside the text, a lone
    // surrogate, a number too large for a double, and a list around the object.
    const std::vector<QString> bodies = {
        QString::fromStdString(R"({"encryptedData":")" + large + R"(","lastUpdatedAt":"t","sharedVaults":[{"id":1}]})"),
        QStringLiteral(u"{\"encryptedData\":\"\u00e9\\u00e9\\ud83d \\n\",\"a\":1}"),
        QStringLiteral(u"\uFEFF {\"encryptedData\":\"\uFEFFkept mark\"}"),
        QStringLiteral(R"({"encryptedData":5,"a":[1,2]})"),
        QStringLiteral(R"({"encryptedData":"first","a":true,"encryptedData":null})"),
        QStringLiteral(R"({"encryptedData":null,"encryptedData":"last"})"),
        QStringLiteral(R"({"encrypted\u0044ata":"escaped name"})"),
        QStringLiteral(R"({"error":"revoked"})"),
        QStringLiteral(R"({})"),
        QStringLiteral(R"({"encryptedData":"open)"),
        QStringLiteral(R"({"encryptedData":"x"} trailing)"),
        QStringLiteral(R"({"encryptedData":1e400})"),
        QStringLiteral(R"([{"encryptedData":"x"}])"),
        QStringLiteral("<!DOCTYPE html>"),
    };
    for (const QString& body : bodies) {
        // Cut to 80 characters, so that the body with 100,000 letters does not flood a failure
        // message.
        SCOPED_TRACE(body.left(80).toStdString());
        const TessarynApiResponse answer{QStringLiteral("https://pro.example/api2/get-vault-data"), body, 200, QString()};
        const ProAnswerReading whole = proAnswerAsWhole(answer);
        const ProAnswerReading taking = proAnswerTakingText(answer);
        EXPECT_EQ(taking.refusedAt, whole.refusedAt);
        // Compared as text as well as by value, because values can be equal and still print
        // differently.
        EXPECT_EQ(compactJson(taking.tree), compactJson(whole.tree));
        EXPECT_EQ(taking.tree, whole.tree);
        EXPECT_EQ(taking.taken, whole.taken);
    }
}
