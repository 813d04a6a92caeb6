// Screenshot states of the vault entrance: the password dialog, the new
// password, the Pro reset, the biometry sheet and the vault screen.

#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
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
#include "gui/services/StoryInterface.h"
#include "gui/widgets/TextFields.h"
#include "support/gui/RecordingVaultEntranceStories.h"

#include <QApplication>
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

std::unique_ptr<QWidget> vaultState(GalleryContext& context, bool pro, bool offline, bool selection, QSize size) {
    std::unique_ptr<Navigator> navigator = galleryNavigator(context);
    navigator->resize(size);
    vaultListOrchestrator().setRawVaultList(PersistableVaultList{
        5,
        {{1, QStringLiteral("Famille <b>Martin</b> et les cousins de Bretagne")}},
        {ProVaultPublicDescription(2, QStringLiteral("device"), QStringLiteral("claire.dupont@banque-exemple.fr"),
                                   ProVaultConfig{QStringLiteral("Banque Exemple & Associés"), std::nullopt, std::nullopt},
                                   QStringLiteral("https://pro.example"), ProVaultDeviceMetadata{})}});
    vaultListOrchestrator().recomputeState();
    setCurrentVault(pro ? 2 : 1, pro);
    connectivity().setValue(!offline);
    if (selection) selectedCredentials().selectAll({});
    context.after([] {
        selectedCredentials().reset();
        connectivity().setValue(true);
        currentVault().setValue(std::nullopt);
    });
    auto* screen = new VaultScreen;
    navigator->push(screen);
    if (selection) selectedCredentials().selectAll({});
    return navigator;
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
TESSARYN_GALLERY_STATE("CreateMasterPasswordScreen", "strongWithAdvice", [](GalleryContext& context) {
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
    return vaultState(context, false, false, false, QSize(960, 640));
});
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "personalCompact", QSize(560, 640), [](GalleryContext& context) {
    return vaultState(context, false, false, false, QSize(560, 640));
});
TESSARYN_GALLERY_STATE("VaultScreen", "proWide", [](GalleryContext& context) {
    return vaultState(context, true, false, false, QSize(960, 640));
});
TESSARYN_GALLERY_STATE_SIZED("VaultScreen", "proCompactOffline", QSize(420, 640), [](GalleryContext& context) {
    return vaultState(context, true, true, false, QSize(420, 640));
});
TESSARYN_GALLERY_STATE("VaultScreen", "selection", [](GalleryContext& context) {
    return vaultState(context, false, false, true, QSize(960, 640));
});
