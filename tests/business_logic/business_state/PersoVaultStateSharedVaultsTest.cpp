#include "business_logic/business_state/PersoVaultState.h"
#include "business_logic/business_state/RefusedEventReports.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"

#include "business_logic/business_state/PersoVaultStateLines.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

const DateTimeValue kSharedLogDate = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 123000);

using SharedLogList = std::vector<std::pair<QString, std::vector<TessarynEvent>>>;

// The state of an own log and shared vault logs (kept by the caller).
std::shared_ptr<const PersoVaultStateUnlocked> replayWithSharedVaults(const std::vector<TessarynEvent>& own,
                                                                      const SharedLogList& sharedLogs,
                                                                      RefusedEventReports& reports) {
    SharedVaultEventLogs logs;
    for (const auto& [id, events] : sharedLogs) logs.set(id, EventLogView(events));
    return PersoVaultStateUnlocked::initWithEvents(own, logs, reports);
}

InternetAccountCreationEvent sharedLogAccount(const QString& elId, const QString& parentID) {
    return {elId, "Mail", {"https://", "https://a"}, "me", "pw", std::nullopt, std::nullopt, parentID, kSharedLogDate};
}

struct PersoSharedLogCase {
    const char* name;
    std::vector<TessarynEvent> own;
    SharedLogList shared;
    QStringList expected;
};

TEST(PersoVaultStateSharedVaults, LogsReplayIntoTheHoldingState) {
    const SharedVaultCreationEvent create{"1_9", "srv", "key"};
    const std::vector<PersoSharedLogCase> cases = {
        {"a named shared vault shows as its root folder, with its elements below",
         {create},
         {{"1_9",
           {SharedVaultNameEditionEvent{"Team"}, sharedLogAccount("2_1_1", "0_0"),
            SharedVaultRecipientAdditionEvent{1, "srv-a", "Ann"}}}},
         {"folder|1_9/0_0|Team|0_0|shared vault", "account|1_9/2_1_1|Mail|1_9/0_0|[https://a]|me|pw|-|-",
          "shared vault|1_9|Team|[1:Ann:srv-a]"}},
        {"without a name event the shared vault is named \"...\"",
         {create},
         {{"1_9", {sharedLogAccount("2_1_1", "0_0")}}},
         {"folder|1_9/0_0|...|0_0|shared vault", "account|1_9/2_1_1|Mail|1_9/0_0|[https://a]|me|pw|-|-",
          "shared vault|1_9|...|[]"}},
        {"the root folder sits where the shared vault was moved; its folders come first",
         {FolderCreationEvent{"1_1", "Work", "0_0"}, create, SharedVaultMoveToFolder{"1_9", "1_1"}},
         {{"1_9",
           {FolderCreationEvent{"2_1_1", "Docs", "0_0"}, SecureCodeCreationEvent{"2_1_2", "Door", "1", "2_1_1", std::nullopt},
            FolderEditionEvent{"2_1_1", "Papers", kSharedLogDate}}}},
         {"folder|1_1|Work|0_0", "folder|1_9/2_1_1|Papers|1_9/0_0", "folder|1_9/0_0|...|1_1|shared vault",
          "code|1_9/2_1_2|Door|1_9/2_1_1|1|-", "shared vault|1_9|...|[]", "placed|1_9|1_1"}},
        {"a one-element shared vault has no root folder; its items sit where it was moved",
         {create, SharedVaultMoveToFolder{"1_9", "1_1"}},
         {{"1_9",
           {SharedVaultNameEditionEvent{"Door"}, SharedVaultUniqueElementSet{},
            SecureCodeCreationEvent{"2_1_1", "Door", "1", "0_0", std::nullopt}, sharedLogAccount("2_1_2", "0_0"),
            ConnectorAccountCreationEvent{"2_1_3", "K", "https://k", "", "", std::nullopt, "0_0", kSharedLogDate, {}}}}},
         {"code|1_9/2_1_1|Door|1_1|1|-|one element", "account|1_9/2_1_2|Mail|1_1|[https://a]|me|pw|-|-|one element",
          "connector|1_9/2_1_3|K|1_1|https://k|||-|data:0|one element", "shared vault|1_9|Door|[]", "placed|1_9|1_1"}},
        {"the one-element flag is read when an item is created",
         {create},
         {{"1_9",
           {SecureCodeCreationEvent{"2_1_1", "Before", "1", "0_0", std::nullopt}, SharedVaultUniqueElementSet{},
            SecureCodeCreationEvent{"2_1_2", "After", "2", "2_1_7", std::nullopt}}}},
         {"code|1_9/2_1_1|Before|1_9/0_0|1|-", "code|1_9/2_1_2|After|0_0|2|-|one element", "shared vault|1_9|...|[]"}},
        {"a move to \"0_0\" in a one-element shared vault points at its absent root folder",
         {create},
         {{"1_9",
           {SharedVaultUniqueElementSet{}, SecureCodeCreationEvent{"2_1_1", "Door", "1", "0_0", std::nullopt},
            SecureCodeMoveEvent{"2_1_1", "0_0", kSharedLogDate}}}},
         {"code|1_9/2_1_1|Door|1_9/0_0|1|-|one element", "shared vault|1_9|...|[]"}},
        {"recipients sharing an index are removed together",
         {create},
         {{"1_9",
           {SharedVaultRecipientAdditionEvent{2, "srv-a", "Ann"}, SharedVaultRecipientAdditionEvent{3, "srv-c", "Cy"},
            SharedVaultRecipientAdditionEvent{2, "srv-b", "Bob"}, SharedVaultRecipientRemovalEvent{2},
            SharedVaultRecipientRemovalEvent{7}}}},
         {"folder|1_9/0_0|...|0_0|shared vault", "shared vault|1_9|...|[3:Cy:srv-c]"}},
        {"ownership events and unknown events change nothing",
         {create},
         {{"1_9",
           {GiveSharedVaultOwnershipEvent{2}, RemoveSharedVaultOwnershipEvent{2},
            UnknownEvent{OpaqueJson(parseJson(R"({"T":"fromTheFuture"})"))}}}},
         {"folder|1_9/0_0|...|0_0|shared vault", "shared vault|1_9|...|[]"}},
        {"a shared vault with an empty log is not replayed",
         {create},
         {{"1_9", {}}},
         {"shared vault|1_9||[]"}},
        {"a dropped shared vault still passed with events shows without an entry",
         {create, SharedVaultDropEvent{"1_9"}},
         {{"1_9", {SharedVaultNameEditionEvent{"Team"}, sharedLogAccount("2_1_1", "0_0")}}},
         {"folder|1_9/0_0|Team|0_0|shared vault", "account|1_9/2_1_1|Mail|1_9/0_0|[https://a]|me|pw|-|-"}},
        {"item events of a shared vault reach only its own elements",
         {sharedLogAccount("2_1_1", "0_0"), SharedVaultCreationEvent{"1_8", "srv", "key"}, create},
         {{"1_8", {sharedLogAccount("2_1_1", "0_0"), InternetAccountDeletionEvent{"2_1_1"}}},
          {"1_9",
           {sharedLogAccount("2_1_1", "0_0"), InternetAccountNoteEditionEvent{"2_1_1", QString("n"), kSharedLogDate},
            InternetAccountUrlsEditionEvent{"2_1_1", {"https://", "https://b"}, kSharedLogDate},
            InternetAccountMoveEvent{"2_1_1", "2_1_5", kSharedLogDate},
            ConnectorAccountCreationEvent{"2_1_3", "K", "https://k", "", "", QString("n"), "0_0", kSharedLogDate, {}},
            ConnectorAccountCreationEvent{"2_1_3", "L", "https://l", "", "", QString("n"), "0_0", kSharedLogDate, {}},
            ConnectorAccountNoteEditionEvent{"2_1_3", std::nullopt, kSharedLogDate},
            ConnectorAccountNameEditionEvent{"2_1_3", "M", kSharedLogDate}}}},
         {"folder|1_8/0_0|...|0_0|shared vault", "folder|1_9/0_0|...|0_0|shared vault",
          "account|2_1_1|Mail|0_0|[https://a]|me|pw|-|-", "account|1_9/2_1_1|Mail|1_9/2_1_5|[https://b]|me|pw|n|-",
          "connector|1_9/2_1_3|M|1_9/0_0|https://k|||n|data:0", "connector|1_9/2_1_3|M|1_9/0_0|https://l|||n|data:0",
          "shared vault|1_8|...|[]", "shared vault|1_9|...|[]"}},
        {"shared vaults are replayed in the order of the map, each entry replaced in place",
         {SharedVaultCreationEvent{"1_8", "srv", "key"}, create},
         {{"1_9", {SharedVaultNameEditionEvent{"Nine"}}}, {"1_8", {SharedVaultNameEditionEvent{"Eight"}}}},
         {"folder|1_9/0_0|Nine|0_0|shared vault", "folder|1_8/0_0|Eight|0_0|shared vault", "shared vault|1_8|Eight|[]",
          "shared vault|1_9|Nine|[]"}},
    };
    for (const PersoSharedLogCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingReporter reporter;
        RefusedEventReports reports;
        const auto state = replayWithSharedVaults(c.own, c.shared, reports);
        EXPECT_EQ(persoStateLines(*state), c.expected);
        EXPECT_TRUE(reporter->reports.empty());
    }
}

struct PersoRefusalCase {
    TessarynEvent event;
    QString message;
};

// Secrets the refused events carry: none may reach a report.
const QString kRefusedSecret = QStringLiteral("SECRET-4970");

void expectOneRefusalReport(const RecordingErrorReporter& reporter, const QString& message, const QString& context,
                            std::string_view tag, qulonglong position, const std::optional<QString>& sharedVaultId) {
    ASSERT_EQ(reporter.reports.size(), 1u);
    const RecordingErrorReporter::Report& report = reporter.reports[0];
    EXPECT_EQ(report.context, context);
    EXPECT_EQ(report.message, message);
    EXPECT_THROW(std::rethrow_exception(report.error), EventRefusedException);
    EXPECT_EQ(report.hints.value("eventType").toString().toStdString(), std::string(tag));
    EXPECT_EQ(report.hints.value("position").toULongLong(), position);
    EXPECT_EQ(report.hints.contains("sharedVaultId"), sharedVaultId.has_value());
    if (sharedVaultId) {
        EXPECT_EQ(report.hints.value("sharedVaultId").toString(), *sharedVaultId);
    }
    for (const QVariant& hint : report.hints) EXPECT_FALSE(hint.toString().contains(kRefusedSecret));
    EXPECT_FALSE(report.message.contains(kRefusedSecret));
    EXPECT_TRUE(reporter.logs.isEmpty());
}

// A shared-vault-only event in the vault's own log is skipped and reported
// once; the rest of the vault is built.
TEST(PersoVaultStateRefusals, SharedVaultEventsInTheOwnLog) {
    const QString message = QStringLiteral("Cannot add a shared vault event to a regular vault");
    const std::vector<TessarynEvent> refused = {SharedVaultNameEditionEvent{kRefusedSecret},
                                                SharedVaultRecipientAdditionEvent{1, kRefusedSecret, kRefusedSecret},
                                                SharedVaultRecipientRemovalEvent{1}};
    for (const TessarynEvent& event : refused) {
        SCOPED_TRACE(event.tag());
        ScopedRecordingReporter reporter;
        RefusedEventReports reports;
        const std::vector<TessarynEvent> own{FolderCreationEvent{"1_1", "Work", "0_0"},
                                             SharedVaultCreationEvent{"1_9", "srv", "key"}, event,
                                             SecureCodeCreationEvent{"1_2", "Door", "1", "1_1", std::nullopt}};
        const QStringList expected{"folder|1_1|Work|0_0", "code|1_2|Door|1_1|1|-", "shared vault|1_9||[]"};
        EXPECT_EQ(persoStateLines(*replayWithSharedVaults(own, {}, reports)), expected);
        expectOneRefusalReport(*reporter, message, "PersoVaultStateUnlocked.applyEvent", event.tag(), 2, std::nullopt);

        // The next rebuild of the same run reports nothing more.
        EXPECT_EQ(persoStateLines(*replayWithSharedVaults(own, {}, reports)), expected);
        EXPECT_EQ(reporter->reports.size(), 1u);
        EXPECT_EQ(reports.count(), 1u);
    }
}

// Every kind a shared vault cannot hold, found in a shared vault's log, is
// skipped and reported once with its text; the events after it still apply.
TEST(PersoVaultStateRefusals, ForbiddenKindsInASharedVaultLog) {
    const QString contacts = QStringLiteral("No trusted contacts on a shared vault");
    const QString card = QStringLiteral("Credit card cannot be shared");
    const QString iban = QStringLiteral("Iban cannot be shared");
    const QString none;
    const DateTimeValue d = kSharedLogDate;
    const QString s = kRefusedSecret;
    const std::vector<PersoRefusalCase> cases = {
        {SharedVaultDropEvent{"2_1_1"}, "Cannot drop a shared vault in a shared vault"},
        {SharedVaultCreationEvent{"2_1_5", s, s}, "Cannot create a shared vault in a shared vault"},
        {TrustedContactAdditionEvent{"c1", s, s}, contacts},
        {TrustedContactConfirmationEvent{"c1", s}, contacts},
        {TrustedContactNameEditionEvent{"c1", s}, contacts},
        {TrustedContactDropEvent{"c1"}, contacts},
        {DeviceAdditionEvent{4, s, s, d}, "Cannot add device on a shared vault"},
        {DeviceRemovalEvent{4}, "Cannot remove device on a shared vault"},
        {CreditCardCreationEvent{"2_1_5", s, s, s, d, s, s}, card},
        {CreditCardDeletionEvent{"2_1_5"}, card},
        {CreditCardTitleEditionEvent{"2_1_5", s, d}, card},
        {CreditCardNumberEditionEvent{"2_1_5", s, d}, card},
        {CreditCardNameOnCardEditionEvent{"2_1_5", s, d}, card},
        {CreditCardExpiryDateEditionEvent{"2_1_5", d, d}, card},
        {CreditCardCvvEditionEvent{"2_1_5", d, s}, card},
        {CreditCardPostalCodeEditionEvent{"2_1_5", s, d}, card},
        {IbanCreationEvent{"2_1_5", s, s, s, s}, iban},
        {IbanDeletionEvent{"2_1_5"}, iban},
        {IbanTitleEditionEvent{"2_1_5", s, d}, iban},
        {IbanNumberEditionEvent{"2_1_5", s, d}, iban},
        {IbanBicEditionEvent{"2_1_5", s, d}, iban},
        {IbanHolderNameEditionEvent{"2_1_5", s, d}, iban},
        {MyDataBackup{"c1"}, none},
        {MyDataBackupCancellation{"c1"}, none},
        {ContactDataBackup{"c1"}, none},
        {ContactDataBackupCancellation{"c1"}, none},
        {MyPasswordBackup{"c1"}, none},
        {MyPasswordBackupCancellation{"c1"}, none},
        {ContactPasswordBackup{"c1", s}, none},
        {ContactPasswordBackupCancellation{"c1"}, none},
        {MasterPasswordUpdate{1, s, d}, none},
        {PasswordBackupKeyGenerationEvent{s}, none},
        {SharedVaultMoveToFolder{"1_9", "1_1"}, none},
    };
    const std::vector<TessarynEvent> own{FolderCreationEvent{"1_1", "Work", "0_0"},
                                         SharedVaultCreationEvent{"1_9", "srv", "key"},
                                         TrustedContactAdditionEvent{"c1", "Ann", "k"}};
    const QStringList expected{"folder|1_1|Work|0_0", "folder|1_9/2_1_1|Docs|1_9/0_0",
                               "folder|1_9/0_0|Team|0_0|shared vault", "code|1_9/2_1_2|Door|1_9/2_1_1|1|-",
                               "contact|c1|Ann|-|pending", "shared vault|1_9|Team|[]"};
    for (const PersoRefusalCase& c : cases) {
        SCOPED_TRACE(c.event.tag());
        ScopedRecordingReporter reporter;
        RefusedEventReports reports;
        const SharedLogList shared{
            {"1_9",
             {FolderCreationEvent{"2_1_1", "Docs", "0_0"}, c.event, SharedVaultNameEditionEvent{"Team"},
              SecureCodeCreationEvent{"2_1_2", "Door", "1", "2_1_1", std::nullopt}}}};
        EXPECT_EQ(persoStateLines(*replayWithSharedVaults(own, shared, reports)), expected);
        expectOneRefusalReport(*reporter, c.message, "PersoVaultStateUnlocked.applyShareVaultEvents", c.event.tag(), 1,
                               QStringLiteral("1_9"));

        EXPECT_EQ(persoStateLines(*replayWithSharedVaults(own, shared, reports)), expected);
        EXPECT_EQ(reporter->reports.size(), 1u);
    }
}

// Reports are counted per log and position: each distinct refused event is
// reported once, and a new run reports again.
TEST(PersoVaultStateRefusals, EachRefusedEventIsReportedOncePerRun) {
    ScopedRecordingReporter reporter;
    const std::vector<TessarynEvent> own{SharedVaultCreationEvent{"1_8", "srv", "key"},
                                         SharedVaultCreationEvent{"1_9", "srv", "key"},
                                         SharedVaultNameEditionEvent{"x"}};
    const std::vector<TessarynEvent> forbidden{DeviceRemovalEvent{4}, DeviceRemovalEvent{4}};
    const SharedLogList shared{{"1_8", forbidden}, {"1_9", forbidden}};

    RefusedEventReports run;
    replayWithSharedVaults(own, shared, run);
    EXPECT_EQ(reporter->reports.size(), 5u);
    replayWithSharedVaults(own, shared, run);
    EXPECT_EQ(reporter->reports.size(), 5u);
    EXPECT_EQ(run.count(), 5u);

    // The log grew: only the new refused event is reported.
    const std::vector<TessarynEvent> longer{DeviceRemovalEvent{4}, DeviceRemovalEvent{4}, IbanDeletionEvent{"2_1_1"}};
    const SharedLogList grown{{"1_8", forbidden}, {"1_9", longer}};
    replayWithSharedVaults(own, grown, run);
    ASSERT_EQ(reporter->reports.size(), 6u);
    EXPECT_EQ(reporter->reports.back().message, QStringLiteral("Iban cannot be shared"));

    RefusedEventReports nextRun;
    replayWithSharedVaults(own, shared, nextRun);
    EXPECT_EQ(reporter->reports.size(), 11u);
}

}  // namespace
