// The vault settings screen, the password screen, the forgotten-password
// section and the contact picker, driven through the recording stories.

#include "gui/pages/settings/VaultPassword.h"
#include "gui/pages/settings/VaultSettingsScreen.h"
#include "gui/pages/trusted_contacts/TrustedContactPicker.h"

#include "business_logic/business_state/contacts/TrustedContacts.h"
#include "business_logic/business_state/exceptions/Exceptions.h"
#include "business_logic/business_state/vault_values/VaultValues.h"
#include "business_logic/stories/security_features/autolock/AutolockDelays.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/settings/SettingsTestSupport.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/FitTitleLabel.h"
#include "gui/widgets/MessageBoxes.h"
#include "gui/widgets/SettingsEntry.h"
#include "gui/widgets/TextFields.h"
#include "support/QtPrinters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFontInfo>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace vault_settings_test {
namespace {

using namespace settingstest;

// The fake personal vault whose hasPassword() is false. openVault puts it in slot 1 for the layout
// without a password, and the removal test swaps it in to play a vault whose password has just
// gone. The inherited constructors let std::make_shared build it straight from a
// PersoVaultPublicDescription.
class NoPasswordOrchestrator : public FakePersoOrchestrator {
public:
    using FakePersoOrchestrator::FakePersoOrchestrator;
    bool hasPassword() const override { return false; }
};

// The two flags are independent: a contact can be pending and hold a backup at once, as Ben does
// in the "all pending" case, where he still doesn't count as a trusted contact.
TrustedContactState contact(const QString& id, const QString& name, bool pending, bool protecting) {
    TrustedContactState state;
    state.id = id;
    state.name = name;
    state.invitationPending = pending;
    state.hasMyMasterPasswordBackup = protecting;
    return state;
}

// Adds to the shared fixture three known vaults and helpers for the dialogs and entries. The tests
// follow one pattern: openVault, push a screen, press something, drain the events, then compare
// the calls recorded by the stories and the toasts.
class VaultSettingsTest : public SettingsScreensTest {
protected:
    // These states are reached through free functions and outlive the fixture, so a value left by
    // one test would show up in the next. This body runs before the base destructor pops the
    // routes, so a screen left open by a test still receives these changes.
    ~VaultSettingsTest() override {
        autolockDelayNotifier().setValue(platformDefaultDuration);
        autolockMaxDelayNotifier().setValue(kDefaultMaxAutolockDelay);
        shouldAutolockWithSessionState().setValue(false);
        devicesWithDifferentMasterPasswordState().setValue(std::make_shared<const QStringList>());
        trustedContactListState().setValue({});
    }
    // Home (1, personal), Other (2, personal), Bank (3, Pro); the given one current.
    void openVault(int64_t index, bool withPassword = true) {
        // Vault 2 gets no orchestrator below: it is there for its name, which the rename test
        // tries to take. With 3 as the highest index, setVaults hands the list 4 as its next
        // index.
        setVaults({{1, "Home"}, {2, "Other"}}, {FakeProOrchestrator::describe(3, "Bank", "pat@bank.example")});
        // Written again on each call, so a test that loops over both kinds of vault 1 doesn't keep
        // the orchestrator of the pass before.
        vaultListOrchestrator().persoVaultOrchestrators[1] =
            withPassword ? FakePersoOrchestrator::make(1, "Home")
                         : std::make_shared<NoPasswordOrchestrator>(PersoVaultPublicDescription{1, "Home"});
        vaultListOrchestrator().proVaultOrchestrators[3] = FakeProOrchestrator::make(3, "Bank", "pat@bank.example");
        // Made current last, once the list and the orchestrators are in place. The second argument
        // marks the vault as Pro, which here holds for index 3 alone.
        setCurrentVault(index, index == 3);
    }
    // Null when the top route is something else, so callers assert on it before reading the
    // dialog.
    ConfirmationDialog* topConfirmation() { return dynamic_cast<ConfirmationDialog*>(app.navigator().top()); }
    // Clicks one of the two buttons of the confirmation on top, then drains the events so that
    // whatever waited for the answer has run before the caller checks its effects.
    void answer(bool yes) {
        ConfirmationDialog* dialog = topConfirmation();
        // A failed ASSERT leaves this helper and not the calling test, which goes on with the
        // failure recorded.
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(yes ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        testsupport::drainEvents();
    }
    // Gathers the titles in the order of the list below, so comparing with an expected list tells
    // which entries show, not how they are laid out.
    static QStringList visibleEntries(VaultSettingsView* view) {
        QStringList titles;
        for (SettingsEntry* entry : {view->passwordEntry(), view->autolockEntry(), view->sessionLockEntry(),
                                     view->renameEntry(), view->exportEntry(), view->fallbackEntry(),
                                     view->deleteEntry()}) {
            // isHidden() tells whether the entry itself was hidden; isVisible() would also be
            // false because of a parent not on screen.
            if (!entry->isHidden()) titles.append(entry->titleLabel()->text());
        }
        return titles;
    }
};

// Runs a fresh screen for each case, then changes the trusted person flag under a screen that
// stays open.
TEST_F(VaultSettingsTest, TheEntriesFollowTheVaultKindAndTheTrustedPersonFlag) {
    struct Case {
        int64_t vault;
        bool trustedPerson;
        QStringList entries;
    };
    const QString password = "Vault's password & biometry", autolock = "Auto-lock delay",
                  sessionLock = "Lock when the desktop session is locked", rename = "Rename vault",
                  exportData = "Export data", fallback = "Fallback unlocking requests",
                  remove = "Delete vault on this device";
    // Renaming is offered for the personal vault and not for the Pro one. The fallback entry needs
    // the flag: vault 3 lists five entries without it and six with it, placed before the deletion.
    const Case cases[] = {
        {1, false, {password, autolock, sessionLock, rename, exportData, remove}},
        {3, false, {password, autolock, sessionLock, exportData, remove}},
        {3, true, {password, autolock, sessionLock, exportData, fallback, remove}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vault);
        openVault(c.vault);
        // Set before the push, so the new screen starts with this value; the end of the test
        // covers a later change.
        stories->trustedPerson = c.trustedPerson;
        auto* screen = push(new VaultSettingsScreen);
        EXPECT_EQ(visibleEntries(screen->vaultSettings()), c.entries);
        // A Pro vault is named by its bank and its e-mail together, a personal one by its name
        // alone.
        EXPECT_EQ(screen->vaultSettings()->heading()->text(),
                  QStringLiteral("Settings for vault ") + (c.vault == 3 ? "Bank - pat@bank.example" : "Home"));
        // The screen has to be gone before the next pass changes the current vault. Popping it
        // leaves its deletion pending, hence the explicit deleteLeftRoutes after the events are
        // drained.
        app.navigator().popToFirst();
        testsupport::drainEvents();
        deleteLeftRoutes();
    }
    // The flag changing while shown.
    openVault(3);
    stories->trustedPerson = false;
    auto* screen = push(new VaultSettingsScreen);
    EXPECT_TRUE(screen->vaultSettings()->fallbackEntry()->isHidden());
    // The hook belongs to the screen just pushed. No events are drained before the next check, so
    // the entry has to appear during setValue itself.
    stories->lastTrustedPersonHook->setValue(true);
    EXPECT_FALSE(screen->vaultSettings()->fallbackEntry()->isHidden());
    screen->vaultSettings()->fallbackEntry()->press();
    testsupport::drainEvents();
    EXPECT_EQ(app.navigator().top()->routeName(), QStringLiteral("ShamirApprovalPage"));
}

// Keeps one screen open while the maximum and the delay change, so each case also proves that the
// drop-down is updated in place.
TEST_F(VaultSettingsTest, TheAutolockDropDownFollowsTheDelayAndItsMaximum) {
    openVault(1);
    struct Case {
        int64_t maximum;
        int64_t delay;
        QStringList disabled;
        bool defaultSemiBold;
        QString selected;
    };
    // Values are in seconds and the maximum is itself allowed: with 300, "5min" stays enabled and
    // the six longer delays are disabled. In the last case the delay of 21600 exceeds the maximum
    // of 3600, yet "6h" remains the selected text although its row is disabled. "30min" is
    // semi-bold except in the first case, where it is disabled.
    const Case cases[] = {
        {300, 300, {"15min", "30min", "1h", "3h", "6h", "12h"}, false, "5min"},
        {kDefaultMaxAutolockDelay, 1800, {}, true, "30min"},
        {3600, 21600, {"3h", "6h", "12h"}, true, "6h"},
    };
    auto* screen = push(new VaultSettingsScreen);
    VaultSettingsView* view = screen->vaultSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        autolockMaxDelayNotifier().setValue(c.maximum);
        autolockDelayNotifier().setValue(c.delay);
        QStandardItemModel* model = view->autolockModel();
        ASSERT_EQ(model->rowCount(), 12);
        QStringList disabled;
        for (int row = 0; row < model->rowCount(); ++row) {
            QStandardItem* item = model->item(row);
            if (!(item->flags() & Qt::ItemIsEnabled)) {
                disabled.append(item->text());
                // A disabled row must also look disabled: the colour 0x111111 at 20% opacity. The
                // alpha is checked apart, with a tolerance because colour channels are rounded.
                EXPECT_NEAR(item->foreground().color().alphaF(), 0.2, 0.01);
                // rgb() carries an alpha byte on top, which the mask drops before the comparison.
                EXPECT_EQ(item->foreground().color().rgb() & 0xFFFFFF, 0x111111u);
            }
            if (item->text() == QStringLiteral("30min")) {
                EXPECT_EQ(item->font().weight() == QFont::DemiBold, c.defaultSemiBold);
            }
            // Every entry in the closed field's size.
            EXPECT_EQ(QFontInfo(item->font()).pixelSize(), QFontInfo(view->autolockCombo()->font()).pixelSize())
                << qPrintable(item->text());
        }
        EXPECT_EQ(disabled, c.disabled);
        EXPECT_EQ(view->autolockCombo()->currentText(), c.selected);
    }
    autolockMaxDelayNotifier().setValue(300);
    // Qt emits activated for a choice by the user and not for a change made by code, so the test
    // emits it by hand. Row 5 is the last of the six rows enabled under a maximum of 300, "5min",
    // hence the 300 passed to the story. The exact list also proves that the state changes in the
    // loop above called no story.
    emit view->autolockCombo()->activated(5);
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storySetAutolockDelay:300")});
}

TEST_F(VaultSettingsTest, TheSessionLockSwitchFollowsThePreferenceAndATogglePassesItToTheStory) {
    openVault(1);
    shouldAutolockWithSessionState().setValue(true);
    auto* screen = push(new VaultSettingsScreen);
    SettingsEntry* row = screen->vaultSettings()->sessionLockEntry();
    QCheckBox* toggle = screen->vaultSettings()->sessionLockSwitch();
    // The switch must be the row's own trailing widget, since pressing the row is expected to act
    // on it further down.
    ASSERT_EQ(row->trailingWidget(), toggle);
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Lock when the desktop session is locked"));
    EXPECT_TRUE(toggle->isChecked());

    // The state changing elsewhere moves the switch and calls nothing.
    shouldAutolockWithSessionState().setValue(false);
    EXPECT_FALSE(toggle->isChecked());
    shouldAutolockWithSessionState().setValue(true);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(stories->calls.isEmpty());

    // The switch itself, then the row around it.
    QTest::mouseClick(toggle, Qt::LeftButton);
    testsupport::drainEvents();
    // The preference was on, so the click asks for false.
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storySetShouldAutolockWithSession:false")});
    // The click left the switch off, so pressing the row turns it back on and the second call
    // carries true.
    row->press();
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls, (QStringList{"storySetShouldAutolockWithSession:false",
                                           "storySetShouldAutolockWithSession:true"}));
}

// Three names go through the same dialog: the unchanged one closes it without a call, one used by
// another vault keeps it open with an error, and a new one reaches the story.
TEST_F(VaultSettingsTest, RenamingChecksTheNameAndCallsTheStoryOnlyForANewOne) {
    openVault(1);
    // The dialog is expected to start with the current name, so the state is given the name that
    // openVault used for vault 1.
    currentVaultNameState().setValue(QStringLiteral("Home"));
    auto* screen = push(new VaultSettingsScreen);
    // Opens the dialog, types the name and saves. The dialog returned may already have left the
    // navigator, so callers test it for null or check that it is still on top before reading it.
    const auto rename = [&](const QString& name) -> TextEditDialog* {
        screen->vaultSettings()->renameEntry()->press();
        testsupport::drainEvents();
        auto* dialog = dynamic_cast<TextEditDialog*>(app.navigator().top());
        // An ASSERT can't be used in a function that returns a value; null carries the failure to
        // the caller instead.
        if (!dialog) return nullptr;
        EXPECT_EQ(dialog->field()->text(), QStringLiteral("Home"));
        dialog->field()->setText(name);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        testsupport::drainEvents();
        return dialog;
    };
    ASSERT_NE(rename(QStringLiteral("Home")), nullptr);
    EXPECT_TRUE(stories->calls.isEmpty());
    EXPECT_EQ(app.navigator().top(), screen);

    TextEditDialog* taken = rename(QStringLiteral("Other"));
    // Still on top means that saving was refused; it also makes reading the field on the next line
    // valid.
    ASSERT_EQ(app.navigator().top(), taken);
    EXPECT_EQ(taken->field()->errorText(), std::optional<QString>(QStringLiteral("Name \"Other\" is already used.")));
    // The refused dialog stays open, so the test closes it to start the next rename from the
    // settings screen.
    app.navigator().pop();
    testsupport::drainEvents();

    rename(QStringLiteral("Maison"));
    // The call carries the new name and the index of the vault.
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storyRenamePersoVault:Maison:1")});
    // The test plays the story's outcomes itself. After each one a single toast is expected, so a
    // new toast takes the place of the one before.
    stories->renameTaken();
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Name \"Maison\" is already used.")});
    stories->renameError();
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("An error occurred.")});
    stories->renameSuccess();
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Vault edited")});
}

TEST_F(VaultSettingsTest, ExportAndDeletionRunTheirFlows) {
    for (const bool pro : {false, true}) {
        SCOPED_TRACE(pro);
        openVault(pro ? 3 : 1);
        // The stories object serves both passes, and the exact comparison below would otherwise
        // see the calls of the first.
        stories->calls.clear();
        auto* screen = push(new VaultSettingsScreen);
        screen->vaultSettings()->exportEntry()->press();
        testsupport::drainEvents();
        EXPECT_EQ(stories->calls, QStringList{QStringLiteral("onExportDataPressed")});

        // Refused: nothing more.
        const QStringList toastsBefore = toasts();
        screen->vaultSettings()->deleteEntry()->press();
        testsupport::drainEvents();
        ConfirmationDialog* question = topConfirmation();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->titleLabel()->text(), QStringLiteral("Remove this vault?"));
        // The message is looked for among all the labels of the dialog, so the check doesn't
        // depend on which one shows it. A personal vault warns about lost data, a Pro one about
        // losing the password forgotten procedure.
        QStringList texts;
        for (const QLabel* label : question->findChildren<QLabel*>()) texts.append(label->text());
        EXPECT_TRUE(texts.contains(pro ? QStringLiteral("You will lose the ability to use the password forgotten "
                                                        "procedure if this is your last authorized device.")
                                       : QStringLiteral("Your data will be erased from this device. If you have not "
                                                        "synced your vault on another device, your data will be "
                                                        "lost forever.")))
            << texts.join('|').toStdString();
        answer(false);
        // The refusal is passed to the story as false; last() is used because the export call is
        // still in the list.
        EXPECT_EQ(stories->calls.last(), QStringLiteral("deleteConfirmed:false"));
        EXPECT_EQ(app.navigator().top(), screen);
        EXPECT_EQ(toasts(), toastsBefore);

        screen->vaultSettings()->deleteEntry()->press();
        testsupport::drainEvents();
        answer(true);
        // Depth 1 means that the settings screen left together with the dialog: it described a
        // vault that no longer exists.
        EXPECT_EQ(app.navigator().depth(), 1);
        EXPECT_EQ(toasts(), QStringList{QStringLiteral("Vault and associated data deleted")});
        // The settings screen has already left the navigator here, so the failure must be reported
        // without it.
        stories->deleteError();
        EXPECT_EQ(toasts(), QStringList{QStringLiteral("The vault deletion failed")});
        testsupport::drainEvents();
        deleteLeftRoutes();
    }
}

// TEST_F takes the suite's name from the fixture class, so this empty class gives the password
// tests their own name with the same helpers.
class VaultPasswordTest : public VaultSettingsTest {};

TEST_F(VaultPasswordTest, TheLayoutFollowsTheVaultAndItsPassword) {
    struct Case {
        const char* name;
        int64_t vault;
        bool withPassword;
        QStringList devices;
        bool edit, remove, define, forgotten;
    };
    // The accessors give null for a part that isn't built. A Pro vault has editing alone, a
    // personal one with a password adds removal and the forgotten-password section, and one
    // without a password offers just the definition.
    const Case cases[] = {
        {"Pro", 3, true, {}, true, false, false, false},
        {"personal with password", 1, true, {"<b>Bob</b>", "Laptop"}, true, true, false, true},
        {"personal without password", 1, false, {}, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openVault(c.vault, c.withPassword);
        devicesWithDifferentMasterPasswordState().setValue(std::make_shared<const QStringList>(c.devices));
        auto* screen = push(new VaultPassword);
        EXPECT_EQ(screen->title()->text(), QStringLiteral("Vault's password & biometry"));
        EXPECT_EQ(screen->editButton() != nullptr, c.edit);
        EXPECT_EQ(screen->removeButton() != nullptr, c.remove);
        EXPECT_EQ(screen->defineButton() != nullptr, c.define);
        EXPECT_EQ(screen->forgottenPasswordConfig() != nullptr, c.forgotten);
        // stories->biometry is left unset in this test, so no case may show the switch.
        EXPECT_EQ(screen->biometrySwitch(), nullptr);
        EXPECT_EQ(screen->warning() != nullptr, !c.devices.isEmpty());
        if (screen->warning()) {
            QStringList devices;
            // The device lines are found by their object name. Their format must be plain text:
            // the device called "<b>Bob</b>" has to appear with its tags, not in bold.
            for (const QLabel* line : screen->warning()->findChildren<QLabel*>(QStringLiteral("device"))) {
                EXPECT_EQ(line->textFormat(), Qt::PlainText);
                devices.append(line->text());
            }
            EXPECT_EQ(devices, c.devices);
        }
        app.navigator().popToFirst();
        testsupport::drainEvents();
        deleteLeftRoutes();
    }
}

TEST_F(VaultPasswordTest, TheBiometryRowShowsWhereTheDeviceOffersIt) {
    stories->biometry = true;
    for (const bool withPassword : {true, false}) {
        openVault(1, withPassword);
        auto* screen = push(new VaultPassword);
        // The device offers biometry in both passes; the switch also needs a password on the
        // vault, so the second pass has none.
        EXPECT_EQ(screen->biometrySwitch() != nullptr, withPassword);
        if (screen->biometrySwitch()) {
            screen->biometrySwitch()->click();
            testsupport::drainEvents();
            EXPECT_EQ(stories->calls.last(), QStringLiteral("enableBiometryForCurrentVault"));
            EXPECT_EQ(toasts(), QStringList{QStringLiteral("Biometry activated")});
        }
        app.navigator().popToFirst();
        testsupport::drainEvents();
        deleteLeftRoutes();
    }
}

// Refuses the authentication first, then grants it, with the same screen and button.
TEST_F(VaultPasswordTest, EditingDefinesOnlyOnceAuthenticated) {
    openVault(3);
    auto* screen = push(new VaultPassword);
    stories->authenticated = false;
    QTest::mouseClick(screen->editButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storyAuthenticateToUpdateMasterPassword")});
    stories->calls.clear();
    stories->authenticated = true;
    QTest::mouseClick(screen->editButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls, (QStringList{"storyAuthenticateToUpdateMasterPassword", "onDefinePasswordPressed"}));
    // Compared with the count just before, because the screen may have been redrawn already;
    // finishing the definition must add exactly one redraw.
    const int redraws = screen->redrawCount();
    stories->defineDone();
    EXPECT_EQ(screen->redrawCount(), redraws + 1);
}

// Goes one step further on each attempt: confirmation declined, authentication refused, password
// dialog closed, then the removal itself. The same screen serves throughout, so each abandoned
// attempt must leave the button usable.
TEST_F(VaultPasswordTest, RemovalAsksConfirmationThenAuthenticationThenRunsTheStory) {
    openVault(1);
    auto* screen = push(new VaultPassword);
    // Declined: no authentication.
    QTest::mouseClick(screen->removeButton(), Qt::LeftButton);
    testsupport::drainEvents();
    ASSERT_NE(topConfirmation(), nullptr);
    EXPECT_EQ(topConfirmation()->titleLabel()->text(), QStringLiteral("Warning"));
    EXPECT_EQ(topConfirmation()->confirmButton()->text(), QStringLiteral("CONTINUE"));
    answer(false);
    EXPECT_TRUE(stories->calls.isEmpty());
    // Authentication refused: no story.
    stories->authenticated = false;
    QTest::mouseClick(screen->removeButton(), Qt::LeftButton);
    testsupport::drainEvents();
    answer(true);
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storyAuthenticateToUpdateMasterPassword")});
    // Through the password dialog this time.
    stories->calls.clear();
    stories->askPassword = true;
    QTest::mouseClick(screen->removeButton(), Qt::LeftButton);
    testsupport::drainEvents();
    answer(true);
    // With askPassword set, the story asks through a real PasswordDialog. Closing it without an
    // answer must end the attempt, so the authentication stays the last recorded call.
    auto* passwordDialog = dynamic_cast<PasswordDialog*>(app.navigator().top());
    ASSERT_NE(passwordDialog, nullptr);
    closePasswordDialogIfShown();
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storyAuthenticateToUpdateMasterPassword")});
    stories->askPassword = false;
    stories->authenticated = true;
    stories->calls.clear();
    QTest::mouseClick(screen->removeButton(), Qt::LeftButton);
    testsupport::drainEvents();
    answer(true);
    EXPECT_EQ(stories->calls, (QStringList{"storyAuthenticateToUpdateMasterPassword", "storyRemoveMasterPassword"}));

    // An exception with a known translation is added after "Cannot remove password:", while a null
    // pointer gives the general message.
    const std::exception_ptr failure = std::make_exception_ptr(VaultLockedException());
    stories->removeError(failure);
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Cannot remove password: This vault is locked.")});
    stories->removeError(nullptr);
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("An error occurred.")});
    // Removed: the vault is on the built-in password again.
    vaultListOrchestrator().persoVaultOrchestrators[1] =
        std::make_shared<NoPasswordOrchestrator>(PersoVaultPublicDescription{1, "Home"});
    stories->removeSuccess();
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Password removed")});
    // The same screen object is read again: it changes its buttons in place and isn't replaced by
    // a new route.
    EXPECT_NE(screen->defineButton(), nullptr);
    EXPECT_EQ(screen->removeButton(), nullptr);
}

TEST_F(VaultPasswordTest, TheForgottenPasswordSectionFollowsTheContacts) {
    struct Case {
        const char* name;
        std::vector<TrustedContactState> contacts;
        QString text;
        QStringList protecting;
        QString button;
    };
    // Pending contacts count for nothing, even with a backup. Among the others, one with a backup
    // is listed by name and one without leaves a button to add it: in "mixed", Ann is listed, Ben
    // & Co can still be added and Cy is ignored. Once all of them protect the password, no button
    // remains.
    const Case cases[] = {
        {"all pending",
         {contact("1", "Ann", true, false), contact("2", "Ben", true, true)},
         "You cannot activate the password forgotten procedure because you don't have any trusted contact yet.",
         {},
         ""},
        {"mixed",
         {contact("1", "Ann", false, true), contact("2", "Ben & Co", false, false), contact("3", "Cy", true, false)},
         "You have activated the password forgotten procedure with the following contact:",
         {"Ann"},
         "Add another contact"},
        {"all protecting",
         {contact("1", "Ann", false, true), contact("2", "<b>Ben</b>", false, true)},
         "You have activated the password forgotten procedure with the following contact:",
         {"Ann", "<b>Ben</b>"},
         ""},
        {"none protecting",
         {contact("1", "Ann", false, false)},
         "You have not activated the password forgotten procedure on any of your devices.",
         {},
         "Activate forgotten password procedure"},
    };
    openVault(1);
    auto* screen = push(new VaultPassword);
    // Kept through the loop: the section must update itself when the contacts change, without
    // being built again.
    PersonalForgottenPasswordConfig* section = screen->forgottenPasswordConfig();
    ASSERT_NE(section, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trustedContactListState().setValue(c.contacts);
        EXPECT_EQ(section->textLabel()->text(), c.text);
        QStringList names;
        for (const QLabel* name : section->contactNames()) names.append(name->text());
        EXPECT_EQ(names, c.protecting);
        for (const QPushButton* button : section->deactivateButtons()) {
            EXPECT_EQ(button->toolTip(), QStringLiteral("Deactivate forgotten password procedure"));
            EXPECT_EQ(button->accessibleName(), QStringLiteral("Deactivate forgotten password procedure"));
        }
        // The section may have no activate button, so the pointer is tested before its text is
        // read.
        EXPECT_EQ(section->activateButton() ? section->activateButton()->text() : QString(), c.button);
    }
}

TEST_F(VaultPasswordTest, ActivationPicksAmongTheFreeContactsAndDeactivationAsksFirst) {
    openVault(1);
    auto* screen = push(new VaultPassword);
    trustedContactListState().setValue({contact("1", "Ann", false, true), contact("2", "Ben & Co", false, false),
                                        contact("3", "Cy", true, false), contact("4", "Dee", false, false)});
    PersonalForgottenPasswordConfig* section = screen->forgottenPasswordConfig();
    // Makes the recorded story open the contact picker, so the choice goes through the real
    // dialog.
    stories->chooseContact = true;
    QTest::mouseClick(section->activateButton(), Qt::LeftButton);
    testsupport::drainEvents();
    auto* picker = dynamic_cast<TrustedContactPicker*>(app.navigator().top());
    ASSERT_NE(picker, nullptr);
    // Ann already protects the password and Cy is still pending, which leaves Ben & Co and Dee.
    // Index 1 is therefore Dee, whose id gives "chosen:4" below.
    ASSERT_EQ(picker->comboBox()->count(), 2);
    EXPECT_EQ(picker->comboBox()->itemText(0), QStringLiteral("Ben & Co"));
    EXPECT_EQ(picker->comboBox()->itemText(1), QStringLiteral("Dee"));
    picker->comboBox()->setCurrentIndex(1);
    QTest::mouseClick(picker->okButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls, (QStringList{"storyActivatForgottenPasswordProcedure", "chosen:4"}));
    stories->activateSuccess();
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Forgotten password procedure activated")});
    stories->activateError(nullptr);
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("An error occurred.")});
    // The error is passed by address, so the exception is a local that lives beyond the call.
    const VaultLockedException locked;
    stories->activateError(&locked);
    EXPECT_EQ(toasts(),
              QStringList{QStringLiteral("Cannot activate forgotten password procedure: This vault is locked.")});

    stories->calls.clear();
    stories->runConfirmation = true;
    // Ann is the one contact protecting the password, so the first button is hers; her name
    // appears in the question and her id 1 in the recorded call.
    QTest::mouseClick(section->deactivateButtons().front(), Qt::LeftButton);
    testsupport::drainEvents();
    ConfirmationDialog* question = topConfirmation();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->titleLabel()->text(), QStringLiteral("Forgotten password procedure deactivation"));
    EXPECT_EQ(question->confirmButton()->text(), QStringLiteral("PROCEED"));
    QStringList texts;
    for (const QLabel* label : question->findChildren<QLabel*>()) texts.append(label->text());
    EXPECT_TRUE(texts.contains(
        QStringLiteral("You will not be able to recover your master password from Ann. Do you want to proceed?")));
    answer(false);
    EXPECT_EQ(stories->calls, (QStringList{"storyDeactivatForgottenPasswordProcedure:1", "deactivateConfirmed:false"}));
    // Fired by the test to check the toast; it doesn't follow from the refusal just given.
    stories->deactivateSuccess();
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Forgotten password procedure deactivated")});
}

TEST(FitTitleLabelTest, TheTitleShrinksToFitDownToTwelvePixels) {
    FitTitleLabel title(QStringLiteral("Vault's password & biometry"));
    // Ten pixels more than the label asks for, so nothing has to shrink.
    title.resize(title.sizeHint().width() + 10, 30);
    EXPECT_EQ(title.fittedPixelSize(), FitTitleLabel::kLargest);
    // Three quarters of the wanted width calls for a size strictly between the two limits. The
    // product comes before the division because 3 / 4 alone is 0 in integers.
    title.resize(title.sizeHint().width() * 3 / 4, 30);
    EXPECT_LT(title.fittedPixelSize(), FitTitleLabel::kLargest);
    EXPECT_GT(title.fittedPixelSize(), FitTitleLabel::kSmallest);
    // Far too narrow for the text at any allowed size, so the result must stop at the lower limit.
    title.resize(20, 30);
    EXPECT_EQ(title.fittedPixelSize(), FitTitleLabel::kSmallest);
}

// The picker is given its contacts directly, so the vault helpers aren't needed.
class TrustedContactPickerTest : public SettingsScreensTest {};

TEST_F(TrustedContactPickerTest, OkGivesTheChosenIdAndEveryOtherWayNone) {
    const std::vector<TrustedContactState> contacts = {contact("a", "R&D Team", false, false),
                                                       contact("b", "Bob", false, false)};
    enum class Way { ok, cancel, escape };
    for (const Way way : {Way::ok, Way::cancel, Way::escape}) {
        // Two levels tell two things apart: the outer one is empty while the picker is still open,
        // the inner one is empty when it closed without a choice.
        std::optional<std::optional<QString>> answer;
        // The captures live in the lambda object and not in the coroutine's frame, so the lambda
        // is a named local that outlasts the task. Calling a temporary lambda would leave dangling
        // references after the first suspension.
        auto task = [&]() -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> picker = showTrustedContactPicker(app.navigator(), contacts);
            answer = co_await std::move(picker);
        };
        QCoro::Task<> running = task();
        testsupport::drainEvents();
        auto* picker = dynamic_cast<TrustedContactPicker*>(app.navigator().top());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->titleLabel()->text(), QStringLiteral("Select a contact"));
        // Nothing is chosen at first, so OK is disabled and clicking it must neither close the
        // picker nor give an answer.
        EXPECT_EQ(picker->comboBox()->currentIndex(), -1);
        EXPECT_EQ(picker->comboBox()->itemText(0), QStringLiteral("R&D Team"));
        EXPECT_FALSE(picker->okButton()->isEnabled());
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        testsupport::drainEvents();
        EXPECT_FALSE(answer.has_value());
        // A contact is chosen in all three passes, so Cancel and Escape are shown to drop a choice
        // already made.
        picker->comboBox()->setCurrentIndex(1);
        EXPECT_TRUE(picker->okButton()->isEnabled());
        if (way == Way::ok) QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        if (way == Way::cancel) QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
        if (way == Way::escape) QTest::keyClick(picker, Qt::Key_Escape);
        // The coroutine resumes through the event loop, so the test waits for its answer before
        // reading it.
        testsupport::spinUntil([&] { return answer.has_value(); });
        EXPECT_EQ(*answer, way == Way::ok ? std::optional<QString>(QStringLiteral("b")) : std::nullopt);
        deleteLeftRoutes();
    }
}

}  // namespace
}  // namespace vault_settings_test
