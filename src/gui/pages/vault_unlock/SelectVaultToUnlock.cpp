/*
 * Runs one vault unlock by handing the unlock story callbacks that show screens, dialogs and
 * toasts, and by waiting until the story has ended. The navigator and the translated texts are
 * taken once at the start and copied into the callbacks, so a language change halfway does not mix
 * languages, and a navigator that has gone reads as null. The password callback can lead to the
 * forgotten-password routing, which pushes a recovery screen or starts a single sign-on reset as a
 * task of its own.
 */
#include "gui/pages/vault_unlock/SelectVaultToUnlock.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/pages/vault/screens/ProVaultResetPasswordScreen.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultListStories.h"
#include "gui/services/VaultUnlockStories.h"

#include "business_logic/services/foundation/FireAndForget.h"

#include <QPointer>

#include <exception>

namespace {

// Has to equal the literal in the QT_TRANSLATE_NOOP calls below: the translation tools read the
// literal from the source, the lookup at run time uses this constant.
constexpr const char* kContext = "SelectVaultToUnlock";

// The texts of one road, in the language of its start.
struct RoadTexts {
    // Kept beside the texts because the error toast is worded later, from the error it receives.
    AppLanguage language = AppLanguage::english;
    QString connect;
    QString chooseMasterPassword;
    QString passwordSaved;
    // The dialog asking for the password unsent edits were written under.
    QString previousPassword;
    QString previousPasswordIntro;

    // The values fill the fields in their order of declaration. The texts share one type, so a
    // swapped or inserted field would compile and show the wrong text.
    static RoadTexts now() {
        const AppLocalizations& l10n = AppLocalizations::current();
        return {l10n.language(), l10n.textOf(kContext, QT_TRANSLATE_NOOP("SelectVaultToUnlock", "Connect")),
                l10n.textOf(kContext, QT_TRANSLATE_NOOP("SelectVaultToUnlock", "Choose a master password")),
                l10n.textOf(kContext, QT_TRANSLATE_NOOP("SelectVaultToUnlock", "Password saved")),
                l10n.textOf(kContext, QT_TRANSLATE_NOOP("SelectVaultToUnlock", "Previous master password")),
                l10n.textOf(kContext, QT_TRANSLATE_NOOP("SelectVaultToUnlock",
                                                        "Changes made on this device were saved with the master "
                                                        "password used before it was changed. Type that previous "
                                                        "master password to send them to:"))};
    }
};

void pushScreen(const QPointer<Navigator>& navigator, ScreenName name, const ScreenArguments& arguments) {
    // The push stands when its task is dropped.
    if (navigator) navigator->push(ScreenFactory::create(name, arguments));
}

ScreenArguments indexArguments(int64_t vaultIndex) {
    return ScreenArguments().set(QStringLiteral("vaultIndex"), vaultIndex);
}

// The arguments are taken by value because the coroutine is suspended while the screen is open.
// None means no password was given, or the navigator had already gone.
QCoro::Task<std::optional<QString>> askNewMasterPassword(QPointer<Navigator> navigator, QString title) {
    if (!navigator) co_return std::nullopt;
    Route* screen = ScreenFactory::create(ScreenNames::CreateMasterPasswordScreen,
                                          ScreenArguments()
                                              .set(QStringLiteral("title"), title)
                                              .set(QStringLiteral("requireSpecialCharacters"), true));
    // The task gets a name before it is awaited, here and below: GCC 12 can destroy a temporary of
    // a co_await expression twice.
    QCoro::Task<std::optional<QString>> asking = navigator->pushFor<QString>(screen);
    co_return co_await std::move(asking);
}

void resetWithSingleSignOn(const ProVaultPublicDescription& description, const RoadTexts& texts,
                           const QPointer<Navigator>& navigator) {
    // The callbacks run after this function has returned, so they hold copies of the strings, not
    // the texts reference.
    const QString title = texts.chooseMasterPassword;
    const QString saved = texts.passwordSaved;
    QCoro::Task<> reset = storyInterface<VaultUnlockStories>().storyResetMasterPasswordWithSSO(
        [navigator, saved] {
            TessarynNotifications::success(saved);
            if (navigator) navigator->popToFirst();
        },
        [navigator, title]() { return askNewMasterPassword(navigator, title); },
        [navigator] {
            pushVaultScreen(navigator, false, true);
        },
        [](std::exception_ptr error) { TessarynNotifications::error(resetTokenFailureText(error)); },
        description);
    // Started free because the dialog's forgotten callback is a plain function that cannot await.
    fireAndForget(std::move(reset), QStringLiteral("storyResetMasterPasswordWithSSO"));
}

void routeForgotten(const AskPasswordRequest& request, const VaultPublicDescription& description,
                    const RoadTexts& texts, const QPointer<Navigator>& navigator) {
    // Null when the description holds a personal vault. The pointer leads into description, so it
    // is used within this call and not kept.
    const auto* pro = std::get_if<ProVaultPublicDescription>(&description);
    if (!request.isPro || !pro) {
        pushScreen(navigator, ScreenNames::ForgottenPasswordScreen, indexArguments(request.vaultIndex));
        return;
    }
    // Tested before single sign-on: a Pro vault with sign-on entries but no backup still goes to
    // the fallback page.
    if (!request.hasProMasterPasswordBackup) {
        pushScreen(navigator, ScreenNames::ProVaultFallbackRecoveryPage, indexArguments(request.vaultIndex));
        return;
    }
    // An absent list and an empty one mean the same here: no single sign-on, so the reset screen
    // is pushed.
    const auto& ssoConfigs = pro->config().ssoConfigs;
    if (ssoConfigs && !ssoConfigs->empty()) {
        resetWithSingleSignOn(*pro, texts, navigator);
        return;
    }
    pushScreen(navigator, ScreenNames::ProVaultResetPasswordScreen, indexArguments(request.vaultIndex));
}

QCoro::Task<std::optional<QString>> askPasswordOnRoad(QPointer<Navigator> navigator, RoadTexts texts,
                                                      VaultPublicDescription description, AskPasswordRequest request) {
    if (!navigator) co_return std::nullopt;
    // Comes first and passes an empty forgotten callback, so canShowForgotten has no effect for a
    // previous password.
    if (request.forUnsentEditsUnderPreviousPassword) {
        QCoro::Task<std::optional<QString>> asking = showPasswordDialog(
            texts.previousPassword, request.onCheckPassword, {}, request.vaultDescriptors, texts.previousPasswordIntro);
        co_return co_await std::move(asking);
    }
    std::function<void()> onForgot;
    if (request.canShowForgotten) {
        // Copies the request instead of moving it, since its check and descriptors are still
        // needed for the dialog below.
        onForgot = [request, description, texts, navigator] { routeForgotten(request, description, texts, navigator); };
    }
    QCoro::Task<std::optional<QString>> asking =
        showPasswordDialog(texts.connect, request.onCheckPassword, std::move(onForgot), request.vaultDescriptors);
    co_return co_await std::move(asking);
}

}  // namespace

// With no navigator the story still runs, and its password questions are answered with none.
QCoro::Task<> selectVaultToUnlock(VaultPublicDescription description, std::function<void()> onUnlocked) {
    const QPointer<Navigator> navigator(Navigator::current());
    const RoadTexts texts = RoadTexts::now();

    // The callbacks start free coroutines with their values copied: nothing
    // read across a suspension lives in a callback object.
    AskPassword askPassword = [navigator, texts, description](AskPasswordRequest request) {
        return askPasswordOnRoad(navigator, texts, description, std::move(request));
    };
    AskNewMasterPassword askNew = [navigator, title = texts.chooseMasterPassword](bool) {
        // Asked with special characters required on this road.
        return askNewMasterPassword(navigator, title);
    };
    OnPendingAuthorization onPending = [navigator](int64_t vaultIndex) {
        pushScreen(navigator, ScreenNames::EmailConfirmationScreen, indexArguments(vaultIndex));
    };
    // Copies the language alone, so the toast is in the language of the start even if the
    // application has changed its own since.
    OnUnlockError onError = [language = texts.language](UiStoryOnSelectVaultForUnlockErrors error) {
        TessarynNotifications::error(uiStoryOnSelectVaultForUnlockErrorText(error, language));
    };
    // Takes the caller's callback over; an empty one is allowed and skipped.
    OnUnlocked unlocked = [onUnlocked = std::move(onUnlocked)] {
        if (onUnlocked) onUnlocked();
    };

    // description can be moved here because askPassword was built earlier with its own copy.
    // Building that callback after the move would give the routing an emptied description.
    QCoro::Task<> story = storyInterface<VaultUnlockStories>().storyOnSelectVaultForUnlock(
        std::move(description), std::move(askPassword), std::move(askNew), std::move(onPending), std::move(onError),
        std::move(unlocked));
    co_await std::move(story);
}

void installUnlockRoad() {
    // The lambda is itself a coroutine but captures nothing, so a road under way does not depend
    // on the function object held in the slot.
    selectVaultToUnlockSlot() = [](VaultPublicDescription description,
                                   std::function<void()> onUnlocked) -> QCoro::Task<> {
        QCoro::Task<> road = selectVaultToUnlock(std::move(description), std::move(onUnlocked));
        co_await std::move(road);
    };
}
