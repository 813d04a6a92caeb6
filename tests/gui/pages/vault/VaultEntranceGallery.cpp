// Screenshot states of the vault entrance: the password dialog, the new
// password, the Pro reset, the biometry sheet and the vault screen.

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

namespace {

constexpr int64_t kGallerySecondUs = 1000000;
const DateTimeValue kGalleryNow = DateTimeValue::fromMicroseconds(1'800'000'000LL * kGallerySecondUs, true);

// A navigator over the vault list, the fake stories registered while it lives.
std::unique_ptr<Navigator> galleryNavigator(GalleryContext& context) {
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
    navigator->push(new VaultListScreen);
    return navigator;
}

std::unique_ptr<QWidget> passwordDialogState(GalleryContext& context, bool forgot, QStringList lines,
                                             std::optional<CheckPasswordResult> result) {
    PasswordDialog::setClock([] { return kGalleryNow; });
    std::unique_ptr<Navigator> navigator = galleryNavigator(context);
    PasswordCheck check = [result](QString) -> QCoro::Task<CheckPasswordResult> {
        co_return result.value_or(CheckPasswordFailed());
    };
    auto* dialog = new PasswordDialog(context.language == QStringLiteral("fr") ? QStringLiteral("Déverrouiller le coffre")
                                                                               : QStringLiteral("Unlock the vault"),
                                      check, forgot, lines);
    navigator->push(dialog);
    QApplication::processEvents();
    if (result) {
        dialog->passwordField()->lineEdit()->setText(QStringLiteral("secret"));
        dialog->submit();
        QApplication::processEvents();
    }
    return navigator;
}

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
        emit field->lineEdit()->textEdited(text);
    }
    screen->strength()->bar()->finishAnimation();
    if (submit) screen->submit();
    return navigator;
}

// The vault screen as the program assembles it (the program's screen
// registrations, see GalleryMain), over a vault with realistic content in
// every tab, the tabs' fake stories registered until the photo is taken.
struct VaultScreenFakes {
    ScopedControlFakes controls;
    ScopedCredentialListStories credentials;
    ScopedCredentialSelectionStories selection;
    ScopedCredentialTileStories tiles;
    ScopedCredentialMenuStories menus;
    ScopedDeviceScreenStories devices;
    ScopedContactScreenStories contacts;
    std::shared_ptr<RecordingShamirScreenStories> shamir = std::make_shared<RecordingShamirScreenStories>();
    ScopedStoryInterface<ShamirScreenStories> shamirRegistration{shamir};
    ScopedStoryInterface<PaymentStories> payments{std::make_shared<RecordingPaymentStories>()};
};

searchtest::VaultContent galleryVaultContent() {
    using namespace searchtest;
    const auto rated = [](const char* id, const char* name, const char* parent, const char* login, const char* password) {
        InternetAccountState::Fields fields;
        fields.id = QString::fromUtf8(id);
        fields.name = QString::fromUtf8(name);
        fields.parentID = QString::fromUtf8(parent);
        fields.login = QString::fromUtf8(login);
        fields.password = QString::fromUtf8(password);
        fields.urls = {QStringLiteral("https://www.") + QString::fromUtf8(name).toLower().remove(u' ') + QStringLiteral(".example")};
        return std::make_shared<const InternetAccountState>(fields);
    };
    return VaultContent{
        .folders = {folder("1_1", "Banques & assurances"), folder("1_2", "Cartes", "1_1"), folder("1_3", "Famille")},
        .accounts = {rated("2_1", "Messagerie", "0_0", "claire.martin@exemple.fr", "correct horse battery staple 1927!"),
                     rated("2_2", "Banque du Nord", "1_1", "cmartin", "Tournesol-77-lune-Verte"),
                     rated("2_3", "Impots", "0_0", "1234567890123", "azerty"),
                     rated("2_4", "Ecole des enfants", "1_3", "famille.martin", "Sunflower77")},
        .codes = {code("2_5", "Digicode de l'immeuble", "1_3")},
    };
}

std::unique_ptr<QWidget> vaultState(GalleryContext& context, bool pro, bool offline, QSize size,
                                    std::function<void(VaultScreen&)> then = {}, int shamirRequests = 0) {
    std::unique_ptr<Navigator> navigator = galleryNavigator(context);
    navigator->resize(size);
    auto fakes = std::make_shared<VaultScreenFakes>();
    if (shamirRequests > 0) {
        std::vector<ShamirRecoveryToApprove> requests;
        for (int i = 0; i < shamirRequests; ++i)
            requests.push_back(shamirtest::request(i == 0 ? QStringLiteral("jean.dupont@banque-exemple.fr")
                                                          : QStringLiteral("camille.bernard@banque-exemple.fr"),
                                                   QStringLiteral("Banque Exemple & Associés")));
        fakes->shamir->setRecoveries(std::move(requests));
    }
    auto perso = vaultlisttest::FakePersoOrchestrator::make(1, QStringLiteral("Famille <b>Martin</b> et les cousins de Bretagne"));
    vaultListOrchestrator().setRawVaultList(PersistableVaultList{
        5,
        {{1, QStringLiteral("Famille <b>Martin</b> et les cousins de Bretagne")}},
        {ProVaultPublicDescription(2, QStringLiteral("device"), QStringLiteral("claire.dupont@banque-exemple.fr"),
                                   ProVaultConfig{QStringLiteral("Banque Exemple & Associés"), std::nullopt, std::nullopt},
                                   QStringLiteral("https://pro.example"), ProVaultDeviceMetadata{})}});
    vaultListOrchestrator().persoVaultOrchestrators[1] = perso;
    vaultListOrchestrator().recomputeState();
    foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>());
    setCurrentVault(pro ? 2 : 1, pro);
    if (!pro) perso->publish(searchtest::unlockedWith(galleryVaultContent()));
    // Payment items, devices and contacts as their tabs read them (after the publication, which resets them).
    paymenttest::ScopedPaymentState::set({paymenttest::card("3_1", "Visa Premier"), paymenttest::iban("3_2", "Compte joint")},
                                         {}, pro);
    persoDeviceListState().setValue(
        {PersoDeviceState{1, QStringLiteral("Ordinateur portable de Claire"), QStringLiteral("6.1.0"),
                          *DateTimeValue::fromLocalFields(2025, 11, 2, 9, 30)},
         PersoDeviceState{2, QStringLiteral("Téléphone de Claire"), QStringLiteral("6.0.4"),
                          *DateTimeValue::fromLocalFields(2026, 1, 18, 20, 5)}});
    TrustedContactState contact;
    contact.id = QStringLiteral("r1");
    contact.name = QStringLiteral("Paul Martin");
    contact.invitationPending = false;
    contact.hasMyDataBackup = true;
    trustedContactListState().setValue({contact});
    setCurrentVault(pro ? 2 : 1, pro);  // the payment state set its own

    connectivity().setValue(!offline);
    context.after([fakes, perso]() mutable {
        selectedCredentials().reset();
        connectivity().setValue(true);
        paymenttest::ScopedPaymentState::reset();
        persoDeviceListState().setValue({});
        trustedContactListState().setValue({});
        searchtest::resetSearchValues();
        fakes.reset();
    });
    auto* screen = new VaultScreen;
    navigator->push(screen);
    QApplication::processEvents();
    if (then) then(*screen);
    return navigator;
}

// A long toast where the program shows it, over the assembled screen (the
// navigator stands for the window's toast layer).
std::unique_ptr<QWidget> withToast(GalleryContext& context, std::unique_ptr<QWidget> screen) {
    auto toasts = std::make_shared<TessarynToasts>(screen.get());
    toasts->error(QCoreApplication::translate("TessarynCoreExceptionTranslations",
                                              "The password was not set because your data backup could not be "
                                              "updated (maybe an internet connection error)."));
    context.after([toasts]() mutable { toasts.reset(); });
    return screen;
}

CredentialsView* credentialsOf(VaultScreen& screen) {
    screen.content()->setActiveTab(Tabs::credentials);
    return qobject_cast<CredentialsView*>(screen.content()->activeView());
}

}  // namespace

TESSARYN_GALLERY_STATE("PasswordDialog", "entering", [](GalleryContext& context) {
    return passwordDialogState(context, false, {QStringLiteral("Famille Martin")}, std::nullopt);
});
TESSARYN_GALLERY_STATE("PasswordDialog", "wrong", [](GalleryContext& context) {
    return passwordDialogState(context, false, {QStringLiteral("Famille Martin")}, CheckPasswordResult(CheckPasswordFailed()));
});
TESSARYN_GALLERY_STATE("PasswordDialog", "blocked", [](GalleryContext& context) {
    return passwordDialogState(context, false, {},
                               CheckPasswordResult(CheckPasswordTemporized{kGalleryNow.addMicroseconds(125 * kGallerySecondUs)}));
});
TESSARYN_GALLERY_STATE("PasswordDialog", "error", [](GalleryContext& context) {
    return passwordDialogState(context, false, {}, CheckPasswordResult(CheckPasswordError()));
});
TESSARYN_GALLERY_STATE("PasswordDialog", "forgotten", [](GalleryContext& context) {
    return passwordDialogState(context, true, {QStringLiteral("Famille Martin")}, std::nullopt);
});
TESSARYN_GALLERY_STATE("PasswordDialog", "pro", [](GalleryContext& context) {
    return passwordDialogState(context, true,
                               {QStringLiteral("Banque <b>Exemple</b> & Associés"), QStringLiteral("claire.dupont@banque-exemple.fr")},
                               std::nullopt);
});

TESSARYN_GALLERY_STATE("CreateMasterPasswordScreen", "empty", [](GalleryContext& context) {
    return newPasswordState(context, true, QString(), QString(), false);
});
TESSARYN_GALLERY_STATE("CreateMasterPasswordScreen", "different", [](GalleryContext& context) {
    return newPasswordState(context, false, QStringLiteral("abcdef"), QStringLiteral("abd"), false);
});
TESSARYN_GALLERY_STATE("CreateMasterPasswordScreen", "weakWithAdvice", [](GalleryContext& context) {
    return newPasswordState(context, false, QStringLiteral("Qwertyuiop2024"), QStringLiteral("Qwertyuiop2024"), false);
});
TESSARYN_GALLERY_STATE("CreateMasterPasswordScreen", "strictRules", [](GalleryContext& context) {
    return newPasswordState(context, true, QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh"), true);
});

TESSARYN_GALLERY_STATE("ProVaultResetPasswordScreen", "initial", [](GalleryContext& context) {
    std::unique_ptr<Navigator> navigator = galleryNavigator(context);
    navigator->push(new ProVaultResetPasswordScreen(2));
    return navigator;
});

TESSARYN_GALLERY_STATE("OnBoardBiometryView", "sheet", [](GalleryContext& context) {
    std::unique_ptr<Navigator> navigator = galleryNavigator(context);
    navigator->push(new OnBoardBiometryView);
    return navigator;
});

TESSARYN_GALLERY_STATE("VaultScreen", "personalWide", [](GalleryContext& context) {
    return vaultState(context, false, false, QSize(960, 640));
});
TESSARYN_GALLERY_STATE("VaultScreen", "openCard", [](GalleryContext& context) {
    return vaultState(context, false, false, QSize(960, 640), [](VaultScreen& screen) {
        if (CredentialsView* view = credentialsOf(screen))
            view->list()->tapRow(view->list()->listModel()->rowOf(QStringLiteral("2_2")));
    });
});
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "personalCompact", QSize(560, 640), [](GalleryContext& context) {
    return vaultState(context, false, false, QSize(560, 640));
});
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "personalNarrow", QSize(640, 640), [](GalleryContext& context) {
    return vaultState(context, false, false, QSize(640, 640));
});
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "personalLarge", QSize(1440, 800), [](GalleryContext& context) {
    return vaultState(context, false, false, QSize(1440, 800));
});
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "toastNarrow", QSize(640, 640), [](GalleryContext& context) {
    return withToast(context, vaultState(context, false, false, QSize(640, 640)));
});
TESSARYN_GALLERY_STATE("VaultScreen", "toast", [](GalleryContext& context) {
    return withToast(context, vaultState(context, false, false, QSize(960, 640)));
});
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "toastLarge", QSize(1440, 800), [](GalleryContext& context) {
    return withToast(context, vaultState(context, false, false, QSize(1440, 800)));
});
TESSARYN_GALLERY_STATE("VaultScreen", "addMenuOpen", [](GalleryContext& context) {
    return vaultState(context, false, false, QSize(960, 640), [](VaultScreen& screen) {
        if (CredentialsView* view = credentialsOf(screen)) {
            view->footer()->addMenu()->button()->click();
            view->footer()->addMenu()->finishAnimation();
        }
    });
});
TESSARYN_GALLERY_STATE("VaultScreen", "payments", [](GalleryContext& context) {
    return vaultState(context, false, false, QSize(960, 640),
                      [](VaultScreen& screen) { screen.content()->setActiveTab(Tabs::payment); });
});
TESSARYN_GALLERY_STATE("VaultScreen", "devices", [](GalleryContext& context) {
    return vaultState(context, false, false, QSize(960, 640),
                      [](VaultScreen& screen) { screen.content()->setActiveTab(Tabs::devices); });
});
TESSARYN_GALLERY_STATE("VaultScreen", "contacts", [](GalleryContext& context) {
    return vaultState(context, false, false, QSize(960, 640),
                      [](VaultScreen& screen) { screen.content()->setActiveTab(Tabs::contacts); });
});
TESSARYN_GALLERY_STATE("VaultScreen", "selection", [](GalleryContext& context) {
    return vaultState(context, false, false, QSize(960, 640), [](VaultScreen& screen) {
        if (CredentialsView* view = credentialsOf(screen)) {
            CredentialListModel* model = view->list()->listModel();
            selectedCredentials().unselectAll();
            for (const char* id : {"2_1", "2_3"}) selectedCredentials().select(model->rowAt(model->rowOf(QString::fromLatin1(id))).element);
        }
    });
});
TESSARYN_GALLERY_STATE("VaultScreen", "proWide", [](GalleryContext& context) {
    return vaultState(context, true, false, QSize(960, 640));
});
TESSARYN_GALLERY_STATE("VaultScreen", "proShamirRequests", [](GalleryContext& context) {
    return vaultState(context, true, false, QSize(960, 640), {}, 2);
});
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "proCompactOffline", QSize(420, 640), [](GalleryContext& context) {
    return vaultState(context, true, true, QSize(420, 640));
});
