#include "business_logic/services/connector/EmailExtractorExtension.h"

#include "business_logic/external_models/connector/RequestableField.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

ConnectorAccountStatePtr emailExtractorAccount(std::vector<Json> fields) {
    std::vector<OpaqueJson> data;
    for (Json& f : fields) data.emplace_back(std::move(f));
    return std::make_shared<const ConnectorAccountState>(ConnectorAccountState::Fields{
        .id = QStringLiteral("1_1"), .name = QStringLiteral("Partner"), .parentID = QStringLiteral("0_0"),
        .url = QStringLiteral("https://partner.example"), .accountData = std::move(data)});
}

Json emailExtractorEmailField(const char* address) {
    return Json::parse(std::string(R"({"type":"email","key":"mail","value":{"address":")") + address + "\"}}");
}

TEST(EmailExtractorExtension, CollectsEachAddressOnceInOrder) {
    const std::vector<ConnectorAccountStatePtr> accounts{
        emailExtractorAccount({emailExtractorEmailField("b@example.com"),
                               Json::parse(R"({"type":"firstname","key":"fn","value":"Bob"})"),
                               emailExtractorEmailField("")}),
        emailExtractorAccount({}),
        emailExtractorAccount({emailExtractorEmailField("a@example.com"), emailExtractorEmailField("b@example.com")})};
    EXPECT_EQ(EmailExtractorExtension::extractEmails(accounts),
              (QStringList{QStringLiteral("b@example.com"), QStringLiteral("a@example.com")}));
}

TEST(EmailExtractorExtension, EmptyAddressesGiveNothing) {
    const std::vector<ConnectorAccountStatePtr> accounts{
        emailExtractorAccount({emailExtractorEmailField(""), emailExtractorEmailField("")})};
    EXPECT_TRUE(EmailExtractorExtension::extractEmails(accounts).isEmpty());
    EXPECT_TRUE(EmailExtractorExtension::extractEmails({}).isEmpty());
}

TEST(EmailExtractorExtension, MalformedDataFailsTheCall) {
    auto extract = [](const char* field) {
        const std::vector<ConnectorAccountStatePtr> accounts{emailExtractorAccount({Json::parse(field)})};
        EmailExtractorExtension::extractEmails(accounts);
    };
    EXPECT_THROW(extract(R"({"type":"shoeSize","key":"k","value":"42"})"), ValueNotManagedException);
    EXPECT_THROW(extract(R"({"type":"firstname","value":"Bob"})"), JsonTypeError);
    EXPECT_THROW(extract(R"({"type":"email","key":"k","value":"a@example.com"})"), JsonTypeError);
    EXPECT_THROW(extract(R"({"type":"email","key":"k","value":{"address":7}})"), JsonTypeError);
}

}  // namespace
