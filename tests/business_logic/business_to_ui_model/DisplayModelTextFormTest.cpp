/*
 * Checks the toString output of the display models in two ways. The first test fills the models
 * with marker secrets, gathers their texts, bare or wrapped in a
 * CredentialElementWithDepthAndFoldState, and searches each text for each marker. The second
 * compares whole strings, which pins the field order, the separators and the way an unset or
 * hidden value is written. A new secret field needs its marker both in a model and in the search
 * loop, or the first test passes without testing it.
 */
#include "business_logic/business_to_ui_model/CandidateInternetAccountState.h"
#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/CreditCardState.h"
#include "business_logic/business_to_ui_model/CredentialElementWithDepthAndFoldState.h"
#include "business_logic/business_to_ui_model/EmptyListElementState.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/business_to_ui_model/IbanState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Distinctive secrets: none may show in any text form.
const QString kPassword = QStringLiteral("PwdXyzzy-9431");
const QString kTotpSecret = QStringLiteral("TOTPSECRETQWERTY");
const QString kCode = QStringLiteral("CodeZz-7788");
const QString kNote = QStringLiteral("NoteSecretPlugh");
const QString kCardNumber = QStringLiteral("4970101234567890");
// Three digits can turn up by chance, so the ids, dates, postal code and other printed values of
// the first test must not contain 913, or the search would report a leak that is not one.
const QString kCvv = QStringLiteral("913");
const QString kIban = QStringLiteral("FR7630006000011234567890189");
const QString kAccountData = QStringLiteral("PartnerDataFrobozz");

// The result is dereferenced without a check, so the text must stay one that fromIso8601 accepts.
// CreditCardState prints this value as 2027-05-31 00:00:00.000, with a blank in place of the T.
const DateTimeValue kExpiry = *DateTimeValue::fromIso8601(QStringLiteral("2027-05-31T00:00:00.000"));

TEST(DisplayModelTextFormTest, NoTextFormShowsASecret) {
    const auto internet = std::make_shared<const InternetAccountState>(InternetAccountState::Fields{
        .id = QStringLiteral("3"), .name = QStringLiteral("Bank"), .parentID = QStringLiteral("0_0"),
        .urls = {QStringLiteral("https://bank.example")}, .login = QStringLiteral("bob"), .password = kPassword,
        .note = kNote, .totp = TotpUrlDescriptor::fromSecret(kTotpSecret)});
    const auto code = std::make_shared<const SecureCodeState>(SecureCodeState::Fields{
        .id = QStringLiteral("4"), .name = QStringLiteral("Door"), .parentID = QStringLiteral("0_0"),
        .code = kCode, .note = kNote});
    // The marker sits one level down, inside a JSON object held by OpaqueJson, so a text that
    // dumped accountData as JSON would contain it too.
    const auto partner = std::make_shared<const ConnectorAccountState>(ConnectorAccountState::Fields{
        .id = QStringLiteral("5"), .name = QStringLiteral("Partner"), .parentID = QStringLiteral("0_0"),
        .url = QStringLiteral("https://partner.example"), .userId = QStringLiteral("u1"), .password = kPassword,
        .note = kNote, .accountData = {OpaqueJson(Json{{"field", kAccountData.toStdString()}})}});
    const CreditCardState card({.id = QStringLiteral("6"), .cardTitle = QStringLiteral("Visa"),
                                .cardNumber = kCardNumber, .nameOnCard = QStringLiteral("Bob"),
                                .expiryDate = kExpiry, .cvv = kCvv, .postalCode = QStringLiteral("75001")});
    const IbanState iban({.id = QStringLiteral("7"), .ibanTitle = QStringLiteral("Main"), .ibanNumber = kIban,
                          .bic = QStringLiteral("BNPAFRPP"), .holderName = QStringLiteral("Bob")});
    const CandidateInternetAccountState candidate{QStringLiteral("Bank"), {QStringLiteral("bank.example")},
                                                  QStringLiteral("bob"), kPassword, kNote,
                                                  TotpUrlDescriptor::fromSecret(kTotpSecret)};

    // The first three models are printed twice, alone and as a wrapper's element: the wrapper's
    // text embeds its element, so it could show a secret by a route of its own.
    const QStringList texts = {
        internet->toString(),
        code->toString(),
        partner->toString(),
        card.toString(),
        iban.toString(),
        candidate.toString(),
        CredentialElementWithDepthAndFoldState{internet, 1, true, false}.toString(),
        CredentialElementWithDepthAndFoldState{code, 0, false, false}.toString(),
        CredentialElementWithDepthAndFoldState{partner, 0, false, false}.toString(),
    };
    for (const QString& text : texts) {
        // The search is for the unbroken value, so a card number printed as 4970 1012 3456 7890
        // would get past this loop; the check on 4970 below is there for that form.
        for (const QString& secret : {kPassword, kTotpSecret, kCode, kNote, kCardNumber, kIban, kAccountData}) {
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
        }
        // Nor the card number's groups, nor the CVV among the other fields.
        EXPECT_FALSE(text.contains(QStringLiteral("4970"))) << text.toStdString();
        EXPECT_FALSE(text.contains(kCvv)) << text.toStdString();
    }
    // The card and the IBAN say they are there without showing them.
    EXPECT_TRUE(iban.toString().contains(QStringLiteral("ibanNumber: ***")));
    // A note that is set prints as ***, which tells it from the null of an account without one, as
    // in the next test.
    EXPECT_TRUE(internet->toString().contains(QStringLiteral("note: ***")));
}

TEST(DisplayModelTextFormTest, TextsOfEachModel) {
    // isSharedVault is false yet the expected text says isShared: true, so the printed value is
    // not a copy of this flag. The ids here carry the prefix sv12/, unlike those of the other
    // models.
    const auto folder = std::make_shared<const FolderState>(
        FolderState::Fields{.id = QStringLiteral("sv12/3"), .name = QStringLiteral("Docs"),
                            .parentID = QStringLiteral("sv12/0_0"), .isSharedVault = false});
    EXPECT_EQ(folder->toString(), QStringLiteral("CredentialElement{name: Docs, id: sv12/3, parentID: sv12/0_0, "
                                                 "isShared: true}"));
    EXPECT_EQ(EmptyListElementState().toString(), QStringLiteral("EmptyListElementState"));

    const FolderForDisplay display({.id = QStringLiteral("5"), .name = QStringLiteral("Perso"),
                                    .parentID = QStringLiteral("0_0"), .isSharedVault = false,
                                    .elementCount = 2, .listItemCount = 4,
                                    .childrenFolderIds = {QStringLiteral("8"), QStringLiteral("9")}});
    EXPECT_EQ(display.toString(), QStringLiteral("FolderForDisplay(id: 5, name: Perso, parentID: 0_0, "
                                                 "isSharedVault: false, elementCount: 2, listItemCount: 4, "
                                                 "childrenFolderIds:[8, 9])"));

    // note is left unset and prints as null. The password is set and must be missing from the text
    // altogether, not even masked.
    const InternetAccountState noNote({.id = QStringLiteral("3"), .name = QStringLiteral("Bank"),
                                       .parentID = QStringLiteral("0_0"),
                                       .urls = {QStringLiteral("https://a.example"), QStringLiteral("b.example")},
                                       .login = QStringLiteral("bob"), .password = kPassword,
                                       .isOneElementSharedVault = true});
    EXPECT_EQ(noNote.toString(), QStringLiteral("InternetAccountState(id: 3, parentID: 0_0, name: Bank, "
                                                "urls: [https://a.example, b.example], login: bob, note: null, "
                                                "isOneElementSharedVault: true)"));

    const SecureCodeState code({.id = QStringLiteral("4"), .name = QStringLiteral("Door"),
                                .parentID = QStringLiteral("5"), .code = kCode, .note = kNote});
    // The text leaves out the name as well as the code, so Door appears nowhere.
    // isOneElementSharedVault was not set and prints its default, false.
    EXPECT_EQ(code.toString(),
              QStringLiteral("SecureCodeState(note: ***, isOneElementSharedVault: false, parentID: 5, id: 4)"));

    const CreditCardState card({.id = QStringLiteral("6"), .cardTitle = QStringLiteral("Visa"),
                                .cardNumber = kCardNumber, .nameOnCard = QStringLiteral("Bob"),
                                .expiryDate = kExpiry, .cvv = kCvv, .postalCode = QStringLiteral("75001")});
    // Unlike the IBAN, the card number and the CVV get no *** marker: the text has no entry for
    // them.
    EXPECT_EQ(card.toString(), QStringLiteral("CreditCardState(id: 6 cardTitle: Visa, nameOnCard: Bob, "
                                              "expiryDate: 2027-05-31 00:00:00.000, postalCode: 75001)"));

    const IbanState iban({.id = QStringLiteral("7"), .ibanTitle = QStringLiteral("Main"), .ibanNumber = kIban,
                          .bic = QStringLiteral("BNPAFRPP"), .holderName = QStringLiteral("Bob")});
    EXPECT_EQ(iban.toString(),
              QStringLiteral("Iban(id: 7, ibanTitle: Main, ibanNumber: ***, bic: BNPAFRPP, holderName: Bob)"));

    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside them would split the expression into several macro arguments.
    EXPECT_EQ((CredentialElementWithDepthAndFoldState{folder, 2, true, false}.toString()),
              QStringLiteral("CredentialElementWithDepthAndFoldState{element: CredentialElement{name: Docs, "
                             "id: sv12/3, parentID: sv12/0_0, isShared: true}, depth: 2, isFolded: true, "
                             "isForcedUnfolded: false}"));
}

}  // namespace
