#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const DateTimeValue kDate = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 123000);
const DateTimeValue kLater = kDate.addMicroseconds(1'000'000);
const TotpUrlDescriptor kTotp{"SECRET", QStringLiteral("SHA256"), 8, std::nullopt};

RawProVaultContent emptyContent() {
    return RawProVaultContent::empty("dev", "pub", Base64KeyPair{"SP", "SK"}, Base64KeyPair{"GP", "GK"});
}

// A content holding one item of each kind, identifiers 1 to 6, all at the top.
RawProVaultContent filledContent() {
    RawProVaultContent c = emptyContent();
    c.folderList = {FolderDTO{"1", "Work", "0_0", false}};
    c.secureCodeList = {SecureCodeDTO{"2", "0_0", "Door", "1234", "note"}};
    c.internetAccountList = {InternetAccountDTO{"3", "0_0", "Mail", {"https://a"}, "me", "pw", "note", kTotp}};
    c.connectorAccountList = {ConnectorAccountDTO{"4", "0_0", "Shop", "https://s", "me", "pw", "note", {}}};
    c.ibanList = {IbanDTO{"5", "Bank", "FR76", "BIC", "Ann"}};
    c.creditCardList = {CreditCardDTO{"6", "Visa", "4111", "Ann", kDate, "75001", "123"}};
    c.passwordHistory = {PasswordHistoryEntry{"3", "pw", kDate}};
    c.lastElementIndex = 6;
    return c;
}

TEST(RawProVaultContentApplyEvent, EachItemEventChangesItsField) {
    const OpaqueJson data(parseJson(R"({"type":"text","key":"k","value":"v"})"));
    struct Case {
        const char* name;
        TessarynEvent event;
        std::function<void(RawProVaultContent&)> expectedChange;
    };
    const std::vector<Case> cases = {
        {"code name", SecureCodeNameEditionEvent{"2", "Gate", kDate}, [](auto& c) { c.secureCodeList[0].name = "Gate"; }},
        {"code code", SecureCodeCodeEditionEvent{"2", "9999", kDate}, [](auto& c) { c.secureCodeList[0].code = "9999"; }},
        {"code note cleared", SecureCodeNoteEditionEvent{"2", std::nullopt, kDate},
         [](auto& c) { c.secureCodeList[0].note.reset(); }},
        {"code move", SecureCodeMoveEvent{"2", "1", kDate}, [](auto& c) { c.secureCodeList[0].parentID = "1"; }},
        {"code delete", SecureCodeDeletionEvent{"2"}, [](auto& c) { c.secureCodeList.clear(); }},
        {"account name", InternetAccountNameEditionEvent{"3", "Post", kDate},
         [](auto& c) { c.internetAccountList[0].name = "Post"; }},
        {"account login", InternetAccountLoginEditionEvent{"3", "you", kDate},
         [](auto& c) { c.internetAccountList[0].login = "you"; }},
        {"account urls", InternetAccountUrlsEditionEvent{"3", {"https://b", "https://c"}, kDate},
         [](auto& c) { c.internetAccountList[0].urls = {"https://b", "https://c"}; }},
        {"account note cleared", InternetAccountNoteEditionEvent{"3", std::nullopt, kDate},
         [](auto& c) { c.internetAccountList[0].note.reset(); }},
        {"account key removed", InternetAccountTotpEditionEvent{"3", std::nullopt, kDate},
         [](auto& c) { c.internetAccountList[0].totpV2.reset(); }},
        {"account key back to defaults", InternetAccountTotpEditionEvent{"3", TotpUrlDescriptor::fromSecret("S2"), kDate},
         [](auto& c) { c.internetAccountList[0].totpV2 = TotpUrlDescriptor::fromSecret("S2"); }},
        {"account move", InternetAccountMoveEvent{"3", "1", kDate},
         [](auto& c) { c.internetAccountList[0].parentID = "1"; }},
        {"account delete removes its history", InternetAccountDeletionEvent{"3"},
         [](auto& c) {
             c.internetAccountList.clear();
             c.passwordHistory.clear();
         }},
        {"connector name", ConnectorAccountNameEditionEvent{"4", "Store", kDate},
         [](auto& c) { c.connectorAccountList[0].name = "Store"; }},
        {"connector note", ConnectorAccountNoteEditionEvent{"4", QStringLiteral("n2"), kDate},
         [](auto& c) { c.connectorAccountList[0].note = "n2"; }},
        {"connector data", ConnectorAccountDataEditionEvent{"4", {data}, kDate},
         [&data](auto& c) { c.connectorAccountList[0].accountData = {data}; }},
        {"connector move", ConnectorAccountMoveEvent{"4", "1", kDate},
         [](auto& c) { c.connectorAccountList[0].parentID = "1"; }},
        {"connector delete", ConnectorAccountDeletionEvent{"4"}, [](auto& c) { c.connectorAccountList.clear(); }},
        {"folder rename", FolderEditionEvent{"1", "Home", kDate}, [](auto& c) { c.folderList[0].name = "Home"; }},
        {"folder move", FolderMoveEvent{"1", "9", kDate}, [](auto& c) { c.folderList[0].parentID = "9"; }},
        {"edit of a missing element changes nothing", SecureCodeNameEditionEvent{"77", "x", kDate}, [](auto&) {}},
        {"move of a missing element changes nothing", FolderMoveEvent{"77", "1", kDate}, [](auto&) {}},
        {"delete of a missing element changes nothing", InternetAccountDeletionEvent{"77"}, [](auto&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingReporter reporter;
        RawProVaultContent content = filledContent();
        RawProVaultContent expected = filledContent();
        c.expectedChange(expected);
        content.applyEvent(c.event);
        EXPECT_EQ(content, expected);
        EXPECT_TRUE(reporter->logs.isEmpty());
    }
}

TEST(RawProVaultContentApplyEvent, CreationsAndTheirSkips) {
    ScopedRecordingReporter reporter;
    RawProVaultContent content = emptyContent();

    const FolderCreationEvent folder{"5", "Work", "0_0"};
    content.applyEvent(folder);
    content.applyEvent(FolderCreationEvent{"5", "Other", "0_0"});
    ASSERT_EQ(content.folderList.size(), 1u);
    EXPECT_EQ(content.folderList[0], (FolderDTO{"5", "Work", "0_0", false}));
    EXPECT_TRUE(reporter->logs.isEmpty());

    const InternetAccountCreationEvent account{"6", "Mail", {"https://a"}, "me", "", std::nullopt, kTotp, "5", kDate};
    content.applyEvent(account);
    content.applyEvent(account);
    ASSERT_EQ(content.internetAccountList.size(), 1u);
    EXPECT_EQ(content.internetAccountList[0],
              (InternetAccountDTO{"6", "5", "Mail", {"https://a"}, "me", "", std::nullopt, kTotp}));
    // An entry even for an empty password; none for the skipped creation.
    EXPECT_EQ(content.passwordHistory, (std::vector<PasswordHistoryEntry>{{"6", "", kDate}}));

    const SecureCodeCreationEvent code{"7", "Door", "1234", "5", std::nullopt};
    content.applyEvent(code);
    content.applyEvent(SecureCodeCreationEvent{"7", "Gate", "1", "0_0", std::nullopt});
    ASSERT_EQ(content.secureCodeList.size(), 1u);
    EXPECT_EQ(content.secureCodeList[0].name, "Door");

    content.applyEvent(ConnectorAccountCreationEvent{"8", "Shop", "u", "l", "p", std::nullopt, "0_0", kDate, {}});
    content.applyEvent(ConnectorAccountCreationEvent{"8", "Other", "u", "l", "p", std::nullopt, "0_0", kDate, {}});
    ASSERT_EQ(content.connectorAccountList.size(), 1u);
    EXPECT_EQ(content.connectorAccountList[0].name, "Shop");
    EXPECT_EQ(content.passwordHistory.size(), 1u);  // connector accounts have no history

    EXPECT_EQ(reporter->logs,
              (QStringList{"RawProVaultContent.applyEvent: createInternetAccount applied with id 6",
                           "RawProVaultContent.applyEvent: createInternetAccount skipped because element with id 6 "
                           "already exists",
                           "RawProVaultContent.applyEvent: createSecureCode Gate skipped because element with id 7 "
                           "already exists"}));
}

TEST(RawProVaultContentApplyEvent, RemappingRenumbersQueuedElements) {
    ScopedRecordingReporter reporter;
    const IdRemapping r{{"7", "41"}, {"8", "42"}};
    RawProVaultContent content = emptyContent();
    content.internetAccountList = {InternetAccountDTO{"3", "0_0", "Mail", {}, "me", "pw", std::nullopt, std::nullopt}};

    content.applyEvent(FolderCreationEvent{"7", "Work", "0_0"}, r);
    content.applyEvent(SecureCodeCreationEvent{"8", "Door", "1234", "7", std::nullopt}, r);
    content.applyEvent(SecureCodeNameEditionEvent{"8", "Gate", kDate}, r);
    content.applyEvent(InternetAccountMoveEvent{"3", "7", kDate}, r);
    content.moveSharedVaultIntoFolder("12", "7");
    content.applyEvent(InternetAccountPasswordEditionEvent{"8", "pw2", kDate}, r);

    EXPECT_EQ(content.folderList, (std::vector<FolderDTO>{{"41", "Work", "0_0", false}}));
    EXPECT_EQ(content.secureCodeList, (std::vector<SecureCodeDTO>{{"42", "41", "Gate", "1234", std::nullopt}}));
    EXPECT_EQ(content.internetAccountList[0].parentID, "41");
    EXPECT_EQ(content.sharedVaultParentMap->value("12"), "7");
    EXPECT_EQ(content.passwordHistory, (std::vector<PasswordHistoryEntry>{{"42", "pw2", kDate}}));

    content.applyEvent(InternetAccountCreationEvent{"7", "n", {}, "l", "p", std::nullopt, std::nullopt, "8", kDate}, r);
    EXPECT_EQ(content.internetAccountList.back().id, "41");
    EXPECT_EQ(content.internetAccountList.back().parentID, "42");
    EXPECT_EQ(reporter->logs.back(), "RawProVaultContent.applyEvent: createInternetAccount applied with id 41");
}

TEST(RawProVaultContentApplyEvent, PasswordHistoryRules) {
    RawProVaultContent content = filledContent();  // history: {3, pw, kDate}
    content.applyEvent(InternetAccountPasswordEditionEvent{"3", "pw2", kDate});
    content.applyEvent(InternetAccountPasswordEditionEvent{"3", "pw2", kDate});  // same id, password and date
    EXPECT_EQ(content.passwordHistory.size(), 2u);
    EXPECT_EQ(content.internetAccountList[0].password, "pw2");
    content.applyEvent(InternetAccountPasswordEditionEvent{"3", "pw2", kLater});
    EXPECT_EQ(content.passwordHistory.size(), 3u);
    content.applyEvent(InternetAccountPasswordEditionEvent{"3", "pw2", kLater.toUtc()});  // same instant, other flag
    EXPECT_EQ(content.passwordHistory.size(), 4u);
    content.applyEvent(InternetAccountPasswordEditionEvent{"99", "orphan", kDate});  // no account: entry still added
    EXPECT_EQ(content.passwordHistory.back(), (PasswordHistoryEntry{"99", "orphan", kDate}));
    content.applyEvent(InternetAccountDeletionEvent{"3"});
    EXPECT_EQ(content.passwordHistory, (std::vector<PasswordHistoryEntry>{{"99", "orphan", kDate}}));
}

TEST(RawProVaultContentApplyEvent, DeletingAFolderLeavesItsChildren) {
    RawProVaultContent content = filledContent();
    content.applyEvent(SecureCodeMoveEvent{"2", "1", kDate});
    content.applyEvent(FolderDeletionEvent{"1"});
    EXPECT_TRUE(content.folderList.empty());
    ASSERT_EQ(content.secureCodeList.size(), 1u);
    EXPECT_EQ(content.secureCodeList[0].parentID, "1");
}

TEST(RawProVaultContentApplyEvent, UnknownEventIsLoggedOnly) {
    ScopedRecordingReporter reporter;
    RawProVaultContent content = filledContent();
    content.applyEvent(TessarynEvent::fromJsonSafe(parseJson(R"({"T":"someFutureEvent","x":1})")));
    EXPECT_EQ(content, filledContent());
    EXPECT_EQ(reporter->logs, QStringList{"RawProVaultContent.applyEvent: unknownEvent encountered"});
}

TEST(RawProVaultContentApplyEvent, PaymentItemAndSharedVaultEffects) {
    const IdRemapping r{{"7", "41"}};
    RawProVaultContent content = filledContent();
    content.createIban(r, "7", "Bank2", "DE89", "BIC2", "Bob");
    content.createIban(r, "7", "Other", "x", "y", "z");
    ASSERT_EQ(content.ibanList.size(), 2u);
    EXPECT_EQ(content.ibanList[1], (IbanDTO{"41", "Bank2", "DE89", "BIC2", "Bob"}));
    content.editIban(r, "7", [](IbanDTO& i) { i.bic = "BIC3"; });
    EXPECT_EQ(content.ibanList[1].bic, "BIC3");
    content.deleteIban({}, "5");
    EXPECT_EQ(content.ibanList.size(), 1u);

    content.createCreditCard({}, "6", "Dup", "0", "x", kDate, "p", std::nullopt);
    EXPECT_EQ(content.creditCardList.size(), 1u);
    content.editCreditCard({}, "6", [](CreditCardDTO& c) { c.cvv.reset(); });
    EXPECT_FALSE(content.creditCardList[0].cvv.has_value());
    content.deleteCreditCard({}, "6");
    EXPECT_TRUE(content.creditCardList.empty());

    RawProVaultContent noMap = filledContent();
    noMap.sharedVaultParentMap.reset();
    noMap.moveSharedVaultIntoFolder("12", "1");
    noMap.moveSharedVaultIntoFolder("12", "0_0");
    EXPECT_EQ(noMap.sharedVaultParentMap, (QMap<QString, QString>{{"12", "0_0"}}));
}

TEST(RawProVaultContentApplyEvent, RefusalsCarryTheirTexts) {
    const std::vector<std::pair<QString, const char*>> texts = {
        {proVaultRefusal::kSharedVaultEvent, "No shared vault event on a pro vault"},
        {proVaultRefusal::kPersoSharedVaultEvent, "No PERSO shared vault event on a PRO shared vault"},
        {proVaultRefusal::kGeneratePasswordBackupKey, "Cannot generate password backup key on a pro vault"},
        {proVaultRefusal::kAddDevice, "Cannot add a device on a pro vault"},
        {proVaultRefusal::kUpdateMasterPassword, "Cannot update master password on a pro vault"},
        {proVaultRefusal::kRemoveDevice, "Cannot remove a device on a pro vault"},
        {proVaultRefusal::kTrustedContact, "No trusted contact on a pro vault"},
    };
    for (const auto& [message, expected] : texts) {
        SCOPED_TRACE(expected);
        try {
            RawProVaultContent::refuse(message);
            ADD_FAILURE() << "no exception";
        } catch (const EventRefusedException& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(expected));
            EXPECT_STREQ(e.what(), expected);
        }
    }
}

TEST(RawProVaultContentApplyEvent, ApplyOrSkipAppliesAcceptedEvents) {
    ScopedRecordingReporter reporter;
    RawProVaultContent content = emptyContent();
    EXPECT_TRUE(content.applyEventOrSkip(FolderCreationEvent{"1", "Work", "0_0"}));
    EXPECT_EQ(content.folderList.size(), 1u);
    EXPECT_TRUE(reporter->reports.empty());
}

}  // namespace
