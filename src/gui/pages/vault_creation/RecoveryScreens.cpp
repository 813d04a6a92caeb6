/*
 * Builds the two recovery forms and runs their submissions as coroutines. In both, the button and
 * the code field enter through one plain method, finish() or validate(), which checks m_running
 * and the form before it starts the coroutine. The coroutine hands the story a set of callbacks
 * for the possible outcomes, so toasts and navigation stay here while the restore or reset is the
 * story's work. A screen can be closed before its story ends, so the code that runs later reaches
 * screen and navigator through QPointers.
 */
#include "gui/pages/vault_creation/RecoveryScreens.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/pages/vault_creation/VaultCreationRules.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultCreationStories.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/PhysicalDataTransferCodeInput.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel* wrappedLabel(const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// Captures nothing, so both stories can call it even after the screen that started them is gone.
void showFailure(std::exception_ptr error) { TessarynNotifications::error(errorMessageOf(error)); }

// The password dialog of the recovery, with the story's check.
QCoro::Task<std::optional<QString>> askBackupPassword(QString title, OnCheckPassword onCheckPassword) {
    // Title and check come in by value: the coroutine frame holds its own copies, and nothing
    // depends on the caller's variables while the dialog is open.
    QCoro::Task<std::optional<QString>> asking = showPasswordDialog(std::move(title), std::move(onCheckPassword));
    co_return co_await std::move(asking);
}

// The new master password, typed twice with the personal rule's checks on the
// new master-password screen: one typo must not lock the user out of the vault.
QCoro::Task<std::optional<QString>> askForgottenReplacement(QPointer<ForgottenPasswordScreen> screen,
                                                            QPointer<Navigator> navigator, QString title) {
    // The story may ask for the password after the user has left, so both pointers are checked
    // first. An empty optional means that no new password was chosen.
    if (!screen || !navigator) co_return std::nullopt;
    Route* newPassword = ScreenFactory::create(ScreenNames::CreateMasterPasswordScreen,
                                               ScreenArguments()
                                                   .set(QStringLiteral("title"), title)
                                                   .set(QStringLiteral("requireSpecialCharacters"), false));
    QCoro::Task<std::optional<QString>> asking = navigator->pushFor<QString>(newPassword);
    co_return co_await std::move(asking);
}


}  // namespace

// The name field and the code field join the same m_form, so one validate() call in finish()
// covers both.
RecoverVaultScreen::RecoverVaultScreen(QWidget* parent)
    : Route(QStringLiteral("RecoverVaultScreen"), Kind::page, parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(wrappedLabel(tr("Recovery of saved data"), OstrelFont::elementSubTitle().font));
    column->addSpacing(24);

    TextFieldOptions options = VaultCreationRules::vaultNameField();
    options.textInputAction = TextInputAction::next;
    m_name = new FreezeSafeTextFormField(std::move(options));
    m_form.add(m_name);
    column->addWidget(m_name);
    column->addSpacing(12);
    column->addWidget(wrappedLabel(tr("Ask one of your trusted contacts to whom you have entrusted a backup of your "
                                      "data to generate a recovery code for you."),
                                   OstrelFont::bodyNormal().font));
    column->addSpacing(12);

    // The field's callbacks live in the screen's own child: `this` outlives them.
    m_code = new PhysicalDataTransferCodeInput(
        &m_form, [this](const QString& scanned) { m_code->setCode(PhysicalDataTransferCodeInput::codeOfScannedLink(scanned)); },
        [](const QString& text) {
            // The story judges the text, so this screen holds no rule of its own about codes.
            // ForgottenPasswordScreen asks a different check, so the two kinds of code must not
            // share this callback.
            return storyInterface<VaultCreationStories>().storyValidatePersoVaultRecoveryQrCode(text);
        },
        [this](const QString&) { finish(); });
    column->addWidget(m_code);

    m_scaffold = new CreateVaultScaffold(
        tr("Back"),
        [this] {
            // popRoute is given this very route, so the right page closes even if another one lies
            // on top.
            if (Navigator* navigator = this->navigator()) navigator->popRoute(this);
        },
        tr("Finish"), [this] { finish(); }, body);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_scaffold);
}

void RecoverVaultScreen::finish() {
    // m_running is tested first: during a restore, a further press neither validates the fields
    // again nor starts a second restore.
    if (m_running || !m_form.validate()) return;
    // A QCoro task runs at once up to its first suspension, so m_running is already set when
    // checkCode returns here.
    QCoro::Task<> checking = checkCode(m_code->code());
    fireAndForget(std::move(checking), QStringLiteral("RecoverVaultScreen.checkCode"));
}

QCoro::Task<> RecoverVaultScreen::checkCode(QString code) {
    // checkCode is public and can be called without finish(), hence the second test. It does not
    // validate the form, which is left to the caller.
    if (m_running) co_return;
    m_running = true;
    // Screen and navigator are captured before the first wait. After it `this` may be deleted, and
    // only these QPointers can tell.
    QPointer<RecoverVaultScreen> self(this);
    const QPointer<Navigator> navigator(this->navigator());
    const QString dialogTitle = tr("Type your master password to continue");
    // Code and name are read now, so edits made while the restore runs do not change what was
    // submitted.
    QCoro::Task<> restoring = storyInterface<VaultCreationStories>().storySubmitPersoVaultRecoveryCode(
        std::move(code), m_name->text(),
        [dialogTitle](OnCheckPassword onCheckPassword) { return askBackupPassword(dialogTitle, std::move(onCheckPassword)); },
        [](const QString& name) { TessarynNotifications::error(VaultCreationRules::nameAlreadyUsed(name)); },
        [navigator] {
            if (navigator) navigator->popToFirst();
        },
        [navigator](const QString& name) {
            // The toast does not need the navigator, so it is shown even if the navigator is gone.
            TessarynNotifications::success(tr("Vault %1 created").arg(externalDisplayText(name)));
            pushVaultScreen(navigator, false, true);
        },
        showFailure, [] { TessarynNotifications::error(genericErrorMessage()); });
    co_await std::move(restoring);
    // Opens the form for another try. If the screen was closed meanwhile there is no flag left to
    // reset.
    if (self) self->m_running = false;
}

ForgottenPasswordScreen::ForgottenPasswordScreen(int64_t vaultIndex, QWidget* parent)
    : Route(QStringLiteral("ForgottenPasswordScreen"), Kind::page, parent), m_vaultIndex(vaultIndex) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(makePageAppBar(tr("Forgotten password"), [this] {
        if (Navigator* navigator = this->navigator()) navigator->popRoute(this);
    }));
    // makeScrollingColumn fills this pointer in, so it must run before anything is added to the
    // column.
    QVBoxLayout* column = nullptr;
    page->addWidget(makeScrollingColumn(&column), 1);
    column->setSpacing(0);
    column->addWidget(wrappedLabel(tr("If you have setup a forgotten password with one of your trusted contacts, you "
                                      "must ask them to generate a code for you to type/scan here."),
                                   OstrelFont::bodyNormal().font));
    column->addSpacing(12);
    // The field's callbacks live in the screen's own child: `this` outlives them.
    m_code = new PhysicalDataTransferCodeInput(
        &m_form, [this](const QString& scanned) { m_code->setCode(PhysicalDataTransferCodeInput::codeOfScannedLink(scanned)); },
        [](const QString& text) {
            return storyInterface<VaultCreationStories>().storyValidatePersoPasswordForgottenQrCode(text);
        },
        [this](const QString&) { validate(); });
    column->addWidget(m_code);
    column->addSpacing(16);
    m_validate = new FilledPurpleButton([this] { validate(); }, tr("Validate"));
    column->addWidget(m_validate);
    // Takes up the spare height, which keeps the text, field and button together at the top.
    column->addStretch(1);
}

void ForgottenPasswordScreen::validate() {
    // Same guard as in RecoverVaultScreen::finish(), here with the code as the form's one field.
    if (m_running || !m_form.validate()) return;
    QCoro::Task<> validating = onValidatePressed();
    fireAndForget(std::move(validating), QStringLiteral("ForgottenPasswordScreen.onValidatePressed"));
}

QCoro::Task<> ForgottenPasswordScreen::onValidatePressed() {
    if (m_running) co_return;
    m_running = true;
    QPointer<ForgottenPasswordScreen> self(this);
    const QPointer<Navigator> navigator(this->navigator());
    const QString title = tr("New password");
    // The callbacks capture copies of self, navigator and title instead of `this`, since they may
    // run after the screen has closed.
    QCoro::Task<> resetting = storyInterface<VaultCreationStories>().storySubmitPersoPasswordForgottenCode(
        m_code->code(), m_vaultIndex,
        [self, navigator, title] { return askForgottenReplacement(self, navigator, title); },
        [self, navigator] {
            TessarynNotifications::success(tr("Password updated"));
            // The stack is cut back only while this screen still exists. If the user left it
            // during the reset, the toast appears but the page they moved to is not popped.
            if (self && navigator) navigator->popToFirst();
        },
        [navigator] { pushVaultScreen(navigator, false, true); }, showFailure,
        [] { TessarynNotifications::error(genericErrorMessage()); });
    co_await std::move(resetting);
    if (self) self->m_running = false;
}
