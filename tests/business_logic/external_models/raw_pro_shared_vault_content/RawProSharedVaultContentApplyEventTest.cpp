// Events applied to a Pro shared vault's content, its server view and its statistics.
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace {

// Exercises how events, applied one after another, build and change the content of a Pro shared
// vault. Each test starts from empty content, feeds it events and compares the resulting lists,
// password history, server view or statistics with literal values. Ids may carry a vault prefix or
// be remapped on the way in, and refused events must leave the content untouched. One fixed date
// is shared by the events and the expected history entries, so they compare equal.
const DateTimeValue kDate = DateTimeValue::fromMilliseconds(1'700'000'000'000);

// Only the id, password and parent vary. The note and the TOTP are always filled in, so that a
// later edition to nullopt has something to clear.
InternetAccountCreationEvent createAccount(const QString& elId, const QString& pwd, const QString& parent = "0_0")
{
    return InternetAccountCreationEvent{elId,        "Mail", {"https://mail.example"}, "me@mail.example", pwd,
                                        QString("note"), TotpUrlDescriptor::fromSecret("JBFHX9CSUMMI2IFV"), parent,
                                        kDate};
}

TEST(RawProSharedVaultContentApplyEvent, CreationIsIdempotentAndSilent)
{
    // Installed before the first event, so that the checks at the end cover every event applied in
    // this test.
    ScopedRecordingReporter reporter;
    auto c = RawProSharedVaultContent::empty(false);
    c.applyEvent(FolderCreationEvent{"5", "Docs", "0_0"});
    // A creation whose id already exists is dropped whole: folder 5 keeps the name "Docs" instead
    // of becoming "Other".
    c.applyEvent(FolderCreationEvent{"5", "Other", "0_0"});
    EXPECT_EQ(c.folderList, (std::vector<FolderDTO>{{"5", "Docs", "0_0", false}}));
    c.applyEvent(createAccount("6", "pw"));
    // The repeated creation must not touch the history either, so "pw2" appears nowhere.
    c.applyEvent(createAccount("6", "pw2"));
    EXPECT_EQ(c.internetAccountList.size(), 1u);
    EXPECT_EQ(c.passwordHistory, (std::vector<PasswordHistoryEntry>{{"6", "pw", kDate}}));
    // An event of an unknown kind is passed over without throwing, logging or reporting.
    c.applyEvent(UnknownEvent{OpaqueJson(Json::object({{"T", "fromTheFuture"}}))});
    EXPECT_TRUE(reporter->logs.isEmpty());
    EXPECT_TRUE(reporter->reports.empty());
}

TEST(RawProSharedVaultContentApplyEvent, PrefixesAreDroppedAndRemappingApplied)
{
    // Keys are the ids carried by the events, values the ids stored in the content. The prefix up
    // to the slash goes first, then the map is consulted: parent "sv12/7" becomes "7", then "41".
    const IdRemapping remapping{{"7", "41"}, {"8", "42"}};
    auto c = RawProSharedVaultContent::empty(false);
    c.applyEvent(FolderCreationEvent{"7", "Folder", "0_0"}, remapping);
    c.applyEvent(SecureCodeCreationEvent{"8", "Alarm", "1234", "sv12/7", std::nullopt}, remapping);
    // The edition must go through the same steps as the creation to find its target: "sv12/8"
    // becomes "8", then "42", the id under which the code was stored.
    c.applyEvent(SecureCodeNameEditionEvent{"sv12/8", "Alarm code", kDate}, remapping);
    // Id 9 is not in the map, so it only loses its prefix and is stored as "9".
    c.applyEvent(SecureCodeCreationEvent{"sv12/9", "Safe", "9", "0_0", std::nullopt}, remapping);
    EXPECT_EQ(c.folderList, (std::vector<FolderDTO>{{"41", "Folder", "0_0", false}}));
    EXPECT_EQ(c.secureCodeList, (std::vector<SecureCodeDTO>{{"42", "41", "Alarm code", "1234", std::nullopt},
                                                             {"9", "0_0", "Safe", "9", std::nullopt}}));
    // Only the part before the slash is cut. The underscores in "1_3_5" belong to the id and stay.
    EXPECT_EQ(RawProSharedVaultContent::remappedUnprefixedId(remapping, "3_17/1_3_5"), "1_3_5");
    EXPECT_EQ(c.lastElementID, 0); // no event moves the counter
}

TEST(RawProSharedVaultContentApplyEvent, PasswordHistoryRules)
{
    auto c = RawProSharedVaultContent::empty(false);
    c.applyEvent(createAccount("1", "old"));
    c.applyEvent(InternetAccountPasswordEditionEvent{"1", "new", kDate});
    // Setting the same password again still adds an entry; the history does not merge duplicates.
    c.applyEvent(InternetAccountPasswordEditionEvent{"1", "new", kDate});
    // No account 99 exists, so none is created or changed, yet the password is still recorded in
    // the history.
    c.applyEvent(InternetAccountPasswordEditionEvent{"99", "ghost", kDate});
    EXPECT_EQ(c.internetAccountList.at(0).password, "new");
    EXPECT_EQ(c.internetAccountList.size(), 1u);
    EXPECT_EQ(c.passwordHistory, (std::vector<PasswordHistoryEntry>{
                                     {"1", "old", kDate}, {"1", "new", kDate}, {"1", "new", kDate}, {"99", "ghost", kDate}}));

    c.applyEvent(createAccount("2", "other"));
    // Deleting account 1 also removes its three history entries, found by the unprefixed id. The
    // entries of 99 and 2 stay in their order.
    c.applyEvent(InternetAccountDeletionEvent{"sv3/1"});
    EXPECT_EQ(c.internetAccountList.size(), 1u);
    EXPECT_EQ(c.passwordHistory,
              (std::vector<PasswordHistoryEntry>{{"99", "ghost", kDate}, {"2", "other", kDate}}));
}

TEST(RawProSharedVaultContentApplyEvent, EditionsMovesAndDeletions)
{
    auto c = RawProSharedVaultContent::empty(false);
    c.applyEvent(FolderCreationEvent{"1", "Parent", "0_0"});
    c.applyEvent(FolderCreationEvent{"2", "Child", "1"});
    c.applyEvent(createAccount("3", "pw", "1"));
    c.applyEvent(SecureCodeCreationEvent{"4", "Code", "0000", "1", QString("a note")});
    c.applyEvent(ConnectorAccountCreationEvent{"5", "Partner", "https://p.example", "me", "pw", std::nullopt, "1",
                                               kDate, {}});

    // A nullopt value in an edition clears the field; it does not mean "leave unchanged".
    c.applyEvent(InternetAccountTotpEditionEvent{"3", std::nullopt, kDate});
    c.applyEvent(InternetAccountNoteEditionEvent{"3", std::nullopt, kDate});
    c.applyEvent(InternetAccountUrlsEditionEvent{"3", {"https://x.example"}, kDate});
    c.applyEvent(SecureCodeNoteEditionEvent{"4", std::nullopt, kDate});
    // The target folder is unprefixed like any other id, so the code ends up under "2".
    c.applyEvent(SecureCodeMoveEvent{"4", "sv1/2", kDate});
    c.applyEvent(ConnectorAccountNameEditionEvent{"5", "Partner 2", kDate});
    c.applyEvent(FolderEditionEvent{"2", "Renamed", kDate});
    c.applyEvent(InternetAccountNameEditionEvent{"404", "nobody", kDate}); // no such account: nothing

    // This reference points into the list, so it is read only before further events are applied,
    // as a later change to the list could invalidate it.
    const InternetAccountDTO& a = c.internetAccountList.at(0);
    EXPECT_EQ(a.totpV2, std::nullopt);
    EXPECT_EQ(a.note, std::nullopt);
    EXPECT_EQ(a.urls, QStringList{"https://x.example"});
    EXPECT_EQ(c.secureCodeList.at(0).note, std::nullopt);
    EXPECT_EQ(c.secureCodeList.at(0).parentID, "2");
    EXPECT_EQ(c.connectorAccountList.at(0).name, "Partner 2");
    EXPECT_EQ(c.folderList.at(1).name, "Renamed");
    EXPECT_EQ(c.passwordHistory.size(), 1u); // connector accounts have none

    // Deletion does not cascade: folder 2 and the account remain and still name the deleted folder
    // 1 as their parent.
    c.applyEvent(FolderDeletionEvent{"1"});
    EXPECT_EQ(c.folderList, (std::vector<FolderDTO>{{"2", "Renamed", "1", false}}));
    EXPECT_EQ(c.internetAccountList.at(0).parentID, "1"); // children keep their parent
    c.applyEvent(SecureCodeDeletionEvent{"4"});
    c.applyEvent(ConnectorAccountDeletionEvent{"5"});
    EXPECT_TRUE(c.secureCodeList.empty());
    EXPECT_TRUE(c.connectorAccountList.empty());
}

// Folder moves into a folder's own subtree: ProItemListsTest.

TEST(RawProSharedVaultContentApplyEvent, RefusedKindsLeaveTheContentAsItWas)
{
    // Pairs an event with the exact text of the exception it must raise.
    struct Case {
        TessarynEvent event;
        const char* message;
    };
    const Case cases[] = {
        {IbanCreationEvent{}, "No iban on a shared vault"},
        {IbanBicEditionEvent{}, "No iban on a shared vault"},
        {CreditCardCvvEditionEvent{}, "No credit card on a shared vault"},
        {CreditCardDeletionEvent{}, "No credit card on a shared vault"},
        {SharedVaultMoveToFolder{}, "Cannot move a shared vault inside a shared vault"},
        {SharedVaultCreationEvent{}, "No shared vault event on a shared vault"},
        {SharedVaultDropEvent{}, "No shared vault event on a shared vault"},
        {GiveSharedVaultOwnershipEvent{}, "No PERSO shared vault event on a PRO shared vault"},
        {PasswordBackupKeyGenerationEvent{}, "Cannot generate password backup key on a shared vault"},
        {DeviceAdditionEvent{}, "Cannot add a device on a shared vault"},
        {MasterPasswordUpdate{}, "Cannot update master password on a shared vault"},
        {DeviceRemovalEvent{}, "Cannot remove a device on a shared vault"},
        {TrustedContactAdditionEvent{}, "No trusted contact on a shared vault"},
        {ContactPasswordBackupCancellation{}, "No trusted contact on a shared vault"},
    };
    auto c = RawProSharedVaultContent::empty(false);
    // One account, with its history entry, gives the comparison with the earlier copy something to
    // lose.
    c.applyEvent(createAccount("1", "pw"));
    const RawProSharedVaultContent before = c;
    // All cases run on the same content, so a change left behind by one refused event would show
    // up at once.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        try {
            c.applyEvent(k.event);
            // Without this, an event accepted silently and without effect would pass, since the
            // comparison below would still hold.
            ADD_FAILURE() << "not refused";
        } catch (const EventRefusedException& e) {
            EXPECT_STREQ(e.what(), k.message);
        }
        // A refusal must come before any change: the content equals the copy even after the throw.
        EXPECT_EQ(c, before);
    }

    ScopedRecordingReporter reporter;
    // The skipping variant turns the same refusal into a false result and a single report, instead
    // of letting the exception out.
    EXPECT_FALSE(c.applyEventOrSkip(IbanCreationEvent{}));
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, "RawProSharedVaultContent.applyEvent");
    // This kind is accepted, hence true, but changes nothing in the content.
    EXPECT_TRUE(c.applyEventOrSkip(SharedVaultUniqueElementSet{}));
    EXPECT_EQ(c, before);
    EXPECT_TRUE(reporter->logs.isEmpty());
}

TEST(SharedVaultServerView, ListsAccountsAndCodesWithoutSecrets)
{
    // Passwords, notes, connector data and the code itself all contain the word "secret", so that
    // one search of the output can catch any of them.
    auto c = RawProSharedVaultContent::empty(false);
    c.applyEvent(FolderCreationEvent{"1", "Folder", "0_0"});
    c.applyEvent(InternetAccountCreationEvent{"2", "Shop", {"https://shop.example/a", "https://u:p@shop.example:99/b"},
                                              "me", "pw-secret", QString("note-secret"), std::nullopt, "1", kDate});
    c.applyEvent(ConnectorAccountCreationEvent{"3", "Partner", "https://user:pw@partner.example:8080/p?q=1", "login",
                                               "pw-secret", QString("note-secret"), "0_0", kDate,
                                               {OpaqueJson(Json::object({{"k", "data-secret"}}))}});
    c.applyEvent(SecureCodeCreationEvent{"4", "Alarm", "code-secret", "1", QString("note-secret")});

    const std::string text = compactJson(c.getContentDetailsForServerView().toMap());
    // Connector accounts come before internet accounts, although account 3 was created after
    // account 2. The connector's login is written as null even though it has one, and the folder
    // is not listed.
    EXPECT_EQ(text, R"({"accounts":[{"id":"3","urls":["https://partner.example"],"name":"Partner","login":null},)"
                    R"({"id":"2","urls":["https://shop.example","https://shop.example"],"name":"Shop","login":"me"}],)"
                    R"("codes":[{"id":"4","name":"Alarm"}]})");
    EXPECT_EQ(text.find("secret"), std::string::npos);

    // With nothing to list, both arrays are still written, empty, rather than left out.
    auto foldersOnly = RawProSharedVaultContent::empty(false);
    foldersOnly.applyEvent(FolderCreationEvent{"1", "Folder", "0_0"});
    EXPECT_EQ(compactJson(foldersOnly.getContentDetailsForServerView().toMap()), R"({"accounts":[],"codes":[]})");
}

TEST(SharedVaultStats, CountsInternetAccountsAndCodesOnly)
{
    auto c = RawProSharedVaultContent::empty(false);
    c.applyEvent(ConnectorAccountCreationEvent{"1", "Partner", "https://p.example", "me", "password", std::nullopt,
                                               "0_0", kDate, {}});
    c.applyEvent(FolderCreationEvent{"2", "Folder", "0_0"});
    // A connector account and a folder alone give the same result as default statistics, even
    // though the connector has a password.
    EXPECT_EQ(c.getStats({}, "shared-vault-1"), VaultStats{});

    c.applyEvent(createAccount("3", "password"));
    // An empty password puts this account in the group without password instead of a strength
    // group.
    c.applyEvent(createAccount("4", ""));
    c.applyEvent(SecureCodeCreationEvent{"5", "Alarm", "1234", "0_0", std::nullopt});
    // The map gives the number of uses per password and comes from the caller. It says 2 here,
    // although only one internet account in this content has that password.
    const VaultStats stats = c.getStats({{"password", 2}}, "shared-vault-1");
    EXPECT_EQ(stats, (VaultStats{2, 1, 0, 0, 1, 1, 1, 1, 0, 0}));
    // Each account falls into exactly one of the four groups: here one has no password and one is
    // graded by strength, which makes 2.
    EXPECT_EQ(stats.nbAccountsWithNoPassword + stats.nbAccountsStrong + stats.nbAccountsMedium + stats.nbAccountsWeak,
              stats.nbAccounts);
}

} // namespace
