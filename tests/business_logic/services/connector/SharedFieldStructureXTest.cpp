#include "business_logic/services/connector/SharedFieldStructureX.h"

#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedFieldStructureX, AnEmailValueIsItsAddressObjectAndOnlyEmailFieldsGiveOne) {
    EXPECT_EQ(SharedFieldStructureX::generateEmailValue(QStringLiteral("a@b.example")),
              Json::parse(R"({"address":"a@b.example"})"));
    const SharedFieldStructure email{RequestableField::email, QStringLiteral("mail"),
                                     OpaqueJson(SharedFieldStructureX::generateEmailValue(QStringLiteral("a@b.example")))};
    EXPECT_EQ(SharedFieldStructureX::extractEmail(email), QStringLiteral("a@b.example"));

    const SharedFieldStructure title{RequestableField::title, QStringLiteral("t"), OpaqueJson(Json("Dr"))};
    try {
        SharedFieldStructureX::extractEmail(title);
        ADD_FAILURE() << "a title is no e-mail";
    } catch (const NotAnEmailFieldError& error) {
        EXPECT_STREQ(error.what(), "Cannot extract email on field of type RequestableField.title");
    }
    // An e-mail field whose value holds no address text.
    const SharedFieldStructure broken{RequestableField::email, QStringLiteral("mail"), OpaqueJson(Json("a@b.example"))};
    EXPECT_THROW(SharedFieldStructureX::extractEmail(broken), JsonTypeError);
    // The lenient read: the address, "" when there is none, never a title.
    EXPECT_EQ(SharedFieldStructureX::extractEmailOrEmpty(email), QStringLiteral("a@b.example"));
    EXPECT_EQ(SharedFieldStructureX::extractEmailOrEmpty(broken), QString());
    EXPECT_THROW(SharedFieldStructureX::extractEmailOrEmpty(title), NotAnEmailFieldError);
}

}  // namespace
