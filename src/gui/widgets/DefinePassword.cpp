/*
 * Runs the flow for defining a master password by handing four callbacks to a story and awaiting
 * it. The story decides when to ask for a password and which outcome to report; the callbacks here
 * supply the screen and the notifications.
 */
#include "gui/widgets/DefinePassword.h"

#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/services/MasterPasswordScreenStories.h"
#include "gui/services/ScreenFactory.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "gui/services/StoryInterface.h"

#include <QCoreApplication>

namespace {

// Must equal the context in the QT_TRANSLATE_NOOP calls below, or the lookup would search under a
// different context from the one the strings were extracted to.
constexpr const char* kContext = "DefinePassword";

QString text(const char* source) { return AppLocalizations::current().textOf(kContext, source); }

}  // namespace

QCoro::Task<> onDefinePasswordPressed(std::function<void()> onDone) {
    auto askNewPassword = [](bool requireSpecialCharacters) -> QCoro::Task<std::optional<QString>> {
        Navigator* navigator = Navigator::current();
        // With no navigator there is nowhere to show the screen, so the story gets an empty
        // optional instead of a password.
        if (!navigator) co_return std::nullopt;
        Route* screen = ScreenFactory::create(
            ScreenNames::CreateMasterPasswordScreen,
            ScreenArguments()
                .set(QStringLiteral("title"), text(QT_TRANSLATE_NOOP("DefinePassword", "Choose a master password")))
                .set(QStringLiteral("requireSpecialCharacters"), requireSpecialCharacters));
        co_return co_await navigator->pushFor<QString>(screen);
    };
    // The notification comes first, then onDone, which may be empty.
    auto onSuccess = [onDone = std::move(onDone)] {
        TessarynNotifications::success(text(QT_TRANSLATE_NOOP("DefinePassword", "Password saved")));
        if (onDone) onDone();
    };
    auto onError = [](std::exception_ptr error) {
        // A translatable error is appended, as in "The password could not be set: reason"; any
        // other gets the generic message alone.
        const std::optional<QString> message = TessarynCoreExceptionTranslations::t(error);
        TessarynNotifications::error(
            message ? text(QT_TRANSLATE_NOOP("DefinePassword", "The password could not be set")) +
                          QStringLiteral(": ") + *message
                    : genericErrorMessage());
    };
    // No biometric unlock here: the story never offers it.
    auto onSuggestBiometry = [] {};
    co_await storyInterface<MasterPasswordScreenStories>().storyDefineMasterPassword(
        std::move(onError), std::move(onSuccess), std::move(askNewPassword), std::move(onSuggestBiometry));
}
