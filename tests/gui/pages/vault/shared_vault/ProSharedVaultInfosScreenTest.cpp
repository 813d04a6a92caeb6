// The access screen of a Pro shared vault over the recording sharing stories:
// its states, the rows each user may change, selecting with the last-owner
// rule, the row menu, the level dialog and its handlers, leaving, and adding.

#include "gui/pages/vault/shared_vault/ProSharedVaultInfosScreen.h"

#include "gui/pages/vault/shared_vault/ProSharedVaultRecipientAdditionScreen.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/FloatingActionButton.h"
#include "gui/pages/vault/shared_vault/SharingTestSupport.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollBar>

namespace pro_sharing_test {

using namespace sharingtest;

// The digits after "sv" are the shared vault's identifier: the tests expect 12 in the list hook
// and in the recorded calls.
const QString kElement = QStringLiteral("sv12/7");
// The screen finds the user's own row by comparing this address with those in the list.
const QString kMe = QStringLiteral("me@bank.example");

ProSharedVaultRecipientWithEmail pro(int64_t id, const QString& email, AccessLevel level) { return {id, email, level}; }

// The user (1) owner with: another owner (2) when twoOwners, an editor (3), three readers (4, 5, 6).
std::vector<ProSharedVaultRecipientWithEmail> sample(AccessLevel myLevel, bool twoOwners) {
    // The user comes first, so a test can alter the own entry as recipients[0]. The result has
    // five recipients, or six with the second owner.
    std::vector<ProSharedVaultRecipientWithEmail> recipients{pro(1, kMe, myLevel)};
    if (twoOwners) recipients.push_back(pro(2, QStringLiteral("boss@bank.example"), OwnerAccess));
    recipients.push_back(pro(3, QStringLiteral("ed@bank.example"), EditorAccess));
    for (int64_t id : {4, 5, 6}) recipients.push_back(pro(id, QStringLiteral("r%1@bank.example").arg(id), ReaderAccess));
    return recipients;
}

// The helpers address a recipient by identifier and ask the screen for the row, because section
// titles and "None" rows shift the positions. Clicks go through the real list where the check box
// itself is tested. Elsewhere the tests call onToggleRecipientSelect directly, which needs no
// scrolling.
class ProSharedVaultInfosScreenTest : public SharingScreenTest {
public:
    ProSharedVaultInfosScreen* openWith(std::vector<ProSharedVaultRecipientWithEmail> recipients,
                                        QString email = kMe) {
        // The address and the list are set before opening, so the screen can work out the user's
        // rights from its first build.
        stories->proEmail = std::move(email);
        stories->setRecipientList(std::move(recipients));
        return open<ProSharedVaultInfosScreen>(ScreenNames::ProSharedVaultInfosScreen, kElement, QStringLiteral("Payroll"));
    }
    void clickCheck(ProSharedVaultInfosScreen* screen, int64_t id) {
        const int row = screen->rowOfRecipient(id);
        // A fatal assertion leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_GE(row, 0);
        // The click is sent to the viewport at the box's position, so the row has to be scrolled
        // into view and the scrolling settled before checkBoxRect is asked.
        screen->list()->scrollTo(screen->listModel()->index(row));
        testsupport::drainEvents();
        QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, screen->list()->checkBoxRect(row).center());
        testsupport::drainEvents();
    }
    // The menu is left open for the caller to read or to choose from. A choice closes it, so a
    // second choice needs another call.
    ActionMenu* menuOf(ProSharedVaultInfosScreen* screen, int64_t id) {
        screen->showMenu(screen->rowOfRecipient(id), screen->mapToGlobal(QPoint(10, 10)));
        testsupport::drainEvents();
        return screen->openMenu();
    }
    static QStringList sections(ProSharedVaultInfosScreen* screen) {
        QStringList texts;
        // Flattens the rows in display order and leaves out the footer. A title becomes text plus
        // description, for example "Blind (Usage only with autofill)", and the " (" in it is what
        // another test filters on to count the sections.
        for (const RecipientRow& row : screen->listModel()->rows()) {
            if (row.kind == RecipientRowKind::sectionTitle) texts << row.text + QStringLiteral(" (") + row.description + u')';
            else if (row.kind == RecipientRowKind::none) texts << row.text;
            else if (row.kind == RecipientRowKind::recipient) texts << row.text;
        }
        return texts;
    }
};

TEST_F(ProSharedVaultInfosScreenTest, FollowsTheListFromLoadingThroughErrorAndRetryToTheSections) {
    stories->proEmail = kMe;
    // The list starts out loading, so the screen opens without any recipients to judge the user's
    // rights by.
    stories->setRecipientListLoading();
    auto* screen = open<ProSharedVaultInfosScreen>(ScreenNames::ProSharedVaultInfosScreen, kElement, QStringLiteral("Payroll"));
    ASSERT_NE(screen, nullptr);
    // "sv12/7" was read as shared vault 12, and the list was asked for once.
    EXPECT_EQ(stories->listSharedVaultIds, std::vector<int64_t>{12});
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Who can access Payroll"));
    EXPECT_EQ(screen->shown(), ProSharedVaultInfosScreen::Shown::loading);
    // No events are drained between this change and the check, so the screen has to follow the
    // list at once.
    stories->setRecipientListError();
    EXPECT_EQ(screen->shown(), ProSharedVaultInfosScreen::Shown::error);
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    // Retrying asks for one reload. The stories do not answer it by themselves, so the test
    // supplies the new list next.
    EXPECT_EQ(stories->listReloads, 1);
    stories->setRecipientList({pro(1, kMe, OwnerAccess), pro(4, QStringLiteral("r4@bank.example"), ReaderAccess)});
    EXPECT_EQ(screen->shown(), ProSharedVaultInfosScreen::Shown::list);
    // All four sections appear even when nobody has that level: with one owner and one reader,
    // Editors and Blind each hold a "None" row.
    EXPECT_EQ(sections(screen),
              (QStringList{QStringLiteral("Owners (Editor + Management of recipients + Account deletion + Export)"), kMe,
                           QStringLiteral("Editors (Reader + Addition, edition of accounts)"), QStringLiteral("None"),
                           QStringLiteral("Readers (Blind + Display and copy of passwords)"),
                           QStringLiteral("r4@bank.example"), QStringLiteral("Blind (Usage only with autofill)"),
                           QStringLiteral("None")}));
    EXPECT_EQ(screen->listModel()->rows().back().kind, RecipientRowKind::footer);
    // The dot marks the user's own row, since the address is shown without any "(me)".
    EXPECT_TRUE(screen->listModel()->rowAt(screen->rowOfRecipient(1)).dot);
    EXPECT_FALSE(screen->listModel()->rowAt(screen->rowOfRecipient(4)).dot);
}

TEST_F(ProSharedVaultInfosScreenTest, ABadIdentifierOrAListWithoutTheUserShowsUnknownErrorAndReports) {
    struct Case {
        const char* name;
        QString elementId;
        QString email;
        // Tells whether the list was asked for at all. A bad identifier must fail before that,
        // whereas a missing user can be noticed only once the list is there.
        bool fetched;
    };
    // The identifier has to begin with "sv" followed by digits. The three bad ones break this in
    // different ways, and the last case has a good identifier but an address that matches no
    // recipient.
    const std::vector<Case> cases = {
        {"personal shared vault key", QStringLiteral("3_17/1_3_5"), kMe, false},
        {"digits before sv", QStringLiteral("12sv/7"), kMe, false},
        {"sv without digits", QStringLiteral("sv/7"), kMe, false},
        {"user not among the recipients", kElement, QStringLiteral("nobody@bank.example"), true},
    };
    stories->setRecipientList(sample(OwnerAccess, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reporter and the hook's record outlive each screen, so they are emptied to make the
        // counts below belong to this case.
        reporter->reports.clear();
        stories->listSharedVaultIds.clear();
        stories->proEmail = c.email;
        auto* screen = open<ProSharedVaultInfosScreen>(ScreenNames::ProSharedVaultInfosScreen, c.elementId, QStringLiteral("X"));
        EXPECT_EQ(screen->shown(), ProSharedVaultInfosScreen::Shown::unknownError);
        EXPECT_EQ(stories->listSharedVaultIds.empty(), !c.fetched);
        // One report for each failure, even if the screen builds more than once.
        ASSERT_EQ(reporter->reports.size(), 1u);
        EXPECT_EQ(reporter->reports[0].context, QStringLiteral("RecipientList.Builder"));
        EXPECT_FALSE(screen->addButton()->isVisibleTo(screen));
        navigator->popRoute(screen);
        testsupport::drainEvents();
    }
}

TEST_F(ProSharedVaultInfosScreenTest, TheOnlyOwnerCannotTouchOwnersAndGetsAFadedLeave) {
    ProSharedVaultInfosScreen* screen = openWith(sample(OwnerAccess, false));
    // The user is the last owner here, so the own row can be neither selected nor changed through
    // a menu.
    const RecipientRow& me = screen->listModel()->rowAt(screen->rowOfRecipient(1));
    EXPECT_FALSE(me.checkable);
    EXPECT_FALSE(me.hasMenu);
    // The editor and the three readers remain open to change, since none of them counts towards
    // the last owner.
    for (int64_t id : {3, 4, 5, 6}) {
        EXPECT_TRUE(screen->listModel()->rowAt(screen->rowOfRecipient(id)).checkable) << id;
        EXPECT_TRUE(screen->listModel()->rowAt(screen->rowOfRecipient(id)).hasMenu) << id;
    }
    EXPECT_TRUE(screen->addButton()->isVisibleTo(screen));
    EXPECT_EQ(screen->addButton()->toolTip(), QStringLiteral(" Add recipients"));
    // The leave button looks disabled through its opacity but still takes clicks, so that it can
    // tell the user why leaving is refused.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(screen->leaveButton()->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.3);
    QTest::mouseClick(screen->leaveButton(), Qt::LeftButton);
    testsupport::drainEvents();
    // The refusal comes before any question: a toast, no dialog and no recorded call.
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("error: You are the last owner of this shared vault.")});
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(stories->proLeaveCalls.empty());
}

TEST_F(ProSharedVaultInfosScreenTest, WithTwoOwnersTheSecondOwnerCannotBeSelected) {
    ProSharedVaultInfosScreen* screen = openWith(sample(OwnerAccess, true));
    EXPECT_FALSE(screen->editButton()->isVisibleTo(screen));
    // With two owners either one may be selected, as long as the other is left out.
    clickCheck(screen, 2);
    EXPECT_EQ(screen->selection(), QSet<int64_t>{2});
    EXPECT_TRUE(screen->listModel()->rowAt(screen->rowOfRecipient(2)).checked);
    // Selecting the user as well would put both owners, 1 and 2, in the selection. The click is
    // refused: the selection stays {2}, the box stays empty and a toast says why.
    clickCheck(screen, 1);
    EXPECT_EQ(screen->selection(), QSet<int64_t>{2});
    EXPECT_FALSE(screen->listModel()->rowAt(screen->rowOfRecipient(1)).checked);
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("other: You cannot select all the owners.")});
    // Unselecting the first frees the second.
    clickCheck(screen, 2);
    // The rule looks at the current selection and not at who was picked first, so after 2 is
    // released 1 can be taken.
    clickCheck(screen, 1);
    EXPECT_EQ(screen->selection(), QSet<int64_t>{1});
}

TEST_F(ProSharedVaultInfosScreenTest, TheOwnRowIsFoundWithTheAddressInAnotherCase) {
    std::vector<ProSharedVaultRecipientWithEmail> recipients = sample(OwnerAccess, false);
    // The list holds a leading space and capitals, while the signed-in address is plain lower
    // case. The two match only if both spaces and letter case are ignored.
    recipients[0].email = QStringLiteral(" Me@Bank.Example");
    ProSharedVaultInfosScreen* screen = openWith(recipients, QStringLiteral("me@bank.example"));
    ASSERT_EQ(screen->shown(), ProSharedVaultInfosScreen::Shown::list);
    ASSERT_TRUE(screen->rules().has_value());
    // Without the match the screen would show the unknown error, as for a user missing from the
    // list, and would have no rules at all.
    EXPECT_EQ(screen->rules()->myRecipientId, 1);
    EXPECT_TRUE(screen->rules()->onlyOwner);
    EXPECT_TRUE(screen->listModel()->rowAt(screen->rowOfRecipient(1)).dot);
}

TEST_F(ProSharedVaultInfosScreenTest, TheEditButtonAndTheDialogNameOneOrSeveralRecipients) {
    ProSharedVaultInfosScreen* screen = openWith(sample(OwnerAccess, false));
    struct Case {
        std::vector<int64_t> ids;
        QString button;
        QString text;
    };
    // One recipient gives the singular in both texts, and the number is left out of the dialog's
    // sentence. Three give the plural with the number in both.
    const std::vector<Case> cases = {
        {{4}, QStringLiteral("Edit 1 recipient"), QStringLiteral("Choose the access level to give to this recipient.")},
        {{4, 5, 6}, QStringLiteral("Edit 3 recipients"),
         QStringLiteral("Choose the access level to give to these 3 recipients.")},
    };
    for (const Case& c : cases) {
        // Selects through the handler, as a click on the check box would, without scrolling to
        // each row.
        for (int64_t id : c.ids) screen->onToggleRecipientSelect(id, true);
        EXPECT_TRUE(screen->editButton()->isVisibleTo(screen));
        EXPECT_EQ(screen->editButton()->text(), c.button);
        QTest::mouseClick(screen->editButton(), Qt::LeftButton);
        testsupport::drainEvents();
        auto* shown = qobject_cast<AccessLevelDialog*>(navigator->top());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->titleLabel()->text(), QStringLiteral("Change access level"));
        EXPECT_EQ(shown->textLabel()->text(), c.text);
        // Four levels and the exclusion, in a fixed order. The test of the answers picks them by
        // these positions, 0 to 4.
        ASSERT_EQ(shown->choices().size(), 5u);
        EXPECT_EQ(shown->choices()[0]->text(),
                  QStringLiteral("Owners\n(Editor + Management of recipients + Account deletion + Export)"));
        EXPECT_EQ(shown->choices()[4]->text(), QStringLiteral(" Exclude from shared vault"));
        // A choice is the answer: the close control, never a lone Cancel.
        EXPECT_NE(shown->closeButton(), nullptr);
        // Escape answers nothing.
        QTest::keyClick(shown, Qt::Key_Escape);
        testsupport::drainEvents();
        EXPECT_EQ(navigator->top(), screen);
        // Empties the selection again, so the next case counts its own recipients and the last
        // check finds the edit button hidden.
        for (int64_t id : c.ids) screen->onToggleRecipientSelect(id, false);
    }
    EXPECT_FALSE(screen->editButton()->isVisibleTo(screen));
    // Opening and dismissing the dialog twice must not have changed any level.
    EXPECT_TRUE(stories->proLevelCalls.empty());
}

TEST_F(ProSharedVaultInfosScreenTest, EachDialogAnswerRunsItsHandlerOnTheSelection) {
    struct Case {
        const char* name;
        // The position in the dialog's choices: 0 to 3 are the levels from owner down to blind,
        // and 4 is the exclusion.
        int choice;
        std::optional<QString> confirmation;  // the message, none: at once
        std::optional<AccessLevel> level;     // none: exclusion
        bool fails;
        QStringList toasts;
    };
    // Owner, editor and exclusion ask for a confirmation first, while reader and blind run at
    // once. The refused cases check the failure path both with a confirmation and without one.
    const std::vector<Case> cases = {
        {"owners", 0, QStringLiteral("Give owner access level to these recipients?"), OwnerAccess, false,
         {QStringLiteral("success: Done")}},
        {"editors", 1, QStringLiteral("Give editor access level to these recipients?"), EditorAccess, false,
         {QStringLiteral("success: Done")}},
        {"readers", 2, std::nullopt, ReaderAccess, false, {QStringLiteral("success: Done")}},
        {"blind", 3, std::nullopt, BlindAccess, false, {QStringLiteral("success: Done")}},
        {"blind refused", 3, std::nullopt, BlindAccess, true, {QStringLiteral("error: An error occurred.")}},
        {"exclude", 4, QStringLiteral("This action cannot be undone."), std::nullopt, false,
         {QStringLiteral("success: Contact excluded")}},
        {"exclude refused", 4, QStringLiteral("This action cannot be undone."), std::nullopt, true,
         {QStringLiteral("error: The recipients exclusion failed.")}},
    };
    ProSharedVaultInfosScreen* screen = openWith(sample(OwnerAccess, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls.toasts->shown.clear();
        const int reloads = stories->listReloads;
        // Capturing the case by reference holds because the table outlives the loop and both
        // outcomes are replaced in every round.
        stories->proLevelOutcome = [&c](auto& call) {
            if (c.fails) call.onError(nullptr);
            else call.onSuccess();
        };
        stories->proExcludeOutcome = [&c](auto& call) {
            // The exclusion's error callback takes no argument, unlike the one for a level change.
            if (c.fails) call.onError();
            else call.onSuccess();
        };
        for (int64_t id : {4, 5, 6}) screen->onToggleRecipientSelect(id, true);
        QTest::mouseClick(screen->editButton(), Qt::LeftButton);
        testsupport::drainEvents();
        auto* shown = qobject_cast<AccessLevelDialog*>(navigator->top());
        ASSERT_NE(shown, nullptr);
        QTest::mouseClick(shown->choices()[size_t(c.choice)], Qt::LeftButton);
        testsupport::drainEvents();
        // Counted after the choice is clicked but before any confirmation, so what the counts
        // already contain depends on the case. For "owners" no call has been made yet: the count
        // is 0 and becomes 1 after the answer. For "readers" the click itself has made the third
        // call, so the count is already 3 and must stay so.
        const size_t levelCalls = stories->proLevelCalls.size();
        const size_t excludeCalls = stories->proExcludeCalls.size();
        if (c.confirmation) {
            ConfirmationDialog* asked = dialog();
            ASSERT_NE(asked, nullptr);
            QStringList texts;
            for (const QLabel* label : asked->findChildren<QLabel*>()) texts << label->text();
            EXPECT_TRUE(texts.contains(*c.confirmation)) << texts.join(u'|').toStdString();
            answer(true);
        } else {
            // Without a confirmation the choice is final, so no second dialog may follow it.
            EXPECT_EQ(dialog(), nullptr);
        }
        // The selection is a QSet and has no order, yet the call is compared with a vector, so the
        // identifiers have to arrive as 4, 5, 6.
        const std::vector<int64_t> all{4, 5, 6};
        if (c.level) {
            // Adds one only for a confirmed choice, because an unconfirmed call is already in the
            // count taken above. For that case the checks on the last call show that it was the
            // right one.
            ASSERT_EQ(stories->proLevelCalls.size(), levelCalls + (c.confirmation ? 1 : 0));
            EXPECT_EQ(stories->proLevelCalls.back().newLevel, *c.level);
            EXPECT_EQ(stories->proLevelCalls.back().recipientIds, all);
            EXPECT_EQ(stories->proLevelCalls.back().sharedVaultId, 12);
        } else {
            // The exclusion is confirmed in every case, so its call still has to come after the
            // count.
            ASSERT_EQ(stories->proExcludeCalls.size(), excludeCalls + 1);
            EXPECT_EQ(stories->proExcludeCalls.back().recipientIds, all);
        }
        EXPECT_EQ(controls.toasts->shown, c.toasts);
        // A success reloads the list once. A failure changed nothing, so it must not reload.
        EXPECT_EQ(stories->listReloads, reloads + (c.fails ? 0 : 1));
        // A success empties the selection, while a failure keeps all three recipients so that the
        // user can try again.
        EXPECT_EQ(screen->selection().size(), c.fails ? 3 : 0);
        // Clears what a failed case leaves selected, so the next one starts from nothing.
        for (int64_t id : {4, 5, 6}) screen->onToggleRecipientSelect(id, false);
    }
}

TEST_F(ProSharedVaultInfosScreenTest, TheRowMenuDisablesTheRowsLevelAndDeleteAsksFirst) {
    ProSharedVaultInfosScreen* screen = openWith(sample(OwnerAccess, false));
    // Recipient 3 is an editor, so that level is shown in brackets, disabled, and the others can
    // be chosen.
    EXPECT_EQ(entriesOf(menuOf(screen, 3)),
              (QStringList{QStringLiteral("Make owner"), QStringLiteral("-"), QStringLiteral("[Make editor]"),
                           QStringLiteral("-"), QStringLiteral("Make reader"), QStringLiteral("-"),
                           QStringLiteral("Make blind"), QStringLiteral("-"), QStringLiteral("Delete")}));
    // menuOf left the menu open, so the same menu can be inspected here and chosen from below.
    EXPECT_TRUE(ActionMenu::isDestructive(screen->openMenu()->entryLabelled(QStringLiteral("Delete"))));
    choose(screen->openMenu(), QStringLiteral("Make blind"));
    // Lowering to blind runs at once, as it does from the level dialog.
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_EQ(stories->proLevelCalls.size(), 1u);
    EXPECT_EQ(stories->proLevelCalls[0].newLevel, BlindAccess);
    // The row menu acts on its own row; nothing was selected in this test.
    EXPECT_EQ(stories->proLevelCalls[0].recipientIds, std::vector<int64_t>{3});

    choose(menuOf(screen, 5), QStringLiteral("Delete"));
    ASSERT_NE(dialog(), nullptr);
    // The title keeps its plural even though a single row is being excluded.
    EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("Exclude these recipients from shared vault?"));
    EXPECT_EQ(dialog()->confirmButton()->text(), QStringLiteral("EXCLUDE"));
    answer(false);
    EXPECT_TRUE(stories->proExcludeCalls.empty());
    // Choosing closed the first menu, so it has to be opened again for the confirmed try.
    choose(menuOf(screen, 5), QStringLiteral("Delete"));
    answer(true);
    ASSERT_EQ(stories->proExcludeCalls.size(), 1u);
    EXPECT_EQ(stories->proExcludeCalls[0].recipientIds, std::vector<int64_t>{5});
}

TEST_F(ProSharedVaultInfosScreenTest, AReaderSeesEverythingAndMayOnlyLeave) {
    std::vector<ProSharedVaultRecipientWithEmail> recipients = sample(ReaderAccess, false);
    // With the user as a reader the sample has no owner at all, so one is added to make the list
    // realistic and bring it to six recipients.
    recipients.push_back(pro(9, QStringLiteral("owner@bank.example"), OwnerAccess));
    ProSharedVaultInfosScreen* screen = openWith(recipients);
    int shownRecipients = 0;
    for (const RecipientRow& row : screen->listModel()->rows()) {
        if (row.kind != RecipientRowKind::recipient) continue;
        ++shownRecipients;
        // A reader may change nobody, the own row included; leaving goes through the button and
        // not through a row.
        EXPECT_FALSE(row.checkable);
        EXPECT_FALSE(row.hasMenu);
    }
    EXPECT_EQ(shownRecipients, 6);
    // The section titles are the texts that contain " (", as the addresses have no brackets. A
    // reader therefore sees all four sections.
    EXPECT_EQ(sections(screen).filter(QStringLiteral(" (")).size(), 4);
    // Calls the handler although the row offers no check box, so the edit button has to stay
    // hidden because of the user's rights and not merely for want of a click.
    screen->onToggleRecipientSelect(4, true);
    EXPECT_FALSE(screen->editButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->addButton()->isVisibleTo(screen));
    // The effect is there for a reader too, at full opacity, because the last-owner rule does not
    // apply.
    EXPECT_DOUBLE_EQ(qobject_cast<QGraphicsOpacityEffect*>(screen->leaveButton()->graphicsEffect())->opacity(), 1.0);

    stories->proLeaveOutcome = [](auto& call) { call.onSuccess(); };
    QTest::mouseClick(screen->leaveButton(), Qt::LeftButton);
    testsupport::drainEvents();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->confirmButton()->text(), QStringLiteral("LEAVE"));
    EXPECT_EQ(dialog()->cancelButton()->text(), QStringLiteral("CANCEL"));
    answer(true);
    ASSERT_EQ(stories->proLeaveCalls.size(), 1u);
    // The story gets the user's recipient identifier, taken from the matched row, and not a row
    // number.
    EXPECT_EQ(stories->proLeaveCalls[0].myRecipientId, 1);
    EXPECT_EQ(stories->proLeaveCalls[0].sharedVaultId, 12);
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("success: Shared vault left")});
    // A successful leave closes the screen and goes back to the vault screen, with the dialog gone
    // as well.
    EXPECT_EQ(navigator->routeNames(), (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen")}));
}

// The list runs to the page's bottom, no white band under it; the round add
// button floats over it, and with a list longer than the page the rows scroll
// up past it: scrolled to the end, it covers no row (the last row's menu
// button stays within reach). A reader has no button and no band.
TEST_F(ProSharedVaultInfosScreenTest, TheAddButtonCoversNoRowOfAListLongerThanThePage) {
    // The constants are wrapped in AccessLevel so that both elements of the braced list have one
    // type, which the loop needs to deduce it.
    for (const AccessLevel level : {AccessLevel(OwnerAccess), AccessLevel(ReaderAccess)}) {
        std::vector<ProSharedVaultRecipientWithEmail> recipients = sample(level, true);
        // Adds thirty readers to the sample's six recipients, which makes the list longer than the
        // page.
        for (int64_t id = 10; id < 40; ++id)
            recipients.push_back(pro(id, QStringLiteral("r%1@bank.example").arg(id), ReaderAccess));
        ProSharedVaultInfosScreen* screen = openWith(std::move(recipients));
        // For an owner this brings up the edit button, so the layout is measured with a selection
        // present. For a reader it shows nothing.
        screen->onToggleRecipientSelect(4, true);
        testsupport::drainEvents();
        QWidget* viewport = screen->list()->viewport();
        // The list's visible area in the screen's coordinates, to compare with the screen's
        // height.
        const QRect list(viewport->mapTo(screen, QPoint(0, 0)), viewport->size());
        // If all the rows fitted there would be nothing to scroll, and the checks below would
        // prove little.
        ASSERT_GT(screen->list()->verticalScrollBar()->maximum(), 0);
        // QRect::bottom() is the last pixel inside, height - 1 for a full fit, so this allows a
        // gap of at most three pixels.
        EXPECT_GE(list.bottom(), screen->height() - 4);
        RecipientRowList* rows = screen->list();
        rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
        testsupport::drainEvents();
        // Includes the titles and the footer, so the last row is the footer and not a recipient.
        const int count = rows->model()->rowCount();
        const QRect last = rows->visualRect(rows->model()->index(count - 1, 0));
        if (level.kind() == AccessLevel::Kind::Owner) {
            FloatingActionButton* add = screen->addButton();
            ASSERT_TRUE(add->isVisible());
            // visualRect answers in viewport coordinates, so the button is brought into them by
            // way of the screen before the two are compared.
            const QRect button(viewport->mapFrom(screen, add->mapTo(screen, QPoint(0, 0))), add->size());
            // The button must also lie wholly inside the screen, since a button pushed off the
            // page would cover no row either.
            EXPECT_TRUE(screen->rect().contains(QRect(add->mapTo(screen, QPoint(0, 0)), add->size())));
            for (int row = 0; row < count; ++row) {
                const QRect shown = rows->visualRect(rows->model()->index(row, 0));
                EXPECT_FALSE(shown.intersects(button)) << "row " << row << " at " << shown.top() << " under the button at "
                                                       << button.top();
            }
            // The band under the last row is the button's room, no more.
            EXPECT_EQ(viewport->height() - 1 - last.bottom(), FloatingActionButton::kRoom);
        } else {
            EXPECT_FALSE(screen->addButton()->isVisible());
            // The last row ends on the viewport's last pixel, so no room is kept for a button that
            // a reader does not have.
            EXPECT_EQ(last.bottom(), viewport->height() - 1);
        }
        navigator->popRoute(screen);
        testsupport::drainEvents();
    }
}

TEST_F(ProSharedVaultInfosScreenTest, TheAddButtonOpensTheAdditionAndReloadsWhenItAnswersTrue) {
    ProSharedVaultInfosScreen* screen = openWith(sample(OwnerAccess, false));
    // The round without an addition runs first and must leave the reload count alone; the second
    // one raises it by one.
    for (const bool added : {false, true}) {
        const int reloads = stories->listReloads;
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        testsupport::drainEvents();
        auto* addition = qobject_cast<ProSharedVaultRecipientAdditionScreen*>(navigator->top());
        ASSERT_NE(addition, nullptr);
        // The addition screen is handed the current recipients. "R4" finds the listed "r4", so the
        // comparison ignores case there too.
        EXPECT_TRUE(addition->isCurrentRecipient(QStringLiteral("R4@bank.example")));
        EXPECT_FALSE(addition->isCurrentRecipient(QStringLiteral("new@bank.example")));
        EXPECT_EQ(stories->candidateSharedVaultIds.back(), 12);
        // pop(true) closes the addition with the answer that someone was added, while going back
        // closes it without that answer.
        if (added) navigator->pop(true);
        else navigator->backAction();
        testsupport::drainEvents();
        EXPECT_EQ(stories->listReloads, reloads + (added ? 1 : 0));
    }
}

}  // namespace pro_sharing_test
