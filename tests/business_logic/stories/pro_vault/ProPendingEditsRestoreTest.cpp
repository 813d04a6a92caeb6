// Unsent edits read back at unlock, fitted to the content just loaded.

#include "business_logic/stories/pro_vault/ProPendingEditsRestore.h"

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProCreatedElementId.h"

#include "business_logic/stories/pro_vault/ProSynchroTestEvents.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace proenginetest;

namespace {

// Accounts as "id:name", in content order.
std::vector<QString> restoreTestAccounts(const RawProVaultContent& content) {
    // Order is kept, so a comparison with an expected list also checks where a new account lands.
    // An account "2" named "B" gives "2:B".
    std::vector<QString> accounts;
    for (const InternetAccountDTO& account : content.internetAccountList) accounts.push_back(account.id + u':' + account.name);
    return accounts;
}

// Events are compared by their JSON text, so a difference in any field that is serialised fails
// the test, and the failure message shows readable text rather than raw bytes.
std::vector<std::string> restoreTestEvents(const std::vector<TessarynEvent>& events) {
    std::vector<std::string> texts;
    for (const TessarynEvent& event : events) texts.push_back(event.toJson().dump());
    return texts;
}

// The creation of that account under another identifier.
TessarynEvent restoreTestMoved(const QString& from, const QString& to, const QString& name) {
    // The creation is built under its old identifier and then passed through proRenamedEvent with
    // a one-entry map, so the expected event carries the same values as the restored one and
    // differs by the renaming alone.
    return proRenamedEvent(synchroCreation(from, name), {{from, to}});
}

// Vault content holding accounts "1" and "2" made by the same events as the restored ones.
RawProVaultContent restoreTestContent(const QString& secondName) {
    // The cryptography is initialised before the key pairs below are generated; this helper is
    // called by a plain TEST, with no fixture to do it.
    TessarynCryptographyV2::initSync();
    RawProVaultContent content =
        RawProVaultContent::empty(QStringLiteral("device-alice-1"), TessarynCryptographyV2::generateEncryptionKeyPair().publicKey,
                                  TessarynCryptographyV2::generateEncryptionKeyPair(),
                                  TessarynCryptographyV2::generateSigningKeyPair());
    // Using the helper that also builds the restored events gives "2" named "B" the same values as
    // a restored creation of it, which is what lets the restore recognise it as uploaded.
    content.applyEvent(synchroCreation(QStringLiteral("1"), QStringLiteral("A")));
    content.applyEvent(synchroCreation(QStringLiteral("2"), QStringLiteral("B")));
    // With "B2" the account is created as "B" and renamed afterwards, so the content no longer
    // shows the name its creation carried.
    if (secondName != u"B") content.applyEvent(synchroRenaming(QStringLiteral("2"), secondName));
    // Identifiers "1" and "2" are taken, so the next one to be given out is "3".
    content.lastElementIndex = 2;
    return content;
}

TEST(ProPendingEditsRestore, CreationsAreDroppedWhenUploadedAndRenamedOtherwise) {
    // One unlock: the second account's name in the loaded content, the events read back, and what
    // must come out of them. The events in queued are those still to be sent, while accounts and
    // lastElementIndex describe the content after they were applied.
    struct Row {
        const char* name;
        QString serverSecondName;
        std::vector<TessarynEvent> restored;
        std::size_t dropped;
        std::vector<TessarynEvent> queued;
        std::vector<QString> accounts;
        int64_t lastElementIndex;
    };
    const QString one = QStringLiteral("1");
    const QString two = QStringLiteral("2");
    const QString three = QStringLiteral("3");
    // In the third row "2" belongs to "B" in the loaded content but the restored creation of "2"
    // says "X". The counter goes from 2 to 3, the creation becomes "3", the renaming to "X2"
    // follows it to "3", and the edit of "1" stays as it is. In the second row the creation goes
    // but its renaming stays queued; applying it again leaves "B2" unchanged.
    const std::vector<Row> rows = {
        {"an uploaded creation is dropped",
         QStringLiteral("B"),
         {synchroCreation(two, QStringLiteral("B"))},
         1,
         {},
         {QStringLiteral("1:A"), QStringLiteral("2:B")},
         2},
        {"an uploaded creation edited afterwards is dropped, the edit kept",
         QStringLiteral("B2"),
         {synchroCreation(two, QStringLiteral("B")), synchroRenaming(two, QStringLiteral("B2"))},
         1,
         {synchroRenaming(two, QStringLiteral("B2"))},
         {QStringLiteral("1:A"), QStringLiteral("2:B2")},
         2},
        {"a creation whose id another element took is renamed, later edits follow",
         QStringLiteral("B"),
         {synchroCreation(two, QStringLiteral("X")), synchroRenaming(two, QStringLiteral("X2")),
          synchroRenaming(one, QStringLiteral("A2"))},
         0,
         {restoreTestMoved(two, three, QStringLiteral("X")), synchroRenaming(three, QStringLiteral("X2")),
          synchroRenaming(one, QStringLiteral("A2"))},
         {QStringLiteral("1:A2"), QStringLiteral("2:B"), QStringLiteral("3:X2")},
         3},
        {"a creation past the counter keeps the next identifier",
         QStringLiteral("B"),
         {synchroCreation(three, QStringLiteral("C"))},
         0,
         {synchroCreation(three, QStringLiteral("C"))},
         {QStringLiteral("1:A"), QStringLiteral("2:B"), QStringLiteral("3:C")},
         3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, because the restore applies the kept events to the content it
        // is given.
        RawProVaultContent content = restoreTestContent(row.serverSecondName);
        const ProRestoredEdits restored = restoreProPendingEdits(content, row.restored);
        EXPECT_EQ(restored.droppedCreations, row.dropped);
        EXPECT_EQ(restoreTestEvents(restored.events), restoreTestEvents(row.queued));
        EXPECT_EQ(restoreTestAccounts(content), row.accounts);
        EXPECT_EQ(content.lastElementIndex, row.lastElementIndex);
    }
}

TEST(ProPendingEditsRestore, SharedVaultCreationsTakeIdsAfterItsCounter) {
    // The shared vault content has a counter of its own, lastElementID, and the restore must
    // number from that one.
    RawProSharedVaultContent content;
    content.applyEvent(synchroCreation(QStringLiteral("1"), QStringLiteral("A")));
    content.lastElementID = 1;
    const ProRestoredEdits restored =
        restoreProPendingEdits(content, {synchroCreation(QStringLiteral("1"), QStringLiteral("Mine"))});
    // "1" exists here as "A", not as "Mine", so the creation counts as a different element: it is
    // kept and moved to "2" instead of being dropped.
    EXPECT_EQ(restored.droppedCreations, 0u);
    ASSERT_EQ(restored.events.size(), 1u);
    EXPECT_EQ(restoreTestEvents(restored.events),
              restoreTestEvents({restoreTestMoved(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Mine"))}));
    // The counter moves along with the renamed creation. Left at 1, it would give "2" out a second
    // time.
    EXPECT_EQ(content.lastElementID, 2);
    EXPECT_EQ(content.internetAccountList.size(), 2u);
}

}  // namespace
