/*
 * Drives the two steps of a password reset through asynchronous stories, both given the same vault
 * index. Requesting a reset only reports its outcome in toasts. Verifying a code hands the story a
 * set of callbacks, and the story decides which to use: ask for the new password on a pushed
 * screen, return to the first route, open the vault or report a failure. These callbacks hold the
 * navigator or nothing, never this screen, so they can run after it has gone.
 */
#include "gui/pages/vault/screens/ProVaultResetPasswordScreen.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/pages/vault/screens/CreateMasterPasswordScreen.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultEntranceStories.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TessarynToasts.h"
#include "gui/widgets/TextFields.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

// Tries the most specific text first: the translation for the kind of exception, then what(), then
// the prefix alone. An std::runtime_error("timeout") with no translation gives "Cannot verify
// reset token: timeout".
QString resetTokenFailureText(const std::exception_ptr& error, const AppLocalizations& language) {
    const QString prefix = language.textOf(
        "ProVaultResetPasswordScreen", QT_TRANSLATE_NOOP("ProVaultResetPasswordScreen", "Cannot verify reset token: "));
    if (!error) return prefix;
    if (const std::optional<QString> message = TessarynCoreExceptionTranslations::t(error, language))
        return prefix + *message;
    try {
        // An exception_ptr cannot be inspected directly; it has to be thrown again to get at
        // what(). Something not derived from std::exception ends in the second handler and leaves
        // just the prefix.
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return prefix + externalDisplayText(QString::fromUtf8(exception.what()));
    } catch (...) {
    }
    return prefix;
}

namespace {

// The new password of the reset, asked on a screen above the navigator's top.
QCoro::Task<std::optional<QString>> askResetPassword(QPointer<Navigator> navigator) {
    // The navigator is taken by value, so the coroutine keeps its own QPointer while suspended. If
    // the navigator is already gone, the answer is the same as for a cancelled screen.
    if (!navigator) co_return std::nullopt;
    const RouteResult answer = co_await navigator->push(
        new CreateMasterPasswordScreen(ProVaultResetPasswordScreen::tr("Choose a master password"), true));
    // The pointer form of any_cast gives null for an empty or differently typed answer instead of
    // throwing. Leaving by the back arrow therefore comes out as nullopt.
    if (const QString* password = std::any_cast<QString>(&answer)) co_return *password;
    co_return std::nullopt;
}

}  // namespace

ProVaultResetPasswordScreen::ProVaultResetPasswordScreen(int64_t vaultIndex, QWidget* parent)
    : Route(Kind::page, parent), m_vaultIndex(vaultIndex) {
    QVBoxLayout* column = makeColumnPage(this, makePageAppBar(tr("Tessaryn PRO password reset"), [this] { finish(); }));
    column->setSpacing(16);

    const auto stepTitle = [column](const QString& text) {
        auto* label = new QLabel(text);
        label->setWordWrap(true);
        label->setFont(OstrelFont::bodyExtraBold().font);
        column->addWidget(label);
    };
    stepTitle(tr("1. Ask for a password reset"));
    column->addWidget(new FilledPurpleButton([this] { requestReset(); }, tr("Request reset")), 0, Qt::AlignLeft);
    auto* explanation = new QLabel(
        tr("An administrator will have to accept your request, then you will receive a reset code by email."));
    explanation->setWordWrap(true);
    explanation->setFont(OstrelFont::bodyNormal().font);
    column->addWidget(explanation);
    column->addSpacing(8);
    stepTitle(tr("2. Type your reset code"));

    TextFieldOptions options;
    options.decoration.label = tr("Reset code received by email");
    options.keyboardType = KeyboardType::visiblePassword;
    options.secret = true;
    // Only an empty code is stopped here; a text of any other form goes to the story to be judged.
    options.validator = [](const QString& text) -> std::optional<QString> {
        if (text.isEmpty()) return tr("This field is required");
        return std::nullopt;
    };
    options.onSubmitted = [this](const QString&) { verifyCode(); };
    m_code = new FreezeSafeTextFormField(std::move(options));
    column->addWidget(m_code);
    column->addWidget(new FilledPurpleButton([this] { verifyCode(); }, tr("Verify code")), 0, Qt::AlignLeft);
    column->addStretch(1);
}

// The field is emptied before the request starts, so a code typed earlier is not left standing
// next to the new request.
void ProVaultResetPasswordScreen::requestReset() {
    m_code->setText(QString());
    fireAndForget(storyInterface<VaultEntranceStories>().storyRequestMasterPasswordReset(
                      [](std::exception_ptr error) { TessarynNotifications::error(errorMessageOf(error)); },
                      [] { TessarynNotifications::success(tr("Email sent.")); },
                      [] { TessarynNotifications::success(tr("Request sent to admin.")); }, m_vaultIndex),
                  QStringLiteral("storyRequestMasterPasswordReset"));
}

// Enter in the field and the button both arrive here, and an empty code ends with the field's own
// message before any call is made.
void ProVaultResetPasswordScreen::verifyCode() {
    if (!m_code->validate()) return;
    // Every callback goes through the navigator: saving the password removes this screen.
    QPointer<Navigator> navigator(Route::navigatorOf(this));
    // A plain lambda that passes the navigator on as an argument, not a coroutine itself: a
    // coroutine lambda would read its captures from the lambda object, which may be destroyed
    // while the task is suspended.
    auto askNewPassword = [navigator] { return askResetPassword(navigator); };
    fireAndForget(storyInterface<VaultEntranceStories>().storyVerifyMasterPasswordResetCode(
                      [](std::exception_ptr error) {
                          TessarynNotifications::error(resetTokenFailureText(error));
                      },
                      [navigator] {
                          TessarynNotifications::success(tr("Password saved"));
                          // The toast does not depend on the navigator, so a saved password is
                          // confirmed even when there is no route stack left to unwind.
                          if (navigator) navigator->popToFirst();
                      },
                      std::move(askNewPassword),
                      [navigator] { pushVaultScreen(navigator, false, true); },
                      m_code->text(), m_vaultIndex),
                  QStringLiteral("storyVerifyMasterPasswordResetCode"));
}
