/*
 * Checks how an event from the server settles the queue of events still to be uploaded. Queued
 * events equal to the server's leave, and so do strictly older edits of the same kind and element
 * when that kind is in the conflict table; the rest keep their order. The rules change a plain
 * vector in place, so no engine or file is needed. One test pins the table, one runs whole queues
 * through applyServerEvent, and the last calls the conflict step alone and checks the number of
 * events it removed.
 */
#include "business_logic/stories/perso_vault/PersoSyncQueueRules.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// All times fall on one day with zero seconds, so the order of two events depends only on the
// hour, minute and microsecond given. The fields must form a valid time, as the result is
// dereferenced unchecked.
DateTimeValue queueRulesAt(int hour, int minute, int microsecond = 0) {
    return *DateTimeValue::fromLocalFields(2024, 6, 1, hour, minute, 0, microsecond);
}

TessarynEvent codeName(const QString& id, const QString& name, const DateTimeValue& date) {
    return SecureCodeNameEditionEvent{id, name, date};
}
TessarynEvent login(const QString& id, const QString& value, const DateTimeValue& date) {
    return InternetAccountLoginEditionEvent{id, value, date};
}
// Builds the one kind used here that is outside the conflict table, so an older edit of it is not
// dropped for its date.
TessarynEvent password(const QString& id, const QString& value, const DateTimeValue& date) {
    return InternetAccountPasswordEditionEvent{id, value, date};
}
TessarynEvent folderName(const QString& id, const QString& name, const DateTimeValue& date) {
    return FolderEditionEvent{id, name, date};
}

}  // namespace

TEST(PersoSyncQueueRulesTest, TheConflictTableHoldsExactlyTheTwentyFiveEditKinds) {
    const std::set<std::string> expected{
        "editInternetAccountName", "editInternetAccountLogin", "editInternetAccountUrls",
        "editInternetAccountNote", "editInternetAccountTotp", "moveInternetAccount",
        "editSecureCodeName", "editSecureCodeCode", "editSecureCodeNote", "moveSecureCode",
        "editConnectorAccountName", "editConnectorAccountNote", "moveConnectorAccount",
        "editFolder", "moveFolder",
        "editIbanTitle", "editIbanNumber", "editIbanBic", "editIbanHolderName",
        "editCreditCardTitle", "editCreditCardNumber", "editCreditCardNameOnCard", "editCreditCardExpiryDate",
        "editCreditCardCvv", "editCreditCardPostalCode"};
    // Collected into a set so that the order of the table does not matter to the comparison.
    std::set<std::string> actual;
    for (std::string_view kind : PersoSyncQueueRules::editionConflictKinds()) actual.emplace(kind);
    EXPECT_EQ(actual, expected);
    // The set hides repeats: a kind listed twice would still match the expected names, but the
    // table's size would then be 26.
    EXPECT_EQ(PersoSyncQueueRules::editionConflictKinds().size(), 25u);
    // Samples of kinds whose queued events must not be dropped for being older, among them
    // password edits, creations and deletions.
    for (std::string_view other : {"editInternetAccountPassword", "editConnectorAccountData", "editTrustedContactName",
                                   "sharedVaultEditName", "createInternetAccount", "deleteSecureCode", "addDevice"}) {
        EXPECT_FALSE(PersoSyncQueueRules::isEditionConflictKind(other)) << other;
    }
}

// One server event against a queue: what stays queued, in order.
TEST(PersoSyncQueueRulesTest, ServerEventSettlesTheQueue) {
    const QString a = QStringLiteral("3_1");
    const QString b = QStringLiteral("3_2");
    // Belongs to the second element and carries no date, so it can leave a queue only by being
    // equal to the server's event.
    const TessarynEvent create = SecureCodeCreationEvent{b, QStringLiteral("pin"), QStringLiteral("1234"),
                                                         QStringLiteral("0_0"), std::nullopt};
    struct Case {
        const char* name;
        std::vector<TessarynEvent> queue;
        TessarynEvent server;
        std::vector<TessarynEvent> kept;
    };
    // The date rule is strict. Against a server edit at 10:05, a queued one at 10:00 leaves, while
    // those at 10:05 and 10:10 stay. In the login case the server's 10:00 removes 9:00 and 9:30 of
    // the same element, but neither its 11:00 edit nor the other element's 9:00.
    const std::vector<Case> cases{
        {"older queued name edit dropped: the server's stands",
         {codeName(a, "mine", queueRulesAt(10, 0))}, codeName(a, "theirs", queueRulesAt(10, 5)), {}},
        {"newer queued name edit kept: uploaded after it, it wins",
         {codeName(a, "mine", queueRulesAt(10, 10))}, codeName(a, "theirs", queueRulesAt(10, 5)),
         {codeName(a, "mine", queueRulesAt(10, 10))}},
        {"an edit at the same instant stays",
         {codeName(a, "mine", queueRulesAt(10, 5))}, codeName(a, "theirs", queueRulesAt(10, 5)),
         {codeName(a, "mine", queueRulesAt(10, 5))}},
        {"one microsecond earlier is earlier",
         {codeName(a, "mine", queueRulesAt(10, 5, 0))}, codeName(a, "theirs", queueRulesAt(10, 5, 1)), {}},
        {"two older login edits among other events: exactly those two leave",
         {login(a, "x", queueRulesAt(9, 0)), create, login(b, "other element", queueRulesAt(9, 0)),
          codeName(a, "same element, other kind", queueRulesAt(9, 0)), login(a, "y", queueRulesAt(9, 30)),
          login(a, "newer", queueRulesAt(11, 0))},
         login(a, "server", queueRulesAt(10, 0)),
         {create, login(b, "other element", queueRulesAt(9, 0)),
          codeName(a, "same element, other kind", queueRulesAt(9, 0)), login(a, "newer", queueRulesAt(11, 0))}},
        {"an older password edit is kept (both reach the history)",
         {password(a, "old", queueRulesAt(9, 0))}, password(a, "new", queueRulesAt(10, 0)),
         {password(a, "old", queueRulesAt(9, 0))}},
        {"two queued events equal to the server's both leave",
         {create, folderName(a, "f", queueRulesAt(9, 0)), create}, create,
         {folderName(a, "f", queueRulesAt(9, 0))}},
        {"an equal password edit leaves by the duplicate rule",
         {password(a, "same", queueRulesAt(9, 0)), password(a, "other", queueRulesAt(9, 0))},
         password(a, "same", queueRulesAt(9, 0)), {password(a, "other", queueRulesAt(9, 0))}},
        {"an unrelated server event leaves the queue alone",
         {codeName(a, "mine", queueRulesAt(9, 0)), create}, folderName(b, "x", queueRulesAt(12, 0)),
         {codeName(a, "mine", queueRulesAt(9, 0)), create}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule edits the queue it is given, so it works on a copy of the constant case. The
        // comparison then covers both what is left and its order.
        std::vector<TessarynEvent> queue = c.queue;
        PersoSyncQueueRules::applyServerEvent(queue, c.server);
        EXPECT_EQ(queue, c.kept);
    }
}

TEST(PersoSyncQueueRulesTest, ResolveByKindTouchesOnlyThatKindAndElement) {
    const QString a = QStringLiteral("3_1");
    // Both edits have the same element and the same time, so only the kind can tell them apart.
    std::vector<TessarynEvent> queue{codeName(a, "n", queueRulesAt(9, 0)), folderName(a, "f", queueRulesAt(9, 0))};
    // The folder edit of 9:00 is older than 10:00 and leaves, which gives 1; the equally old name
    // edit stays.
    EXPECT_EQ(PersoSyncQueueRules::resolveEditionConflicts(queue, FolderEditionEvent::tag, a, queueRulesAt(10, 0)), 1u);
    EXPECT_EQ(queue, (std::vector<TessarynEvent>{codeName(a, "n", queueRulesAt(9, 0))}));
    // The kind matches the edit still queued but the element does not, so nothing is removed.
    EXPECT_EQ(PersoSyncQueueRules::resolveEditionConflicts(queue, SecureCodeNameEditionEvent::tag,
                                                           QStringLiteral("3_9"), queueRulesAt(10, 0)),
              0u);
    // Here the element matches and the queued edit is older, but the kind asked for is another
    // one, so the count is again zero.
    EXPECT_EQ(PersoSyncQueueRules::resolveEditionConflicts(queue, InternetAccountPasswordEditionEvent::tag, a,
                                                           queueRulesAt(10, 0)),
              0u);
}
