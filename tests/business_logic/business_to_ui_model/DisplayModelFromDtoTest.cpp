#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/CreditCardState.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/IbanState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/external_models/item_records/ConnectorAccountDTO.h"
#include "business_logic/external_models/item_records/CreditCardDTO.h"
#include "business_logic/external_models/item_records/FolderDTO.h"
#include "business_logic/external_models/item_records/IbanDTO.h"
#include "business_logic/external_models/item_records/InternetAccountDTO.h"
#include "business_logic/external_models/item_records/SecureCodeDTO.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayModelFromDtoTest, InternetAccountDropsEmptyAddressPlaceholders) {
    const InternetAccountDTO dto{.id = QStringLiteral("3"), .parentID = QStringLiteral("5"),
                                 .name = QStringLiteral("Bank"),
                                 .urls = {QStringLiteral("https://"), QStringLiteral("https://bank.example"),
                                          QStringLiteral("https://"), QStringLiteral("http://")},
                                 .login = QStringLiteral("bob"), .password = QStringLiteral("pw"),
                                 .note = QStringLiteral("n"),
                                 .totpV2 = TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DPEHPK3PXP"))};
    const auto state = InternetAccountState::fromDTO(dto);
    // Only the exact "https://" placeholder goes; the order of the others is kept.
    EXPECT_EQ(state->urls(), (QStringList{QStringLiteral("https://bank.example"), QStringLiteral("http://")}));
    EXPECT_EQ(state->id(), dto.id);
    EXPECT_EQ(state->parentID(), dto.parentID);
    EXPECT_EQ(state->name(), dto.name);
    EXPECT_EQ(state->login(), dto.login);
    EXPECT_EQ(state->password(), dto.password);
    EXPECT_EQ(state->note(), dto.note);
    EXPECT_EQ(state->totp(), dto.totpV2);
    EXPECT_FALSE(state->isOneElementSharedVault());
    EXPECT_TRUE(InternetAccountState::fromDTO(dto, true)->isOneElementSharedVault());
}

// The rating is never taken from a record: only a copy gives it, and later copies keep it.
TEST(DisplayModelFromDtoTest, InternetAccountStrengthComesOnlyFromACopy) {
    const InternetAccountDTO dto{.id = QStringLiteral("3"), .parentID = QStringLiteral("5"),
                                 .name = QStringLiteral("Bank"), .login = QStringLiteral("bob"),
                                 .password = QStringLiteral("pw"), .note = QStringLiteral("n")};
    const auto state = InternetAccountState::fromDTO(dto, true);
    EXPECT_FALSE(state->strength().has_value());

    const DetailedStrength rated{.aggStrength = AggStrength::orange, .duplicateCount = 2,
                                 .entropicStrength = EntropicStrength::medium};
    const auto withStrength = state->copyWith({.strength = rated});
    ASSERT_TRUE(withStrength->strength().has_value());
    EXPECT_EQ(*withStrength->strength(), rated);
    EXPECT_EQ(withStrength->password(), dto.password);
    EXPECT_EQ(withStrength->note(), dto.note);
    EXPECT_TRUE(withStrength->isOneElementSharedVault());

    const auto moved = withStrength->copyWith({.parentID = QStringLiteral("7"), .note = std::optional<QString>()});
    ASSERT_TRUE(moved->strength().has_value());
    EXPECT_EQ(*moved->strength(), rated);
    EXPECT_EQ(moved->parentID(), QStringLiteral("7"));
    EXPECT_FALSE(moved->note().has_value());
}

TEST(DisplayModelFromDtoTest, OtherKindsTakeTheirFields) {
    const SecureCodeDTO code{.id = QStringLiteral("4"), .parentID = QStringLiteral("0_0"),
                             .name = QStringLiteral("Door"), .code = QStringLiteral("1234"), .note = std::nullopt};
    const auto codeState = SecureCodeState::fromDTO(code, true);
    EXPECT_EQ(codeState->code(), QStringLiteral("1234"));
    EXPECT_FALSE(codeState->note().has_value());
    EXPECT_TRUE(codeState->isOneElementSharedVault());

    const ConnectorAccountDTO partner{.id = QStringLiteral("6"), .parentID = QStringLiteral("5"),
                                      .name = QStringLiteral("P"), .url = QStringLiteral("https://p.example"),
                                      .login = QStringLiteral("user-42"), .password = QStringLiteral("pw"),
                                      .note = QStringLiteral("n"),
                                      .accountData = {OpaqueJson(Json{{"key", "email"}})}};
    const auto partnerState = ConnectorAccountState::fromDTO(partner);
    EXPECT_EQ(partnerState->url(), partner.url);
    EXPECT_EQ(partnerState->userId(), QStringLiteral("user-42"));
    EXPECT_EQ(partnerState->password(), partner.password);
    EXPECT_EQ(partnerState->accountData(), partner.accountData);

    const FolderDTO folder{.id = QStringLiteral("7"), .name = QStringLiteral("Team"),
                           .parentID = QStringLiteral("0_0"), .isSharedVault = true};
    const auto folderState = FolderState::fromDTO(folder);
    EXPECT_TRUE(folderState->isSharedVault());
    EXPECT_FALSE(folderState->isOneElementSharedVault());
    EXPECT_EQ(folderState->name(), QStringLiteral("Team"));

    const IbanDTO iban{.id = QStringLiteral("8"), .ibanTitle = QStringLiteral("Main"),
                       .ibanNumber = QStringLiteral("FR76 3000"), .bic = QStringLiteral("B"),
                       .holderName = QStringLiteral("H")};
    const auto ibanState = IbanState::fromDTO(iban);
    EXPECT_EQ(ibanState->ibanNumber(), QStringLiteral("FR76 3000"));  // as stored
    EXPECT_EQ(ibanState->prettyIbanNumber(), QStringLiteral("FR76  300 0"));
    EXPECT_EQ(ibanState->bic(), QStringLiteral("B"));
}

struct CardNumberCase {
    const char* stored;
    const char* digits;
    const char* formatted;
    const char* hidden;
};

// The case as ctest and failure messages name it.
void PrintTo(const CardNumberCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

class CardFromDtoTest : public testing::TestWithParam<CardNumberCase> {};

TEST_P(CardFromDtoTest, KeepsDecimalDigitsOnly) {
    const CreditCardDTO dto{.id = QStringLiteral("9"), .cardTitle = QStringLiteral("Visa"),
                            .cardNumber = QString::fromUtf8(GetParam().stored), .cvv = QStringLiteral("123")};
    const auto card = CreditCardState::fromDTO(dto);
    EXPECT_EQ(card->cardNumber(), QString::fromUtf8(GetParam().digits));
    EXPECT_EQ(card->formattedCardNumber(), QString::fromUtf8(GetParam().formatted));
    EXPECT_EQ(card->formattedHiddenCardNumber(), QString::fromUtf8(GetParam().hidden));
    EXPECT_EQ(card->cvv(), QStringLiteral("123"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardFromDtoTest,
    testing::Values(CardNumberCase{"1234 5678-9012", "123456789012", "1234 5678 9012", "**** **** 9012"},
                    CardNumberCase{"", "", "", ""},
                    CardNumberCase{" - ", "", "", ""},
                    // Non-ASCII digits are not decimal digits 0 to 9.
                    CardNumberCase{"١٢٣4 5678", "45678", "4567 8", "**** 8"},
                    CardNumberCase{"4970.1012.3456.7890.1", "49701012345678901", "4970 1012 3456 7890 1",
                                   "**** **** **** **** 1"}));

}  // namespace
