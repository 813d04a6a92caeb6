/*
 * Builds the screens that let a user who forgot a Pro vault's master password start, follow and
 * end a recovery request, plus the vault list section showing pending requests. State comes from
 * hook objects: when one emits changed, the page or section discards its widgets and builds new
 * ones from the current status. Buttons carry callbacks that launch stories through fireStory, and
 * the stories call back for a password, a confirmation, a notification or a navigation. Widgets
 * never edit the status themselves; a new state reaches the screen through the hooks. The hooks
 * must therefore exist before the first rebuild.
 */
#include "gui/pages/shamir/ShamirRecoveryScreens.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/pro_shared_vault/DevicesWithBackup.h"
#include "business_logic/business_state/pro_shared_vault/ShamirRecoveryRequestsSummary.h"
#include "business_logic/business_state/pro_shared_vault/ShamirRecoveryStatusHook.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Loader.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/pages/shamir/StatusTag.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/pages/vault/VaultNameBullets.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/pages/vault/screens/CreateMasterPasswordScreen.h"
#include "gui/pages/vault_list/VaultListScreen.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/ShamirScreenStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/MessageBoxes.h"
#include "gui/widgets/TessarynToasts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kRecoveryGreyBlue{0x58, 0x60, 0x81};

// Text is forced to plain format, so markup in a server string is shown as characters instead of
// being rendered. Wrapping is on by default, and callers that put two labels side by side turn it
// off again. The default colour is an invalid QColor, which leaves the style sheet unset and keeps
// the inherited text colour. The label has no parent until a layout takes it.
QLabel* recoveryPlainLabel(const QString& text, const QFont& font, const QColor& color = QColor()) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    if (color.isValid()) label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    return label;
}

QFont recoveryTitleFont() { return OstrelFont::elementTitle().font; }

// Returns the part shared by the two statuses that describe an existing request, as a pointer into
// the caller's variant, so it is valid only while that status lives. A null status or any other
// alternative gives nullptr. With a null status, ready is left untouched, so the caller has to
// initialise it.
const ShamirRecoveryStatusCommonInfo* recoveryCommonInfoOf(const ShamirRecoveryStatus* status, bool* ready = nullptr) {
    if (!status) return nullptr;
    if (ready) *ready = std::holds_alternative<RecoveryReady>(*status);
    if (const auto* missing = std::get_if<MissingShares>(status)) return missing;
    if (const auto* readyStatus = std::get_if<RecoveryReady>(status)) return readyStatus;
    return nullptr;
}

// The navigator is held by QPointer because the story calls this later, when the window may be
// gone; no password is returned in that case. Otherwise the coroutine stays suspended until the
// pushed screen delivers its result. The steps box handed to the screen is the newMasterPassword
// one, which includes the red warning.
QCoro::Task<std::optional<QString>> askRecoveryNewPassword(QPointer<Navigator> navigator) {
    if (!navigator) co_return std::nullopt;
    auto* screen = new CreateMasterPasswordScreen(
        QCoreApplication::translate("ProVaultFallbackRecoveryPage", "Choose a master password"), true,
        new RecoveryStepsContext(RecoverySteps::newMasterPassword));
    co_return co_await navigator->pushFor<QString>(screen);
}

// Asks the question matching the button that was pressed: true speaks of cancelling the request,
// false of closing it. A navigator that no longer exists counts as "No", so nothing is aborted
// without an explicit answer.
QCoro::Task<bool> confirmRecoveryAbort(QPointer<Navigator> navigator, bool isClosingTypeCancel) {
    if (!navigator) co_return false;
    ConfirmationDialog::Options options;
    options.cancelLabel = QCoreApplication::translate("ProVaultFallbackRecoveryPage", "No");
    options.message = isClosingTypeCancel
                          ? QCoreApplication::translate("ProVaultFallbackRecoveryPage",
                                                        "Do you really wish to cancel the recovery request?")
                          : QCoreApplication::translate("ProVaultFallbackRecoveryPage",
                                                        "Do you really wish to close the recovery request?");
    options.confirmLabel = QCoreApplication::translate("ProVaultFallbackRecoveryPage", "Yes");
    options.confirmIsDestructive = true;
    QCoro::Task<bool> asking = showConfirmationDialog(*navigator, std::move(options));
    co_return co_await std::move(asking);
}

}  // namespace

// ---- steps ----

RecoveryStepsContext::RecoveryStepsContext(RecoverySteps step, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_title = new QLabel(RoundedColoredBox::richTextOf(recoveryStepsTitle(step), TessarynColors::onSurface));
    m_title->setTextFormat(Qt::RichText);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    m_title->setWordWrap(true);
    m_title->setFont(recoveryTitleFont());
    column->addWidget(m_title);
    auto* box = new RoundedColoredBox(recoveryStepsMarkup(step), RoundedColoredBoxVariant::blue);
    // The label belongs to the box; it is kept here only so that stepsLabel() can reach the text.
    m_steps = box->textLabel();
    column->addWidget(box);
    // The warning exists for the password step alone, so warningBox() returns null for the other
    // steps.
    if (step == RecoverySteps::newMasterPassword) {
        m_warning = new RoundedColoredBox(
            QCoreApplication::translate("ShamirRecovery",
                                        "<bold>Warning</bold>: Keep your new master password safe. "
                                        "You will be asked for it after administrator validation."),
            RoundedColoredBoxVariant::red);
        column->addWidget(m_warning);
    }
}

// ---- summary ----

RecoveryRequestSummaryBlock::RecoveryRequestSummaryBlock(std::function<void()> onReload, int64_t vaultIndex,
                                                         std::shared_ptr<const ShamirRecoveryStatus> status,
                                                         std::optional<DateTimeValue> fetchedAt, bool fetchFailed,
                                                         QStringList vaultLabels, bool isSummary, QWidget* parent)
    : QFrame(parent) {
    // Must start as false, since recoveryCommonInfoOf does not write it for a null status.
    bool ready = false;
    const ShamirRecoveryStatusCommonInfo* info = recoveryCommonInfoOf(status.get(), &ready);
    // Default info used when the status is null or describes no request, so that the content can
    // still be computed. The content is a snapshot taken now: the remaining time does not tick,
    // and a later status needs a new block.
    const ShamirRecoveryStatusCommonInfo none;
    m_content =
        recoverySummaryContent(info ? *info : none, ready, fetchedAt, fetchFailed, isSummary, shamirScreensNow());

    // The style sheet below selects by this name, which keeps the background and border on the
    // frame itself. A rule without the selector would also apply to the labels and buttons inside.
    setObjectName(QStringLiteral("recoverySummary"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#recoverySummary { background: white; border: 1px solid #D5D7E0; border-radius: 16px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    row->addLayout(column, 1);

    column->addWidget(new StatusTag(m_content.tag.label, m_content.tag.type, true), 0, Qt::AlignLeft);
    // The reload callback is used only in this branch. Without a last update to show, no Refresh
    // button is made and refreshButton() stays null.
    if (m_content.showsLastUpdate) {
        auto* update = new QHBoxLayout;
        update->setSpacing(8);
        QLabel* text =
            recoveryPlainLabel(tr("Last status update: ") + m_content.lastUpdate, OstrelFont::hintRegular().font);
        text->setObjectName(QStringLiteral("lastUpdate"));
        // Undoes the default wrapping so that the text keeps to one line beside the button; the
        // stretch at the end of the row packs both to the left.
        text->setWordWrap(false);
        update->addWidget(text);
        m_refresh = new OutlinedTightSmallColoredButton(std::move(onReload), tr("Refresh"));
        update->addWidget(m_refresh);
        update->addStretch(1);
        column->addLayout(update);
    }
    column->addWidget(new VaultNameBullets(vaultLabels));
    // Adds the caption to the column but only returns the value label, leaving its placement to
    // the caller. The request date goes straight into the column, while the expiry date shares a
    // row with the remaining time. A caller that drops the result would leave a label without an
    // owner.
    const auto labelled = [column](const QString& label, const QString& value, const char* name) {
        column->addWidget(recoveryPlainLabel(label, OstrelFont::hintMedium().font, kRecoveryGreyBlue));
        QLabel* shown = recoveryPlainLabel(value, OstrelFont::bodySemiBold().font);
        shown->setObjectName(QLatin1String(name));
        return shown;
    };
    if (m_content.showsRequestDate)
        column->addWidget(labelled(tr("Request date"), m_content.requestDate, "requestDate"));
    if (m_content.showsExpiry) {
        QLabel* value = labelled(tr("Expiry date"), m_content.expiryDate, "expiryDate");
        auto* line = new QHBoxLayout;
        // The two labels touch, so any gap between the date and the remaining time has to come
        // from the text itself.
        line->setSpacing(0);
        value->setWordWrap(false);
        line->addWidget(value);
        if (m_content.remaining) {
            QLabel* remaining =
                recoveryPlainLabel(*m_content.remaining, OstrelFont::bodySemiBold().font, TessarynColors::error);
            remaining->setObjectName(QStringLiteral("remaining"));
            line->addWidget(remaining);
        }
        line->addStretch(1);
        column->addLayout(line);
    }
    if (m_content.showsSupportEmail) {
        column->addWidget(recoveryPlainLabel(tr("For any question or follow-up, you can write to this email address:"),
                                             OstrelFont::hintRegular().font));
        QLabel* email = recoveryPlainLabel(m_content.supportEmail, OstrelFont::bodySemiBold().font);
        email->setObjectName(QStringLiteral("supportEmail"));
        email->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(email);
    }
    // Only the vault list asks for summary mode. The recovery page passes false, as its own block
    // would otherwise offer to open the page it is already on.
    if (isSummary) {
        m_view = new OutlinedTightColoredButton(
            [this, vaultIndex] {
                // The navigator is looked up on the click and not in the constructor, because the
                // block is built before it is placed inside a route. If none is found, the click
                // does nothing.
                if (Navigator* navigator = Route::navigatorOf(this))
                    navigator->push(new ProVaultFallbackRecoveryPage(vaultIndex));
            },
            tr("View"));
        row->addWidget(m_view, 0, Qt::AlignVCenter);
    }
}

// ---- options ----

ProVaultPasswordForgottenOptions::ProVaultPasswordForgottenOptions(
    const std::shared_ptr<const ShamirRecoveryStatus>& status, bool statusFetchFailed,
    const std::shared_ptr<const std::vector<DeviceWithBackup>>& devicesWithBackup, bool devicesFetchFailed,
    std::function<void()> onStart, QWidget* parent)
    : QWidget(parent) {
    // The two sections, connected devices and fallback protocol, are decided independently: one
    // can show an error or a loader while the other is already complete.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    column->addWidget(new StatusTag(tr("Recovery with a connected device"), StatusTagType::teal, false), 0,
                      Qt::AlignLeft);
    // The failure flag is tested before the pointer, so a failed fetch shows its message and not
    // an endless loader. It also wins over a device list that is still held from before. A null
    // list without a failure means that loading is still going on.
    if (devicesFetchFailed) {
        column->addWidget(
            recoveryPlainLabel(tr("The application encountered an issue when fetching your other authorized "
                                  "devices (probably an internet connection issue)."),
                               OstrelFont::bodyNormal().font));
        column->addWidget(
            recoveryPlainLabel(tr("If you still have access to another device where your vault is fully "
                                  "authorized, you can start the forgotten password procedure from that device."),
                               OstrelFont::bodyExtraBold().font));
    } else if (!devicesWithBackup) {
        column->addWidget(new Loader(TessarynColors::primary), 0, Qt::AlignHCenter);
    } else {
        // The count picks both the title and the closing advice. With 0 devices there is the
        // "Ouch" title, no device line and no advice; with 1, the singular title and advice; with
        // 3, three device lines between the plural title and the plural advice.
        const std::size_t count = devicesWithBackup->size();
        const QString title =
            count == 0   ? tr("Ouch, you have no device completely enrolled. This method is unfortunately unavailable.")
            : count == 1 ? tr("Well done, you have enrolled another device to recover your password 📱")
                         : tr("Well done, you have enrolled other devices to recover your password 📱");
        column->addWidget(recoveryPlainLabel(title, recoveryTitleFont()));
        // Name, system and type are joined with " - " on one line per device. They come from
        // outside the application, hence externalDisplayText and the plain text label.
        for (const DeviceWithBackup& device : *devicesWithBackup) {
            QLabel* line = recoveryPlainLabel(externalDisplayText(device.name) + QStringLiteral(" - ") +
                                                  externalDisplayText(device.osFamily) + QStringLiteral(" - ") +
                                                  externalDisplayText(device.type),
                                              OstrelFont::bodyNormal().font);
            line->setObjectName(QStringLiteral("deviceLine"));
            column->addWidget(line);
        }
        if (count == 1)
            column->addWidget(
                recoveryPlainLabel(tr("The above device contains a recovery key for your vault. If you still can "
                                      "access it, start the password forgotten procedure from that device."),
                                   OstrelFont::bodyNormal().font));
        else if (count >= 2)
            column->addWidget(
                recoveryPlainLabel(tr("The above devices each contain a recovery key for your vault. If you "
                                      "still can access one of them, start the password forgotten procedure "
                                      "from that device."),
                                   OstrelFont::bodyNormal().font));
    }

    // The layout already puts 16 between neighbouring widgets, so adding 48 gives a gap of 64
    // between the two sections. Changing the column spacing means changing the 16 here too.
    column->addSpacing(64 - 16);
    column->addWidget(new StatusTag(tr("Fallback recovery protocol"), StatusTagType::purple, false), 0, Qt::AlignLeft);
    // Same order as for the devices: failure first, then a null status as loading, then the status
    // itself. Testing the variant before the null check would dereference a null pointer.
    if (statusFetchFailed) {
        column->addWidget(
            recoveryPlainLabel(tr("The application encountered an issue when fetching your fallback recovery "
                                  "configuration (probably an internet connection issue)."),
                               OstrelFont::bodyNormal().font));
        column->addWidget(
            recoveryPlainLabel(tr("A fallback protocol may have been configured to let you recover access to "
                                  "your vault. Try to reopen this page with a valid internet connection or "
                                  "contact your support."),
                               OstrelFont::bodyExtraBold().font));
    } else if (!status) {
        column->addWidget(new Loader(TessarynColors::primary), 0, Qt::AlignHCenter);
    } else if (std::holds_alternative<RecoveryNotAvailable>(*status)) {
        column->addWidget(
            recoveryPlainLabel(tr("Ouch, the fallback recovery protocol has not been set up for your vault. "
                                  "This method is unfortunately not available."),
                               recoveryTitleFont()));
    } else {
        // Reached for any status other than RecoveryNotAvailable; choosing between this widget and
        // the request's view is left to the page, through recoveryPageContent.
        column->addWidget(recoveryPlainLabel(tr("A problem with your connected device?"), recoveryTitleFont()));
        column->addWidget(recoveryPlainLabel(
            tr("A fallback recovery protocol has been set up for you by an administrator 🛟"), recoveryTitleFont()));
        column->addWidget(recoveryPlainLabel(
            tr("By clicking \"Start\", a request will be sent to trusted persons (defined by your administrator) to "
               "unblock you. As soon as all persons will have agreed, you will be able to create a new master "
               "password."),
            OstrelFont::bodyNormal().font));
        // The start callback is moved here and dropped in the other states, so startButton() is
        // null unless a request can be started.
        m_start = new OutlinedTightColoredButton(std::move(onStart), tr("Start"));
        column->addWidget(m_start, 0, Qt::AlignLeft);
    }
}

// ---- request in progress ----

ProVaultPasswordShamirRecovery::ProVaultPasswordShamirRecovery(
    std::function<void()> onReload, std::function<void()> onRestart, std::function<void(bool)> onAbort,
    std::function<void()> onFinish, int64_t vaultIndex, std::shared_ptr<const ShamirRecoveryStatus> status,
    std::optional<DateTimeValue> fetchedAt, bool fetchFailed, QStringList vaultLabels, QWidget* parent)
    : QWidget(parent) {
    // The first argument is the page's hasVault flag, fixed to true because this view is for a
    // vault that exists. The content has to be computed before the status is moved into the
    // summary block below, which leaves the local pointer empty.
    const RecoveryPageContent content = recoveryPageContent(true, status.get(), fetchFailed, shamirScreensNow());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    m_steps = new RecoveryStepsContext(content.step);
    column->addWidget(m_steps);
    m_summary = new RecoveryRequestSummaryBlock(std::move(onReload), vaultIndex, std::move(status),
                                                std::move(fetchedAt), fetchFailed, std::move(vaultLabels), false);
    column->addWidget(m_summary);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(12);
    // Restart and unlock each depend on their own flag, so either button may be missing and its
    // accessor null. The close button is always created.
    if (content.showsRestart) {
        m_restart = new FilledPurpleButton(std::move(onRestart), tr("Restart the password recovery"));
        buttons->addWidget(m_restart);
    }
    if (content.showsUnlock) {
        m_unlock = new FilledPurpleButton(std::move(onFinish), tr("Unlock my vault"));
        buttons->addWidget(m_unlock);
    }
    // One flag sets both the button's label and the argument given to onAbort, so the confirmation
    // question uses the same word as the button. With true, the user is asked about cancelling the
    // request; with false, about closing it.
    const bool cancel = content.closeIsCancel;
    m_close = new OutlinedTightColoredButton([onAbort, cancel] { onAbort(cancel); }, recoveryCloseLabel(cancel));
    // Lets this button stretch to the full width of the column while keeping its height fixed.
    m_close->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttons->addWidget(m_close);
    column->addLayout(buttons);
}

// ---- the page ----

ProVaultFallbackRecoveryPage::ProVaultFallbackRecoveryPage(int64_t vaultIndex, QWidget* parent)
    : Route(Kind::page, parent), m_vaultIndex(vaultIndex) {
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_appBar = makePageAppBar(tr("Forgotten password"), [this] { finish(); });
    page->addWidget(m_appBar);
    // makeScrollingColumn hands back its inner layout through m_column. The stretch added next
    // stays last, because rebuild() inserts the view at index 0, and it keeps short content at the
    // top.
    page->addWidget(makeScrollingColumn(&m_column), 1);
    m_column->addStretch(1);
    // Both hooks have to be created before the first rebuild(), which reads from them without a
    // null check. They are children of the page and are destroyed with it.
    m_status = new UseShamirRecoveryStatus(vaultIndex, this);
    m_devices = new UseProDevicesWithBackup(vaultIndex, this);
    connect(m_status, &UseShamirRecoveryStatus::changed, this, [this] { rebuild(); });
    connect(m_devices, &UseProDevicesWithBackup::changed, this, [this] { rebuild(); });
    rebuild();
    // The refresh is queued so that it runs from the event loop once the constructor has returned.
    // The page is the timer's context object, so a page destroyed before then cancels it. Refresh
    // buttons pass true as the second argument, this automatic call false.
    if (m_status->hasVault()) {
        // Once, after the first build.
        QTimer::singleShot(0, this, [vaultIndex] {
            fireStory(storyInterface<ShamirScreenStories>().storyRefreshShamirRecoveryStatus(vaultIndex, false),
                      QStringLiteral("storyRefreshShamirRecoveryStatus"));
        });
    }
}

ProVaultFallbackRecoveryPage::~ProVaultFallbackRecoveryPage() = default;

// Gives the bank name, then the email, in the order the bullets show them. The list is empty when
// no orchestrator exists for the index.
QStringList ProVaultFallbackRecoveryPage::vaultLabels() const {
    const ProVaultOrchestratorPtr orchestrator = proVault(m_vaultIndex);
    if (!orchestrator) return {};
    const ProVaultPublicDescription description = orchestrator->description();
    return {description.config().bankName, description.email()};
}

// Replaces the whole view on every change of either hook instead of updating it, so anything held
// in the old widgets is lost and pointers from options() or recovery() must not be kept across a
// change.
void ProVaultFallbackRecoveryPage::rebuild() {
    m_content = recoveryPageContent(m_status->hasVault(), m_status->status().get(), m_status->fetchFailed(),
                                    shamirScreensNow());
    // No such vault: nothing at all, not even the bar (the back action still leaves).
    m_appBar->setVisible(m_status->hasVault());
    // The old view is hidden at once so that it does not show next to its successor, but deleted
    // later, because the change may have been set off by one of its own buttons whose handler is
    // still running.
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    // All three are cleared before the switch, so a blank page reports no view at all and at most
    // one of options() and recovery() is set afterwards.
    m_view = nullptr;
    m_options = nullptr;
    m_recovery = nullptr;
    // Callbacks take copies: the refresh needs just the index and works without the page, while
    // the others call page methods and first check through the QPointer that it is still there.
    const int64_t index = m_vaultIndex;
    QPointer<ProVaultFallbackRecoveryPage> self(this);
    switch (m_content.view) {
    // Leaves before the insertion below, where m_view would be null.
    case RecoveryPageView::blank: return;
    case RecoveryPageView::options:
        m_options = new ProVaultPasswordForgottenOptions(
            m_status->status(), m_status->fetchFailed(), m_devices->devices(), m_devices->fetchFailed(), [self] {
                if (self)
                    fireStory(self->startShamirRequest(false), QStringLiteral("storyStartShamirRecoveryProcess"));
            });
        m_view = m_options;
        break;
    case RecoveryPageView::recovery:
        m_recovery = new ProVaultPasswordShamirRecovery(
            [index] {
                fireStory(storyInterface<ShamirScreenStories>().storyRefreshShamirRecoveryStatus(index, true),
                          QStringLiteral("storyRefreshShamirRecoveryStatus"));
            },
            [self] {
                if (self)
                    fireStory(self->startShamirRequest(true), QStringLiteral("storyStartShamirRecoveryProcess"));
            },
            [self](bool isClosingTypeCancel) {
                if (self)
                    fireStory(self->onAbortRecoveryPressed(isClosingTypeCancel),
                              QStringLiteral("storyAbortShamirRecoveryProcess"));
            },
            [self] {
                if (self)
                    fireStory(self->onFinishRecoveryPressed(),
                              QStringLiteral("storyFinishShamirRecoveryProcess"));
            },
            index, m_status->status(), m_status->fetchedAt(), m_status->fetchFailed(), vaultLabels());
        m_view = m_recovery;
        break;
    }
    // Index 0 puts the view above the stretch. An old view still awaiting deletion may sit after
    // it, but layouts give hidden widgets no room.
    m_column->insertWidget(0, m_view);
}

// The story receives functions, so it decides when to ask for the password and whether to report
// success or an error. They capture the navigator and the flag, not the page, and so stay usable
// if the page is destroyed meanwhile. Start passes false and shows no notification; Restart passes
// true and announces the new request.
QCoro::Task<> ProVaultFallbackRecoveryPage::startShamirRequest(bool withSuccessNotification) {
    const QPointer<Navigator> here = Route::navigatorOf(this);
    QCoro::Task<> story = storyInterface<ShamirScreenStories>().storyStartShamirRecoveryProcess(
        m_vaultIndex, [here] { return askRecoveryNewPassword(here); },
        [withSuccessNotification] {
            if (withSuccessNotification)
                TessarynNotifications::success(
                    QCoreApplication::translate("ProVaultFallbackRecoveryPage", "A new request has been initiated"));
        },
        [](std::exception_ptr error) { showErrorToast(error); });
    co_await std::move(story);
}

// Built like startShamirRequest, with a confirmation in place of the password. The flag changes
// only the question: the success message is the same for cancelling and closing.
QCoro::Task<> ProVaultFallbackRecoveryPage::onAbortRecoveryPressed(bool isClosingTypeCancel) {
    const QPointer<Navigator> here = Route::navigatorOf(this);
    QCoro::Task<> story = storyInterface<ShamirScreenStories>().storyAbortShamirRecoveryProcess(
        m_vaultIndex, [here, isClosingTypeCancel] { return confirmRecoveryAbort(here, isClosingTypeCancel); },
        [] {
            TessarynNotifications::success(
                QCoreApplication::translate("ProVaultFallbackRecoveryPage", "Fallback recovery procedure cancelled."));
        },
        [](std::exception_ptr error) { showErrorToast(error); });
    co_await std::move(story);
}

QCoro::Task<> ProVaultFallbackRecoveryPage::onFinishRecoveryPressed() {
    // This copy of the shared pointer lives in the coroutine for the whole story. The ready
    // pointer below points into that status, so without it a refresh replacing the hook's status
    // while the password dialog is open could leave it dangling.
    const std::shared_ptr<const ShamirRecoveryStatus> status = m_status->status();
    const auto* ready = status ? std::get_if<RecoveryReady>(status.get()) : nullptr;
    // The status is read again at the time of the click, so a request that is no longer ready ends
    // here quietly, with no dialog.
    if (!ready) co_return;
    const QPointer<Navigator> here = Route::navigatorOf(this);
    // The password dialog gets the story's own check function, so the entered password is verified
    // by the story and not here. The user has to type the password chosen when the request was
    // made, as the dialog's title says.
    QCoro::Task<> story = storyInterface<ShamirScreenStories>().storyFinishShamirRecoveryProcess(
        m_vaultIndex, *ready,
        [](ShamirScreenStories::CheckPassword check) {
            return showPasswordDialog(
                QCoreApplication::translate("ProVaultFallbackRecoveryPage",
                                            "Master password used to initiate the recovery request"),
                std::move(check));
        },
        [here] {
            TessarynNotifications::success(
                QCoreApplication::translate("ProVaultFallbackRecoveryPage", "Password saved"));
            // The window may have closed while the story was waiting, so the navigator is checked
            // before going back to the first route.
            if (here) here->popToFirst();
        },
        [](std::exception_ptr error) { showErrorToast(error); },
        [here] { pushVaultScreen(here, false, true); });
    co_await std::move(story);
}

// ---- the vault list's section ----

ProVaultShamirRecoveries::ProVaultShamirRecoveries(QWidget* parent)
    : QWidget(parent), m_requests(new UsePendingShamirRecoveryRequests(this)) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    connect(m_requests, &UsePendingShamirRecoveryRequests::changed, this, [this] { rebuild(); });
    rebuild();
}

// Rebuilds every block from the current requests. As on the page, old blocks are hidden now and
// deleted later, since a block's Refresh button may be what led here.
void ProVaultShamirRecoveries::rebuild() {
    for (RecoveryRequestSummaryBlock* block : m_blocks) {
        block->hide();
        block->deleteLater();
    }
    // Cleared right away, because the blocks are about to be deleted and blocks() must not hand
    // out pointers to them.
    m_blocks.clear();
    for (const PendingShamirStatus& pending : m_requests->requests()) {
        // Copied because the callback runs long after this loop's reference to the request has
        // ended.
        const int64_t index = pending.vaultIndex;
        auto* block = new RecoveryRequestSummaryBlock(
            [index] {
                fireStory(storyInterface<ShamirScreenStories>().storyRefreshShamirRecoveryStatus(index, true),
                          QStringLiteral("storyRefreshShamirRecoveryStatus"));
            },
            index, pending.status, pending.fetchedAt, false, {pending.vaultNameParts[0], pending.vaultNameParts[1]},
            true);
        m_blocks.push_back(block);
        m_column->addWidget(block);
    }
    // With no pending request the section hides itself and takes no space in the list; it shows
    // again when a later rebuild finds one.
    setVisible(!m_blocks.empty());
}

void registerShamirRecoveryScreens() {
    ScreenFactory::registerScreen(QStringLiteral("ProVaultFallbackRecoveryPage"),
                                  [](const ScreenArguments& arguments) -> Route* {
                                      // A missing argument gives a null pointer and the page is
                                      // built with index -1. If the status hook finds no vault for
                                      // it, the app bar is hidden and the first refresh is
                                      // skipped.
                                      const int64_t* index = arguments.get<int64_t>(QStringLiteral("vaultIndex"));
                                      return new ProVaultFallbackRecoveryPage(index ? *index : -1);
                                  });
    // Assigns through the reference returned by the list's static function, so this must run
    // before a list calls that builder.
    VaultListScreen::proVaultShamirRecoveriesBuilder() = [] { return new ProVaultShamirRecoveries; };
}
