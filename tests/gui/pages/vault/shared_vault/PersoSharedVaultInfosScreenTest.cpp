// The access screen of a personal shared vault over the recording sharing
// stories: what each recipient may do (add button, menu entries and their
// states), the invitation's outcomes, the four confirmations, and the single
// way back to the vault screen when the shared vault goes away.

#include "gui/pages/vault/shared_vault/PersoSharedVaultInfosScreen.h"

#include "gui/pages/trusted_contacts/TrustedContactPicker.h"
#include "gui/widgets/FloatingActionButton.h"
#include "gui/pages/vault/shared_vault/SharingTestSupport.h"

#include <QLabel>

namespace perso_sharing_test {

using namespace sharingtest;

// The tests open the screen with this identifier and expect the same string back from the story
// hook and from the recorded add and change calls.
const QString kElement = QStringLiteral("3_17/1_3_5");
const QString kRemoveOwnership = QStringLiteral("Remove ownership");
const QString kMakeOwner = QStringLiteral("Make owner");
// The leading space here and in kLeave belongs to the label. Entries are compared as whole
// strings, so trimming it would break the menu lists and the lookups by label.
const QString kExclude = QStringLiteral(" Exclude from shared vault");
const QString kLeave = QStringLiteral(" Leave shared vault");

// The recipients differ in index and name alone; the third field is the same for all.
PersoSharedVaultRecipient recipient(int64_t idx, const QString& name) { return {idx, name, QStringLiteral("srv")}; }

// The indices equal the list positions, and the change test relies on this when it compares a
// call's recipient.idx with the clicked row. The names are awkward on purpose: Qt can read "&" as
// a mnemonic, and QString::arg would replace "%1" if a name were put into a text before another
// argument.
SharedVaultDTO threeRecipients() {
    return {QStringLiteral("Family"),
            {recipient(0, QStringLiteral("Me")), recipient(1, QStringLiteral("Tom & Jerry")),
             recipient(2, QStringLiteral("Ann %1"))}};
}

// openAs fills the stories and then opens the screen, and menuOf reads one row's menu without
// choosing from it. The stories, navigator and toasts come from the base class and last for a
// whole test, so tests that open several screens go back to VaultScreen between rounds, and those
// that compare toasts in a loop clear them first.
class PersoSharedVaultInfosScreenTest : public SharingScreenTest {
public:
    // The user (index 0) with these levels; the others readers unless made owners.
    PersoSharedVaultInfosScreen* openAs(AccessLevel myLevel, std::map<int64_t, AccessLevel> levels = {}) {
        stories->myLevel = myLevel;
        // emplace keeps an existing entry, so a level given for index 0 would win over myLevel in
        // the map. The map is taken by value, so the caller's table is not changed by this
        // insertion.
        levels.emplace(0, myLevel);
        stories->recipientLevels = levels;
        // The shared vault and the user's index are in place before the screen opens, so its first
        // build already has its rows and knows which of them is the user's.
        stories->setPersoSharedVault(threeRecipients());
        stories->setMyRecipientIndex(0);
        return open<PersoSharedVaultInfosScreen>(ScreenNames::PersoSharedVaultInfosScreen, kElement, QStringLiteral("Bank"));
    }
    // Returns the entries as text: "-" is a separator and square brackets mark a disabled entry. A
    // row without a menu has to give an empty list, which is how the tables of cases write it.
    QStringList menuOf(PersoSharedVaultInfosScreen* screen, int row) {
        screen->showMenu(row, screen->mapToGlobal(QPoint(10, 10)));
        testsupport::drainEvents();
        const QStringList entries = entriesOf(screen->openMenu());
        // openMenu() can be null here, for a row that offers no menu. An open one is closed so
        // that the next row starts without it.
        if (screen->openMenu()) screen->openMenu()->close();
        return entries;
    }
};

TEST_F(PersoSharedVaultInfosScreenTest, OpensByNameWithTheTitleAndTheRowsInOrder) {
    PersoSharedVaultInfosScreen* screen = openAs(OwnerAccess);
    ASSERT_NE(screen, nullptr);
    // Comparing the whole vector also checks that the hook was asked for one element and a single
    // time.
    EXPECT_EQ(stories->hookElementIds, std::vector<QString>{kElement});
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Who can access Bank"));
    RecipientRowModel* model = screen->listModel();
    ASSERT_EQ(model->rowCount(), 4);  // three recipients and the blank row
    // The user's own row gets "(me)" and the owner's level is spelled out, while a reader such as
    // row 1 is shown by the bare name.
    EXPECT_EQ(model->index(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Me (me), Owner"));
    EXPECT_EQ(model->index(1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Tom & Jerry"));
    // A name holding "%1" is shown as written.
    EXPECT_EQ(model->index(2).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Ann %1"));
    EXPECT_EQ(model->rowAt(3).kind, RecipientRowKind::footer);
}

TEST_F(PersoSharedVaultInfosScreenTest, EachRecipientGetsTheEntriesOfItsStanding) {
    struct Case {
        const char* name;
        AccessLevel myLevel;
        std::map<int64_t, AccessLevel> levels;
        bool addButton;
        std::vector<QStringList> menus;  // per row; empty: no menu
    };
    // Own row, first case: the levels become {0: owner}, so the user is the last owner and both
    // giving up ownership and leaving are disabled. In the second case {1: owner} is added, two
    // owners exist, and both entries are enabled. A reader gets the leave entry on the own row and
    // no menu on the others.
    const std::vector<Case> cases = {
        {"only owner with two readers", OwnerAccess, {}, true,
         {{u'[' + kRemoveOwnership + u']', QStringLiteral("-"), u'[' + kLeave + u']'},
          {kMakeOwner, QStringLiteral("-"), kExclude},
          {kMakeOwner, QStringLiteral("-"), kExclude}}},
        {"after one reader was made owner", OwnerAccess, {{1, OwnerAccess}}, true,
         {{kRemoveOwnership, QStringLiteral("-"), kLeave},
          {kRemoveOwnership, QStringLiteral("-"), kExclude},
          {kMakeOwner, QStringLiteral("-"), kExclude}}},
        {"a reader", ReaderAccess, {{1, OwnerAccess}}, false, {{kLeave}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PersoSharedVaultInfosScreen* screen = openAs(c.myLevel, c.levels);
        // isVisibleTo asks whether the button would show if the screen did, so the result does not
        // depend on the test window itself being visible.
        EXPECT_EQ(screen->addButton()->isVisibleTo(screen), c.addButton);
        // The levels of a case list the other owners, so an empty map together with an owner's
        // level means that nobody else owns the shared vault.
        EXPECT_EQ(screen->onlyOwner(), c.myLevel == OwnerAccess && c.levels.empty());
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(screen->listModel()->rowAt(row).hasMenu, !c.menus[size_t(row)].isEmpty());
            EXPECT_EQ(menuOf(screen, row), c.menus[size_t(row)]);
        }
        // Takes this case's screen off the stack, and the drain lets the deferred work finish
        // before the next openAs.
        navigator->popUntil([](const Route& route) { return route.routeName() == QLatin1String("VaultScreen"); });
        testsupport::drainEvents();
    }
}

TEST_F(PersoSharedVaultInfosScreenTest, AGetterThatFailsCountsTheRowAsAReaderAndReportsOnce) {
    // Set before opening, because the levels are already read while the screen builds its rows.
    stories->levelsThrow = true;
    PersoSharedVaultInfosScreen* screen = openAs(OwnerAccess);
    // openAs asked for an owner, but the level cannot be read, so the screen falls back to the
    // lesser rights: no add button, and a menu that holds the leave entry alone.
    EXPECT_FALSE(screen->amOwner());
    EXPECT_FALSE(screen->addButton()->isVisibleTo(screen));
    EXPECT_EQ(menuOf(screen, 0), QStringList{kLeave});
    stories->setMyRecipientIndex(0);  // rebuilt: no second report
    testsupport::drainEvents();
    // The single report stands for the first build and the rebuild together, so a getter that
    // keeps failing does not flood the reporter.
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("PersoSharedVaultInfosScreen"));
}

TEST_F(PersoSharedVaultInfosScreenTest, TheInvitationTellsEachOutcomeAndAClosedPickerDoesNothing) {
    struct Case {
        const char* name;
        // Plays the story's part as a coroutine: it receives the recorded call and decides which
        // of the screen's callbacks to run. The call is held by reference across a wait, so it has
        // to stay in place until the picker has answered.
        std::function<QCoro::Task<>(RecordingSharingScreenStories::PersoAddCall&)> outcome;
        bool pickerShown;
        QStringList toasts;
    };
    const std::vector<TrustedContactState> contacts(1);
    const std::vector<Case> cases = {
        {"no contact to invite",
         [](auto& call) -> QCoro::Task<> {
             call.onNoContactToInvite();
             co_return;
         },
         false, {QStringLiteral("error: No trusted contact to invite")}},
        {"picker closed",
         [&](auto& call) -> QCoro::Task<> {
             QCoro::Task<std::optional<QString>> picking = call.chooseContact(contacts);
             // A cancelled picker answers with an empty optional, so onSuccess is not reached and
             // the expected toast list is empty. Had a contact been picked, the success toast
             // would appear.
             if (co_await std::move(picking)) call.onSuccess();
         },
         true, {}},
        {"not confirmed",
         [](auto& call) -> QCoro::Task<> {
             call.onContactNotConfirmed();
             co_return;
         },
         false, {QStringLiteral("error: This contact has not yet accepted your invitation.")}},
        {"invited", [](auto& call) -> QCoro::Task<> {
             call.onSuccess();
             co_return;
         },
         false, {QStringLiteral("success: Successfully invited contact")}},
        {"failed", [](auto& call) -> QCoro::Task<> {
             // The error is null, so the toast text has to come from the screen and not from the
             // exception.
             call.onError(nullptr);
             co_return;
         },
         false, {QStringLiteral("error: Cannot invite contact")}},
    };
    // One screen serves all the cases, which is why each round clears the toasts and ends by
    // checking that this screen is on top again.
    PersoSharedVaultInfosScreen* screen = openAs(OwnerAccess);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls.toasts->shown.clear();
        stories->persoAddOutcome = c.outcome;
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        testsupport::drainEvents();
        EXPECT_EQ(qobject_cast<TrustedContactPicker*>(navigator->top()) != nullptr, c.pickerShown);
        // Cancelling resumes the waiting story. The drain lets it run to its end before the toasts
        // are compared and before the next case replaces the outcome.
        if (auto* picker = qobject_cast<TrustedContactPicker*>(navigator->top())) {
            QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
            testsupport::drainEvents();
        }
        EXPECT_EQ(controls.toasts->shown, c.toasts);
        EXPECT_EQ(stories->persoAddCalls.back().elementId, kElement);
        EXPECT_EQ(navigator->top(), screen);
    }
}

TEST_F(PersoSharedVaultInfosScreenTest, EachChangeAsksItsConfirmationThenTellsItsOutcome) {
    struct Case {
        const char* name;
        int row;
        QString entry;
        std::map<int64_t, AccessLevel> levels;
        // Without a value the title's text is not compared, though its label must still be
        // visible.
        std::optional<QString> title;
        QString message;
        QString confirm;
        QString story;
        QString success;
        QString failure;
    };
    // The names with "&" and "%1" must reach titles, messages and toasts unchanged. The second
    // case makes row 1 an owner first, since the entry to remove ownership is missing from a
    // reader's menu.
    const std::vector<Case> cases = {
        {"make owner", 1, kMakeOwner, {}, QStringLiteral("Make Tom & Jerry owner of this shared vault?"),
         QStringLiteral("He/she will be able to perform potentially destructive actions on elements of this shared vault."),
         QStringLiteral("MAKE OWNER"), QStringLiteral("give"), QStringLiteral("success: Done"),
         QStringLiteral("error: Cannot promote Tom & Jerry to owner: An error occurred.")},
        {"remove ownership", 1, kRemoveOwnership, {{1, OwnerAccess}}, std::nullopt,
         QStringLiteral("Remove Tom & Jerry ownership of this shared vault?"), QStringLiteral("REMOVE OWNERSHIP"),
         QStringLiteral("remove"), QStringLiteral("success: Done"),
         QStringLiteral("error: Cannot revoke Tom & Jerry: An error occurred.")},
        {"exclude", 2, kExclude, {}, QStringLiteral("Remove Bank access to Ann %1?"),
         QStringLiteral("He/she will not be able to access it anymore."), QStringLiteral("EXCLUDE"),
         QStringLiteral("exclude"), QStringLiteral("success: Contact excluded"),
         QStringLiteral("error: The recipients exclusion failed.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PersoSharedVaultInfosScreen* screen = openAs(OwnerAccess, c.levels);
        // Both outcomes run on the same screen. The scripted story calls back without changing any
        // level, so the same entry is still in the menu the second time.
        for (const bool fails : {false, true}) {
            controls.toasts->shown.clear();
            // The calls pile up over the whole test, so each round counts from here. In the first
            // round this is 0: cancelling leaves it at 0 and confirming makes it 1, which is where
            // the second round starts.
            const size_t before = stories->persoChangeCalls.size();
            stories->persoChangeOutcome = [fails](auto& call) {
                if (fails) call.onError(nullptr);
                else call.onSuccess();
            };
            screen->showMenu(c.row, screen->mapToGlobal(QPoint(10, 10)));
            testsupport::drainEvents();
            choose(screen->openMenu(), c.entry);
            ConfirmationDialog* shown = dialog();
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->titleLabel()->isVisibleTo(shown));
            if (c.title) {
                EXPECT_EQ(shown->titleLabel()->text(), *c.title);
            }
            EXPECT_EQ(shown->cancelButton()->text(), QStringLiteral("CANCEL"));
            EXPECT_EQ(shown->confirmButton()->text(), c.confirm);
            // The message is searched for among the texts of all the dialog's labels, so the check
            // does not depend on which label carries it. On failure the texts found are printed.
            QStringList texts;
            for (const QLabel* label : shown->findChildren<QLabel*>()) texts << label->text();
            EXPECT_TRUE(texts.contains(c.message)) << texts.join(u'|').toStdString();
            // Cancelled first: nothing runs.
            answer(false);
            EXPECT_EQ(stories->persoChangeCalls.size(), before);
            screen->showMenu(c.row, screen->mapToGlobal(QPoint(10, 10)));
            testsupport::drainEvents();
            choose(screen->openMenu(), c.entry);
            answer(true);
            ASSERT_EQ(stories->persoChangeCalls.size(), before + 1);
            EXPECT_EQ(stories->persoChangeCalls.back().story, c.story);
            // Holds because threeRecipients gives each recipient the index of its row.
            EXPECT_EQ(stories->persoChangeCalls.back().recipient.idx, c.row);
            EXPECT_EQ(stories->persoChangeCalls.back().elementId, kElement);
            EXPECT_EQ(controls.toasts->shown, QStringList{fails ? c.failure : c.success});
        }
        navigator->popUntil([](const Route& route) { return route.routeName() == QLatin1String("VaultScreen"); });
        testsupport::drainEvents();
    }
}

TEST_F(PersoSharedVaultInfosScreenTest, TheSharedVaultGoingAwayPopsBackToTheVaultScreenOnceAndLater) {
    openAs(ReaderAccess);
    // A route that comes and goes above the screen must not spoil the later way back.
    navigator->push(new Route(QStringLiteral("AboveIt")));
    navigator->popRoute(navigator->top());
    // Two changes follow each other before the event loop runs, and either could ask for the way
    // back. If both did, VaultScreen would be popped as well.
    stories->setPersoSharedVault(std::nullopt);
    stories->setMyRecipientIndex(std::nullopt);
    // Deferred: the stack is untouched during the change itself.
    EXPECT_EQ(navigator->routeNames().back(), QStringLiteral("PersoSharedVaultInfosScreen"));
    testsupport::drainEvents();
    EXPECT_EQ(navigator->routeNames(), (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen")}));
    // Once: the vault screen stays, with or without more changes.
    stories->setPersoSharedVault(std::nullopt);
    testsupport::drainEvents();
    EXPECT_EQ(navigator->routeNames(), (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen")}));
}

TEST_F(PersoSharedVaultInfosScreenTest, LeavingSucceedsWithOnePopOrFailsWithItsToast) {
    // Each round opens its own screen, and openAs puts the shared vault back that a successful
    // leave removes.
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "fails" : "succeeds");
        controls.toasts->shown.clear();
        PersoSharedVaultInfosScreen* screen = openAs(ReaderAccess, {{1, OwnerAccess}});
        stories->persoLeaveOutcome = [&, fails](auto& call) {
            if (fails) return call.onError(nullptr);
            // The success callback and the removal below may both lead back to the vault screen.
            // The stack checked at the end shows that together they pop one route.
            call.onSuccess();
            // The story's change removes the shared vault: the same single pop.
            stories->setPersoSharedVault(std::nullopt);
        };
        screen->showMenu(0, screen->mapToGlobal(QPoint(10, 10)));
        testsupport::drainEvents();
        choose(screen->openMenu(), kLeave);
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("Leave this shared vault?"));
        EXPECT_EQ(dialog()->confirmButton()->text(), QStringLiteral("LEAVE"));
        answer(true);
        ASSERT_FALSE(stories->persoLeaveCalls.empty());
        // This is the index that openAs gave to the user.
        EXPECT_EQ(stories->persoLeaveCalls.back().myRecipientIndex, std::optional<int64_t>(0));
        EXPECT_EQ(controls.toasts->shown,
                  QStringList{fails ? QStringLiteral("error: Cannot leave shared vault")
                                    : QStringLiteral("success: Shared vault left")});
        const QStringList expected = fails ? QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen"),
                                                         QStringLiteral("PersoSharedVaultInfosScreen")}
                                           : QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen")};
        EXPECT_EQ(navigator->routeNames(), expected);
        // Matters after the failure, where the screen is still open. After the success VaultScreen
        // is already on top.
        navigator->popUntil([](const Route& route) { return route.routeName() == QLatin1String("VaultScreen"); });
        testsupport::drainEvents();
    }
}

TEST_F(PersoSharedVaultInfosScreenTest, LeavingConfirmedAfterTheScreenWentRunsNothing) {
    PersoSharedVaultInfosScreen* screen = openAs(ReaderAccess, {{1, OwnerAccess}});
    screen->showMenu(0, screen->mapToGlobal(QPoint(10, 10)));
    testsupport::drainEvents();
    choose(screen->openMenu(), kLeave);
    ConfirmationDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    // Removes the screen from under its dialog, which stays open with its confirm button still
    // clickable. The screen pointer must not be used from here on.
    navigator->removeRoute(screen);
    testsupport::drainEvents();
    // Clicks the button kept from before the removal, so the answer reaches a dialog whose screen
    // has gone.
    QTest::mouseClick(shown->confirmButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_TRUE(stories->persoLeaveCalls.empty());
}

}  // namespace perso_sharing_test
