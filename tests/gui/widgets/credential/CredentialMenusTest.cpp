// The ⋮ menus of the credential list: the entries of each menu by level and
// sharing state, the accesses entry's decoration and screen, and what each
// entry does through the fake stories and the real dialogs, opened from the
// list by the ⋮ area, a right click and the keyboard.

#include "gui/widgets/credential/CredentialMenuActions.h"
#include "gui/widgets/credential/CredentialMenus.h"
#include "gui/widgets/credential/CredentialsView.h"

#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/search/FoldedFolders.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_state/search/VaultContentFixture.h"
#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "gui/app/Navigator.h"
#include "gui/services/ScreenFactory.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/credential/FolderPicker.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingCredentialListStories.h"
#include "support/gui/RecordingCredentialMenuStories.h"
#include "support/gui/RecordingCredentialSelectionStories.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <functional>

#include <gtest/gtest.h>

using namespace searchtest;

namespace {

using Outcome = RecordingCredentialMenuStories::Outcome;

// "Label", with " (off)" when disabled, "!" when red and "| " after a divider.
QStringList shown(const std::vector<CredentialMenuEntry>& entries) {
    // The marks are joined in a fixed order: divider, label, red, disabled. A red, disabled entry
    // after a divider therefore reads "| Delete! (off)". The tables of expected entries below
    // depend on this exact spelling, spaces included.
    QStringList lines;
    for (const CredentialMenuEntry& entry : entries)
        lines.append((entry.dividerBefore ? QStringLiteral("| ") : QString()) + entry.label +
                     (entry.red ? QStringLiteral("!") : QString()) + (entry.enabled ? QString() : QStringLiteral(" (off)")));
    return lines;
}

// Checks the pure decision function, without a window: facts go in, an ordered list of entries
// comes out. Whole lists are compared, so an extra entry, a missing one or a changed order fails
// as surely as a wrong label.
TEST(CredentialMenuEntriesTest, EachMenuShowsWhatTheLevelAndTheSharingAllow) {
    using K = CredentialMenuKind;
    struct Case {
        const char* name;
        CredentialMenuFacts facts;
        QStringList entries;
    };
    // The braces fill CredentialMenuFacts by position: kind, level, inside a shared vault,
    // selected, in a cycle, may be shared. Fields left out keep their defaults. A field inserted
    // between these would shift the meaning of the later booleans while the table still compiled.
    const Case cases[] = {
        {"a credential outside any shared vault", {K::credential, OwnerAccess, false},
         {"Edit", "Move to folder", "Select", "Share", "| Delete!"}},
        {"a selected credential", {K::credential, OwnerAccess, false, true},
         {"Edit", "Move to folder", "Unselect", "Share", "| Delete!"}},
        {"an editor in a shared folder", {K::credential, EditorAccess, true},
         {"Edit", "Move to folder (off)", "Select"}},
        {"an owner in a shared folder", {K::credential, OwnerAccess, true},
         {"Edit", "Move to folder", "Select", "| Delete!"}},
        {"a reader of a one-element shared vault", {K::sharedCredential, ReaderAccess, true},
         {"Move to folder", "Select", "| No longer receive\nthis item!"}},
        {"an editor of a one-element shared vault, selected", {K::sharedCredential, EditorAccess, true, true},
         {"Edit", "Move to folder", "Unselect", "| No longer receive\nthis item!"}},
        {"the owner of a one-element shared vault", {K::sharedCredential, OwnerAccess, true},
         {"Edit", "Move to folder", "Select", "Unshare", "Manage access", "| Delete!"}},
        {"a folder that may be shared", {K::folder, OwnerAccess, false, false, false, true},
         {"Rename", "Move to folder", "Share", "| Delete!"}},
        {"a folder holding a shared element", {K::folder, OwnerAccess, false, false, false, false},
         {"Rename", "Move to folder", "| Delete!"}},
        {"a folder in a cycle of parents", {K::folder, OwnerAccess, false, false, true, true},
         {"Rename", "Move to folder", "Share", "| Delete! (off)"}},
        {"an editor's folder in a shared vault", {K::folder, EditorAccess, true}, {"Rename", "Move to folder (off)"}},
        {"a reader's folder", {K::folder, ReaderAccess, true}, {"Rename"}},
        {"a shared-vault folder of its owner", {K::sharedFolder, OwnerAccess, true},
         {"Move to folder", "Unshare", "Rename", "Manage access", "| Delete!"}},
        {"a shared-vault folder of a reader", {K::sharedFolder, ReaderAccess, true},
         {"Move to folder", "| Leave shared vault!"}},
    };
    for (const Case& c : cases) {
        // The trace puts the case's name in the failure message. Without it, a failing comparison
        // would show only two lists and not which facts gave them.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(credentialMenuEntries(c.facts)), c.entries);
    }
    // The accesses entry opens the screen of the vault's kind; the values are the menus' own.
    CredentialMenuFacts pro{K::sharedFolder, OwnerAccess, true};
    // Set by name because the positional lists above stop before this field. The index 3 used next
    // is the fourth entry of an owner's shared-folder menu, after Move to folder, Unshare and
    // Rename, so a change in that order must be followed here.
    pro.proVault = true;
    EXPECT_EQ(credentialMenuEntries(pro)[3].accessesScreen, "ProSharedVaultInfosScreen");
    EXPECT_EQ(credentialMenuEntries(pro)[3].value, int(SharedFolderAction::manageAccesses));
    // Index 4 is the fifth entry of the owner's menu on a one-element shared vault: Edit, Move to
    // folder, Select, Unshare, Manage access. With proVault left at its default, the entry names
    // the personal vault's screen.
    EXPECT_EQ(credentialMenuEntries({K::sharedCredential, OwnerAccess, true})[4].accessesScreen,
              "PersoSharedVaultInfosScreen");
    // The fourth fact marks the element as selected, so the third entry is Unselect. Its value
    // must be that of unselect and not of select, since a menu's entry is looked up and acted on
    // by value.
    EXPECT_EQ(credentialMenuEntries({K::credential, OwnerAccess, false, true})[2].value, int(CredentialAction::unselect));
}

TEST(CredentialMenuEntriesTest, TheFrenchLabelsAreTheMenusOwn) {
    // The language must be set before credentialMenuEntries is called, because the labels come out
    // of it already translated as plain strings.
    guitest::ScopedLanguage french(AppLanguage::french);
    EXPECT_EQ(shown(credentialMenuEntries({CredentialMenuKind::sharedCredential, ReaderAccess, true})),
              (QStringList{"Déplacer dans un dossier", "Sélectionner", "| Ne plus recevoir\ncet élément!"}));
    EXPECT_EQ(shown(credentialMenuEntries({CredentialMenuKind::sharedFolder, OwnerAccess, true})),
              (QStringList{"Déplacer dans un dossier", "Annuler le partage", "Renommer", "Gérer les accès",
                           "| Supprimer!"}));
}

// An unknown count gives no badge at all, which is not the same as zero. Zero and one both give
// the exclamation mark, and from two on the badge shows the count less one: 3 recipients give
// "+2".
TEST(CredentialAccessesMenuContentTest, TheBadgeFollowsTheRecipientsCount) {
    using D = CredentialAccessesMenuContent::Decoration;
    EXPECT_EQ(CredentialAccessesMenuContent::decorationFor(std::nullopt), D{});
    EXPECT_EQ(CredentialAccessesMenuContent::decorationFor(0), (D{" ! ", ""}));
    EXPECT_EQ(CredentialAccessesMenuContent::decorationFor(1), (D{" ! ", ""}));
    EXPECT_EQ(CredentialAccessesMenuContent::decorationFor(2), (D{"", "+1"}));
    EXPECT_EQ(CredentialAccessesMenuContent::decorationFor(3), (D{"", "+2"}));
}

// The screens the menus push, recorded as "<screen>:<argument texts>".
class ScopedRecordedScreens {
public:
    // Swaps the builder of each listed screen for one that records the call. The registered
    // lambdas capture this object, so it must stay alive for as long as they are registered; the
    // destructor takes them out again.
    ScopedRecordedScreens() {
        for (const QString& name : kNames) {
            // The earlier builder is read before the new one is registered, otherwise the recorder
            // itself would be saved and later put back. Builders are pushed in the order of
            // kNames, and that shared index is the only link between a name and its saved builder.
            m_previous.push_back(ScreenFactory::builderOf(name));
            ScreenFactory::registerScreen(name, [this, name](const ScreenArguments& arguments) -> Route* {
                QStringList texts;
                for (const auto& argument : arguments.arguments())
                    texts.append(argument.name + QLatin1Char('=') + argument.displayed);
                pushed.append(name + QLatin1Char(':') + texts.join(QLatin1Char(',')));
                // The recorded text of a connector account is just "account=(value)", which
                // doesn't tell one account from another. The object itself is kept so that a test
                // can compare it. A screen without this argument gives a null pointer here and
                // leaves the last connector as it was.
                if (const auto* account = arguments.get<ConnectorAccountStatePtr>(QStringLiteral("account")))
                    connector = *account;
                // An empty page stands in for the real edition or information screen, so the
                // navigator has a route to push and the test needs nothing that the real screen
                // would load.
                return new Route(name, Route::Kind::page);
            });
        }
    }
    // Puts the registry back as it was found: a name that had a builder gets it again, and a name
    // that had none is unregistered. Skipping the second case would leave a lambda holding a
    // pointer to a destroyed object.
    ~ScopedRecordedScreens() {
        for (qsizetype i = 0; i < kNames.size(); ++i) {
            if (m_previous[size_t(i)]) ScreenFactory::registerScreen(kNames[i], m_previous[size_t(i)]);
            else ScreenFactory::unregisterScreen(kNames[i]);
        }
    }
    // Grows with each recorded screen in the order of the pushes, and is not emptied by the
    // fixture's reset(), so a test compares the whole sequence at its end.
    QStringList pushed;
    ConnectorAccountStatePtr connector;

private:
    std::vector<ScreenFactory::Builder> m_previous;
    // Defined in the class as inline static, so the list exists before the constructor runs and
    // the destructor walks the same names in the same order. A screen that isn't listed here keeps
    // its own builder and goes unrecorded.
    inline static const QStringList kNames = {"SecureCodeEditionScreen", "InternetAccountEditionScreen",
                                              "EditConnectorAccountScreen", "ProSharedVaultInfosScreen",
                                              "PersoSharedVaultInfosScreen"};
};

// Builds an account that is itself a shared vault of one element, which is what the
// sharedCredentialMenu control is for. It is not part of the published content, so tests hand it
// to the view directly instead of finding it with rowElement().
InternetAccountStatePtr sharedAccount(const QString& id, const QString& name) {
    InternetAccountState::Fields fields;
    fields.id = id;
    fields.name = name;
    fields.parentID = QStringLiteral("0_0");
    fields.isOneElementSharedVault = true;
    return std::make_shared<const InternetAccountState>(fields);
}

// The published vault holds no connector account, so tests that need one build it here. Edit takes
// this kind to its own screen with the whole object as argument, where the other kinds pass an
// identifier.
ConnectorAccountStatePtr connectorAccount(const QString& id, const QString& name) {
    ConnectorAccountState::Fields fields;
    fields.id = id;
    fields.name = name;
    fields.parentID = QStringLiteral("0_0");
    fields.url = QStringLiteral("https://partner.example");
    return std::make_shared<const ConnectorAccountState>(fields);
}

// Serves two uses: the element whose folder menu is opened, and the folder that a test returns as
// the picker's choice. Neither use requires the folder to be in the published vault.
std::shared_ptr<const FolderForDisplay> displayFolder(const QString& id, const QString& name, bool sharedVault = false,
                                                      bool cyclic = false) {
    return std::make_shared<const FolderForDisplay>(FolderForDisplay::Fields{
        .id = id, .name = name, .parentID = QStringLiteral("0_0"), .isSharedVault = sharedVault, .isCyclic = cyclic});
}

// The credentials tab over a published vault, in a window whose navigator is the current one.
class CredentialMenusTest : public VaultContentFixture {
protected:
    // The fakes are members of the fixture, so they are already in place when this runs and the
    // view is built over them. The content is published before the view exists, so its rows can be
    // there from the start.
    void SetUp() override {
        VaultContentFixture::SetUp();
        // The selection and the folded folders are reached through free functions and outlive a
        // single test. They are emptied here and again in TearDown, so a row selected or folded by
        // one test can't change the entries or rows of another.
        selectedCredentials().reset();
        foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>());
        publish(VaultContent{
            .folders = {folder("1_1", "Banks")},
            .accounts = {account("2_1", "Alpha", "0_0"), account("2_2", "Bank A", "1_1")},
            .codes = {code("3_1", "Door", "0_0")},
        });
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->makeCurrent();
        layout->addWidget(navigator);
        view = new CredentialsView;
        navigator->push(view);
        guitest::showActive(*window, QSize(800, 600));
    }
    // The window goes first, and the drain then lets deferred deletions run while the fakes are
    // still installed, since members are destroyed only after TearDown. The shared selection and
    // folds are emptied once no view is left to react. From the first line on, the navigator and
    // view pointers must not be used.
    void TearDown() override {
        window.reset();
        testsupport::drainEvents();
        selectedCredentials().reset();
        foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>());
        VaultContentFixture::TearDown();
    }

    template <class Widget>
    Widget* top() {
        // Dialogs and pickers are pushed after the menu has closed, so pending events must run
        // before the top route is read. The cast gives null when the top route is of another type,
        // which tests also use to prove that a dialog has gone.
        testsupport::drainEvents();
        return dynamic_cast<Widget*>(navigator->top());
    }
    CredentialElementStatePtr rowElement(const QString& id) {
        const int row = view->list()->listModel()->rowOf(id);
        // Gives null for an identifier that has no row in the list instead of reading the model at
        // -1. The element is the model's own object, so a test that publishes new content must
        // look it up again.
        return row < 0 ? nullptr : view->list()->listModel()->rowAt(row).element;
    }
    // Opens the menu of the element with that control and chooses an entry.
    template <class Action>
    void choose(const CredentialElementStatePtr& element, RowControl control, Action action) {
        // Goes straight to the view with an element and a control, so the element needs no row in
        // the list. This is how shared accounts, shared folders and connectors that were never
        // published still get their menus.
        view->openRowMenu(element, control, window->mapToGlobal(QPoint(100, 100)));
        // A fatal assertion in a helper returns from that helper only, and the calling test goes
        // on. A caller that would then use a dialog which never opened has to check for itself,
        // with an ASSERT on the dialog or with HasFatalFailure().
        ASSERT_NE(view->rowMenu(), nullptr);
        // The cast lets one template take the action enumerations of all four menus, and also the
        // plain int that the tables of cases store to mix them in one column.
        QAction* entry = view->rowMenu()->actionOf(int(action));
        ASSERT_NE(entry, nullptr);
        // A disabled action ignores trigger(). Without this check, choosing one would only show
        // later as a missing dialog or call, far from the cause.
        ASSERT_TRUE(entry->isEnabled());
        entry->trigger();
        testsupport::drainEvents();
    }
    // Clears only what was recorded. The outcome, levels, recipients' count, typed error and pro
    // flag of the stories stay as they were set, so a test can reset between two rounds of the
    // same case, but must set the outcome again when the next round needs another.
    void reset() {
        menu.stories->calls.clear();
        fakes.toasts->shown.clear();
        fakes.toasts->kinds.clear();
    }
    // The dialog on top answers: its confirm (true) or cancel button.
    void answer(bool confirm) {
        // For dialogs of type ConfirmationDialog, which name their two buttons. Any other dialog
        // on top makes the cast null and fails here.
        auto* dialog = top<ConfirmationDialog>();
        ASSERT_NE(dialog, nullptr);
        (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
        testsupport::drainEvents();
    }
    // For two-button dialogs whose first action refuses and second confirms. The force-deletion
    // question has the opposite order, its first action being the confirm button, so it must not
    // be answered through this helper.
    void answerDeletion(bool confirm) {
        auto* dialog = top<AppDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->actions().size(), 2u);
        dialog->actions()[confirm ? 1 : 0]->click();
        testsupport::drainEvents();
    }
    // Joins the title and the other texts with " / ", as in "Leave this shared vault? / You will
    // not be able to access it anymore." A hidden or empty title is left out. Without a dialog the
    // result is an empty string, so a comparison fails instead of crashing.
    QString dialogMessage() {
        auto* dialog = top<AppDialog>();
        if (!dialog) return {};
        QStringList texts;
        if (dialog->titleLabel() && !dialog->titleLabel()->isHidden() && !dialog->titleLabel()->text().isEmpty())
            texts.append(dialog->titleLabel()->text());
        // The search goes through all descendants, so the title has to be excluded to avoid
        // listing it twice. Other labels count only when their format is plain text: a message set
        // to rich or automatic format would be missing from the result and fail the comparison.
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label != dialog->titleLabel() && label->textFormat() == Qt::PlainText && !label->text().isEmpty())
                texts.append(label->text());
        return texts.join(QStringLiteral(" / "));
    }

    ScopedControlFakes fakes;
    ScopedCredentialListStories list;
    ScopedCredentialSelectionStories selection;
    ScopedCredentialMenuStories menu;
    // Declared after the fakes, so it is destroyed before them and no widget outlives the stories
    // it was built over.
    std::unique_ptr<QWidget> window;
    // Plain pointers into the window's widget tree: this class never deletes them, and they are
    // valid only between SetUp and the window's reset in TearDown.
    Navigator* navigator = nullptr;
    CredentialsView* view = nullptr;
};

TEST_F(CredentialMenusTest, TheListOpensARowsMenuByItsAreaARightClickAndTheKeys) {
    CredentialListView* list = view->list();
    const int row = list->listModel()->rowOf("2_1");
    ASSERT_GE(row, 0);
    const QRect rect = list->visualRect(list->listModel()->index(row));
    // The rectangle from visualRect is in the viewport's coordinates, so the click goes to the
    // viewport and not to the list. The delegate gives the place of the ⋮ within it, which keeps
    // the test independent of the row's layout.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->delegate()->controlRect(rect, row).center());
    testsupport::drainEvents();
    ASSERT_NE(view->rowMenu(), nullptr);
    EXPECT_EQ(view->rowMenu()->objectName(), "CredentialActionMenu");
    EXPECT_TRUE(view->rowMenu()->isVisible());
    view->rowMenu()->close();

    const int folderRow = list->listModel()->rowOf("1_1");
    const QPoint inFolderRow = list->visualRect(list->listModel()->index(folderRow)).center();
    // QTest's clicks deliver mouse events only, so the context menu event is built and sent by
    // hand. It carries the point twice, in the viewport to find the row and on the screen to place
    // the menu.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, inFolderRow, list->viewport()->mapToGlobal(inFolderRow));
    QApplication::sendEvent(list->viewport(), &rightClick);
    testsupport::drainEvents();
    ASSERT_NE(view->rowMenu(), nullptr);
    EXPECT_EQ(view->rowMenu()->objectName(), "FolderMenuButton");
    view->rowMenu()->close();

    list->setFocus();
    // A key press has no position, so the menu opens for the current row. The code's row is made
    // current first, after two menus were opened on other rows.
    list->setCurrentIndex(list->listModel()->index(list->listModel()->rowOf("3_1")));
    QTest::keyClick(list, Qt::Key_Menu);
    ASSERT_NE(view->rowMenu(), nullptr);
    // Five values for the five entries of an owner's unselected credential: Edit, Move to folder,
    // Select, Share and Delete. The divider before Delete adds no value to the list.
    EXPECT_EQ(view->rowMenu()->values(), (std::vector<int>{0, 1, 2, 4, 5}));
    // A QPointer becomes null if the closed menu is deleted. A raw pointer could equal the address
    // of the next menu when memory is reused, and the comparison below would then fail for no
    // reason.
    QPointer<CredentialMenuBase> first = view->rowMenu();
    view->rowMenu()->close();
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    testsupport::drainEvents();
    ASSERT_NE(view->rowMenu(), nullptr);
    EXPECT_NE(view->rowMenu(), first.data());
    EXPECT_TRUE(view->rowMenu()->isVisible());
}

// An item's menu opened from a ⋮ at the window's bottom right lies wholly
// inside the window (moved left and up), never partly outside it.
TEST_F(CredentialMenusTest, ARowMenuLiesWhollyInsideTheWindow) {
    window->resize(520, 440);
    testsupport::drainEvents();
    // A menu is a window of its own with its geometry in screen coordinates, so the window's
    // rectangle is moved to screen coordinates before the two are compared.
    const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    // In a window of 520 by 440, the point (480, 430) leaves 40 pixels to the right and 10 below,
    // so the menu must move both ways. The other two points press on one edge each: the right one,
    // then the bottom one.
    for (const QPoint at : {QPoint(480, 430), QPoint(480, 120), QPoint(20, 430)}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        view->openRowMenu(rowElement("2_1"), RowControl::credentialMenu, window->mapToGlobal(at));
        // This local name hides the fixture's member for the stories within the loop. The recorded
        // calls can't be reached here without writing this->menu.
        CredentialMenuBase* menu = view->rowMenu();
        ASSERT_NE(menu, nullptr);
        testsupport::spinUntil([menu] { return menu->isVisible(); });
        // The contents margins surround the visible card and are taken off before the check. They
        // may reach past the window's edge; the card itself may not.
        const QRect card = menu->geometry().marginsRemoved(menu->contentsMargins());
        EXPECT_TRUE(windowRect.contains(card)) << card.x() << "," << card.y() << " " << card.width() << "x" << card.height();
        menu->close();
        testsupport::drainEvents();
    }
}

TEST_F(CredentialMenusTest, TheChosenActionRunsOnceTheMenuClosedAndItsDialogIsTheActiveOne) {
    view->openRowMenu(rowElement("2_1"), RowControl::credentialMenu, window->mapToGlobal(QPoint(100, 100)));
    CredentialMenuBase* opened = view->rowMenu();
    ASSERT_NE(opened, nullptr);
    // Down to Delete (past the divider), then Enter.
    opened->setActiveAction(opened->actionOf(int(CredentialAction::share)));
    // One press must go from Share to Delete. If the divider took a stop of its own, the active
    // action checked next would not be Delete and Return would choose nothing.
    QTest::keyClick(opened, Qt::Key_Down);
    EXPECT_EQ(opened->activeAction(), opened->actionOf(int(CredentialAction::delete_)));
    QTest::keyClick(opened, Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_FALSE(opened->isVisible());
    auto* dialog = top<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The dialog is the top route of the window and holds its focus.
    EXPECT_EQ(navigator->top(), dialog);
    ASSERT_NE(window->focusWidget(), nullptr);
    EXPECT_TRUE(dialog->isAncestorOf(window->focusWidget()));
    EXPECT_EQ(dialogMessage(), "Delete this item?");
    // The full list of calls shows that the level was read once, for the menu, and that the story
    // started once. There is no "confirmed:" record yet, because the dialog is still waiting for
    // its answer.
    EXPECT_EQ(menu.stories->calls, (QStringList{"accessLevel:2_1", "storyDeleteCredential:2_1"}));
}

// The screen depends on the element's type and not on the menu it was opened from. An account, a
// code and a connector all use the credential menu and reach three different screens, while an
// account alone in a shared vault uses another menu and reaches the account's screen.
TEST_F(CredentialMenusTest, EditPushesTheEditionScreenOfTheKind) {
    ScopedRecordedScreens screens;
    const auto connector = connectorAccount("4_1", "Partner");
    choose(rowElement("2_1"), RowControl::credentialMenu, CredentialAction::edit);
    choose(rowElement("3_1"), RowControl::credentialMenu, CredentialAction::edit);
    choose(connector, RowControl::credentialMenu, CredentialAction::edit);
    choose(sharedAccount("sv1/2_9", "Shared"), RowControl::sharedCredentialMenu, SharedCredentialAction::edit);
    EXPECT_EQ(screens.pushed, (QStringList{"InternetAccountEditionScreen:id=2_1", "SecureCodeEditionScreen:id=3_1",
                                           "EditConnectorAccountScreen:account=(value)",
                                           "InternetAccountEditionScreen:id=sv1/2_9"}));
    // Compares shared pointers, so it holds only if the very object given to the menu reached the
    // screen; an equal copy would fail. The fourth push had no connector argument and so left this
    // value in place.
    EXPECT_EQ(screens.connector, connector);
}

TEST_F(CredentialMenusTest, TheAccessesEntryIsDecoratedAndPushesTheInformationScreenOfTheVaultKind) {
    ScopedRecordedScreens screens;
    const auto shared = sharedAccount("sv1/2_9", "Shared <b>x</b>");
    // One count for each kind of badge: unknown gives none, 1 gives the exclamation mark, and 3
    // gives "+2", the recipients beyond the first.
    const std::pair<std::optional<int64_t>, QString> counts[] = {{std::nullopt, ""}, {1, " ! "}, {3, "+2"}};
    for (const auto& [count, decoration] : counts) {
        // The count is set before the menu opens, and each round opens a new menu, so every badge
        // is read from an entry built with its own count.
        menu.stories->recipientCount->setValue(count);
        view->openRowMenu(shared, RowControl::sharedCredentialMenu, window->mapToGlobal(QPoint(10, 10)));
        QAction* accesses = view->rowMenu()->actionOf(int(SharedCredentialAction::manageAccesses));
        ASSERT_NE(accesses, nullptr);
        // The accesses entry draws itself with a widget of its own, so its caption and badge are
        // read from the labels inside and not from the action's text. The cast is unchecked and
        // relies on this entry being a QWidgetAction.
        auto* row = static_cast<QWidgetAction*>(accesses)->defaultWidget();
        QStringList texts;
        // A label without text is listed by its accessible name, so it still takes a place in the
        // list. With an unknown count the list is exactly an empty string and "Manage access",
        // which proves that no badge label was added.
        for (const QLabel* label : row->findChildren<QLabel*>())
            texts.append(label->text().isEmpty() ? label->accessibleName() : label->text());
        SCOPED_TRACE(texts.join('|').toStdString());
        EXPECT_TRUE(texts.contains("Manage access"));
        if (!decoration.isEmpty()) EXPECT_TRUE(texts.contains(decoration.trimmed()));
        else EXPECT_EQ(texts, (QStringList{"", "Manage access"}));
        view->rowMenu()->close();
    }
    choose(shared, RowControl::sharedCredentialMenu, SharedCredentialAction::manageAccesses);
    // Switched between the two choices, so the first opens the personal vault's screen and the
    // second the Pro vault's. The name holding "<b>" must arrive as it was typed, neither escaped
    // nor stripped.
    menu.stories->pro = true;
    choose(displayFolder("sv2/0_0", "Team", true), RowControl::sharedFolderMenu, SharedFolderAction::manageAccesses);
    EXPECT_EQ(screens.pushed, (QStringList{"PersoSharedVaultInfosScreen:id=sv1/2_9,name=Shared <b>x</b>",
                                           "ProSharedVaultInfosScreen:id=sv2/0_0,name=Team"}));
}

TEST_F(CredentialMenusTest, SelectAndUnselectFollowTheSelectionByIdentifier) {
    choose(rowElement("2_1"), RowControl::credentialMenu, CredentialAction::select);
    // A null value would mean that nothing had been published to the selection, so the test stops
    // here before it goes on to compare the selection's content.
    ASSERT_TRUE(selectedCredentials().valueNotifier.value());
    EXPECT_TRUE(isCredentialSelected(rowElement("2_1"), selectedCredentials().valueNotifier.value()));
    // A new model of the same element is recognised as selected.
    const auto again = account("2_1", "Alpha", "0_0");
    view->openRowMenu(again, RowControl::credentialMenu, window->mapToGlobal(QPoint(10, 10)));
    EXPECT_NE(view->rowMenu()->actionOf(int(CredentialAction::unselect)), nullptr);
    // The two entries exclude each other: a menu showing both would leave the user to guess the
    // row's state, so the absence of Select is checked as well as the presence of Unselect.
    EXPECT_EQ(view->rowMenu()->actionOf(int(CredentialAction::select)), nullptr);
    view->rowMenu()->close();
    choose(again, RowControl::credentialMenu, CredentialAction::unselect);
    EXPECT_FALSE(isCredentialSelected(again, selectedCredentials().valueNotifier.value()));
}

// The story is recorded as soon as Delete is chosen and then records the answer, so a refusal
// still leaves two calls. What tells the cases apart is the toast: none after a refusal, and
// otherwise one that depends on the outcome.
TEST_F(CredentialMenusTest, DeletionOfACredentialByEveryAnswer) {
    struct Case {
        const char* name;
        Outcome outcome;
        bool confirm;
        QStringList calls;
        QStringList toasts;
    };
    const Case cases[] = {
        {"confirmed", Outcome::success, true, {"storyDeleteCredential:2_1", "confirmed:true"}, {"success: Credential deleted"}},
        {"refused", Outcome::success, false, {"storyDeleteCredential:2_1", "confirmed:false"}, {}},
        {"failed", Outcome::error, true, {"storyDeleteCredential:2_1", "confirmed:true"},
         {"error: Cannot delete this credential"}},
        {"pending at the partner", Outcome::deletionPending, true, {"storyDeleteCredential:2_1", "confirmed:true"},
         {"other: The account deletion on the website is in process. This item will be deleted from your vault soon."}},
        {"denied by the partner", Outcome::deletionDenied, true, {"storyDeleteCredential:2_1", "confirmed:true"},
         {"other: The account deletion on the website was refused. Please contact your site administrator."}},
        {"cancelled by the partner", Outcome::deletionCanceled, true, {"storyDeleteCredential:2_1", "confirmed:true"},
         {"other: The account deletion on the website was cancelled. Please contact your site administrator."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        menu.stories->outcome = c.outcome;
        choose(rowElement("2_1"), RowControl::credentialMenu, CredentialAction::delete_);
        EXPECT_EQ(dialogMessage(), "Delete this item?");
        answerDeletion(c.confirm);
        // Opening the menu reads the access level and records it. That read is not part of the
        // deletion, so it is taken out before the calls are compared.
        menu.stories->calls.removeAll("accessLevel:2_1");
        EXPECT_EQ(menu.stories->calls, c.calls);
        EXPECT_EQ(fakes.toasts->shown, c.toasts);
        // Relies on the order of the Outcome enumeration: the three partner outcomes must come at
        // or after deletionPending, and success and error before it. The refused case shows no
        // toast, so it would fail here if success were moved behind.
        if (c.outcome >= Outcome::deletionPending) {
            EXPECT_EQ(fakes.toasts->kinds, std::vector<TessarynNotifications::Kind>{TessarynNotifications::Kind::warning});
        }
    }
    // A key inside: only the refusal dialog, nothing asked.
    reset();
    menu.stories->outcome = Outcome::totpForbidden;
    choose(rowElement("2_1"), RowControl::credentialMenu, CredentialAction::delete_);
    EXPECT_EQ(dialogMessage(), "Deletion forbidden / You cannot delete an internet account with a TOTP key. You must "
                               "manually remove the TOTP key before.");
    EXPECT_TRUE(fakes.toasts->shown.isEmpty());
    // The refusal is closed by its last action. A null result afterwards shows that no deletion
    // question was waiting under it.
    top<AppDialog>()->actions().back()->click();
    testsupport::drainEvents();
    EXPECT_EQ(top<AppDialog>(), nullptr);
}

// Three ways out of the second question, and only one deletes. Escape must record the same
// "force:false" as the refusing button, so leaving the dialog without choosing counts as a no.
TEST_F(CredentialMenusTest, TheForceQuestionDeletesOnlyOnItsRedFirstButtonTheRefusalNeverInTheMainColour) {
    const auto connector = connectorAccount("4_1", "Partner");
    enum class Answer { force, keep, escape };
    const std::pair<Answer, QString> answers[] = {{Answer::force, "force:true"}, {Answer::keep, "force:false"},
                                                  {Answer::escape, "force:false"}};
    for (const auto& [given, recorded] : answers) {
        SCOPED_TRACE(recorded.toStdString());
        reset();
        menu.stories->outcome = Outcome::forceDeletion;
        choose(connector, RowControl::credentialMenu, CredentialAction::delete_);
        // Answers the usual deletion question first. Only after this yes does the story, with this
        // outcome, ask the second question, which is a ConfirmationDialog and is read separately
        // below.
        answerDeletion(true);
        auto* dialog = top<ConfirmationDialog>();
        ASSERT_NE(dialog, nullptr);
        // Its message is its title; the refusal is a flat dark button, the default, never in the main colour.
        EXPECT_EQ(dialog->titleLabel()->text(), "The account deletion on the website failed.");
        ASSERT_EQ(dialog->actions().size(), 2u);
        // The deleting button comes first but the refusal is the default one, so a quick Return
        // does not force the deletion. Position and default are checked apart because changing one
        // would not change the other.
        EXPECT_EQ(dialog->actions()[0], dialog->confirmButton());
        EXPECT_EQ(dialog->defaultButton(), dialog->cancelButton());
        EXPECT_EQ(dialog->confirmButton()->text(), "FORCE DELETION");
        EXPECT_EQ(dialog->cancelButton()->text(), "DO NOT DELETE");
        EXPECT_TRUE(dialog->confirmButton()->styleSheet().contains("#E53E3E", Qt::CaseInsensitive));
        EXPECT_EQ(dialog->cancelButton()->property("dialogAction").toString(), "secondary");
        EXPECT_FALSE(dialog->cancelButton()->styleSheet().contains(TessarynColors::primary.name()));
        if (given == Answer::force) dialog->confirmButton()->click();
        else if (given == Answer::keep) dialog->cancelButton()->click();
        else QTest::keyClick(dialog, Qt::Key_Escape);
        testsupport::drainEvents();
        EXPECT_TRUE(menu.stories->calls.contains(recorded));
        // The comparison works both ways: "deleted:4_1" must be recorded after the forced answer
        // and must be absent after the other two.
        EXPECT_EQ(menu.stories->calls.contains("deleted:4_1"), given == Answer::force);
        EXPECT_TRUE(fakes.toasts->shown.isEmpty());
    }
}

// Each move goes through the folder picker, which the test answers by popping it with a value. The
// toast then depends on the outcome and on the element's type, so an account and a code have
// different words for the same result.
TEST_F(CredentialMenusTest, MovesShowTheirToastsByKindAndTheWriteAccessInformation) {
    struct Case {
        const char* name;
        QString id;
        Outcome outcome;
        QString toast;
    };
    const Case cases[] = {
        {"an account", "2_1", Outcome::success, "success: Account moved"},
        {"a code", "3_1", Outcome::success, "success: Secure code moved"},
        {"a code that could not move", "3_1", Outcome::error, "error: Cannot move code"},
        {"an account that could not move", "2_1", Outcome::error, "error: Cannot move account"},
        {"a target without write access", "2_1", Outcome::noWriteAccess,
         "other: You do not have write access to this shared vault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        menu.stories->outcome = c.outcome;
        choose(rowElement(c.id), RowControl::credentialMenu, CredentialAction::move);
        auto* picker = top<Route>();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->routeName(), "_FolderList");
        // The result travels in a std::any, which gives its content back only for the exact type
        // stored. The type is therefore spelled out as FolderForDisplayPtr instead of being left
        // to deduction.
        navigator->pop(std::make_any<FolderForDisplayPtr>(displayFolder("1_1", "Banks")));
        testsupport::drainEvents();
        EXPECT_TRUE(menu.stories->calls.contains("picked:1_1"));
        EXPECT_EQ(fakes.toasts->shown, QStringList{c.toast});
    }
    // A move between vaults not done at once: its own message, as a warning.
    const std::pair<std::shared_ptr<TessarynException>, QString> unfinished[] = {
        {std::make_shared<MoveFinishedAtNextSynchronisationException>(),
         "other: The server did not confirm the move: the element will be moved at the next synchronization."},
        {std::make_shared<MoveRefusedElementKeptException>(),
         "other: The move was refused: the element stays where it was."},
    };
    for (const auto& [error, toast] : unfinished) {
        // Runs each message for a folder and for an account, as they are moved from two different
        // menus. The wording must be the same for both, because it comes from the exception and
        // not from the kind of element.
        for (const bool folder : {false, true}) {
            SCOPED_TRACE(toast.toStdString());
            reset();
            menu.stories->outcome = Outcome::moveUnfinished;
            // The outcome only says that the move did not finish; the exception stored here
            // decides which message is shown. Both have to be set before the menu's entry is
            // chosen.
            menu.stories->typedError = error;
            if (folder) choose(rowElement("1_1"), RowControl::folderMenu, FolderAction::move);
            else choose(rowElement("2_1"), RowControl::credentialMenu, CredentialAction::move);
            ASSERT_EQ(top<Route>()->routeName(), "_FolderList");
            navigator->pop(std::make_any<FolderForDisplayPtr>(displayFolder("1_9", "Other")));
            testsupport::drainEvents();
            EXPECT_EQ(fakes.toasts->shown, QStringList{toast});
            EXPECT_EQ(fakes.toasts->kinds, std::vector<TessarynNotifications::Kind>{TessarynNotifications::Kind::warning});
        }
    }
    // A folder a non-owner would take out of its shared vault.
    reset();
    menu.stories->outcome = Outcome::cannotLeave;
    choose(rowElement("1_1"), RowControl::folderMenu, FolderAction::move);
    ASSERT_EQ(top<Route>()->routeName(), "_FolderList");
    navigator->pop(std::make_any<FolderForDisplayPtr>(displayFolder("1_9", "Other")));
    testsupport::drainEvents();
    EXPECT_EQ(fakes.toasts->shown, QStringList{"other: You cannot move elements out of this shared vault"});
    // This message is information and not a warning, unlike the unfinished moves above. The text
    // alone would not show the difference, since both kinds are recorded with the prefix "other:".
    EXPECT_EQ(fakes.toasts->kinds, std::vector<TessarynNotifications::Kind>{TessarynNotifications::Kind::info});
    // A closed picker ends it.
    reset();
    choose(rowElement("1_1"), RowControl::folderMenu, FolderAction::move);
    ASSERT_EQ(top<Route>()->routeName(), "_FolderList");
    // A pop without a value is how a closed picker looks to the story. The outcome is still
    // cannotLeave from the step above, as reset() does not touch it, so the empty list of toasts
    // also shows that the story ended before reaching it.
    navigator->pop();
    testsupport::drainEvents();
    EXPECT_TRUE(menu.stories->calls.contains("picked:none"));
    EXPECT_TRUE(fakes.toasts->shown.isEmpty());
}

TEST_F(CredentialMenusTest, RenamingCallsTheStoryOnlyForAnotherName) {
    const auto shared = displayFolder("sv2/0_0", "Team", true);
    struct Case {
        const char* name;
        CredentialElementStatePtr folder;
        RowControl control;
        int action;
        QString typed;
        QStringList calls;
        QStringList toasts;
    };
    // The typed text is added to the current name: "Banks" and " 2" give "Banks 2", and "Team" and
    // "!" give "Team!". Typing nothing returns the name as it was, which must cause neither a call
    // nor a toast. The action is an int, so that folder and shared-folder actions fit one column.
    const Case cases[] = {
        {"the same name", rowElement("1_1"), RowControl::folderMenu, int(FolderAction::rename), "", {}, {}},
        {"another name", rowElement("1_1"), RowControl::folderMenu, int(FolderAction::rename), " 2",
         {"storyRenameFolder:1_1=Banks 2"}, {"success: Folder edited"}},
        {"a shared vault", shared, RowControl::sharedFolderMenu, int(SharedFolderAction::rename), "!",
         {"storyRenameSharedVault:sv2/0_0=Team!"}, {"success: Folder edited"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        choose(c.folder, c.control, c.action);
        auto* dialog = top<TextEditDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->field()->text(), c.folder->name());
        // Moves the cursor to the end without extending a selection. If the field opened with its
        // text selected, typing would replace the name instead of adding to it.
        dialog->field()->lineEdit()->end(false);
        QTest::keyClicks(dialog->field()->lineEdit(), c.typed);
        QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
        testsupport::drainEvents();
        // Drops what opening a folder's menu records: its level, whether it may be shared and its
        // recipients' count. What is left is the renaming alone, which must be an empty list for
        // the unchanged name.
        menu.stories->calls.removeIf([](const QString& call) { return call.startsWith("accessLevel:") || call.startsWith("canShareFolder:") ||
                   call.startsWith("watchRecipientCount:");
        });
        EXPECT_EQ(menu.stories->calls, c.calls);
        EXPECT_EQ(fakes.toasts->shown, c.toasts);
    }
}

// A rename, a deletion or a move that the machine refuses to write (a full
// disk, a read-only file system) says why, in the words of every change that
// could not be saved, with the system's reason in the sentence's case.
TEST_F(CredentialMenusTest, AChangeTheMachineRefusesToWriteGivesTheSystemsReason) {
    // Each case is a function, because the actions need different steps after the entry is chosen:
    // typing a name, answering a question or picking a folder. The check after them is the same
    // for all.
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // The assertion returns from this lambda only, so with another route on top nothing is popped
    // and the comparison of toasts fails afterwards. The cases copy the lambda, which holds
    // nothing but the fixture's pointer.
    const auto pick = [this] {
        ASSERT_EQ(top<Route>()->routeName(), "_FolderList");
        navigator->pop(std::make_any<FolderForDisplayPtr>(displayFolder("1_9", "Other")));
        testsupport::drainEvents();
    };
    const Case cases[] = {
        {"a folder renamed",
         [this] {
             choose(rowElement("1_1"), RowControl::folderMenu, FolderAction::rename);
             auto* dialog = top<TextEditDialog>();
             ASSERT_NE(dialog, nullptr);
             QTest::keyClicks(dialog->field()->lineEdit(), QStringLiteral(" 2"));
             QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
             testsupport::drainEvents();
         }},
        {"a credential deleted",
         [this] {
             choose(rowElement("2_1"), RowControl::credentialMenu, CredentialAction::delete_);
             answerDeletion(true);
         }},
        {"a folder deleted",
         [this] {
             choose(rowElement("1_1"), RowControl::folderMenu, FolderAction::delete_);
             answerDeletion(true);
         }},
        {"an account moved",
         [this, pick] {
             choose(rowElement("2_1"), RowControl::credentialMenu, CredentialAction::move);
             pick();
         }},
        {"a code moved",
         [this, pick] {
             choose(rowElement("3_1"), RowControl::credentialMenu, CredentialAction::move);
             pick();
         }},
        {"a folder moved",
         [this, pick] {
             choose(rowElement("1_1"), RowControl::folderMenu, FolderAction::move);
             pick();
         }},
    };
    struct Language {
        AppLanguage language;
        // Written with a capital, as a system gives it, while the expected toast continues its
        // sentence in lower case: "No space left on device" becomes "no space left on device". The
        // French reason begins with a letter that changes case in the same way.
        QString reason;
        QString toast;
    };
    const Language languages[] = {
        {AppLanguage::english, QStringLiteral("No space left on device"),
         QStringLiteral("error: Could not save on this device: no space left on device.")},
        {AppLanguage::french, QStringLiteral("Système de fichiers accessible en lecture seulement"),
         QStringLiteral("error: Enregistrement impossible sur cet appareil\u00A0: système de fichiers accessible en "
                        "lecture seulement.")},
    };
    for (const Language& language : languages) {
        guitest::ScopedLanguage scoped(language.language);
        // Six actions in two languages make twelve rounds, each expecting exactly one toast.
        // Comparing the whole list also catches an action that would add its own failure message
        // to the shared one.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            reset();
            menu.stories->outcome = Outcome::notSaved;
            menu.stories->notSavedReason = language.reason;
            c.act();
            EXPECT_EQ(fakes.toasts->shown, QStringList{language.toast});
        }
    }
    // Any other failure keeps the action's own words.
    reset();
    // The last reason is still set in the stories, since only the outcome changes here. The toast
    // must nevertheless be the deletion's own, which shows that the outcome decides and not a
    // leftover reason.
    menu.stories->outcome = Outcome::error;
    choose(rowElement("2_1"), RowControl::credentialMenu, CredentialAction::delete_);
    answerDeletion(true);
    EXPECT_EQ(fakes.toasts->shown, QStringList{"error: Cannot delete this credential"});
}

// Sharing asks two questions in a row, and each can end it. The test goes through both, then stops
// at the second for a credential and at the first for a folder.
TEST_F(CredentialMenusTest, SharingAsksTheConfirmationThenTheDisplayNameInAPersonalVault) {
    // A credential: the confirmation, then the name pre-filled with the vault's; the toasts stay English.
    for (AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        guitest::ScopedLanguage scoped(language);
        reset();
        choose(rowElement("2_1"), RowControl::credentialMenu, CredentialAction::share);
        EXPECT_EQ(dialogMessage(), language == AppLanguage::english
                                       ? "Are you sure you want to share this credential?"
                                       : "Êtes-vous sûr de vouloir partager cet identifiant\u00A0?");
        answer(true);
        auto* name = top<TextEditDialog>();
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->field()->text(), "My vault");
        QTest::keyClick(name->field()->lineEdit(), Qt::Key_Return);
        testsupport::drainEvents();
        // The expected toast is the same in both rounds, although the question before it was
        // translated. Translating the toast would make the French round fail here.
        EXPECT_EQ(fakes.toasts->shown, QStringList{"success: Credential successfully shared"});
    }
    // Closing the name dialog ends the story silently.
    reset();
    choose(rowElement("2_1"), RowControl::credentialMenu, CredentialAction::share);
    answer(true);
    // Escape closes the name dialog without a name, which the story records as "name:none".
    // Nothing was shared at this point, so no success or failure may be shown.
    QTest::keyClick(top<TextEditDialog>()->field()->lineEdit(), Qt::Key_Escape);
    testsupport::drainEvents();
    EXPECT_TRUE(menu.stories->calls.contains("name:none"));
    EXPECT_TRUE(fakes.toasts->shown.isEmpty());

    // A folder: its name quoted in the question, as plain text, in both languages.
    publish(VaultContent{.folders = {folder("1_1", "<b>x</b>")}});
    for (AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        guitest::ScopedLanguage scoped(language);
        reset();
        choose(rowElement("1_1"), RowControl::folderMenu, FolderAction::share);
        EXPECT_EQ(dialogMessage(), language == AppLanguage::english ? "Share folder \"<b>x</b>\"?"
                                                                     : "Partager le dossier \"<b>x</b>\"\u00A0?");
        answer(false);
        EXPECT_TRUE(menu.stories->calls.contains("confirmed:false"));
        // The name is asked only after a yes. If the dialog were reached after a refusal, the
        // story would go on to ask for a name that the user no longer wants to give.
        EXPECT_FALSE(menu.stories->calls.contains("name:none"));
    }
    // A system failure shows its translation alone.
    reset();
    menu.stories->outcome = Outcome::typedError;
    choose(rowElement("1_1"), RowControl::folderMenu, FolderAction::share);
    answer(true);
    QTest::keyClick(top<TextEditDialog>()->field()->lineEdit(), Qt::Key_Return);
    testsupport::drainEvents();
    // Only the translated reason is shown, with nothing before it. The unshare and delete actions
    // put their own words first, as in "Cannot unshare credential: This vault is locked."
    EXPECT_EQ(fakes.toasts->shown, QStringList{"error: This vault is locked."});
}

TEST_F(CredentialMenusTest, UnshareLeaveAndSharedDeletionsTellTheirOutcomes) {
    const auto shared = sharedAccount("sv1/2_9", "Shared");
    const auto vault = displayFolder("sv2/0_0", "Team", true);
    const auto received = sharedAccount("sv3/2_8", "Received");
    const auto joined = displayFolder("sv4/0_0", "Joined", true);
    // Leaving is offered to a reader, while an owner gets Unshare and Delete instead. The levels
    // must be set before these menus open, or choose() would not find the leave action and would
    // fail.
    menu.stories->levels["sv3/2_8"] = ReaderAccess;
    menu.stories->levels["sv4/0_0"] = ReaderAccess;
    // Unshare: a red OK; a system failure adds its translation, in both languages.
    for (AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        guitest::ScopedLanguage scoped(language);
        reset();
        // Set inside the loop after reset(), which leaves the outcome alone. Both languages go
        // through the same failure, so the action's words and the reason must both be translated
        // in the French toast.
        menu.stories->outcome = Outcome::typedError;
        choose(shared, RowControl::sharedCredentialMenu, SharedCredentialAction::unshare);
        auto* dialog = top<ConfirmationDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->confirmButton()->text(), "OK");
        EXPECT_TRUE(dialog->confirmButton()->styleSheet().contains("#E53E3E", Qt::CaseInsensitive));
        answer(true);
        EXPECT_EQ(fakes.toasts->shown, QStringList{language == AppLanguage::english
                                                       ? "error: Cannot unshare credential: This vault is locked."
                                                       : "error: Impossible d'annuler le partage\u00A0: Ce coffre-fort est verrouillé."});
    }
    struct Case {
        const char* name;
        CredentialElementStatePtr element;
        RowControl control;
        int action;
        Outcome outcome;
        QString question;
        QStringList toasts;
    };
    // Each row gives the question and the toast expected after a yes; the refusal expects no toast
    // whatever the outcome. The questions with two parts are written as dialogMessage() joins
    // them, the title first.
    const Case cases[] = {
        {"unshare a folder", vault, RowControl::sharedFolderMenu, int(SharedFolderAction::unshare), Outcome::success,
         "Unshare this credential? / It will be deleted for all recipients", {"success: Credential unshared"}},
        {"unshare, unexpected failure", shared, RowControl::sharedCredentialMenu, int(SharedCredentialAction::unshare),
         Outcome::error, "Unshare this credential? / It will be deleted for all recipients",
         {"error: An error occurred."}},
        {"leave an item", received, RowControl::sharedCredentialMenu, int(SharedCredentialAction::leave), Outcome::success,
         "No longer receive this item?", {"success: You no longer receive this item"}},
        {"leave an item, failed", received, RowControl::sharedCredentialMenu, int(SharedCredentialAction::leave),
         Outcome::error, "No longer receive this item?", {"error: Cannot unsubscribe"}},
        {"delete a shared item", shared, RowControl::sharedCredentialMenu, int(SharedCredentialAction::delete_),
         Outcome::typedError, "Delete this shared credential? / It will be deleted for all recipients",
         {"error: Cannot delete this shared credential: This vault is locked."}},
        {"leave a shared vault", joined, RowControl::sharedFolderMenu, int(SharedFolderAction::leave), Outcome::success,
         "Leave this shared vault? / You will not be able to access it anymore.", {"success: Shared vault left"}},
        {"delete a shared vault", vault, RowControl::sharedFolderMenu, int(SharedFolderAction::delete_),
         Outcome::success, "Delete this shared folder? / This folder and all its content will be deleted for all recipients.",
         {"success: Shared folder deleted"}},
        {"delete a shared vault, failed", vault, RowControl::sharedFolderMenu, int(SharedFolderAction::delete_),
         Outcome::typedError, "Delete this shared folder? / This folder and all its content will be deleted for all recipients.",
         {"error: Cannot delete shared folder: This vault is locked."}},
        {"delete a folder", rowElement("1_1"), RowControl::folderMenu, int(FolderAction::delete_), Outcome::success,
         "Delete this folder? / All the associated data will be deleted forever",
         {"success: Folder and associated data deleted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused: nothing happens.
        reset();
        // Set once for both rounds of the case. In the refused round even a failing outcome must
        // stay unseen, as the story may not get that far.
        menu.stories->outcome = c.outcome;
        choose(c.element, c.control, c.action);
        // The assertions in choose() end only that helper. This check ends the test when one of
        // them failed, before the dialog that was never opened is read.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(dialogMessage(), c.question);
        ASSERT_NE(top<AppDialog>(), nullptr);
        // These dialogs, deletions and confirmations alike, have their refusal first, so one index
        // serves the whole table.
        top<AppDialog>()->actions()[0]->click();
        testsupport::drainEvents();
        EXPECT_TRUE(fakes.toasts->shown.isEmpty());
        // The calls are joined because a record carries the element's identifier after the story's
        // name, so an exact match on "storyLeave" would find nothing. Unlike a deletion, whose
        // story is recorded before the answer, leaving must not have started after a no.
        EXPECT_FALSE(menu.stories->calls.join(',').contains("storyLeave"));
        // Confirmed: the story's outcome.
        reset();
        // Opens a new menu and dialog for the same element, since the refusal closed the first.
        // The outcome set above still holds, because reset() clears only the records.
        choose(c.element, c.control, c.action);
        ASSERT_NE(top<AppDialog>(), nullptr);
        top<AppDialog>()->actions()[1]->click();
        testsupport::drainEvents();
        EXPECT_EQ(fakes.toasts->shown, c.toasts);
    }
    // A key inside a shared vault or folder: the folder's refusal.
    reset();
    menu.stories->outcome = Outcome::totpForbidden;
    choose(vault, RowControl::sharedFolderMenu, SharedFolderAction::delete_);
    // The wording speaks of the folder that contains the account, unlike the refusal for a single
    // credential. The dialog stays open at the end of the test and goes with the window in
    // TearDown.
    EXPECT_EQ(dialogMessage(), "Deletion forbidden / This folder contains an internet account with a TOTP key, which "
                               "you cannot delete. You must manually remove the TOTP key before.");
}

TEST_F(CredentialMenusTest, TheDisabledEntriesOfTheDecisionsAreListedButCannotBeChosen) {
    // Editor access must be known before the menu opens, since the entries are decided then.
    // Together with a parent inside a shared vault it turns Move to folder off, as in the table of
    // the first test.
    menu.stories->levels["sv1/2_1"] = EditorAccess;
    const auto inShared = account("sv1/2_1", "Inside", "sv1/0_0");
    // The menu is opened on the view directly and not through choose(), which insists on an
    // enabled entry and would fail on the very state this test looks for.
    view->openRowMenu(inShared, RowControl::credentialMenu, window->mapToGlobal(QPoint(10, 10)));
    QAction* move = view->rowMenu()->actionOf(int(CredentialAction::move));
    ASSERT_NE(move, nullptr);
    EXPECT_FALSE(move->isEnabled());
    view->rowMenu()->close();
    view->openRowMenu(displayFolder("1_5", "Loop", false, true), RowControl::folderMenu, window->mapToGlobal(QPoint(10, 10)));
    QAction* remove = view->rowMenu()->actionOf(int(FolderAction::delete_));
    // Finding the action is part of the rule: the entry stays listed and is only turned off, so a
    // missing one would be a failure too.
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled());
    // Disabled and destructive are separate marks. The entry keeps its red meaning while it can't
    // be chosen, like "| Delete! (off)" in the table of entries.
    EXPECT_TRUE(ActionMenu::isDestructive(remove));
}

}  // namespace
