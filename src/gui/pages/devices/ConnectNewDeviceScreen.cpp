/*
 * Lets a user generate a synchronization code for a new device and guards the way out while
 * pairing is under way. The page follows the pairing notifier: each state selects one of three
 * stacked pages, and a success also puts a view of the code in the last one. Both ways of going
 * back lead to one coroutine, which hands the decision to a story together with callbacks for
 * asking, reporting and closing. That coroutine may outlive the screen, so it reaches the screen
 * through a QPointer after its wait.
 */
#include "gui/pages/devices/ConnectNewDeviceScreen.h"

#include "business_logic/business_state/devices/PairingCodeStateNotifier.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Loader.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/services/DeviceScreenStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TessarynToasts.h"
#include "gui/widgets/TransferCodeView.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLabel* connectScreenText(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(OstrelFont::bodyNormal().font);
    return label;
}

QCoro::Task<bool> confirmPairingCancellation(QPointer<Navigator> navigator) {
    // With no navigator there is nowhere to show the dialog, so the answer is false without
    // asking.
    if (!navigator) co_return false;
    QCoro::Task<bool> asking = showConfirmationDialog(
        *navigator, ConnectNewDeviceScreen::tr("Stay"),
        ConnectNewDeviceScreen::tr("If you quit now, the pairing procedure will be cancelled."),
        ConnectNewDeviceScreen::tr("Cancel pairing and quit"), ConnectNewDeviceScreen::tr("The procedure is not complete"));
    co_return co_await std::move(asking);
}

}  // namespace

ConnectNewDeviceScreen::ConnectNewDeviceScreen(QWidget* parent)
    : Route(QStringLiteral("ConnectNewDeviceScreen"), Kind::page, parent),
      m_notifier(PairingCodeStateNotifier::ready()) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    QWidget* bar = makePageAppBar(tr("Connect a new device"), [this] {
        QCoro::Task<> leaving = onBackPressed();
        fireAndForget(std::move(leaving), QStringLiteral("ConnectNewDeviceScreen.onBackPressed"));
    });
    m_back = bar->findChild<QPushButton*>();
    page->addWidget(bar);

    m_pages = new QStackedWidget;
    // Ready (and error): the explanation and the button.
    m_readyPage = new QWidget;
    auto* ready = new QVBoxLayout(m_readyPage);
    ready->setContentsMargins(24, 24, 24, 24);
    ready->setSpacing(16);
    ready->addWidget(connectScreenText(tr("To allow a new device to import your vault, you must generate a "
                                          "synchronization code by clicking the button below.")));
    m_generate = new FilledPurpleButton([this] { onGenerateCodePressed(); }, tr("Generate a device synchronization code"));
    ready->addWidget(m_generate, 0, Qt::AlignLeft);
    ready->addStretch(1);
    // The order of the addWidget calls matters: redraw() selects pages by number, 0 for ready, 1
    // for loading and 2 for success.
    m_pages->addWidget(m_readyPage);
    // Loading.
    m_loader = new Loader(TessarynColors::primary);
    m_pages->addWidget(loaderPage(m_loader));
    // Success: the instruction, then the code block put in by redraw.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_successPage = new QWidget;
    auto* success = new QVBoxLayout(m_successPage);
    success->setContentsMargins(24, 24, 24, 16);
    success->setSpacing(16);
    m_successText = connectScreenText(tr("Copy or scan this code on your new device from the \"Add a vault > "
                                         "Personal > Synchronize\" page"));
    success->addWidget(m_successText);
    // Keeps the content at the top. The code view is later inserted at index 1, between the text
    // and this stretch.
    success->addStretch(1);
    scroll->setWidget(m_successPage);
    m_pages->addWidget(scroll);
    page->addWidget(m_pages, 1);

    // The error toast is raised here and not in redraw(), so the direct redraw at the end of the
    // constructor shows an existing state without raising one itself.
    m_subscription = m_notifier->subscribe([this](const PairingCodeState& state) {
        if (const auto* failure = std::get_if<PairingCodeError>(&state)) showErrorToast(failure->exception);
        redraw(state);
    });
    redraw(m_notifier->value());
}

ConnectNewDeviceScreen::~ConnectNewDeviceScreen() = default;

void ConnectNewDeviceScreen::redraw(const PairingCodeState& state) {
    const auto* success = std::get_if<PairingCodeSuccess>(&state);
    // The view carries the code it was built for as a property. The same code again keeps the
    // view; another code, or any state other than success, removes it. The test further down
    // relies on m_codeView reading null after the delete.
    if (m_codeView && (!success || m_codeView->property("tessarynCode").toString() != success->code)) {
        delete m_codeView.data();
    }
    if (std::holds_alternative<PairingCodeLoading>(state)) {
        m_pages->setCurrentIndex(1);
        return;
    }
    // Covers the ready and the error states alike, so after a failure the button is there for
    // another try.
    if (!success) {
        m_pages->setCurrentIndex(0);
        return;
    }
    if (!m_codeView) {
        m_codeView = new TransferCodeView(storyInterface<DeviceScreenStories>().buildPairingLink(success->code),
                                          success->code, tr("Code"));
        m_codeView->setProperty("tessarynCode", success->code);
        // The cast holds because the constructor gives m_successPage a QVBoxLayout; changing that
        // layout's type means changing this line too.
        auto* column = static_cast<QVBoxLayout*>(m_successPage->layout());
        column->insertWidget(1, m_codeView);
    }
    m_pages->setCurrentIndex(2);
}

void ConnectNewDeviceScreen::onGenerateCodePressed() {
    const std::optional<CurrentVault> vault = currentVault().value();
    // A press does nothing without a current vault, whose index the request needs, or while a code
    // is already being generated.
    if (!vault || std::holds_alternative<PairingCodeLoading>(m_notifier->value())) return;
    m_notifier->startGeneratingCode(vault->index);
}

bool ConnectNewDeviceScreen::allowsBackAction() {
    QCoro::Task<> leaving = onBackPressed();
    fireAndForget(std::move(leaving), QStringLiteral("ConnectNewDeviceScreen.onBackPressed"));
    // Refuses the navigator's own back action each time; the screen is removed later by close(),
    // if the story decides so.
    return false;
}

void ConnectNewDeviceScreen::close() {
    if (Navigator* navigator = this->navigator()) navigator->popRoute(this);
}

QCoro::Task<> ConnectNewDeviceScreen::onBackPressed() {
    // A second back press while the first is still being handled returns here, so two confirmation
    // dialogs cannot be open for one screen.
    if (m_quitting) co_return;
    m_quitting = true;
    QPointer<ConnectNewDeviceScreen> self(this);
    const QPointer<Navigator> navigator(this->navigator());
    // Captures the QPointer and is copied into the callbacks, so closing a screen that has already
    // gone does nothing.
    const auto closeScreen = [self] {
        if (self) self->close();
    };
    QCoro::Task<> quitting = storyInterface<DeviceScreenStories>().onQuitPairingFromInviter(
        closeScreen,
        [](std::exception_ptr error) {
            // Among the callbacks that raise a toast, this one alone leaves the screen open, so
            // the user can try again.
            TessarynNotifications::error(tr("Cannot cancel pairing procedure") + QStringLiteral(" : ") +
                                         errorMessageOf(error));
        },
        [closeScreen] {
            TessarynNotifications::info(tr("Pairing procedure cancelled"));
            closeScreen();
        },
        [closeScreen] {
            TessarynNotifications::error(genericErrorMessage());
            closeScreen();
        },
        [navigator] { return confirmPairingCancellation(navigator); },
        [closeScreen](std::exception_ptr error) {
            TessarynNotifications::error(tr("Cannot check pairing status") + QStringLiteral(" : ") +
                                         errorMessageOf(error));
            closeScreen();
        },
        m_notifier->value());
    co_await std::move(quitting);
    // Back works again for a user who stayed. The screen may have been destroyed during the wait,
    // so the member is reached through self and not directly.
    if (self) self->m_quitting = false;
}
