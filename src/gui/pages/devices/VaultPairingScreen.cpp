/*
 * Lays out the pairing form and runs the pairing story on what was typed. The Continue button and
 * Enter in the code field both lead to submit(), which validates the form and starts checkCode();
 * m_running keeps a second pairing from starting before the first has ended. The story reports
 * through callbacks that show notifications, ask for the password or leave for the new vault. They
 * capture a guarded navigator or copied text instead of the screen, because success removes the
 * screen while the coroutine is still running.
 */
#include "gui/pages/devices/VaultPairingScreen.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/pages/vault_creation/VaultCreationRules.h"
#include "gui/services/DeviceScreenStories.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/PhysicalDataTransferCodeInput.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* pairingScreenText(const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// Both parameters are taken by value so that they belong to the coroutine and not to the callback
// that started it.
QCoro::Task<std::optional<QString>> askPairedVaultPassword(QString title, OnCheckPassword onCheckPassword) {
    QCoro::Task<std::optional<QString>> asking = showPasswordDialog(std::move(title), std::move(onCheckPassword));
    co_return co_await std::move(asking);
}

}  // namespace

VaultPairingScreen::VaultPairingScreen(std::optional<QString> code, QWidget* parent)
    : Route(QStringLiteral("VaultPairingScreen"), Kind::page, parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(48);
    column->addWidget(pairingScreenText(tr("Pairing of this device with an existing vault on another device"),
                                        OstrelFont::elementSubTitle().font));
    column->addSpacing(24);

    TextFieldOptions options = VaultCreationRules::vaultNameField();
    options.textInputAction = TextInputAction::next;
    m_name = new FreezeSafeTextFormField(std::move(options));
    // Registers the field with the form, so that m_form.validate() in submit() covers it; the code
    // input receives the same form through its constructor.
    m_form.add(m_name);
    column->addWidget(m_name);
    column->addSpacing(12);
    column->addWidget(pairingScreenText(
        tr("To generate a code\n - Go to the \"Devices\" tab of the source device and click on the icon "
           "at the bottom right.\n - Then on Generate a synchronization code\n - Copy or scan the synchronization "
           "code below"),
        OstrelFont::bodyNormal().font));
    column->addSpacing(12);

    // The field's callbacks live in the screen's own child: `this` outlives them.
    m_code = new PhysicalDataTransferCodeInput(
        &m_form,
        [this](const QString& scanned) {
            // Turns a scanned or pasted link into its code before the field shows it. m_code is
            // read through `this` when the callback runs, since the pointer is not yet assigned
            // while the input is being constructed.
            m_code->setCode(storyInterface<DeviceScreenStories>().getCodeFromScannedUri(scanned));
        },
        [](const QString& text) { return storyInterface<DeviceScreenStories>().validateScannedCode(text); },
        [this](const QString&) { submit(); });
    // Set as it is, without getCodeFromScannedUri: the caller must pass the bare code and not the
    // whole link.
    if (code) m_code->setCode(*code);
    column->addWidget(m_code);
    column->addSpacing(64);

    m_scaffold = new CreateVaultScaffold(
        tr("Back"),
        [this] {
            if (Navigator* navigator = this->navigator()) navigator->popRoute(this);
        },
        tr("Continue"), [this] { submit(); }, body);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_scaffold);
}

void VaultPairingScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    // Show events come again whenever the screen reappears; the flag leaves the focus where the
    // user last had it.
    if (m_focused) return;
    m_focused = true;
    // After the navigator gave the focus to the first control.
    QTimer::singleShot(0, this, [this] {
        if (m_name->text().isEmpty()) m_name->lineEdit()->setFocus(Qt::OtherFocusReason);
        else m_code->field()->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
}

void VaultPairingScreen::submit() {
    // A running pairing is tested first, so pressing Enter again neither validates the fields anew
    // nor starts another story.
    if (m_running || !m_form.validate()) return;
    QCoro::Task<> checking = checkCode();
    fireAndForget(std::move(checking), QStringLiteral("VaultPairingScreen.checkCode"));
}

// Tests m_running itself because it is public and can be called without submit(). The code and the
// name are read once at the start, so edits made during the pairing do not reach the story.
QCoro::Task<> VaultPairingScreen::checkCode() {
    if (m_running) co_return;
    m_running = true;
    // On success the routes are popped, which can destroy this screen before the coroutine
    // resumes. After the co_await the members may be reached only through this pointer.
    QPointer<VaultPairingScreen> self(this);
    const QPointer<Navigator> navigator(this->navigator());
    const QString passwordTitle = tr("Type vault password");
    QCoro::Task<> pairing = storyInterface<DeviceScreenStories>().checkCode(
        m_code->code(), [] { TessarynNotifications::error(tr("Invalid code")); },
        [] { TessarynNotifications::error(genericErrorMessage()); },
        [navigator](const PersoVaultPublicDescription& description) {
            TessarynNotifications::success(tr("Vault %1 created").arg(externalDisplayText(description.name)));
            if (!navigator) return;
            navigator->popToFirst();
            // After the next frame, once the vault list is the top route again.
            QTimer::singleShot(0, navigator.data(), [navigator] { pushVaultScreen(navigator, false, true); });
        },
        [](std::exception_ptr error) { TessarynNotifications::error(errorMessageOf(error)); },
        [](const QString& name) { TessarynNotifications::error(VaultCreationRules::nameAlreadyUsed(name)); },
        [passwordTitle](OnCheckPassword onCheckPassword) {
            return askPairedVaultPassword(passwordTitle, std::move(onCheckPassword));
        },
        m_name->text());
    co_await std::move(pairing);
    // Once the story has ended, a screen that is still there accepts a new attempt.
    if (self) self->m_running = false;
}
