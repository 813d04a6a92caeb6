// Screenshot states of the vault entrance: the password dialog, the new
// password, the Pro reset, the biometry sheet and the vault screen (whose
// assembly the other galleries use to show their menus and dialogs over it,
// VaultScreenGallery.h).

#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"
#include "business_logic/business_state/contacts/TrustedContacts.h"
#include "business_logic/business_state/devices/PersoDevices.h"
#include "business_logic/business_state/search/FoldedFolders.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_state/search/VaultContentFixture.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/persistable_vault_list/PersistableVaultList.h"
#include "gallery/Gallery.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/pages/vault/screens/CreateMasterPasswordScreen.h"
#include "gui/pages/vault/screens/OnBoardBiometryView.h"
#include "gui/pages/vault/screens/ProVaultResetPasswordScreen.h"
#include "gui/pages/vault/screens/VaultScreen.h"
#include "gui/pages/vault/VaultScreenGallery.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/pages/vault_list/VaultListScreen.h"
#include "gui/pages/vault/MasterPasswordStrength.h"
#include "gui/pages/payment/PaymentTestSupport.h"
#include "gui/pages/shamir/ShamirTestSupport.h"
#include "gui/services/StoryInterface.h"
#include "gui/widgets/SearchFooter.h"
#include "gui/widgets/SpeedDial.h"
#include "gui/widgets/TessarynToasts.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/credential/CredentialList.h"
#include "gui/widgets/credential/CredentialsView.h"
#include "support/gui/RecordingContactScreenStories.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingCredentialListStories.h"
#include "support/gui/RecordingCredentialMenuStories.h"
#include "support/gui/RecordingCredentialSelectionStories.h"
#include "support/gui/RecordingCredentialTileStories.h"
#include "support/gui/RecordingDeviceScreenStories.h"
#include "support/gui/RecordingPaymentStories.h"
#include "support/gui/RecordingShamirScreenStories.h"
#include "support/gui/RecordingVaultEntranceStories.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>

namespace {

constexpr int64_t kGallerySecondUs = 1000000;
// A fixed present: the dialog's clock returns it and the blocked state counts from it, so the
// picture shows the same remaining time at each run.
const DateTimeValue kGalleryNow = DateTimeValue::fromMicroseconds(1'800'000'000LL * kGallerySecondUs, true);

// A navigator over the vault list, the fake stories registered while it lives.
std::unique_ptr<Navigator> galleryNavigator(GalleryContext& context) {
    // May be null when nothing was registered; the cleanup then unregisters the fake instead of
    // putting a null service back.
    auto previous = ServiceRegistry::instance().get<VaultEntranceStories>();
    ServiceRegistry::instance().registerService<VaultEntranceStories>(std::make_shared<RecordingVaultEntranceStories>());
    context.after([previous] {
        if (previous) ServiceRegistry::instance().registerService<VaultEntranceStories>(previous);
        else ServiceRegistry::instance().unregisterService<VaultEntranceStories>();
        PasswordDialog::setClock({});
    });
    auto navigator = std::make_unique<Navigator>();
    navigator->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    navigator->makeCurrent();
    // Pushed after the fake stories are registered, so the list and the pages over it are built
    // with them in place. It also gives the page on top something to lie over.
    navigator->push(new VaultListScreen);
    return navigator;
}

// Without a result the dialog is left as it opens. With one, a password is filled in and
// submitted, so the picture shows how the dialog reacts to that result.
std::unique_ptr<QWidget> passwordDialogState(GalleryContext& context, bool forgot, QStringList lines,
                                             std::optional<CheckPasswordResult> result) {
    PasswordDialog::setClock([] { return kGalleryNow; });
    std::unique_ptr<Navigator> navigator = galleryNavigator(context);
    // Keeps its own copy of the result. The fallback to a failure gives the check a value in the
    // states that pass none, where this function doesn't submit.
    PasswordCheck check = [result](QString) -> QCoro::Task<CheckPasswordResult> {
        co_return result.value_or(CheckPasswordFailed());
    };
    auto* dialog = new PasswordDialog(context.language == QStringLiteral("fr") ? QStringLiteral("Déverrouiller le coffre")
                                                                               : QStringLiteral("Unlock the vault"),
                                      check, forgot, lines);
    navigator->push(dialog);
    // Lets the dialog open and take its layout before the field is filled.
    QApplication::processEvents();
    if (result) {
        dialog->passwordField()->lineEdit()->setText(QStringLiteral("secret"));
        // Called directly instead of clicking Continue; the events processed next let the check
        // finish and its text appear before the picture.
        dialog->submit();
        QApplication::processEvents();
    }
    return navigator;
}

// Builds the new-password screen with both fields filled, and submits it on request. Without a
// submit the picture shows what the screen says while typing.
std::unique_ptr<QWidget> newPasswordState(GalleryContext& context, bool strict, const QString& password,
                                          const QString& repetition, bool submit) {
    std::unique_ptr<Navigator> navigator = galleryNavigator(context);
    auto* screen = new CreateMasterPasswordScreen(context.language == QStringLiteral("fr")
                                                      ? QStringLiteral("Choisissez un mot de passe maître")
                                                      : QStringLiteral("Choose a master password"),
                                                  strict);
    navigator->push(screen);
    QApplication::processEvents();
    // As typed: the fields' edit signal.
    for (auto [field, text] : {std::pair{screen->passwordField(), password}, std::pair{screen->repetitionField(), repetition}}) {
        field->lineEdit()->setText(text);
        // QLineEdit::setText emits textChanged but not textEdited, so without this line code
        // listening for user edits would not react.
        emit field->lineEdit()->textEdited(text);
    }
    // Jumps to the end of the bar's animation; otherwise the picture could catch it halfway.
    screen->strength()->bar()->finishAnimation();
    if (submit) screen->submit();
    return navigator;
}

// The fake stories of the vault screen's tabs, registered while a photo of it is taken.
struct VaultScreenFakes {
    ScopedControlFakes controls;
    ScopedCredentialListStories credentials;
    ScopedCredentialSelectionStories selection;
    ScopedCredentialTileStories tiles;
    ScopedCredentialMenuStories menus;
    ScopedDeviceScreenStories devices;
    ScopedContactScreenStories contacts;
    // Kept under its concrete type so that recovery requests can be given to it after
    // registration. It must stay above shamirRegistration, which is initialised from it.
    std::shared_ptr<RecordingShamirScreenStories> shamir = std::make_shared<RecordingShamirScreenStories>();
    ScopedStoryInterface<ShamirScreenStories> shamirRegistration{shamir};
    ScopedStoryInterface<PaymentStories> payments{std::make_shared<RecordingPaymentStories>()};
};

// The sample content of the personal vault. Names follow the gallery's language while the ids
// don't, so a state can find the same row by id in either language. Parents are ids too: the
// holiday rental lies in the shared folder, which lies in the shared vault.
searchtest::VaultContent galleryVaultContent(const GalleryContext& context) {
    using namespace searchtest;
    // Makes one account from the texts that differ between the samples; sharedAlone is false
    // unless the caller says otherwise.
    const auto rated = [](const char* id, const QString& name, const char* parent, const char* login, const char* password,
                          bool sharedAlone = false) {
        InternetAccountState::Fields fields;
        fields.id = QString::fromUtf8(id);
        fields.name = name;
        fields.parentID = QString::fromUtf8(parent);
        fields.login = QString::fromUtf8(login);
        fields.password = QString::fromUtf8(password);
        // The host comes from the displayed name, put in lower case with its spaces removed: "Bank
        // of the North" gives bankofthenorth. It therefore changes with the language, and accents
        // and apostrophes stay in it.
        fields.urls = {QStringLiteral("https://www.") + name.toLower().remove(u' ') + QStringLiteral(".example")};
        // Marks an account that is shared by itself instead of through a shared folder; the
        // streaming sample is the one that sets it.
        fields.isOneElementSharedVault = sharedAlone;
        return std::make_shared<const InternetAccountState>(fields);
    };
    const auto sample = [&context](const char* english, const char* french) { return context.sample(english, french); };
    // Designated initialisers have to follow the declaration order of the struct's members, so
    // folders, accounts and codes can't be reordered here.
    return VaultContent{
        .folders = {folder("1_1", sample("Banks & insurance", "Banques & assurances")),
                    folder("1_2", sample("Cards", "Cartes"), "1_1"), folder("1_3", sample("Family", "Famille")),
                    std::make_shared<const FolderState>(FolderState::Fields{.id = galleryvault::kSharedVault,
                                                                            .name = sample("Family shared vault",
                                                                                           "Coffre partagé de la famille"),
                                                                            .parentID = "0_0",
                                                                            .isSharedVault = true}),
                    folder(galleryvault::kSharedFolder, sample("Holidays", "Vacances"), galleryvault::kSharedVault)},
        .accounts = {rated("2_1", sample("Mailbox", "Messagerie"), "0_0", "claire.martin@example.org",
                           "correct horse battery staple 1927!"),
                     rated(galleryvault::kAccount, sample("Bank of the North", "Banque du Nord"), "1_1", "cmartin",
                           "Tournesol-77-lune-Verte"),
                     rated("2_3", sample("Taxes", "Impôts"), "0_0", "1234567890123", "azerty"),
                     rated("2_4", sample("Children's school", "École des enfants"), "1_3", "family.martin", "Sunflower77"),
                     rated(galleryvault::kSharedAccount, sample("Holiday rental", "Location de vacances"),
                           galleryvault::kSharedFolder, "claire.martin@example.org", "Mistral-sur-la-plage-42"),
                     rated(galleryvault::kSharedAlone, sample("Streaming", "Vidéo à la demande"), "0_0",
                           "claire.martin@example.org", "Popcorn&Canape2026", true)},
        .codes = {code("2_5", sample("Building door code", "Digicode de l'immeuble"), "1_3")},
    };
}

}  // namespace

// Puts the shared state in place, builds the vault screen over it, lets it settle and then runs
// `then` on it. The order matters: fakes and values come before the screen, and `then` comes last
// so that it finds a laid-out screen. The values are global, so the cleanup has to reset what the
// next state must not inherit.
std::unique_ptr<Navigator> galleryVaultScreen(GalleryContext& context, std::function<void(VaultScreen&)> then,
                                              GalleryVaultOptions options) {
    const bool pro = options.pro;
    std::unique_ptr<Navigator> navigator = galleryNavigator(context);
    // Replaces the default size that galleryNavigator gave it.
    navigator->resize(options.size);
    // Shared because the cleanup holds it after this function has returned; a plain local would
    // unregister the fakes before the picture is taken.
    auto fakes = std::make_shared<VaultScreenFakes>();
    if (options.shamirRequests > 0) {
        std::vector<ShamirRecoveryToApprove> requests;
        // The first request gets one address and the later ones the other, so two requests show
        // two different people. With zero requests the fake is left as constructed.
        for (int i = 0; i < options.shamirRequests; ++i)
            requests.push_back(shamirtest::request(i == 0 ? QStringLiteral("jean.dupont@banque-exemple.fr")
                                                          : QStringLiteral("camille.bernard@banque-exemple.fr"),
                                                   context.sample("Example Bank & Partners", "Banque Exemple & Associés")));
        fakes->shamir->setRecoveries(std::move(requests));
    }
    const QString vaultName = context.sample("The Martin family and the cousins from Brittany",
                                             "Famille Martin et les cousins de Bretagne");
    // Number 1 ties together this orchestrator, the personal entry of the raw list and the current
    // vault chosen below.
    auto perso = vaultlisttest::FakePersoOrchestrator::make(1, vaultName);
    // Both vaults are listed in each state, number 1 personal and number 2 pro; the options merely
    // decide which one is current.
    vaultListOrchestrator().setRawVaultList(PersistableVaultList{
        5,
        {{1, vaultName}},
        {ProVaultPublicDescription(2, QStringLiteral("device"), QStringLiteral("claire.dupont@banque-exemple.fr"),
                                   ProVaultConfig{context.sample("Example Bank & Partners", "Banque Exemple & Associés"), std::nullopt, std::nullopt},
                                   QStringLiteral("https://pro.example"), ProVaultDeviceMetadata{})}});
    vaultListOrchestrator().persoVaultOrchestrators[1] = perso;
    // Recomputed once both the raw list and the orchestrator for vault 1 are in place.
    vaultListOrchestrator().recomputeState();
    // Starts with an empty set, so folding left by an earlier state doesn't change the list.
    foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>());
    setCurrentVault(pro ? 2 : 1, pro);
    // The sample accounts and folders belong to the personal vault; for the pro vault this
    // function publishes none.
    if (!pro) perso->publish(searchtest::unlockedWith(galleryVaultContent(context)));
    // Payment items, devices and contacts as their tabs read them (after the publication, which resets them).
    paymenttest::ScopedPaymentState::set({paymenttest::card("3_1", "Visa Premier"),
                                          paymenttest::iban("3_2", context.sample("Joint account", "Compte joint"))},
                                         {}, pro);
    // The dates are local calendar fields and the results are dereferenced without a check, so
    // these fields must form valid dates.
    persoDeviceListState().setValue(
        {PersoDeviceState{1, context.sample("Claire's laptop", "Ordinateur portable de Claire"), QStringLiteral("6.1.0"),
                          *DateTimeValue::fromLocalFields(2025, 11, 2, 9, 30)},
         PersoDeviceState{2, context.sample("Claire's phone", "Téléphone de Claire"), QStringLiteral("6.0.4"),
                          *DateTimeValue::fromLocalFields(2026, 1, 18, 20, 5)}});
    // A contact who has accepted the invitation and holds a data backup.
    TrustedContactState contact;
    contact.id = QStringLiteral("r1");
    contact.name = QStringLiteral("Paul Martin");
    contact.invitationPending = false;
    contact.hasMyDataBackup = true;
    trustedContactListState().setValue({contact});
    setCurrentVault(pro ? 2 : 1, pro);  // the payment state set its own

    // Set before the screen is built, so an offline state is offline from its first layout.
    connectivity().setValue(!options.offline);
    // Mutable because it releases its own copy of the fakes. Capturing perso keeps the
    // orchestrator alive until the cleanup is done.
    context.after([fakes, perso]() mutable {
        selectedCredentials().reset();
        connectivity().setValue(true);
        paymenttest::ScopedPaymentState::reset();
        persoDeviceListState().setValue({});
        trustedContactListState().setValue({});
        searchtest::resetSearchValues();
        foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>());
        // Released last, so the values above are reset while the fake stories are still
        // registered.
        fakes.reset();
    });
    // Created once the vault, its content and the connection state are set, so it is built from
    // the final values.
    auto* screen = new VaultScreen;
    navigator->push(screen);
    navigator->show();
    // Several rounds, because handling one batch of events can post more, as a layout followed by
    // a repaint does.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // Optional: calling an empty std::function would throw.
    if (then) then(*screen);
    return navigator;
}

// Switches to the tab and processes events before asking for the active view. The cast gives null
// when that view is of another type, so callers test the result.
CredentialsView* galleryCredentialsTab(VaultScreen& screen) {
    screen.content()->setActiveTab(Tabs::credentials);
    QApplication::processEvents();
    return qobject_cast<CredentialsView*>(screen.content()->activeView());
}

namespace {

// The ⋮ of that element's row, in the list's viewport, the row scrolled into view.
std::optional<QRect> galleryRowControl(VaultScreen& screen, const QString& elementId) {
    CredentialsView* view = galleryCredentialsTab(screen);
    if (!view) return std::nullopt;
    CredentialListView* list = view->list();
    const int row = list->listModel()->rowOf(elementId);
    if (row < 0) return std::nullopt;
    const QModelIndex index = list->listModel()->index(row);
    // Scrolled before the rectangle is read, because visualRect depends on the scroll position and
    // the click has to land in the viewport.
    list->scrollTo(index);
    QApplication::processEvents();
    return list->delegate()->controlRect(list->visualRect(index), row);
}

}  // namespace

// Clicks the control as a user would and reports whether a menu really opened, so a caller can
// tell a missing row or a click without effect from success.
bool galleryClickRowMenu(VaultScreen& screen, const QString& elementId) {
    // Runs first because it selects the tab and scrolls; the view is fetched afterwards to get the
    // list to click in.
    const std::optional<QRect> control = galleryRowControl(screen, elementId);
    CredentialsView* view = galleryCredentialsTab(screen);
    if (!control || !view) return false;
    galleryClick(view->list()->viewport(), control->center());
    QApplication::processEvents();
    return view->rowMenu() != nullptr;
}

// Shows a menu built by the caller at the place of a row's own menu. If the row isn't found it
// returns silently, with the menu neither shown nor given a parent.
void galleryPopMenuAtRow(VaultScreen& screen, const QString& elementId, QMenu* menu) {
    const std::optional<QRect> control = galleryRowControl(screen, elementId);
    CredentialsView* view = galleryCredentialsTab(screen);
    if (!control || !view) return;
    // The flags are passed along because QWidget::setParent with a parent alone drops the window
    // type, which would turn the popup into a child drawn inside the screen.
    menu->setParent(&screen, menu->windowFlags());
    // Where the list opens a row's menu: below the ⋮, wholly inside the window.
    ActionMenu::popupInWindow(menu, view->list()->viewport()->mapToGlobal(control->bottomLeft()));
}

namespace {

// A long toast where the program shows it, over the assembled screen (the
// navigator stands for the window's toast layer).
std::unique_ptr<QWidget> withToast(GalleryContext& context, std::unique_ptr<QWidget> screen) {
    auto toasts = std::make_shared<TessarynToasts>(screen.get());
    // Translated in the context of the core exception texts, so the picture shows the message in
    // the gallery's language.
    toasts->error(QCoreApplication::translate("TessarynCoreExceptionTranslations",
                                              "The password was not set because your data backup could not be "
                                              "updated (maybe an internet connection error)."));
    // The cleanup holds the toasts; otherwise they would be destroyed when this function returns,
    // before the picture.
    context.after([toasts]() mutable { toasts.reset(); });
    return screen;
}

}  // namespace

TESSARYN_GALLERY_STATE("PasswordDialog", "entering", [](GalleryContext& context) {
    return passwordDialogState(context, false, {context.sample("The Martin family", "Famille Martin")}, std::nullopt);
});
TESSARYN_GALLERY_STATE("PasswordDialog", "wrong", [](GalleryContext& context) {
    return passwordDialogState(context, false, {context.sample("The Martin family", "Famille Martin")}, CheckPasswordResult(CheckPasswordFailed()));
});
// 125 seconds after the fixed clock, so the countdown reads 2 minutes 5 seconds.
TESSARYN_GALLERY_STATE("PasswordDialog", "blocked", [](GalleryContext& context) {
    return passwordDialogState(context, false, {context.sample("The Martin family", "Famille Martin")},
                               CheckPasswordResult(CheckPasswordTemporized{kGalleryNow.addMicroseconds(125 * kGallerySecondUs)}));
});
// An error that carries no exception, which makes the dialog fall back to its general error text.
TESSARYN_GALLERY_STATE("PasswordDialog", "error", [](GalleryContext& context) {
    return passwordDialogState(context, false, {context.sample("The Martin family", "Famille Martin")},
                               CheckPasswordResult(CheckPasswordError()));
});
// Nothing is submitted here: the picture is about the forgotten-password link under an untouched
// field.
TESSARYN_GALLERY_STATE("PasswordDialog", "forgotten", [](GalleryContext& context) {
    return passwordDialogState(context, true, {context.sample("The Martin family", "Famille Martin")}, std::nullopt);
});
// The organisation's name contains tags and an ampersand on purpose: both must appear as typed,
// since vault lines are plain text.
TESSARYN_GALLERY_STATE("PasswordDialog", "pro", [](GalleryContext& context) {
    return passwordDialogState(context, true,
                               {context.sample("<b>Example</b> Bank & Partners", "Banque <b>Exemple</b> & Associés"), QStringLiteral("claire.dupont@banque-exemple.fr")},
                               std::nullopt);
});

TESSARYN_GALLERY_STATE("CreateMasterPasswordScreen", "empty", [](GalleryContext& context) {
    return newPasswordState(context, true, QString(), QString(), false);
});
// The repetition "abd" departs from "abcdef" at its third letter. Nothing is submitted, so the
// picture shows the state reached by typing alone.
TESSARYN_GALLERY_STATE("CreateMasterPasswordScreen", "different", [](GalleryContext& context) {
    return newPasswordState(context, false, QStringLiteral("abcdef"), QStringLiteral("abd"), false);
});
// Both fields hold the same text, so the advice on strength isn't mixed with a mismatch.
TESSARYN_GALLERY_STATE("CreateMasterPasswordScreen", "weakWithAdvice", [](GalleryContext& context) {
    return newPasswordState(context, false, QStringLiteral("Qwertyuiop2024"), QStringLiteral("Qwertyuiop2024"), false);
});
// Eight lower-case letters, repeated correctly and submitted under the strict rules, so what
// remains to show is how those rules judge them.
TESSARYN_GALLERY_STATE("CreateMasterPasswordScreen", "strictRules", [](GalleryContext& context) {
    return newPasswordState(context, true, QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh"), true);
});

// Needs no vault content, so it is built straight on the bare navigator instead of through
// galleryVaultScreen.
TESSARYN_GALLERY_STATE("ProVaultResetPasswordScreen", "initial", [](GalleryContext& context) {
    std::unique_ptr<Navigator> navigator = galleryNavigator(context);
    navigator->push(new ProVaultResetPasswordScreen(2));
    return navigator;
});


// Changes the size and leaves the other options at their defaults. States with a size of their own
// give it twice, to the registration and here, and the two must agree because the navigator is
// resized from the options.
static GalleryVaultOptions galleryVaultSized(QSize size) {
    GalleryVaultOptions options;
    options.size = size;
    return options;
}

// Options for the pro vault. With no arguments it is online, at the default size and without
// recovery requests.
static GalleryVaultOptions galleryVaultPro(QSize size = QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight), bool offline = false,
                                    int shamirRequests = 0) {
    GalleryVaultOptions options;
    options.size = size;
    options.pro = true;
    options.offline = offline;
    options.shamirRequests = shamirRequests;
    return options;
}

TESSARYN_GALLERY_STATE("VaultScreen", "personalWide", [](GalleryContext& context) {
    return galleryVaultScreen(context);
});
// Opens the account by tapping its row, which is looked up by id because its position depends on
// the sorted, translated names.
TESSARYN_GALLERY_STATE("VaultScreen", "openAccount", [](GalleryContext& context) {
    return galleryVaultScreen(context, [](VaultScreen& screen) {
        if (CredentialsView* view = galleryCredentialsTab(screen))
            view->list()->tapRow(view->list()->listModel()->rowOf(QString::fromLatin1(galleryvault::kAccount)));
    });
});
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "personalCompact", QSize(560, 640), [](GalleryContext& context) {
    return galleryVaultScreen(context, {}, galleryVaultSized(QSize(560, 640)));
});
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "personalNarrow", QSize(640, 640), [](GalleryContext& context) {
    return galleryVaultScreen(context, {}, galleryVaultSized(QSize(640, 640)));
});
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "personalLarge", QSize(1440, 800), [](GalleryContext& context) {
    return galleryVaultScreen(context, {}, galleryVaultSized(QSize(1440, 800)));
});
// The same message as in the wider toast states, at 640 pixels, where a long text has the least
// room of the three.
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "toastNarrow", QSize(640, 640), [](GalleryContext& context) {
    return withToast(context, galleryVaultScreen(context, {}, galleryVaultSized(QSize(640, 640))));
});
TESSARYN_GALLERY_STATE("VaultScreen", "toast", [](GalleryContext& context) {
    return withToast(context, galleryVaultScreen(context));
});
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "toastLarge", QSize(1440, 800), [](GalleryContext& context) {
    return withToast(context, galleryVaultScreen(context, {}, galleryVaultSized(QSize(1440, 800))));
});
TESSARYN_GALLERY_STATE("VaultScreen", "addMenuOpen", [](GalleryContext& context) {
    return galleryVaultScreen(context, [](VaultScreen& screen) {
        if (CredentialsView* view = galleryCredentialsTab(screen)) {
            // A click starts the opening animation; finishing it at once puts the menu's entries
            // at their final places for the picture.
            view->footer()->addMenu()->button()->click();
            view->footer()->addMenu()->finishAnimation();
        }
    });
});
// Switching the tab is enough: the card and the account were put in the payment state before the
// screen was built.
TESSARYN_GALLERY_STATE("VaultScreen", "payments", [](GalleryContext& context) {
    return galleryVaultScreen(context, [](VaultScreen& screen) { screen.content()->setActiveTab(Tabs::payment); });
});
TESSARYN_GALLERY_STATE("VaultScreen", "devices", [](GalleryContext& context) {
    return galleryVaultScreen(context, [](VaultScreen& screen) { screen.content()->setActiveTab(Tabs::devices); });
});
TESSARYN_GALLERY_STATE("VaultScreen", "contacts", [](GalleryContext& context) {
    return galleryVaultScreen(context, [](VaultScreen& screen) { screen.content()->setActiveTab(Tabs::contacts); });
});
TESSARYN_GALLERY_STATE("VaultScreen", "selection", [](GalleryContext& context) {
    return galleryVaultScreen(context, [](VaultScreen& screen) {
        if (CredentialsView* view = galleryCredentialsTab(screen)) {
            CredentialListModel* model = view->list()->listModel();
            // Cleared first, so exactly the two accounts below end up selected. The cleanup in
            // galleryVaultScreen resets the selection afterwards.
            selectedCredentials().unselectAll();
            // The selection takes elements, not ids, so each id goes through its row in the model.
            // Both ids must exist in the sample content, as the row isn't checked.
            for (const char* id : {"2_1", "2_3"}) selectedCredentials().select(model->rowAt(model->rowOf(QString::fromLatin1(id))).element);
        }
    });
});
// The biometry sheet, over the vault screen it opens on.
TESSARYN_GALLERY_STATE("OnBoardBiometryView", "sheet", [](GalleryContext& context) {
    // Pushed on the screen's own navigator, so the vault screen stays in place beneath the sheet.
    return galleryVaultScreen(context, [](VaultScreen& screen) { screen.navigator()->push(new OnBoardBiometryView); });
});
// The screen's own question after an unlock of a vault without a password, over the screen.
TESSARYN_GALLERY_STATE("VaultScreen", "passwordLockingQuestion", [](GalleryContext& context) {
    return galleryVaultScreen(context, [](VaultScreen& screen) {
        // Looks texts up in the VaultScreen context, so the dialog built here shows the screen's
        // own translations. The source strings must match that context exactly, or the English
        // text appears.
        const auto text = [](const char* source) { return QCoreApplication::translate("VaultScreen", source); };
        ConfirmationDialog::Options options;
        options.cancelLabel = text("Later");
        options.message = text("To strengthen the security of your vault, we recommend you restrict its access by "
                               "setting a password.");
        options.confirmLabel = text("Define a master password");
        options.title = text("Password locking");
        screen.navigator()->push(new ConfirmationDialog(std::move(options)));
    });
});
TESSARYN_GALLERY_STATE("VaultScreen", "proWide", [](GalleryContext& context) {
    return galleryVaultScreen(context, {}, galleryVaultPro());
});
// Two requests, so both sample addresses are used: the first for one, the second for the other.
TESSARYN_GALLERY_STATE("VaultScreen", "proShamirRequests", [](GalleryContext& context) {
    return galleryVaultScreen(context, {}, galleryVaultPro(QSize(960, 640), false, 2));
});
// Narrow and offline together; the cleanup sets the connection back to online for the states that
// follow.
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "proCompactOffline", QSize(420, 640), [](GalleryContext& context) {
    return galleryVaultScreen(context, {}, galleryVaultPro(QSize(420, 640), true));
});
