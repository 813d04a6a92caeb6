// The trusted-contacts tab over the contact state and the recording contact
// stories: the menu by contact state, the header's warnings, the tiles'
// subtitles, the keyboard, the speed dial and the handlers with their
// dialogs, toasts and pushed screens.

#include "gui/pages/trusted_contacts/ContactListView.h"

#include "gui/pages/trusted_contacts/ContactRecoveryCodeScreen.h"
#include "gui/pages/trusted_contacts/NewContactScreens.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/MessageBoxes.h"
#include "gui/widgets/QrCodeView.h"
#include "gui/widgets/SpeedDial.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/TransferCodeView.h"
#include "gui/pages/trusted_contacts/ContactTestSupport.h"

#include <QLabel>
#include <QLineEdit>

namespace contact_list_view_test {

using namespace contacttest;
using Kind = ContactMenuEntry::Kind;

// "Heading", "-", "Entry" or "Entry (red)" for each menu row.
QStringList menuText(const std::vector<ContactMenuEntry>& entries) {
    // A heading comes out in brackets, as "[My data]", and a destructive entry with its suffix, as
    // "Delete (red)". Comparing the whole list therefore checks order, dividers and colour at
    // once.
    QStringList rows;
    for (const ContactMenuEntry& entry : entries) {
        if (entry.kind == Kind::divider) rows << QStringLiteral("-");
        else if (entry.kind == Kind::heading) rows << QStringLiteral("[") + entry.label + u']';
        else rows << entry.label + (entry.destructive ? QStringLiteral(" (red)") : QString());
    }
    return rows;
}

TEST(ContactMenuEntriesTest, TheMenuFollowsTheContactsState) {
    struct Case {
        const char* name;
        ContactFlags flags;
        QStringList rows;
    };
    // The tail shared by all the cases, pending contacts included.
    const QStringList otherActions{"-", "[Other actions]", "Edit name", "Delete (red)"};
    // Pending wins over the four backup flags: with all of them set, the menu is still "Reinvite"
    // and the tail. For a confirmed contact both data headings stay even with nothing under them,
    // as in "no backups", where "[My contact's data]" is followed straight by the divider. Each
    // backup of mine swaps its sending entry for a red revoking one.
    const std::vector<Case> cases = {
        {"pending", {true, false, false, false, false}, QStringList{"Reinvite"} + otherActions},
        {"pending whatever its flags", {true, true, true, true, true}, QStringList{"Reinvite"} + otherActions},
        {"no backups",
         {},
         QStringList{"[My data]", "Entrust data backup", "Send a backup of my master password", "-",
                     "[My contact's data]"} +
             otherActions},
        {"all four",
         {false, true, true, true, true},
         QStringList{"[My data]", "Revoke data backup (red)", "Revoke master password backup (red)", "-",
                     "[My contact's data]", "Generate a data recovery code",
                     "Generate a master password recovery code"} +
             otherActions},
        {"only their data",
         {false, false, true, false, false},
         QStringList{"[My data]", "Entrust data backup", "Send a backup of my master password", "-",
                     "[My contact's data]", "Generate a data recovery code"} +
             otherActions},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure inside the loop, where the line alone would not tell
        // the cases apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(menuText(contactMenuEntries(contact(QStringLiteral("r1"), QStringLiteral("Bob"), c.flags))), c.rows);
    }
    // Each entry carries its action.
    const auto all = contactMenuEntries(contact(QStringLiteral("r1"), QStringLiteral("Bob"), {false, true, true, true, true}));
    // Headings and dividers carry no action and are skipped: of the 11 rows of the "all four"
    // menu, 6 actions remain, in menu order.
    std::vector<ContactTileAction> actions;
    for (const ContactMenuEntry& entry : all)
        if (entry.action) actions.push_back(*entry.action);
    EXPECT_EQ(actions, (std::vector<ContactTileAction>{
                           ContactTileAction::cancelDataBackup, ContactTileAction::cancelMasterPasswordBackup,
                           ContactTileAction::generateDataBackupCode, ContactTileAction::generateMasterPasswordBackupCode,
                           ContactTileAction::edit, ContactTileAction::delete_}));
}

TEST(ContactMenuEntriesTest, TheSubtitleListsTheBackupsUnderTheirHeadings) {
    using Lines = std::vector<ContactSubtitleLine>;
    // Unlike the menu, the subtitle drops a heading with nothing under it, so a contact without
    // backups gives no lines at all. The flag of a line is false for a heading and true for a
    // backup; the last case has one heading and one backup.
    EXPECT_EQ(contactSubtitleLines(contact(QStringLiteral("r"), QStringLiteral("Bob"))), Lines{});
    EXPECT_EQ(contactSubtitleLines(contact(QStringLiteral("r"), QStringLiteral("Bob"), {false, true, true, true, true})),
              (Lines{{QStringLiteral("My data"), false},
                     {QStringLiteral("My data backup"), true},
                     {QStringLiteral("My master password backup"), true},
                     {QStringLiteral("My contact's data"), false},
                     {QStringLiteral("Their data backup"), true},
                     {QStringLiteral("Their master password backup"), true}}));
    EXPECT_EQ(contactSubtitleLines(contact(QStringLiteral("r"), QStringLiteral("Bob"), {false, false, false, false, true})),
              (Lines{{QStringLiteral("My contact's data"), false}, {QStringLiteral("Their master password backup"), true}}));
}

// Adds to the screen fixture the opening of the list and the use of a tile's menu through the
// keyboard, which the tests below and the recovery code fixture share.
class ContactListViewTest : public ContactScreenTest {
public:
    ContactListView* open() { return pushed(new ContactListView); }
    // The contact's menu through the keyboard (Down to it, then Shift+F10).
    static ActionMenu* menuByKeyboard(ContactListView* view, int contact) {
        // The key events are sent to the list, which needs the focus to treat them as a user's.
        view->list()->setFocus();
        // Up to the first tile, then Down to the contact's.
        for (int i = 0; i < view->listModel()->deviceCount(); ++i) QTest::keyClick(view->list(), Qt::Key_Up);
        // The contact is a zero-based row: 0 stays on the first tile, 1 goes down once. A contact
        // past the end is not caught here and would end on another tile.
        for (int i = 0; i < contact; ++i) QTest::keyClick(view->list(), Qt::Key_Down);
        QTest::keyClick(view->list(), Qt::Key_F10, Qt::ShiftModifier);
        testsupport::drainEvents();
        // Null if no menu opened, so callers check it before use.
        return view->openMenu();
    }
    // Chooses the entry of that label in the contact's menu.
    static void choose(ContactListView* view, int contact, const QString& label) {
        // A failed ASSERT returns from this helper alone and the calling test goes on, so callers
        // still check what the choice should have opened.
        ActionMenu* menu = menuByKeyboard(view, contact);
        ASSERT_NE(menu, nullptr);
        QAction* action = menu->entryLabelled(label);
        ASSERT_NE(action, nullptr) << label.toStdString();
        // The entry is triggered directly, then the events are drained so that the dialog or
        // screen it leads to is on top when this returns.
        action->trigger();
        testsupport::drainEvents();
    }
};

TEST_F(ContactListViewTest, TheHeaderWarnsWhileNoContactHoldsTheBackups) {
    struct Case {
        const char* name;
        std::vector<TrustedContactState> contacts;
        bool passwordWarning;  // what the story's rule answers
        bool dataTile;
        bool passwordTile;
        bool empty;
    };
    const std::vector<Case> cases = {
        {"empty, a master password of one's own", {}, true, true, true, true},
        {"empty, no master password", {}, false, true, false, true},
        {"one contact holds my data backup",
         {contact(QStringLiteral("r1"), QStringLiteral("Bob")),
          contact(QStringLiteral("r2"), QStringLiteral("Carol"), {false, true, false, false, false})},
         true, false, true, false},
        {"a pending contact only", {contact(QStringLiteral("r1"), QStringLiteral("Bob"), {true})}, false, true, false,
         false},
    };
    // Kept outside the loop so that each round can remove the list of the round before, and the
    // checks after the loop can use the last one.
    ContactListView* view = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The story's answer and the contacts are set before the list opens, so the header is
        // built from this case's values.
        stories->passwordWarning = c.passwordWarning;
        state.set(c.contacts);
        if (view) navigator->popRoute(view);
        view = open();
        // isVisibleTo asks whether the tile would show if the list did, so the answer does not
        // depend on the window itself. One contact holding my data is enough to hide the data
        // tile: Carol does in the third case although Bob does not. A pending contact without
        // backups leaves it shown.
        EXPECT_EQ(view->header()->dataWarning()->isVisibleTo(view), c.dataTile);
        EXPECT_EQ(view->header()->passwordWarning()->isVisibleTo(view), c.passwordTile);
        EXPECT_EQ(view->header()->emptyLabel()->isVisibleTo(view), c.empty);
        EXPECT_EQ(view->listModel()->deviceCount(), static_cast<int>(c.contacts.size()));
    }
    // The last case has a contact, so the label is hidden here, but its text is set all the same.
    EXPECT_EQ(view->header()->emptyLabel()->text(), QStringLiteral("No trusted contacts."));
    EXPECT_EQ(view->header()->passwordWarning()->textLabel()->text(),
              QStringLiteral("DANGER! You have not set up a backup of your master password with a trusted contact. You "
                             "will not be able to use the forgotten password procedure. Go to \"menu\" > \"Vault's "
                             "password & biometry\" to activate the backup."));
    // The blank band under the last row.
    const QModelIndex footer = view->listModel()->index(view->listModel()->rowCount() - 1);
    // The band is a row of the model itself, the last one, which deviceCount() leaves out: code
    // that walks rowCount() rows must not take it for a contact.
    EXPECT_EQ(view->list()->visualRect(footer).height(), DeviceListModel::kFooterHeight);
}

TEST_F(ContactListViewTest, TheSpeedDialOpensTheTwoNewContactScreens) {
    ContactListView* view = open();
    const auto& entries = view->speedDial()->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->label(), QStringLiteral("Scan an invitation code"));
    EXPECT_EQ(entries[1]->label(), QStringLiteral("Generate an invitation"));
    // Bottom right of the list, 16 from its edges.
    const QRect dial = view->speedDial()->geometry();
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. In a list 720 wide
    // the dial ends at pixel 703, leaving 704 to 719, which is 16 pixels. The bottom edge works
    // the same way.
    EXPECT_EQ(dial.right(), view->list()->width() - 16 - 1);
    EXPECT_EQ(dial.bottom(), view->list()->height() - 16 - 1);

    entries[0]->tap();
    testsupport::drainEvents();
    EXPECT_NE(qobject_cast<NewContactScanScreen*>(navigator->top()), nullptr);
    // Back to the list before the second entry is used, so that the next check sees the screen
    // this entry pushed and not the one before.
    navigator->pop();
    testsupport::drainEvents();
    entries[1]->tap();
    testsupport::drainEvents();
    EXPECT_NE(qobject_cast<NewContactScreen*>(navigator->top()), nullptr);
}

TEST_F(ContactListViewTest, TheKeyboardOpensTheMenuOfTheCurrentTileNoWiderThanThreeQuartersOfTheWindow) {
    state.set({contact(QStringLiteral("r1"), QStringLiteral("Bob"), {true}),
               contact(QStringLiteral("r2"), QStringLiteral("Carol"), {false, true, false, false, true})});
    ContactListView* view = open();
    ActionMenu* menu = menuByKeyboard(view, 1);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->entryLabelled(QStringLiteral("Revoke data backup")), nullptr);
    EXPECT_TRUE(ActionMenu::isDestructive(menu->entryLabelled(QStringLiteral("Revoke data backup"))));
    EXPECT_NE(menu->entryLabelled(QStringLiteral("Generate a master password recovery code")), nullptr);
    // "Reinvite" belongs to Bob's menu; its absence shows that the keys reached Carol's tile.
    EXPECT_EQ(menu->entryLabelled(QStringLiteral("Reinvite")), nullptr);
    // Integer arithmetic: a window 720 wide allows a menu of at most 540.
    EXPECT_LE(menu->maximumWidth(), window->width() * 3 / 4);
    // Closed before the next one is asked for, so that openMenu() cannot answer with Carol's menu.
    menu->close();
    menu = menuByKeyboard(view, 0);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->entryLabelled(QStringLiteral("Reinvite")), nullptr);
    menu->close();
}

TEST_F(ContactListViewTest, ConfirmedBackupActionsToastTheirSuccessAndDeclinedOnesNothing) {
    struct Case {
        const char* name;
        // Flags left out are false: {false, true} sets hasMyData, and {false, false, false, true}
        // sets hasMyPassword. They must match the entry chosen, since "Revoke data backup" is in
        // the menu only when the contact has my data.
        ContactFlags flags;
        QString entry;
        QString story;
        QString dialogTitle;
        bool confirm;
        bool fails;
        QStringList toasts;
    };
    const std::vector<Case> cases = {
        {"entrust", {}, "Entrust data backup", "storyInitDataBackupWithContact", "Entrust data backup", true, false,
         {"success: Encrypted copy of your data sent to Tom & Jerry"}},
        {"entrust declined", {}, "Entrust data backup", "storyInitDataBackupWithContact", "Entrust data backup", false,
         false, {}},
        {"entrust failed", {}, "Entrust data backup", "storyInitDataBackupWithContact", "Entrust data backup", true,
         true, {"error: An error occurred."}},
        {"revoke data", {false, true}, "Revoke data backup", "storyCancelDataBackupWithContact", "Revoke data backup",
         true, false, {"success: Data backup with Tom & Jerry revoked."}},
        {"revoke password", {false, false, false, true}, "Revoke master password backup",
         "storyCancelMasterPasswordBackupWithContact", "Revoke master password backup", true, false,
         {"success: Master password backup with Tom & Jerry revoked."}},
        {"delete", {}, "Delete", "storyDeleteTrustedContact", "Delete this trusted contact?", true, false,
         {"success: Contact deleted"}},
        {"delete declined", {}, "Delete", "storyDeleteTrustedContact", "Delete this trusted contact?", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.set({contact(QStringLiteral("r1"), QStringLiteral("Tom & Jerry"), c.flags)});
        ContactListView* view = open();
        // The fakes live as long as the test, so calls and toasts of the previous case are cleared
        // before this one acts.
        stories->calls.clear();
        controls.toasts->shown.clear();
        // A plain copy for the lambda, which then holds no reference to the loop's case.
        const bool fails = c.fails;
        // The confirmation is asked from inside the story. On yes, one of the two callbacks runs;
        // on no, neither does, which is why the declined cases expect no toast.
        stories->outcomes[c.story] = confirmedThen([fails](RecordingContactScreenStories::Call& call) {
            if (fails) call.onError();
            else call.onSuccess();
        });
        choose(view, 0, c.entry);
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(dialog()->titleLabel()->text(), c.dialogTitle);
        answer(c.confirm);
        // The story is recorded even when declined, because the list calls it first and the
        // question comes from within it.
        EXPECT_EQ(stories->storyNames(), QStringList{c.story});
        EXPECT_EQ(stories->calls[0].contact.id, QStringLiteral("r1"));
        EXPECT_EQ(toasts(), c.toasts);
        // Removes this case's list, so the next round opens a new one over the vault screen.
        navigator->pop();
        testsupport::drainEvents();
    }
}

TEST_F(ContactListViewTest, SendingMyMasterPasswordBackupAsksNothing) {
    state.set({contact(QStringLiteral("r1"), QStringLiteral("Bob"))});
    ContactListView* view = open();
    bool fails = false;
    // Captures the flag by reference: changing it between the two choices turns the same outcome
    // from success into failure.
    stories->outcomes[QStringLiteral("storyInitMasterPasswordBackupWithContact")] =
        [&fails](RecordingContactScreenStories::Call& call) -> QCoro::Task<> {
        if (fails) call.onError();
        else call.onSuccess();
        // Makes the lambda a coroutine. Without a co_return it would be a plain function that ends
        // without returning its task.
        co_return;
    };
    choose(view, 0, QStringLiteral("Send a backup of my master password"));
    // No confirmation dialog on top: the story went straight to its result.
    EXPECT_EQ(dialog(), nullptr);
    fails = true;
    // The entry is still there the second time, because the recorded story leaves the contact's
    // state as the test set it.
    choose(view, 0, QStringLiteral("Send a backup of my master password"));
    EXPECT_EQ(toasts(), (QStringList{QStringLiteral("success: Forgotten password procedure activated"),
                                     QStringLiteral("error: Cannot activate forgotten password procedure: An error "
                                                    "occurred.")}));
}

TEST_F(ContactListViewTest, EditingANameCancelledCallsNoStoryAndSavedCallsItWithTheNewName) {
    state.set({contact(QStringLiteral("r1"), QStringLiteral("Bob"))});
    ContactListView* view = open();
    stories->outcomes[QStringLiteral("storyEditTrustedContactName")] = [](RecordingContactScreenStories::Call& call)
        -> QCoro::Task<> {
        call.onSuccess();
        co_return;
    };
    choose(view, 0, QStringLiteral("Edit name"));
    // A TextEditDialog, which the fixture's dialog() would not find since it looks for a
    // ConfirmationDialog.
    auto* edit = qobject_cast<TextEditDialog*>(navigator->top());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->field()->text(), QStringLiteral("Bob"));
    EXPECT_EQ(edit->titleLabel()->text(), QStringLiteral("New contact name"));
    QTest::keyClick(edit->field()->lineEdit(), Qt::Key_Escape);
    testsupport::drainEvents();
    // The name is asked before the story is called, unlike the confirmed actions above, so a
    // cancelled edit leaves no call behind.
    EXPECT_TRUE(stories->calls.empty());
    EXPECT_TRUE(toasts().isEmpty());

    choose(view, 0, QStringLiteral("Edit name"));
    // Fetched again: the second choice opens a new dialog and the earlier pointer must not be
    // used.
    edit = qobject_cast<TextEditDialog*>(navigator->top());
    ASSERT_NE(edit, nullptr);
    // "%2" is a QString::arg place marker. The name must reach the story with it intact, and the
    // success toast must not be disturbed by it.
    edit->field()->setText(QStringLiteral("Bobby %2"));
    QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
    testsupport::drainEvents();
    ASSERT_EQ(stories->storyNames(), QStringList{QStringLiteral("storyEditTrustedContactName")});
    EXPECT_EQ(stories->calls[0].text, QStringLiteral("Bobby %2"));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("success: Contact updated")});
}

// Scripts the recorded story as a sequence of two questions and a code, and keeps the answer to
// the second one in versions for the tests to read.
class MasterPasswordRecoveryCodeTest : public ContactListViewTest {
public:
    void SetUp() override {
        // The base comes first, since opening the list needs its window and navigator.
        ContactListViewTest::SetUp();
        state.set({contact(QStringLiteral("r1"), QStringLiteral("Tom & Jerry"), {false, false, false, false, true})});
        view = open();
        // The story as written: the identity, then the version, then the code.
        stories->outcomes[QStringLiteral("storyGenerateContactMasterPasswordBackupCode")] =
            [this](RecordingContactScreenStories::Call& call) -> QCoro::Task<> {
            QCoro::Task<bool> identity = call.confirm();
            // A refused identity ends the story here: the version is not asked and no code is
            // given.
            if (!co_await std::move(identity)) co_return;
            QCoro::Task<bool> version = call.askAppVersion();
            // Runs after the coroutine has been suspended and reaches versions through the
            // captured this, so the stored lambda must stay alive until the question is answered.
            versions.push_back(co_await std::move(version));
            call.onCode(codeTransfer());
        };
    }
    // Uses the current view, so a test that closes the list must open another before calling this
    // again.
    void start() { choose(view, 0, QStringLiteral("Generate a master password recovery code")); }

    ContactListView* view = nullptr;
    std::vector<bool> versions;
};

TEST_F(MasterPasswordRecoveryCodeTest, CancellingTheIdentityCheckDoesNothing) {
    start();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("With great power comes great responsibility"));
    // The whole label upper-cased, the name with it, "&" shown as written.
    EXPECT_EQ(dialog()->confirmButton()->text(), QStringLiteral("THIS IS TOM && JERRY, PROCEED"));
    answer(false);
    // Still empty, so the version question was not answered in any way, not even with false.
    EXPECT_TRUE(versions.empty());
    EXPECT_TRUE(toasts().isEmpty());
    // The dialog is gone and no code screen took its place.
    EXPECT_EQ(navigator->top(), view);
}

TEST_F(MasterPasswordRecoveryCodeTest, TheVersionQuestionClosedSendsTheOldFormAndTheCodeScreenFollows) {
    struct Case {
        const char* name;
        std::optional<bool> answer;  // none: closed with Escape
        bool version;
    };
    const std::vector<Case> cases = {{"closed", std::nullopt, false}, {"7.0 to 7.3", false, false},
                                     {"7.4 or higher", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round expects exactly one answer, so the one from the round before is dropped.
        versions.clear();
        start();
        answer(true);
        // answer(true) closed the identity dialog and drained the events, so the dialog on top is
        // now the version question.
        ConfirmationDialog* question = dialog();
        ASSERT_NE(question, nullptr);
        // Its question is its title.
        EXPECT_EQ(question->titleLabel()->text(), QStringLiteral("What version of the app is your contact using?"));
        EXPECT_EQ(question->cancelButton()->text(), QStringLiteral("7.0 TO 7.3"));
        EXPECT_EQ(question->confirmButton()->text(), QStringLiteral("7.4 OR HIGHER"));
        // The cancel button stands for the older versions, so it answers false just as closing
        // does. The first two cases reach the same result by different ways, and true comes from
        // the confirm button alone.
        if (c.answer) answer(*c.answer);
        else {
            QTest::keyClick(question, Qt::Key_Escape);
            testsupport::drainEvents();
        }
        EXPECT_EQ(versions, std::vector<bool>{c.version});
        auto* screen = qobject_cast<ContactRecoveryCodeScreen*>(navigator->top());
        ASSERT_NE(screen, nullptr);
        // The same screen class serves both recovery codes; the route name and the title tell
        // which one is shown.
        EXPECT_EQ(screen->routeName(), QStringLiteral("ContactMasterPasswordToRestoreScreen"));
        EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Send master password backup to restore"));
        EXPECT_EQ(screen->codeView()->qrCode()->text(),
                  QStringLiteral("tessaryn://password-backup-protocol?code=") + kCode);
        EXPECT_EQ(screen->codeView()->codeLabel()->text(), kCode);
        EXPECT_TRUE(screen->instructionLabel()->text().startsWith(
            QStringLiteral("Send or show this code to Tom & Jerry for scanning or copying. This code will expire on "
                           "3/14/2026 at ")));
        // The expiry is 15:07 local time. A 24-hour "15:07" does not contain "3:07", so this also
        // checks the 12-hour form, without fixing what follows the minutes.
        EXPECT_TRUE(screen->instructionLabel()->text().contains(QStringLiteral("3:07")));
        // Finish: back to the vault screen.
        QTest::mouseClick(screen->finishButton(), Qt::LeftButton);
        testsupport::drainEvents();
        EXPECT_EQ(navigator->top()->routeName(), QStringLiteral("VaultScreen"));
        // Finish took the list away together with the code screen, so the old pointer must not be
        // used; start() needs a new list for the next round.
        view = open();
    }
}

TEST_F(ContactListViewTest, TheIdentityButtonReadsTheNameOnScreen) {
    state.set({contact(QStringLiteral("r1"), QStringLiteral("Tom & Jerry"), {false, false, true, false, false})});
    ContactListView* view = open();
    stories->outcomes[QStringLiteral("storyGenerateContactDataBackupCode")] =
        [](RecordingContactScreenStories::Call& call) -> QCoro::Task<> {
        QCoro::Task<bool> identity = call.confirm();
        // One question here, the identity; the code follows at once on yes, with no version to
        // ask.
        if (co_await std::move(identity)) call.onCode(codeTransfer());
    };
    choose(view, 0, QStringLiteral("Generate a data recovery code"));
    ASSERT_NE(dialog(), nullptr);
    // What the button shows: "&&" is one "&" on screen.
    QString shown = dialog()->confirmButton()->text();
    // The raw text is "THIS IS TOM && JERRY, PROCEED"; a single "&" in a button's text would be
    // taken as a shortcut mark and vanish from the label.
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    EXPECT_EQ(shown, QStringLiteral("THIS IS TOM & JERRY, PROCEED"));
    // Looks for the colour's name in the style sheet, so the button must be styled with the
    // warning colour by that same spelling.
    EXPECT_TRUE(dialog()->confirmButton()->styleSheet().contains(TessarynColors::warning.name()));
    answer(true);
    auto* screen = qobject_cast<ContactRecoveryCodeScreen*>(navigator->top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->routeName(), QStringLiteral("ContactBackupToRestoreScreen"));
    // Same code as for the master password but another address, "backup-protocol" instead of
    // "password-backup-protocol", so that the two kinds of code are told apart when scanned.
    EXPECT_EQ(screen->codeView()->qrCode()->text(), QStringLiteral("tessaryn://backup-protocol?code=") + kCode);
}

TEST_F(ContactListViewTest, ReinvitingShowsTheInvitationAgainOnlyWhileTheListLives) {
    state.set({contact(QStringLiteral("r1"), QStringLiteral("Bob"), {true})});
    ContactListView* view = open();
    // Keeps the story's callback so that the test can run it by hand once the story has ended.
    RecordingContactScreenStories::OnReinvitation later;
    stories->outcomes[QStringLiteral("storyReinviteTrustedContact")] =
        [&later](RecordingContactScreenStories::Call& call) -> QCoro::Task<> {
        later = call.onReinvitation;
        co_return;
    };
    choose(view, 0, QStringLiteral("Reinvite"));
    // An empty std::function here would throw when called, so the test stops if the story was not
    // reached.
    ASSERT_TRUE(later);
    later(codeTransfer(), QStringLiteral("Alice"));
    testsupport::drainEvents();
    // The callback pushes the screen of a first invitation, with the inviter's name and the code
    // in its address.
    auto* screen = qobject_cast<NewContactQRScreen*>(navigator->top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->codeView()->qrCode()->text(),
              QStringLiteral("tessaryn://contact-protocol?name=Alice&code=") + kCode);

    // The list gone: nothing pushed.
    navigator->popRoute(screen);
    // Runs the story again with the list on top, so that later holds a new callback, made by a
    // list about to go.
    choose(view, 0, QStringLiteral("Reinvite"));
    navigator->popRoute(view);
    // Lets the list's deletion finish before the callback runs, so that the callback meets a list
    // that is really gone.
    testsupport::drainEvents();
    // Taken after the list has left the stack, so any difference below can come from the callback
    // alone.
    const int depth = navigator->depth();
    // A late answer must do nothing: a callback that used the list without checking that it still
    // lives would touch a deleted object or push a screen over the vault.
    later(codeTransfer(), QStringLiteral("Alice"));
    testsupport::drainEvents();
    EXPECT_EQ(navigator->depth(), depth);
}

}  // namespace contact_list_view_test
