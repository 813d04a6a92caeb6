// Screenshot gallery states of the trusted-contacts tab, its menus and
// dialogs (over the vault screen they open on), the two recovery-code screens
// and the four new-contact screens.

#include "gallery/Gallery.h"

#include "business_logic/business_state/contacts/TrustedContacts.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/trusted_contacts/ContactListView.h"
#include "gui/pages/trusted_contacts/ContactRecoveryCodeScreen.h"
#include "gui/pages/trusted_contacts/NewContactScreens.h"
#include "gui/pages/devices/DeviceTileList.h"
#include "gui/pages/vault/VaultScreenGallery.h"
#include "gui/pages/vault/screens/VaultScreen.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/PhysicalDataTransferCodeInput.h"
#include "gui/widgets/SpeedDial.h"
#include "support/gui/RecordingContactScreenStories.h"

#include <QApplication>
#include <QLineEdit>

namespace trusted_contacts_gallery {

// A fixed code, three groups of eight characters joined by dashes, so the photos do not change
// from run to run.
const QString kGalleryCode = QStringLiteral("K7QM2ZTA-9XBV4RWE-HN3PLC8D");

// The fields are local time, so the photo reads 18:30 whatever the zone of the machine. The result
// is dereferenced unchecked, which holds only as long as the constants name a real date.
DateTimeValue galleryExpiry() { return *DateTimeValue::fromLocalFields(2026, 3, 15, 18, 30); }

// Handling one event can post others, such as a layout or a paint after a show, so one pass is not
// enough. The fixed count keeps it from looping forever; it does not wait for timers that are not
// yet due.
void settle() {
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
}

TrustedContactState galleryContact(const QString& id, const QString& name, bool pending, bool myData, bool hisData,
                                   bool myPassword, bool hisPassword) {
    TrustedContactState contact;
    contact.id = id;
    contact.name = name;
    contact.invitationPending = pending;
    contact.hasMyDataBackup = myData;
    contact.iHaveHisDataBackup = hisData;
    contact.hasMyMasterPasswordBackup = myPassword;
    contact.iHaveHisMasterPasswordBackup = hisPassword;
    return contact;
}

// An app whose navigator holds a vault-screen stand-in, the contact stories'
// fake registered and the contact state set, both undone after the photo.
std::unique_ptr<App> galleryApp(GalleryContext& context, std::vector<TrustedContactState> contacts,
                                bool passwordWarning,
                                std::function<void(RecordingContactScreenStories&)> script = {}) {
    auto stories = std::make_shared<RecordingContactScreenStories>();
    // Set before the script runs, so a script can still override it.
    stories->passwordWarning = passwordWarning;
    if (script) script(*stories);
    auto registration = std::make_shared<ScopedStoryInterface<ContactScreenStories>>(stories);
    // The contacts and the vault name are in place before the app and its screens are made, so the
    // first layout already shows them.
    trustedContactListState().setValue(std::move(contacts));
    currentVaultNameState().setValue(QStringLiteral("Léa"));
    // The closure's copy of the registration keeps the fake in force after this function returns.
    // The two states are global, so they are emptied here lest the next gallery state start with
    // these contacts.
    context.after([registration] {
        trustedContactListState().setValue({});
        currentVaultNameState().setValue(QString());
    });
    auto app = std::make_unique<App>();
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    app->show();
    // Gives the screens pushed later a route beneath them that bears the vault screen's name.
    app->navigator().push(new Route(QStringLiteral("VaultScreen")));
    return app;
}

// One contact for each look of a tile: an invitation still pending, an accepted contact without
// backups, and one with all four. The last name is too long for a line and holds "&" and "<b>",
// which would vanish or change the style if a label took it for markup.
std::vector<TrustedContactState> someContacts(const GalleryContext& context) {
    return {galleryContact(QStringLiteral("r1"), QStringLiteral("Bob"), true, false, false, false, false),
            galleryContact(QStringLiteral("r2"), QStringLiteral("Carol"), false, false, false, false, false),
            galleryContact(QStringLiteral("r3"),
                           context.sample("Tom & Jerry <b> — a very long contact name that does not fit on one line",
                                          "Tom & Jerry <b> — un nom de contact très long qui ne tient pas sur une ligne"),
                           false, true, true, true, true)};
}

std::unique_ptr<QWidget> contactList(GalleryContext& context, std::vector<TrustedContactState> contacts,
                                     bool passwordWarning, bool dialOpen = false) {
    auto app = galleryApp(context, std::move(contacts), passwordWarning);
    auto* view = new ContactListView;
    app->navigator().push(view);
    settle();
    if (dialOpen) {
        view->speedDial()->button()->click();
        // The click only starts the opening; ending the animation at once makes the photo show the
        // dial fully open instead of at some step in between.
        view->speedDial()->finishAnimation();
        settle();
    }
    return app;
}

// The password warning is on although there are no contacts, so the photo shows how the two go
// together.
TESSARYN_GALLERY_STATE("ContactListView", "empty", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return contactList(context, {}, true);
});

TESSARYN_GALLERY_STATE("ContactListView", "several", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return contactList(context, someContacts(context), false);
});

// All four backups on an accepted contact with a short name, without the long text that the last
// contact of the list above brings.
TESSARYN_GALLERY_STATE("ContactListView", "all-backups", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return contactList(context,
                       {galleryContact(QStringLiteral("r1"), QStringLiteral("Bob"), false, true, true, true, true)},
                       false);
});

TESSARYN_GALLERY_STATE("ContactListView", "speed-dial-open", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return contactList(context, someContacts(context), true, true);
});

// The vault screen on its contacts tab, the contacts given listed and the
// contact stories' fake (scripted) registered over the screen's own until
// the photo is taken; then runs on the tab's view.
std::unique_ptr<QWidget> onContactsTab(GalleryContext& context, std::vector<TrustedContactState> contacts,
                                       std::function<void(RecordingContactScreenStories&)> script,
                                       std::function<void(ContactListView&)> then) {
    // The contacts and both callbacks are captured by value, so the lambda does not depend on this
    // function's parameters; the context is only referred to and must outlive it.
    return galleryVaultScreen(context, [&context, contacts, script, then](VaultScreen& screen) {
        auto stories = std::make_shared<RecordingContactScreenStories>();
        if (script) script(*stories);
        auto registration = std::make_shared<ScopedStoryInterface<ContactScreenStories>>(stories);
        // The callback does nothing: it is there for its capture, which keeps the fake registered
        // once this lambda has returned.
        context.after([registration] {});
        trustedContactListState().setValue(contacts);
        // Comes after the fake and the contacts are set, so the view finds both when its tab
        // becomes active.
        screen.content()->setActiveTab(Tabs::contacts);
        settle();
        // If the active view is of another type the action is skipped without an error, and the
        // photo shows the plain tab.
        if (auto* view = qobject_cast<ContactListView*>(screen.content()->activeView())) then(*view);
        // Lets the menu or dialog opened by the action appear before the photo.
        settle();
    });
}

// The menu of a contact, opened by a click on the ⋮ of its tile.
std::unique_ptr<QWidget> contactMenu(GalleryContext& context, const TrustedContactState& contact) {
    return onContactsTab(context, {contact}, {}, [](ContactListView& view) {
        DeviceTileList* list = view.list();
        // The row is asked of the model class instead of being taken as 0, since a contact's
        // position need not be its row.
        const QModelIndex index = list->model()->index(DeviceListModel::rowOfDevice(0), 0);
        // A view gives a usable rectangle only for a visible item, so the tile is scrolled in and
        // the events are handled before its place is read. The click then goes to the viewport,
        // whose coordinates that rectangle uses.
        list->scrollTo(index);
        settle();
        galleryClick(list->viewport(), DeviceTileDelegate::menuRect(list->visualRect(index)).center());
    });
}

// All four backups are set as well, so this photo differs from "all-backups" below in the pending
// flag alone and shows what that flag does to the menu.
TESSARYN_GALLERY_STATE("ContactActionMenu", "pending", [](GalleryContext& context) {
    return contactMenu(context, galleryContact(QStringLiteral("r1"), QStringLiteral("Bob"), true, true, true, true, true));
});

TESSARYN_GALLERY_STATE("ContactActionMenu", "no-backups", [](GalleryContext& context) {
    return contactMenu(context, galleryContact(QStringLiteral("r1"), QStringLiteral("Bob"), false, false, false, false, false));
});

TESSARYN_GALLERY_STATE("ContactActionMenu", "all-backups", [](GalleryContext& context) {
    return contactMenu(context, galleryContact(QStringLiteral("r1"), QStringLiteral("Bob"), false, true, true, true, true));
});

// The contacts tab with one contact's handler waiting on its first dialog.
std::unique_ptr<QWidget> contactDialog(GalleryContext& context, bool versionQuestion) {
    const TrustedContactState contact =
        galleryContact(QStringLiteral("r1"), QStringLiteral("Tom & Jerry"), false, false, true, false, true);
    return onContactsTab(
        context, {contact},
        [versionQuestion](RecordingContactScreenStories& stories) {
            // The key must name the story that the action started below calls; under another name
            // this script would not run and no dialog would open.
            stories.outcomes[QStringLiteral("storyGenerateContactMasterPasswordBackupCode")] =
                [versionQuestion](RecordingContactScreenStories::Call& call) -> QCoro::Task<> {
                // Either branch awaits a question that nobody answers here, so the dialog is still
                // open when the photo is taken. The bool answer is not used.
                if (versionQuestion) {
                    QCoro::Task<bool> asking = call.askAppVersion();
                    co_await std::move(asking);
                } else {
                    QCoro::Task<bool> asking = call.confirm();
                    co_await std::move(asking);
                }
            };
        },
        [contact](ContactListView& view) { view.run(ContactTileAction::generateMasterPasswordBackupCode, contact); });
}

TESSARYN_GALLERY_STATE("ContactListView", "identity-dialog", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return contactDialog(context, false);
});

TESSARYN_GALLERY_STATE("ContactListView", "version-dialog", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return contactDialog(context, true);
});

std::unique_ptr<QWidget> onScreen(GalleryContext& context, Route* screen) {
    auto app = galleryApp(context, {galleryContact(QStringLiteral("r1"), QStringLiteral("Bob"), false, false, false,
                                                   false, false)},
                          false);
    app->navigator().push(screen);
    settle();
    return app;
}

// This state and the next show the same screen class; only the kind of backup passed to it tells
// them apart.
TESSARYN_GALLERY_STATE("ContactBackupToRestoreScreen", "code", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return onScreen(context, new ContactRecoveryCodeScreen(ContactRecoveryCodeScreen::Backup::data,
                                                           QStringLiteral("Tom & Jerry"), galleryExpiry(), kGalleryCode));
});

TESSARYN_GALLERY_STATE("ContactMasterPasswordToRestoreScreen", "code",
                       [](GalleryContext& context) -> std::unique_ptr<QWidget> {
                           return onScreen(context, new ContactRecoveryCodeScreen(
                                                        ContactRecoveryCodeScreen::Backup::masterPassword,
                                                        QStringLiteral("Tom & Jerry"), galleryExpiry(), kGalleryCode));
                       });

TESSARYN_GALLERY_STATE("NewContactScreen", "empty", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return onScreen(context, new NewContactScreen);
});

// The screen is pushed first and acted on afterwards. Bob is already a contact of onScreen(), so
// pressing next is refused and the error shows at the field.
TESSARYN_GALLERY_STATE("NewContactScreen", "errors", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto* screen = new NewContactScreen;
    auto app = onScreen(context, screen);
    screen->contactNameField()->setText(QStringLiteral("Bob"));
    screen->onNextPressed();
    settle();
    return app;
});

// Given a size of its own in place of the gallery's default one.
TESSARYN_GALLERY_STATE_SIZED("NewContactQRScreen", "code", QSize(960, 1100),
                             [](GalleryContext& context) -> std::unique_ptr<QWidget> {
                                 return onScreen(context, new NewContactQRScreen(QStringLiteral("Tom & Jerry"),
                                                                                 QStringLiteral("Léa"), kGalleryCode,
                                                                                 galleryExpiry()));
                             });

TESSARYN_GALLERY_STATE("NewContactScanScreen", "empty", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return onScreen(context, new NewContactScanScreen);
});

TESSARYN_GALLERY_STATE("NewContactScanScreen", "wrong-format", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto* screen = new NewContactScanScreen;
    auto app = onScreen(context, screen);
    // One full group and two characters of the next: too short for a code, so submit() shows the
    // format error. Both calls are made directly, without key events.
    screen->codeInput()->setCode(QStringLiteral("ABCD1234-XY"));
    screen->submit();
    settle();
    return app;
});

// The empty entry screen again at 420 by 640, to show how its layout copes with little width.
TESSARYN_GALLERY_STATE_SIZED("NewContactScanScreen", "narrow", QSize(420, 640),
                             [](GalleryContext& context) -> std::unique_ptr<QWidget> {
                                 return onScreen(context, new NewContactScanScreen);
                             });

// The angle brackets in the name must appear in the field as plain characters.
TESSARYN_GALLERY_STATE("NewContactSetNameScreen", "prefilled", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return onScreen(context, new NewContactSetNameScreen(TrustedContactData{
                                 QStringLiteral("k"), QStringLiteral("Alice <i>"), QStringLiteral("r9"), std::nullopt}));
});

// The prefilled name is that of the contact set by onScreen(), so submitting without typing
// anything is enough to get the error.
TESSARYN_GALLERY_STATE("NewContactSetNameScreen", "taken", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto* screen = new NewContactSetNameScreen(
        TrustedContactData{QStringLiteral("k"), QStringLiteral("Bob"), QStringLiteral("r9"), std::nullopt});
    auto app = onScreen(context, screen);
    screen->submit();
    settle();
    return app;
});

}  // namespace trusted_contacts_gallery
