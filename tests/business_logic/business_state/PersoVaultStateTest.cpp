#include "business_logic/business_state/PersoVaultState.h"
#include "business_logic/business_state/PersoVaultSearchKeys.h"
#include "business_logic/business_state/RefusedEventReports.h"

#include "business_logic/business_state/PersoVaultStateLines.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

const DateTimeValue kOwnLogDate = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 123000);
const DateTimeValue kOwnLogExpiry = *DateTimeValue::fromLocalFields(2027, 3, 1);
const TotpUrlDescriptor kOwnLogTotp{"JBSWY3DP", std::nullopt, std::nullopt, std::nullopt};

std::shared_ptr<const PersoVaultStateUnlocked> replayOwnLog(const std::vector<TessarynEvent>& events) {
    RefusedEventReports reports;
    return PersoVaultStateUnlocked::initWithEvents(events, {}, reports);
}

OpaqueJson ownLogAccountData() { return OpaqueJson(parseJson(R"({"type":"text","key":"k","value":"v"})")); }

struct PersoOwnLogCase {
    const char* name;
    std::vector<TessarynEvent> events;
    QStringList expected;
};

// The vault's own log: the four patterns (edit all with the id, delete all,
// create by appending, ignore) and the quirks of each kind.
TEST(PersoVaultStateOwnLog, EachKindFollowsItsPattern) {
    const std::vector<PersoOwnLogCase> cases = {
        {"an empty log gives an empty state", {}, {}},
        {"edits, moves and deletions of unknown ids change nothing",
         {SecureCodeCreationEvent{"1_1", "Door", "1234", "0_0", std::nullopt},
          SecureCodeNameEditionEvent{"1_9", "x", kOwnLogDate}, SecureCodeMoveEvent{"1_9", "1_1", kOwnLogDate},
          SecureCodeDeletionEvent{"1_9"}, InternetAccountPasswordEditionEvent{"1_9", "pw", kOwnLogDate},
          InternetAccountDeletionEvent{"1_9"}, ConnectorAccountNoteEditionEvent{"1_9", QString("n"), kOwnLogDate},
          FolderDeletionEvent{"1_9"}, FolderMoveEvent{"1_9", "0_0", kOwnLogDate},
          IbanTitleEditionEvent{"1_9", "t", kOwnLogDate}, IbanDeletionEvent{"1_9"},
          CreditCardCvvEditionEvent{"1_9", kOwnLogDate, std::nullopt}, CreditCardDeletionEvent{"1_9"},
          DeviceRemovalEvent{9}, TrustedContactConfirmationEvent{"c9", "s"}, MyDataBackup{"c9"},
          TrustedContactDropEvent{"c9"}, SharedVaultDropEvent{"1_9"}},
         {"code|1_1|Door|0_0|1234|-"}},
        {"every field edit of every kind",
         {SecureCodeCreationEvent{"1_1", "Door", "1234", "0_0", QString("n")},
          SecureCodeNameEditionEvent{"1_1", "Gate", kOwnLogDate}, SecureCodeCodeEditionEvent{"1_1", "9", kOwnLogDate},
          SecureCodeNoteEditionEvent{"1_1", QString("n2"), kOwnLogDate}, SecureCodeMoveEvent{"1_1", "1_4", kOwnLogDate},
          InternetAccountCreationEvent{"1_2", "Mail", {"https://a"}, "me", "pw", std::nullopt, std::nullopt, "0_0",
                                       kOwnLogDate},
          InternetAccountNameEditionEvent{"1_2", "Post", kOwnLogDate},
          InternetAccountLoginEditionEvent{"1_2", "you", kOwnLogDate},
          InternetAccountPasswordEditionEvent{"1_2", "pw2", kOwnLogDate},
          InternetAccountNoteEditionEvent{"1_2", QString("n"), kOwnLogDate},
          InternetAccountTotpEditionEvent{"1_2", kOwnLogTotp, kOwnLogDate},
          InternetAccountMoveEvent{"1_2", "1_4", kOwnLogDate},
          ConnectorAccountCreationEvent{"1_3", "Shop", "https://s", "me", "pw", std::nullopt, "0_0", kOwnLogDate, {}},
          ConnectorAccountNameEditionEvent{"1_3", "Store", kOwnLogDate},
          ConnectorAccountNoteEditionEvent{"1_3", QString("n"), kOwnLogDate},
          ConnectorAccountDataEditionEvent{"1_3", {ownLogAccountData(), ownLogAccountData()}, kOwnLogDate},
          ConnectorAccountMoveEvent{"1_3", "1_4", kOwnLogDate}, FolderCreationEvent{"1_4", "Work", "0_0"},
          FolderEditionEvent{"1_4", "Home", kOwnLogDate}, FolderMoveEvent{"1_4", "1_9", kOwnLogDate},
          IbanCreationEvent{"1_5", "Bank", "FR76", "BIC", "Ann"}, IbanTitleEditionEvent{"1_5", "B2", kOwnLogDate},
          IbanNumberEditionEvent{"1_5", "DE89", kOwnLogDate}, IbanBicEditionEvent{"1_5", "BIC2", kOwnLogDate},
          IbanHolderNameEditionEvent{"1_5", "Bob", kOwnLogDate},
          CreditCardCreationEvent{"1_6", "Visa", "4111", "ANN", kOwnLogExpiry, "75001", std::nullopt},
          CreditCardTitleEditionEvent{"1_6", "V2", kOwnLogDate}, CreditCardNumberEditionEvent{"1_6", "5500", kOwnLogDate},
          CreditCardNameOnCardEditionEvent{"1_6", "BOB", kOwnLogDate},
          CreditCardExpiryDateEditionEvent{"1_6", kOwnLogDate, kOwnLogDate},
          CreditCardCvvEditionEvent{"1_6", kOwnLogDate, QString("321")},
          CreditCardPostalCodeEditionEvent{"1_6", "69001", kOwnLogDate}},
         {"card|1_6|V2|5500|BOB|" + kOwnLogDate.toIso8601() + "|69001|321", "iban|1_5|B2|DE89|BIC2|Bob",
          "folder|1_4|Home|1_9", "code|1_1|Gate|1_4|9|n2", "account|1_2|Post|1_4|[https://a]|you|pw2|n|JBSWY3DP",
          "connector|1_3|Store|1_4|https://s|me|pw|n|data:2"}},
        {"IBANs sharing an id: one edit changes both",
         {IbanCreationEvent{"1_1", "A", "FR1", "B1", "Ann"}, IbanCreationEvent{"1_2", "C", "FR3", "B3", "Cy"},
          IbanCreationEvent{"1_1", "B", "FR2", "B2", "Bob"}, IbanTitleEditionEvent{"1_1", "T", kOwnLogDate}},
         {"iban|1_1|T|FR1|B1|Ann", "iban|1_2|C|FR3|B3|Cy", "iban|1_1|T|FR2|B2|Bob"}},
        {"IBANs sharing an id: one deletion removes both",
         {IbanCreationEvent{"1_1", "A", "FR1", "B1", "Ann"}, IbanCreationEvent{"1_2", "C", "FR3", "B3", "Cy"},
          IbanCreationEvent{"1_1", "B", "FR2", "B2", "Bob"}, IbanDeletionEvent{"1_1"}},
         {"iban|1_2|C|FR3|B3|Cy"}},
        {"credit cards sharing an id; a CVV edit without a value clears the CVV",
         {CreditCardCreationEvent{"1_1", "Visa", "4111", "ANN", kOwnLogExpiry, "75001", QString("123")},
          CreditCardCreationEvent{"1_1", "Amex", "3782", "BOB", kOwnLogExpiry, "69001", QString("456")},
          CreditCardCvvEditionEvent{"1_1", kOwnLogDate, std::nullopt}},
         {"card|1_1|Visa|4111|ANN|" + kOwnLogExpiry.toIso8601() + "|75001|-",
          "card|1_1|Amex|3782|BOB|" + kOwnLogExpiry.toIso8601() + "|69001|-"}},
        {"credit cards sharing an id are deleted together",
         {CreditCardCreationEvent{"1_1", "Visa", "4111", "ANN", kOwnLogExpiry, "75001", QString("123")},
          CreditCardCreationEvent{"1_1", "Amex", "3782", "BOB", kOwnLogExpiry, "69001", QString("456")},
          CreditCardDeletionEvent{"1_1"}},
         {}},
        {"connector accounts sharing an id are edited and deleted together",
         {ConnectorAccountCreationEvent{"1_1", "A", "https://a", "u1", "p1", std::nullopt, "0_0", kOwnLogDate, {}},
          ConnectorAccountCreationEvent{"1_2", "K", "https://k", "u3", "p3", std::nullopt, "0_0", kOwnLogDate, {}},
          ConnectorAccountCreationEvent{"1_1", "B", "https://b", "u2", "p2", std::nullopt, "0_0", kOwnLogDate, {}},
          ConnectorAccountMoveEvent{"1_1", "1_7", kOwnLogDate}, ConnectorAccountDeletionEvent{"1_2"}},
         {"connector|1_1|A|1_7|https://a|u1|p1|-|data:0", "connector|1_1|B|1_7|https://b|u2|p2|-|data:0"}},
        {"folders sharing an id are renamed together",
         {FolderCreationEvent{"1_1", "A", "0_0"}, FolderCreationEvent{"1_1", "B", "1_5"},
          FolderEditionEvent{"1_1", "C", kOwnLogDate}},
         {"folder|1_1|C|0_0", "folder|1_1|C|1_5"}},
        {"devices are removed by index, all of those with it; only an addition reads the date",
         {DeviceAdditionEvent{2, "Laptop", "6.1.0", kOwnLogDate}, DeviceAdditionEvent{3, "Phone", "6.2.0", kOwnLogExpiry},
          DeviceAdditionEvent{2, "Desk", "6.3.0", kOwnLogDate}, DeviceRemovalEvent{2}},
         {"device|3|Phone|6.2.0|" + kOwnLogExpiry.toIso8601()}},
        {"trusted contacts sharing an id are edited and dropped together",
         {TrustedContactAdditionEvent{"c1", "Ann", "k1"}, TrustedContactAdditionEvent{"c2", "Cy", "k2"},
          TrustedContactAdditionEvent{"c1", "Bob", "k3"}, TrustedContactNameEditionEvent{"c1", "Dee"},
          TrustedContactDropEvent{"c2"}},
         {"contact|c1|Dee|-|pending", "contact|c1|Dee|-|pending"}},
        {"a second internet account creation with an id replaces the first and goes last",
         {InternetAccountCreationEvent{"1_1", "First", {}, "a", "p1", std::nullopt, std::nullopt, "0_0", kOwnLogDate},
          InternetAccountCreationEvent{"1_2", "Other", {}, "b", "p2", std::nullopt, std::nullopt, "0_0", kOwnLogDate},
          InternetAccountCreationEvent{"1_1", "Second", {}, "c", "p3", QString("n"), std::nullopt, "1_4", kOwnLogDate}},
         {"account|1_2|Other|0_0|[]|b|p2|-|-", "account|1_1|Second|1_4|[]|c|p3|n|-"}},
        {"a second secure code creation with an id replaces the first and goes last",
         {SecureCodeCreationEvent{"1_1", "First", "1", "0_0", QString("n")},
          SecureCodeCreationEvent{"1_2", "Other", "2", "0_0", std::nullopt},
          SecureCodeCreationEvent{"1_1", "Second", "3", "1_4", std::nullopt}},
         {"code|1_2|Other|0_0|2|-", "code|1_1|Second|1_4|3|-"}},
        {"every url equal to \"https://\" is dropped, at creation and at edition",
         {InternetAccountCreationEvent{"1_1", "A", {"https://", "https://a.example", ""}, "", "", std::nullopt,
                                       std::nullopt, "0_0", kOwnLogDate},
          InternetAccountCreationEvent{"1_2", "B", {"https://"}, "", "", std::nullopt, std::nullopt, "0_0", kOwnLogDate},
          InternetAccountUrlsEditionEvent{"1_2", {"https://", "https://b", "https://", "http://"}, kOwnLogDate}},
         {"account|1_1|A|0_0|[https://a.example,]|||-|-", "account|1_2|B|0_0|[https://b,http://]|||-|-"}},
        {"notes: an account's or a code's note is cleared without a note, a connector account's kept",
         {InternetAccountCreationEvent{"1_1", "A", {}, "", "", QString("na"), std::nullopt, "0_0", kOwnLogDate},
          SecureCodeCreationEvent{"1_2", "C", "1", "0_0", QString("nc")},
          ConnectorAccountCreationEvent{"1_3", "K", "https://k", "", "", QString("nk"), "0_0", kOwnLogDate, {}},
          InternetAccountNoteEditionEvent{"1_1", std::nullopt, kOwnLogDate},
          SecureCodeNoteEditionEvent{"1_2", std::nullopt, kOwnLogDate},
          ConnectorAccountNoteEditionEvent{"1_3", std::nullopt, kOwnLogDate}},
         {"code|1_2|C|0_0|1|-", "account|1_1|A|0_0|[]|||-|-", "connector|1_3|K|0_0|https://k|||nk|data:0"}},
        {"a one-time-password edit without a key removes the key",
         {InternetAccountCreationEvent{"1_1", "A", {}, "", "", std::nullopt, kOwnLogTotp, "0_0", kOwnLogDate},
          InternetAccountCreationEvent{"1_2", "B", {}, "", "", std::nullopt, kOwnLogTotp, "0_0", kOwnLogDate},
          InternetAccountTotpEditionEvent{"1_1", std::nullopt, kOwnLogDate}},
         {"account|1_1|A|0_0|[]|||-|-", "account|1_2|B|0_0|[]|||-|JBSWY3DP"}},
        {"a confirmation sets the server vault id and ends the invitation, backup flags unchanged",
         {TrustedContactAdditionEvent{"c1", "Ann", "k1"}, MyDataBackup{"c1"}, ContactPasswordBackup{"c1", "key"},
          TrustedContactConfirmationEvent{"c1", "srv-1"}},
         {"contact|c1|Ann|srv-1|confirmed|has my data|I have his password"}},
        {"each backup flag is set and cleared by its own events",
         {TrustedContactAdditionEvent{"c1", "Ann", "k1"}, TrustedContactAdditionEvent{"c2", "Bob", "k2"},
          MyDataBackup{"c1"}, ContactDataBackup{"c1"}, MyPasswordBackup{"c1"}, ContactPasswordBackup{"c1", "key"},
          MyDataBackup{"c2"}, ContactDataBackup{"c2"}, MyPasswordBackup{"c2"}, ContactPasswordBackup{"c2", "key"},
          ContactDataBackupCancellation{"c1"}, MyPasswordBackupCancellation{"c1"}, MyDataBackupCancellation{"c2"},
          ContactPasswordBackupCancellation{"c2"}},
         {"contact|c1|Ann|-|pending|has my data|I have his password",
          "contact|c2|Bob|-|pending|I have his data|has my password"}},
        {"deleting a folder leaves its content and sub-folders pointing at it",
         {FolderCreationEvent{"1_1", "Work", "0_0"}, FolderCreationEvent{"1_2", "Sub", "1_1"},
          InternetAccountCreationEvent{"1_3", "A", {}, "", "", std::nullopt, std::nullopt, "1_1", kOwnLogDate},
          FolderDeletionEvent{"1_1"}},
         {"folder|1_2|Sub|1_1", "account|1_3|A|1_1|[]|||-|-"}},
        {"a move of an unknown shared vault is kept; a drop keeps the shared vault's place",
         {SharedVaultMoveToFolder{"1_8", "1_1"}, SharedVaultCreationEvent{"1_5", "srv", "key"},
          SharedVaultMoveToFolder{"1_5", "1_2"}, SharedVaultDropEvent{"1_5"}},
         {"placed|1_8|1_1", "placed|1_5|1_2"}},
        {"a second creation of a shared vault resets it in place",
         {SharedVaultCreationEvent{"1_1", "srv1", "key"}, SharedVaultCreationEvent{"1_2", "srv2", "key"},
          SharedVaultCreationEvent{"1_1", "srv3", "key"}, SharedVaultMoveToFolder{"1_1", "1_9"},
          SharedVaultMoveToFolder{"1_1", "0_0"}},
         {"shared vault|1_1||[]", "shared vault|1_2||[]", "placed|1_1|0_0"}},
        {"a dropped shared vault created again goes last",
         {SharedVaultCreationEvent{"1_1", "srv1", "key"}, SharedVaultCreationEvent{"1_2", "srv2", "key"},
          SharedVaultDropEvent{"1_1"}, SharedVaultCreationEvent{"1_1", "srv3", "key"}},
         {"shared vault|1_2||[]", "shared vault|1_1||[]"}},
        {"kinds without effect on the state are ignored",
         {MasterPasswordUpdate{1, "secret", kOwnLogDate}, PasswordBackupKeyGenerationEvent{"key"},
          SharedVaultUniqueElementSet{}, GiveSharedVaultOwnershipEvent{2}, RemoveSharedVaultOwnershipEvent{2},
          UnknownEvent{OpaqueJson(parseJson(R"({"T":"fromTheFuture","x":1})"))}},
         {}},
    };
    for (const PersoOwnLogCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingReporter reporter;
        const auto state = replayOwnLog(c.events);
        EXPECT_EQ(persoStateLines(*state), c.expected);
        EXPECT_TRUE(reporter->reports.empty());
    }
}

// The replay edits in place through an index; a straightforward replay (each
// event applied by scanning the whole list) must give the same lists, for
// kinds whose creation appends (IBANs) and kinds whose creation replaces
// (secure codes), over many edits, deletions and re-creations of few ids.
TEST(PersoVaultStateOwnLog, IndexedReplayMatchesAStraightforwardOne) {
    std::mt19937 random(20240305);
    struct Element {
        QString id;
        QString name;
        QString bic = QStringLiteral("BIC");
    };
    std::vector<Element> ibans;
    std::vector<Element> codes;
    std::vector<TessarynEvent> events;
    for (int i = 0; i < 3000; ++i) {
        const QString id = QStringLiteral("1_%1").arg(random() % 12);
        const QString name = QString::number(i);
        const auto removeAll = [&id](std::vector<Element>& list) {
            std::erase_if(list, [&id](const Element& e) { return e.id == id; });
        };
        const auto renameAll = [&id, &name](std::vector<Element>& list, QString Element::*field = &Element::name) {
            for (Element& e : list)
                if (e.id == id) e.*field = name;
        };
        switch (random() % 7) {
            case 0:
                events.push_back(IbanCreationEvent{id, name, "FR", "BIC", "Ann"});
                ibans.push_back({id, name});
                break;
            case 1:
                events.push_back(IbanTitleEditionEvent{id, name, kOwnLogDate});
                renameAll(ibans);
                break;
            case 2:
                events.push_back(IbanDeletionEvent{id});
                removeAll(ibans);
                break;
            case 3:
                events.push_back(SecureCodeCreationEvent{id, name, "1", "0_0", std::nullopt});
                removeAll(codes);
                codes.push_back({id, name});
                break;
            case 4:
                events.push_back(SecureCodeNameEditionEvent{id, name, kOwnLogDate});
                renameAll(codes);
                break;
            case 5:
                events.push_back(IbanBicEditionEvent{id, name, kOwnLogDate});
                renameAll(ibans, &Element::bic);
                break;
            default:
                events.push_back(SecureCodeDeletionEvent{id});
                removeAll(codes);
                break;
        }
    }
    QStringList expected;
    for (const Element& e : ibans) expected << QStringList{"iban", e.id, e.name, "FR", e.bic, "Ann"}.join(u'|');
    for (const Element& e : codes) expected << QStringList{"code", e.id, e.name, "0_0", "1", "-"}.join(u'|');
    EXPECT_EQ(persoStateLines(*replayOwnLog(events)), expected);
}

// Many elements created under one id, each creation followed by edits: every
// edit reaches every element created before it, and the replay stays linear
// (an edit applied to each element in turn would make this log quadratic).
TEST(PersoVaultStateOwnLog, ManyCreationsUnderOneIdEachEdited) {
    constexpr int kCreations = 20000;
    std::vector<TessarynEvent> events;
    for (int i = 0; i < kCreations; ++i) {
        events.push_back(IbanCreationEvent{"1_1", "T", "FR", QStringLiteral("B%1").arg(i), "Ann"});
        events.push_back(IbanTitleEditionEvent{"1_1", QStringLiteral("T%1").arg(i), kOwnLogDate});
        // The BIC is edited only in the first half.
        if (i % 1000 == 999 && i < kCreations / 2)
            events.push_back(IbanBicEditionEvent{"1_1", QStringLiteral("X%1").arg(i), kOwnLogDate});
    }
    events.push_back(FolderCreationEvent{"1_2", "Work", "0_0"});
    const auto state = replayOwnLog(events);
    ASSERT_EQ(state->ibans.size(), std::size_t{kCreations});
    for (int i = 0; i < kCreations; ++i) {
        const IbanDTO& iban = state->ibans[static_cast<std::size_t>(i)];
        ASSERT_EQ(iban.ibanTitle, QStringLiteral("T%1").arg(kCreations - 1)) << i;
        ASSERT_EQ(iban.bic, i <= kCreations / 2 - 1 ? QStringLiteral("X%1").arg(kCreations / 2 - 1)
                                                    : QStringLiteral("B%1").arg(i))
            << i;
    }
    // A deletion removes them all.
    events.push_back(IbanDeletionEvent{"1_1"});
    EXPECT_EQ(persoStateLines(*replayOwnLog(events)), QStringList{"folder|1_2|Work|0_0"});
}

TEST(PersoVaultStateOwnLog, StoredEventsComeBeforeTheQueue) {
    const EventList stored{{4, FolderCreationEvent{"1_1", "Work", "0_0"}},
                           {9, FolderEditionEvent{"1_1", "Home", kOwnLogDate}}};
    const std::vector<TessarynEvent> queue{FolderEditionEvent{"1_1", "Queued", kOwnLogDate},
                                           FolderCreationEvent{"1_2", "Other", "1_1"}};
    RefusedEventReports reports;
    const auto state = PersoVaultStateUnlocked::initWithEvents(EventLogView(stored, queue), {}, reports);
    EXPECT_EQ(persoStateLines(*state), (QStringList{"folder|1_1|Queued|0_0", "folder|1_2|Other|1_1"}));
}

TEST(PersoVaultStateQueries, ListsDirectChildrenInOrder) {
    const auto state = replayOwnLog({
        FolderCreationEvent{"1_1", "A", "0_0"},
        FolderCreationEvent{"1_2", "B", "1_1"},
        FolderCreationEvent{"1_3", "C", "0_0"},
        FolderCreationEvent{"1_4", "D", "1_1"},
        SecureCodeCreationEvent{"1_5", "S", "1", "1_1", std::nullopt},
        SecureCodeCreationEvent{"1_6", "T", "1", "0_0", std::nullopt},
        InternetAccountCreationEvent{"1_7", "I", {}, "", "", std::nullopt, std::nullopt, "1_1", kOwnLogDate},
        ConnectorAccountCreationEvent{"1_8", "K", "https://k", "", "", std::nullopt, "1_1", kOwnLogDate, {}},
        ConnectorAccountCreationEvent{"1_9", "L", "https://l", "", "", std::nullopt, "1_1_", kOwnLogDate, {}},
    });
    const auto ids = [](const auto& list) {
        QStringList out;
        for (const auto& e : list) out << e->id();
        return out;
    };
    EXPECT_EQ(ids(state->listFoldersWithParentID("1_1")), (QStringList{"1_2", "1_4"}));
    EXPECT_EQ(ids(state->listFoldersWithParentID("0_0")), (QStringList{"1_1", "1_3"}));
    EXPECT_EQ(ids(state->listCodesWithParentID("1_1")), QStringList{"1_5"});
    EXPECT_EQ(ids(state->listInternetAccountsWithParentID("1_1")), QStringList{"1_7"});
    EXPECT_EQ(ids(state->listConnectorAccountsWithParentID("1_1")), QStringList{"1_8"});
    EXPECT_TRUE(state->listFoldersWithParentID("9_9").empty());
}

TEST(PersoVaultStateQueries, HasSharedVaultChild) {
    // Work (1_1) > Sub (1_2) > the root folder of shared vault 1_9, moved there.
    const std::vector<TessarynEvent> own{FolderCreationEvent{"1_1", "Work", "0_0"},
                                         FolderCreationEvent{"1_2", "Sub", "1_1"},
                                         FolderCreationEvent{"1_3", "Other", "0_0"},
                                         // 1_4 and 1_5 are each other's parent.
                                         FolderCreationEvent{"1_4", "Loop", "1_5"},
                                         FolderCreationEvent{"1_5", "Pool", "1_4"},
                                         SharedVaultCreationEvent{"1_9", "srv", "key"},
                                         SharedVaultMoveToFolder{"1_9", "1_2"}};
    const std::vector<TessarynEvent> sharedLog{SharedVaultNameEditionEvent{"Team"}};
    const SharedVaultEventLogs shared{{"1_9", EventLogView(sharedLog)}};
    RefusedEventReports reports;
    const auto state = PersoVaultStateUnlocked::initWithEvents(own, shared, reports);
    EXPECT_TRUE(state->hasSharedVaultChild("1_1"));
    EXPECT_TRUE(state->hasSharedVaultChild("1_2"));
    EXPECT_TRUE(state->hasSharedVaultChild("0_0"));
    EXPECT_FALSE(state->hasSharedVaultChild("1_3"));
    EXPECT_FALSE(state->hasSharedVaultChild("1_4"));
    EXPECT_FALSE(state->hasSharedVaultChild("unknown"));
    // Folders already checked are not explored again.
    QSet<QString> checked{"1_2"};
    EXPECT_FALSE(state->hasSharedVaultChild("1_1", &checked));
    EXPECT_TRUE(checked.contains("1_1"));
}

TEST(PersoVaultStateQueries, DeepChainOfFoldersDoesNotExhaustTheStack) {
    constexpr int kDepth = 200'000;
    std::vector<FolderStatePtr> folders;
    folders.reserve(kDepth + 1);
    QString parent = QStringLiteral("0_0");
    for (int i = 1; i <= kDepth; ++i) {
        const QString id = QStringLiteral("1_%1").arg(i);
        folders.push_back(std::make_shared<const FolderState>(FolderState::Fields{id, "F", parent}));
        parent = id;
    }
    folders.push_back(std::make_shared<const FolderState>(FolderState::Fields{"1_9/0_0", "Team", parent, true}));
    const PersoVaultStateUnlocked state({}, {}, {}, std::move(folders), {}, {}, {}, {}, {});
    EXPECT_TRUE(state.hasSharedVaultChild("1_1"));
}

TEST(PersoVaultStateKinds, LockedAndUnlocked) {
    const PersoVaultStatePtr locked = std::make_shared<const PersoVaultStateLocked>();
    const PersoVaultStatePtr unlocked = replayOwnLog({});
    EXPECT_FALSE(locked->isUnlocked());
    EXPECT_TRUE(unlocked->isUnlocked());
    EXPECT_TRUE(static_cast<const PersoVaultStateUnlocked&>(*unlocked).sharedVaultParentMap.empty());
    EXPECT_EQ(PersoVaultStateUnlocked::prefixedId("1_9", "2_3_4"), QStringLiteral("1_9/2_3_4"));
}

}  // namespace

// The keys made ahead are those the search would make itself, an address that
// gives no key included; a worker left holding the only reference to a state
// (replaced, or the vault locked) stops and lets it go.
TEST(PersoVaultStateSearchKeys, MadeAheadTheyAreTheSearchsOwnAndAReplacedStateIsLetGo) {
    std::vector<TessarynEvent> events{
        FolderCreationEvent{"1_1", "Crédit Agricole", "0_0"},
        SecureCodeCreationEvent{"1_2", "Door", "1234", "1_1", QString("Back DOOR")},
        InternetAccountCreationEvent{"1_3", "Éole", {"https://www.Example.com/path?q=1", "not a url", ""}, "Me@Mail",
                                     "pw", QString("Note"), std::nullopt, "0_0", kOwnLogDate},
        ConnectorAccountCreationEvent{"1_4", "Bank", "https://Partner.example/login", "me", "pw", QString("nb"), "0_0",
                                      kOwnLogDate, {}}};
    const std::shared_ptr<const PersoVaultStateUnlocked> made = replayOwnLog(events);
    const std::shared_ptr<const PersoVaultStateUnlocked> plain = replayOwnLog(events);
    preparePersoSearchKeysInWorker(made).waitForFinished();
    ASSERT_EQ(made->internetAccounts.size(), 1u);
    ASSERT_EQ(made->connectorAccounts.size(), 1u);
    EXPECT_EQ(made->folders[0]->searchableName(), plain->folders[0]->searchableName());
    EXPECT_EQ(made->secureCodes[0]->searchableName(), plain->secureCodes[0]->searchableName());
    EXPECT_EQ(made->secureCodes[0]->searchableNote(), plain->secureCodes[0]->searchableNote());
    const InternetAccountState& account = *made->internetAccounts[0];
    EXPECT_EQ(account.searchableName(), plain->internetAccounts[0]->searchableName());
    EXPECT_EQ(account.searchableLogin(), plain->internetAccounts[0]->searchableLogin());
    EXPECT_EQ(account.searchableNote(), plain->internetAccounts[0]->searchableNote());
    EXPECT_EQ(account.searchableUrls(), plain->internetAccounts[0]->searchableUrls());
    EXPECT_EQ(made->connectorAccounts[0]->searchableUrl(), plain->connectorAccounts[0]->searchableUrl());

    // Replaced before its keys were made: the worker alone holds it, and drops it.
    for (int i = 0; i < 600; ++i) {
        events.push_back(InternetAccountCreationEvent{QStringLiteral("1_%1").arg(10 + i), "A", {"https://a.example"},
                                                      "l", "p", std::nullopt, std::nullopt, "0_0", kOwnLogDate});
    }
    std::shared_ptr<const PersoVaultStateUnlocked> replaced = replayOwnLog(events);
    const std::weak_ptr<const PersoVaultStateUnlocked> watched = replaced;
    QFuture<void> work = preparePersoSearchKeysInWorker(std::move(replaced));
    work.waitForFinished();
    EXPECT_TRUE(watched.expired());
}
