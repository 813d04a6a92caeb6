// Screenshot states of the global and vault settings, the support form, the
// manual proxy dialog, the password screen, its forgotten-password section,
// the contact picker and the export dialogs, each dialog over the screen it
// opens on. Vault, company and contact names are in the picture's language.

#include "business_logic/business_state/contacts/TrustedContacts.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "business_logic/business_state/vault_values/VaultValues.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/api/SystemProxy.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/security_features/autolock/AutolockDelays.h"
#include "gallery/Gallery.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/import_export/ExportFlow.h"
#include "gui/pages/settings/ContactSupportPage.h"
#include "gui/pages/settings/ProxyManualConfig.h"
#include "gui/pages/settings/SettingsScreen.h"
#include "gui/pages/settings/VaultPassword.h"
#include "gui/pages/settings/VaultSettingsScreen.h"
#include "gui/pages/trusted_contacts/TrustedContactPicker.h"
#include "gui/widgets/TextFields.h"
#include "support/gui/RecordingSettingsScreenStories.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

namespace settings_gallery {

using vaultlisttest::FakePersoOrchestrator;
using vaultlisttest::FakeProOrchestrator;

// A personal vault that reports having no password; the rest comes from the inherited fake.
// openVault puts it in slot 1 when withPassword is false.
class NoPasswordOrchestrator : public FakePersoOrchestrator {
public:
    using FakePersoOrchestrator::FakePersoOrchestrator;
    bool hasPassword() const override { return false; }
};

// Used both for the raw vault list in setUp and for the opened vault in openVault, so the two
// carry the same name in one picture.
QString familyVault(const GalleryContext& context) { return context.sample("Family and friends", "Famille et amis"); }
QString bank(const GalleryContext& context) { return context.sample("Example Bank", "Banque Exemple"); }

// The fake stories, a proxy resolver and the vaults for the state; all undone after the photo.
std::shared_ptr<RecordingSettingsScreenStories> setUp(GalleryContext& context, ProxyConfigValue proxy = {}) {
    // The caller gets back the very object registered here, so a state can still change the
    // stories' answers after setUp, as proxyDialog does through its act function.
    auto stories = std::make_shared<RecordingSettingsScreenStories>();
    // Held through a shared pointer so that the cleanup lambda below can keep the registration
    // alive once setUp has returned, and drop it after the photo.
    auto registration = std::make_shared<ScopedStoryInterface<SettingsScreenStories>>(stories);
    // The lookup given to the resolver answers the same whatever name it is asked for, so the
    // picture does not vary with it. The value is set before the resolver is registered, so a
    // screen that finds it there finds the state's configuration too.
    auto resolver = std::make_shared<SystemProxy>(DeploymentSettings::fromBuild(), [](const char*) { return QString(); });
    resolver->setValue(std::move(proxy));
    ServiceRegistry::instance().registerService<SystemProxy>(resolver);
    // These values are global: the reset comes first, so that nothing a former state left mixes
    // with the list set next.
    vaultlisttest::resetVaultListValues();
    // Vaults 1 and 2 are personal and vault 3 is Pro. openVault relies on these indexes: it fills
    // slots 1 and 3 and treats 3 as the Pro one.
    vaultListOrchestrator().setRawVaultList(PersistableVaultList{
        4,
        {{1, familyVault(context)}, {2, context.sample("Work", "Travail")}},
        {FakeProOrchestrator::describe(3, bank(context), QStringLiteral("camille.martin@banque.example"))}});
    // Comes after the raw list is set, because the shown state is worked out from that list.
    vaultListOrchestrator().recomputeState();
    // Also puts back values that setUp itself does not touch but the states below set: the maximum
    // delay, the session lock, the devices, the contacts and the support e-mail. A new state that
    // sets another global value needs its reset here, or the value shows in later pictures. The
    // lambda is mutable because it resets its own copy of the registration.
    context.after([registration]() mutable {
        registration.reset();
        ServiceRegistry::instance().unregisterService<SystemProxy>();
        autolockDelayNotifier().setValue(platformDefaultDuration);
        autolockMaxDelayNotifier().setValue(kDefaultMaxAutolockDelay);
        shouldAutolockWithSessionState().setValue(false);
        devicesWithDifferentMasterPasswordState().setValue(std::make_shared<const QStringList>());
        trustedContactListState().setValue({});
        defaultEmailForSupportForm().setValue(std::nullopt);
        vaultlisttest::resetVaultListValues();
    });
    return stories;
}

// Call it after setUp, which resets the vault values. Both orchestrators are installed whatever
// the index, which just picks the current vault: pass 1 for the personal vault or 3 for the Pro
// one, as any other index would get the personal vault's name. withPassword has an effect on vault
// 1 alone.
void openVault(const GalleryContext& context, int64_t index, bool withPassword = true) {
    vaultListOrchestrator().persoVaultOrchestrators[1] =
        withPassword ? FakePersoOrchestrator::make(1, familyVault(context))
                     : std::make_shared<NoPasswordOrchestrator>(PersoVaultPublicDescription{1, familyVault(context)});
    vaultListOrchestrator().proVaultOrchestrators[3] =
        FakeProOrchestrator::make(3, bank(context), QStringLiteral("camille.martin@banque.example"));
    setCurrentVault(index, index == 3);
    // The Pro vault's name is the bank's name, " - " and the account's e-mail, the form the
    // support form's vault list uses too; the personal one is the bare name.
    currentVaultNameState().setValue(index == 3 ? bank(context) + QStringLiteral(" - camille.martin@banque.example")
                                                : familyVault(context));
}

// The caller builds the route before the App exists, so the stories, the vaults and the values a
// page reads in its constructor must be set before this call is written out with its "new".
std::unique_ptr<App> appWith(Route* route) {
    auto app = std::make_unique<App>();
    app->navigator().push(route);
    return app;
}

void settle(QWidget& widget, QSize size) {
    widget.resize(size);
    widget.show();
    // Handling one event can post others, such as a layout request after the show, which a later
    // pass takes. The fixed count also ends when an animation keeps posting events.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A drop-down's list open, as a click on its field opens it: the menus' card
// under the field.
std::unique_ptr<QWidget> listOpen(std::unique_ptr<App> app, QSize size, const std::function<QComboBox*(QWidget*)>& combo) {
    // The field must have its final place before its list opens, since the card is placed under
    // it.
    settle(*app, size);
    // The page is looked up as the navigator's top route, so the combo function may cast it to the
    // page type its caller pushed.
    QComboBox* field = combo(app->navigator().top());
    field->showPopup();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return app;
}

// The two flags choose what the forgotten-password section shows: pending is an invitation not yet
// accepted, protecting a contact who holds a backup of the master password. Fields not set here
// keep their defaults.
TrustedContactState contact(const QString& id, const QString& name, bool pending, bool protecting) {
    TrustedContactState state;
    state.id = id;
    state.name = name;
    state.invitationPending = pending;
    state.hasMyMasterPasswordBackup = protecting;
    return state;
}

std::unique_ptr<QWidget> supportPage(GalleryContext& context, bool errors) {
    setUp(context);
    auto app = appWith(new ContactSupportPage);
    if (errors) {
        // The page is shown and laid out first, so the form is on screen when it refuses its
        // fields.
        settle(*app, QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight));
        auto* page = dynamic_cast<ContactSupportPage*>(app->navigator().top());
        // The form refuses "a@b" as an e-mail, and the message is left empty, so one submit brings
        // up both error texts.
        page->form()->emailField()->setText(QStringLiteral("a@b"));
        page->form()->submit();
    }
    return app;
}

// Opens the dialog over the settings screen, then lets act drive it. The order matters: the proxy
// value is in place before either route is built, and the window is shown before act runs. An
// empty act leaves the dialog as it opens.
std::unique_ptr<QWidget> proxyDialog(GalleryContext& context, ProxyConfigValue value,
                                     const std::function<void(RecordingSettingsScreenStories&, ProxyManualConfig&)>& act) {
    auto stories = setUp(context, std::move(value));
    auto app = appWith(new SettingsScreen);
    auto* dialog = new ProxyManualConfig;
    app->navigator().push(dialog);
    settle(*app, QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight));
    if (act) act(*stories, *dialog);
    // What act started, such as an answer to a proxy test, may reach the dialog through the event
    // loop, so a few passes run before the photo.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return app;
}

// Sets all that the password screen reads, then builds it last. The contacts' flags decide which
// variant of the forgotten-password section appears.
std::unique_ptr<App> passwordScreen(GalleryContext& context, int64_t vault, bool withPassword,
                                        QStringList devices, std::vector<TrustedContactState> contacts) {
    setUp(context);
    openVault(context, vault, withPassword);
    devicesWithDifferentMasterPasswordState().setValue(std::make_shared<const QStringList>(std::move(devices)));
    trustedContactListState().setValue(std::move(contacts));
    return appWith(new VaultPassword);
}

TESSARYN_GALLERY_STATE("SettingsScreen", "default", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // The three values are the detected configuration, the manual one and the detection error.
    // Here the manual one wins over "DIRECT", and the row shows it with its password masked.
    setUp(context, ProxyConfigValue{QStringLiteral("DIRECT"), QStringLiteral("PROXY bob:s3cret@proxy.example:1234"),
                                    std::nullopt});
    return appWith(new SettingsScreen);
});

// The page goes to two columns from a width of 900, so 720 gives the single column and the 1100 of
// the next state gives two.
TESSARYN_GALLERY_STATE_SIZED("ContactSupportPage", "narrow", QSize(720, 900), [](GalleryContext& context) {
    return supportPage(context, false);
});
TESSARYN_GALLERY_STATE_SIZED("ContactSupportPage", "wide", QSize(1100, 800), [](GalleryContext& context) {
    return supportPage(context, false);
});
TESSARYN_GALLERY_STATE_SIZED("ContactSupportPage", "errors", QSize(1100, 900), [](GalleryContext& context) {
    return supportPage(context, true);
});
TESSARYN_GALLERY_STATE_SIZED("ContactSupportPage", "currentProVault", QSize(1100, 800), [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    setUp(context);
    openVault(context, 3);
    // Set before the page is built, because the form starts with this address when the current
    // vault is a Pro one.
    defaultEmailForSupportForm().setValue(QStringLiteral("camille.martin@banque.example"));
    return appWith(new ContactSupportPage);
});

TESSARYN_GALLERY_STATE_SIZED("ContactSupportPage", "vault-list-open", QSize(1100, 800), [](GalleryContext& context) {
    setUp(context);
    // No vault is opened: with several vaults and none current, the form shows its vault choice,
    // which holds this drop-down. The size equals the picture's, so the field does not move away
    // from its card once the list is open.
    return listOpen(appWith(new ContactSupportPage), QSize(1100, 800),
                    [](QWidget* top) { return static_cast<ContactSupportPage*>(top)->form()->vaultCombo(); });
});
TESSARYN_GALLERY_STATE_SIZED("ContactSupportPage", "subject-list-open", QSize(1100, 800), [](GalleryContext& context) {
    setUp(context);
    return listOpen(appWith(new ContactSupportPage), QSize(1100, 800),
                    [](QWidget* top) { return static_cast<ContactSupportPage*>(top)->form()->subjectCombo(); });
});

TESSARYN_GALLERY_STATE("ProxyManualConfig", "idle", [](GalleryContext& context) {
    // Without a manual configuration the field starts with the detected one.
    return proxyDialog(context, ProxyConfigValue{QStringLiteral("PROXY proxy.corp.example:3128"), std::nullopt, std::nullopt}, {});
});
// A manual configuration with a login and a password: the password masked in the field as on the detected line.
TESSARYN_GALLERY_STATE("ProxyManualConfig", "maskedPassword", [](GalleryContext& context) {
    return proxyDialog(context,
                       ProxyConfigValue{QStringLiteral("PROXY bob:s3cret@proxy.corp.example:3128"),
                                        QStringLiteral("PROXY bob:s3cret@proxy.corp.example:3128; DIRECT"), std::nullopt},
                       {});
});
// The recording story leaves a proxy test unanswered unless told otherwise, so the button is still
// busy in the photo.
TESSARYN_GALLERY_STATE("ProxyManualConfig", "running", [](GalleryContext& context) {
    return proxyDialog(context, ProxyConfigValue{}, [](RecordingSettingsScreenStories&, ProxyManualConfig& dialog) {
        dialog.testConfig();
    });
});
TESSARYN_GALLERY_STATE("ProxyManualConfig", "error", [](GalleryContext& context) {
    return proxyDialog(context, ProxyConfigValue{}, [](RecordingSettingsScreenStories& stories, ProxyManualConfig& dialog) {
        // Both settings come before testConfig: with waiting turned off the test is answered at
        // once, and the answer must already be there.
        stories.proxyTestWaits = false;
        stories.proxyTestAnswer = QStringLiteral("Exception: Request to https://api.tessaryn.invalid returned a status 407 instead of 200.");
        dialog.testConfig();
    });
});
TESSARYN_GALLERY_STATE("ProxyManualConfig", "success", [](GalleryContext& context) {
    return proxyDialog(context, ProxyConfigValue{}, [](RecordingSettingsScreenStories& stories, ProxyManualConfig& dialog) {
        // No error text is set, and an answer without one counts as a success.
        stories.proxyTestWaits = false;
        dialog.testConfig();
    });
});
TESSARYN_GALLERY_STATE("ProxyManualConfig", "detectionError", [](GalleryContext& context) {
    return proxyDialog(context,
                       ProxyConfigValue{QStringLiteral("PROXY bob:s3cret@proxy.example:1234"), std::nullopt,
                                        QStringLiteral("The proxy auto-configuration script could not be read.")},
                       {});
});

TESSARYN_GALLERY_STATE_SIZED("VaultSettingsScreen", "personal", QSize(960, 900), [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    setUp(context);
    openVault(context, 1);
    shouldAutolockWithSessionState().setValue(true);
    return appWith(new VaultSettingsScreen);
});
// The whole list, every delay shown (the window tall enough for the picture to hold it).
TESSARYN_GALLERY_STATE_SIZED("VaultSettingsScreen", "auto-lock-list-open", QSize(960, 760), [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    setUp(context);
    openVault(context, 1);
    shouldAutolockWithSessionState().setValue(true);
    return listOpen(appWith(new VaultSettingsScreen), QSize(960, 760),
                    [](QWidget* top) { return static_cast<VaultSettingsScreen*>(top)->vaultSettings()->autolockCombo(); });
});
TESSARYN_GALLERY_STATE_SIZED("VaultSettingsScreen", "proWithFallback", QSize(960, 900), [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto stories = setUp(context);
    // Set before the screen is built, like the maximum delay below, so the screen opens with both.
    stories->trustedPerson = true;
    openVault(context, 3);
    autolockMaxDelayNotifier().setValue(3600);
    return appWith(new VaultSettingsScreen);
});

TESSARYN_GALLERY_STATE("VaultPassword", "pro", [](GalleryContext& context) {
    return passwordScreen(context, 3, true, {}, {});
});
TESSARYN_GALLERY_STATE_SIZED("VaultPassword", "personalWithWarning", QSize(960, 1000), [](GalleryContext& context) {
    // The tags and the "&" are part of the names: a label that read them as rich text would show a
    // bold "Bob" and lose the tags. One contact protects the vault and the other does not.
    return passwordScreen(context, 1, true,
                          {context.sample("<b>Bob</b>'s laptop", "Ordinateur portable de <b>Bob</b>"), QStringLiteral("Pixel 8")},
                          {contact("1", QStringLiteral("Alice Martin"), false, true), contact("2", QStringLiteral("Ben & Co"), false, false)});
});
TESSARYN_GALLERY_STATE("VaultPassword", "personalWithoutPassword", [](GalleryContext& context) {
    return passwordScreen(context, 1, false, {}, {});
});
TESSARYN_GALLERY_STATE_SIZED("VaultPassword", "forgottenNoContact", QSize(960, 800), [](GalleryContext& context) {
    // The list is not empty: its one contact has not accepted the invitation yet. The
    // "forgottenNoneProtecting" state differs by that flag alone.
    return passwordScreen(context, 1, true, {}, {contact("1", QStringLiteral("Alice"), true, false)});
});
TESSARYN_GALLERY_STATE_SIZED("VaultPassword", "forgottenProtecting", QSize(960, 800), [](GalleryContext& context) {
    return passwordScreen(context, 1, true, {},
                          {contact("1", QStringLiteral("Alice Martin"), false, true), contact("2", QStringLiteral("Bob"), false, true)});
});
TESSARYN_GALLERY_STATE_SIZED("VaultPassword", "forgottenNoneProtecting", QSize(960, 800), [](GalleryContext& context) {
    return passwordScreen(context, 1, true, {}, {contact("1", QStringLiteral("Alice"), false, false)});
});

// The picker of the forgotten-password section, over the password screen it opens from.
TESSARYN_GALLERY_STATE("TrustedContactPicker", "chosen", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // The screen and the picker get the same list, so the picker offers the contacts of the screen
    // beneath it.
    const std::vector<TrustedContactState> contacts{contact("1", QStringLiteral("Alice Martin"), false, false),
                                                    contact("2", context.sample("R&D team", "Équipe R&D"), false, false)};
    auto app = passwordScreen(context, 1, true, {}, contacts);
    auto* picker = new TrustedContactPicker(contacts);
    app->navigator().push(picker);
    // A choice made from code changes the shown entry without opening the list; Qt sends
    // currentIndexChanged for it, but not activated.
    picker->comboBox()->setCurrentIndex(1);
    return app;
});

// The export dialogs, over the vault settings whose "Export data" opens them.
std::unique_ptr<QWidget> exportDialog(GalleryContext& context, int64_t vault, Route* dialog) {
    // The dialog is an argument, so it was built before this line runs: its constructor cannot
    // count on the stories or the current vault set here.
    setUp(context);
    openVault(context, vault);
    auto app = appWith(new VaultSettingsScreen);
    app->navigator().push(dialog);
    return app;
}

TESSARYN_GALLERY_STATE("ExportFormatDialog", "choice", [](GalleryContext& context) {
    return exportDialog(context, 1, new ExportFormatDialog);
});

// A Pro vault whose administrator does not allow exports.
TESSARYN_GALLERY_STATE("ExportFormatDialog", "notAllowed", [](GalleryContext& context) {
    // The texts go through ExportFormatDialog::tr to be looked up among that class's translations.
    // A wording changed here alone would find none there and show in English in every picture.
    return exportDialog(
        context, 3,
        new InformationDialog(ExportFormatDialog::tr("You are not authorized to export the data. Contact your administrator."),
                              ExportFormatDialog::tr("You are not allowed to export data. Contact your administrator.")));
});

}  // namespace settings_gallery
