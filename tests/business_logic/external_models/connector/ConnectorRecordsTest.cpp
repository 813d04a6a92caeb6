/*
 * Checks the records a connector exchanges: the button configuration, the declared and shared
 * fields, and the imported account data. ButtonConfig and ImportedAccountData start from raw body
 * text, while the field records start from parsed JSON. Three kinds of failure are kept apart:
 * text that isn't JSON, a member that is missing or of the wrong type, and a name outside the
 * known values. The last one raises ValueNotManagedException, whose message quotes the refused
 * text.
 */
#include "business_logic/external_models/connector/ButtonFieldDeclaration.h"
#include "business_logic/external_models/connector/SharedFieldStructure.h"

#include "business_logic/services/BoundedExternalText.h"

#include <gtest/gtest.h>

namespace {

// Runs the call and returns the message of the expected exception, so that the wording can be
// compared. If nothing is thrown, the marker text makes the comparison fail; an exception of
// another type passes through and fails the test.
template <class F>
QString notManagedMessage(F&& f) {
    try {
        f();
    } catch (const ValueNotManagedException& e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("<no failure>");
}

}  // namespace

TEST(ConnectorEnums, FieldFromString) {
    const std::pair<const char*, RequestableField> known[] = {
        {"firstname", RequestableField::firstname},     {"lastname", RequestableField::lastname},
        {"dateOfBirth", RequestableField::dateOfBirth}, {"title", RequestableField::title},
        {"email", RequestableField::email},             {"postalAddress", RequestableField::postalAddress},
        {"phoneNumber", RequestableField::phoneNumber}, {"iban", RequestableField::iban},
        {"newsletterConsent", RequestableField::newsletterConsent},
    };
    // Checks both directions from one row, so reading and writing a name can't drift apart.
    for (const auto& [text, value] : known) {
        EXPECT_EQ(fieldFromString(text), value) << text;
        EXPECT_EQ(fieldName(value), text);
    }
    // Near misses in case, spacing or underscores are refused, and the message repeats them
    // unchanged. For the empty text, two spaces stand between "Value" and "not".
    for (const char* text : {"DateOfBirth", "date_of_birth", "dateofbirth", "", " email", "firstName"}) {
        EXPECT_EQ(notManagedMessage([&] { fieldFromString(text); }),
                  QStringLiteral("Value ") + text + QStringLiteral(" not managed"));
    }
    EXPECT_EQ(toString(RequestableField::email), "RequestableField.email");
}

TEST(ConnectorEnums, DeletionStatusFromString) {
    const std::pair<const char*, DeletionStatus> known[] = {
        {"PENDING", DeletionStatus::pending}, {"DENIED", DeletionStatus::denied},
        {"CANCELED", DeletionStatus::canceled}, {"DONE", DeletionStatus::done}, {"ERROR", DeletionStatus::error},
    };
    for (const auto& [text, value] : known) {
        EXPECT_EQ(deletionStatusFromString(text), value) << text;
        EXPECT_EQ(deletionStatusName(value), text);
    }
    // The known names are upper case and CANCELED has one L, so the spelling with two is refused
    // like the lower-case forms.
    for (const char* text : {"canceled", "CANCELLED", "Canceled", "pending", ""}) {
        EXPECT_EQ(notManagedMessage([&] { deletionStatusFromString(text); }),
                  QStringLiteral("Value ") + text + QStringLiteral(" not managed"));
    }
    EXPECT_EQ(toString(DeletionStatus::canceled), "DeletionStatus.canceled");
}

TEST(ButtonConfig, ReadsFromBodyText) {
    const auto config = ButtonConfig::fromJson(
        R"({"fields":[{"type":"email","key":"mail","mandatory":true},{"type":"dateOfBirth","key":"dob"}],)"
        R"("generalConfigVersion":"3","disableAccountCreation":false,"extra":1})");
    ASSERT_EQ(config.fields.size(), 2U);
    EXPECT_EQ(config.fields[0], (ButtonFieldDeclaration{RequestableField::email, "mail", true}));
    // A missing "mandatory" stays absent instead of turning into false.
    EXPECT_EQ(config.fields[1], (ButtonFieldDeclaration{RequestableField::dateOfBirth, "dob", std::nullopt}));
    EXPECT_EQ(config.generalConfigVersion, "3");
    // An optional flag keeps three states: forceFormDisplay wasn't sent and has no value, while
    // disableAccountCreation was sent as false and keeps it.
    EXPECT_FALSE(config.forceFormDisplay.has_value());
    EXPECT_EQ(config.disableAccountCreation, false);

    // Null is accepted for an optional flag, and an empty field list is valid as long as it is
    // present.
    EXPECT_TRUE(ButtonConfig::fromJson(R"({"fields":[],"generalConfigVersion":"1","forceFormDisplay":null})")
                    .fields.empty());
    EXPECT_THROW(ButtonConfig::fromJson(R"({"fields":[]})"), JsonTypeError);
    EXPECT_THROW(ButtonConfig::fromJson(R"({"generalConfigVersion":"1"})"), JsonTypeError);
    // The version must be a text; the number 1 isn't converted.
    EXPECT_THROW(ButtonConfig::fromJson(R"({"fields":[],"generalConfigVersion":1})"), JsonTypeError);
    EXPECT_THROW(ButtonConfig::fromJson(R"({"fields":[{"type":"email"}],"generalConfigVersion":"1"})"), JsonTypeError);
    EXPECT_THROW(ButtonConfig::fromJson("not json"), JsonFormatError);
    // The type name is matched exactly, so "Email" with a capital is an unmanaged value and not a
    // type error.
    EXPECT_EQ(notManagedMessage([] {
                  ButtonConfig::fromJson(R"({"fields":[{"type":"Email","key":"m"}],"generalConfigVersion":"1"})");
              }),
              "Value Email not managed");
}

TEST(ButtonFieldDeclaration, RoundTrip) {
    // Covers the three states of the optional flag: absent, false and true.
    for (const auto& declaration : {ButtonFieldDeclaration{RequestableField::iban, "acct", std::nullopt},
                                    ButtonFieldDeclaration{RequestableField::title, "t", false},
                                    ButtonFieldDeclaration{RequestableField::newsletterConsent, "n", true}}) {
        const Json written = declaration.toJson();
        EXPECT_EQ(ButtonFieldDeclaration::fromJson(parseJson(compactJson(written))), declaration);
    }
    // An absent flag is written as null and not left out, and the reader takes that null back as
    // absent.
    EXPECT_EQ(compactJson(ButtonFieldDeclaration{RequestableField::iban, "acct", std::nullopt}.toJson()),
              R"({"type":"iban","key":"acct","mandatory":null})");
}

TEST(SharedFieldStructure, ValuePassesThroughUnchanged) {
    // Two of the values have keys out of alphabetical order, such as b before a. They come back
    // unchanged only if the JSON type keeps insertion order.
    const char* values[] = {"42", R"("text")", R"({"address":"a@b.example"})", "null", R"([1,{"b":2,"a":1}])",
                            R"({"z":1,"a":{"y":[true]}})"};
    for (const char* value : values) {
        const std::string text = std::string(R"({"type":"email","key":"mail","value":)") + value + "}";
        const auto field = SharedFieldStructure::fromMap(parseJson(text));
        EXPECT_EQ(compactJson(field.toMap()), text);
    }
    const auto withoutValue = SharedFieldStructure::fromMap(parseJson(R"({"type":"iban","key":"k"})"));
    // A missing value reads as JSON null, whereas a missing key is an error.
    EXPECT_TRUE(withoutValue.value->is_null());
    EXPECT_THROW(SharedFieldStructure::fromMap(parseJson(R"({"type":"iban"})")), JsonTypeError);
    // The text form must not reveal the shared value, which may be personal data.
    EXPECT_FALSE(SharedFieldStructure::fromMap(parseJson(R"({"type":"iban","key":"k","value":"FR76SECRET"})"))
                     .toString()
                     .contains("FR76SECRET"));
}

TEST(SharedFieldStructure, DisplayValueIsBoundedPlainText) {
    // Builds the field through fromMap, so the value takes the same way as one that arrives from
    // outside.
    const auto show = [](const std::string& type, const Json& value) {
        return SharedFieldStructure::fromMap(Json{{"type", type}, {"key", "k"}, {"value", value}}).displayValue();
    };
    // For an email the address is taken out of its object; the postal address below is shown as
    // compact JSON instead.
    EXPECT_EQ(show("email", Json{{"address", "a@b.example"}}), "a@b.example");
    // Markup stays as it is, so a view has to show this text as plain text.
    EXPECT_EQ(show("firstname", "<b>Ann</b>"), "<b>Ann</b>");
    // The line break and the right-to-left override each become a space, which explains the space
    // at the end. Left in, the override could turn round the text shown after it.
    EXPECT_EQ(show("firstname", "Ann\nBob\u202E"), "Ann Bob ");
    EXPECT_EQ(show("postalAddress", Json{{"city", "Paris"}}), R"({"city":"Paris"})");
    EXPECT_EQ(show("iban", nullptr), "");
    const QString longText = show("lastname", std::string(10000, 'x'));
    // The cut text has the full allowed length plus one character for the ellipsis.
    EXPECT_EQ(longText.size(), kMaxBoundedExternalTextLength + 1);
    EXPECT_TRUE(longText.endsWith(QChar(u'…')));
}

TEST(ImportedAccountData, ReadsFromBodyText) {
    const auto data = ImportedAccountData::fromJson(
        R"({"userId":"u-1","userData":[{"type":"email","key":"mail","value":{"address":"a@b.example"}}]})");
    EXPECT_EQ(data.userId, "u-1");
    ASSERT_EQ(data.userData.size(), 1U);
    EXPECT_EQ(data.userData[0].type, RequestableField::email);
    // The list may be absent or null and then counts as empty, but userId is required.
    EXPECT_TRUE(ImportedAccountData::fromJson(R"({"userId":"u-1"})").userData.empty());
    EXPECT_TRUE(ImportedAccountData::fromJson(R"({"userId":"u-1","userData":null})").userData.empty());
    EXPECT_THROW(ImportedAccountData::fromJson(R"({"userData":[]})"), JsonTypeError);
    // One entry with an unknown type refuses the whole record; the entry isn't skipped.
    EXPECT_EQ(notManagedMessage([] {
                  ImportedAccountData::fromJson(R"({"userId":"u","userData":[{"type":"birthday","key":"b"}]})");
              }),
              "Value birthday not managed");
}
