/*
 * Builds the settings page of the open vault: a column of rows for its password, auto-lock, name,
 * export, fallback requests and deletion, followed by the global settings and a footer. The view
 * keeps subscriptions to app-wide state, and a change there redraws either the heading and row
 * visibility or the delay list. Rows push another route, flip a switch or start a story through
 * fireStory. Renaming and deleting are coroutines that read the navigator and the vault first,
 * then wait for a dialog and report the outcome as notifications.
 */
#include "gui/pages/settings/VaultSettingsScreen.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/security_features/autolock/AutolockDelays.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/settings/SettingsScreen.h"
#include "gui/pages/settings/VaultPassword.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/SettingsScreenStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/SettingsEntry.h"
#include "gui/widgets/TessarynToasts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Item data role under which a delay row carries its seconds, so the handler reads the number and
// never parses the label.
constexpr int kSecondsRole = Qt::UserRole + 1;

// Shared by the rename validator and the story's name-taken callback, so both report a clash in
// the same words.
QString nameTakenText(const QString& name) {
    return VaultSettingsView::tr("Name \"%1\" is already used.").arg(externalDisplayText(name));
}

}  // namespace

// Creates the widgets first and subscribes last, because the callbacks touch the heading, rows,
// combo and switch. A new subscription that updates a widget belongs after that widget's creation.
VaultSettingsView::VaultSettingsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("_VaultSettingsView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* headingHolder = new QWidget;
    auto* headingLayout = new QVBoxLayout(headingHolder);
    headingLayout->setContentsMargins(16, 16, 16, 16);
    m_heading = new QLabel;
    // The heading contains the vault's name; plain text keeps markup characters in a name from
    // being rendered as formatting.
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    m_heading->setFont(OstrelFont::elementTitle().font);
    headingLayout->addWidget(m_heading);
    column->addWidget(headingHolder);
    column->addWidget(settingsDivider());

    // The navigator is looked up at press time: VaultSettingsScreen creates this view without a
    // parent, so during construction there is no route above it to search.
    m_password = new SettingsEntry(u"lock", tr("Vault's password & biometry"), [this] {
        if (Navigator* navigator = Route::navigatorOf(this)) navigator->push(new VaultPassword);
    });
    column->addWidget(m_password);

    m_autolock = new SettingsEntry(u"access_time", tr("Auto-lock delay"), {});
    m_autolock->setSubtitle(tr("(Activated when the app window is minimized or closed. This delay is reset with "
                               "each action in the browser extensions.)"));
    m_model = new QStandardItemModel(this);
    m_combo = new QComboBox;
    m_combo->setObjectName(QStringLiteral("autolockDelay"));
    m_combo->setModel(m_model);
    m_autolock->setTrailingWidget(m_combo);
    // activated is emitted for a user's choice and not for setCurrentIndex, so refreshAutolock can
    // move the selection without storing the delay again.
    connect(m_combo, &QComboBox::activated, this, [this](int row) {
        const QVariant seconds = m_model->index(row, 0).data(kSecondsRole);
        if (!seconds.isValid()) return;
        fireStory(storyInterface<SettingsScreenStories>().storySetAutolockDelay(seconds.toLongLong()),
                  QStringLiteral("storySetAutolockDelay"));
    });
    column->addWidget(m_autolock);

    m_sessionLockSwitch = new QCheckBox;
    m_sessionLockSwitch->setProperty("toggleSwitch", true);
    m_sessionLockSwitch->setAccessibleName(tr("Lock when the desktop session is locked"));
    // Set before toggled is connected, so showing the initial value doesn't start the storing
    // story.
    m_sessionLockSwitch->setChecked(shouldAutolockWithSessionState().value());
    connect(m_sessionLockSwitch, &QCheckBox::toggled, this, [](bool value) {
        fireStory(storyInterface<SettingsScreenStories>().storySetShouldAutolockWithSession(value),
                  QStringLiteral("storySetShouldAutolockWithSession"));
    });
    // Pressing the row flips the switch instead of calling the story, so row and switch share the
    // toggled handler and the value is stored once.
    m_sessionLock = new SettingsEntry(u"screen_lock_landscape", tr("Lock when the desktop session is locked"),
                                      [this] { m_sessionLockSwitch->toggle(); });
    m_sessionLock->setTrailingWidget(m_sessionLockSwitch);
    column->addWidget(m_sessionLock);

    m_rename = new SettingsEntry(u"label", tr("Rename vault"),
                                 [this] { fireStory(onRenameVaultPressed(), QStringLiteral("onRenameVaultPressed")); });
    column->addWidget(m_rename);
    m_export = new SettingsEntry(u"download", tr("Export data"), [] {
        fireStory(storyInterface<SettingsScreenStories>().onExportDataPressed(), QStringLiteral("onExportDataPressed"));
    });
    column->addWidget(m_export);
    m_fallback = new SettingsEntry(u"support", tr("Fallback unlocking requests"), [this] {
        if (Navigator* navigator = Route::navigatorOf(this)) navigator->push(ScreenFactory::create(ScreenNames::ShamirApprovalPage));
    });
    column->addWidget(m_fallback);
    m_delete = new SettingsEntry(u"delete", tr("Delete vault on this device"),
                                 [this] { fireStory(onDeleteVaultPressed(), QStringLiteral("onDeleteVaultPressed")); });
    m_delete->setColor(TessarynColors::error, u"delete");
    column->addWidget(m_delete);

    m_trustedPerson = storyInterface<SettingsScreenStories>().useIsShamirTrustedPerson();
    connect(m_trustedPerson.get(), &SettingsFlagHook::changed, this, [this] { refresh(); });
    m_currentVault = currentVault().subscribe([this](const std::optional<CurrentVault>&) { refresh(); });
    m_name = currentVaultNameState().subscribe([this](const QString&) { refresh(); });
    m_delay = autolockDelayNotifier().subscribe([this](const int64_t&) { refreshAutolock(); });
    m_maxDelay = autolockMaxDelayNotifier().subscribe([this](const int64_t&) { refreshAutolock(); });
    m_lockWithSession = shouldAutolockWithSessionState().subscribe([this](const bool& value) {
        // toggled also fires on programmatic changes. Without the blocker, a value arriving from
        // the state would be sent straight back to the story that stores it.
        const QSignalBlocker blocker(m_sessionLockSwitch);
        m_sessionLockSwitch->setChecked(value);
    });
    // Both draws run explicitly, so the first display doesn't depend on a state change arriving.
    refresh();
    refreshAutolock();
}

VaultSettingsView::~VaultSettingsView() = default;

// Without a current vault the rename row stays visible, but onRenameVaultPressed then returns at
// once. The fallback row needs both a Pro vault and a true trusted-person flag; for a Pro vault
// with the flag false, both rows are hidden.
void VaultSettingsView::refresh() {
    const std::optional<CurrentVault> vault = currentVault().value();
    m_heading->setText(tr("Settings for vault %1").arg(externalDisplayText(currentVaultNameState().value())));
    m_rename->setVisible(!vault || !vault->isPro);
    m_fallback->setVisible(vault && vault->isPro && m_trustedPerson && m_trustedPerson->value());
}

// Rebuilds the whole list, since a new maximum changes which rows are enabled and a new delay
// changes the selection. With a maximum of 300, an option of 300 seconds stays enabled while one
// of 600 is greyed out.
void VaultSettingsView::refreshAutolock() {
    const int64_t maximum = autolockMaxDelayNotifier().value();
    const int64_t delay = autolockDelayNotifier().value();
    m_model->clear();
    // Stays -1 when the stored delay matches no option, which leaves the combo without a
    // selection.
    int selected = -1;
    for (const AutolockDurationOption& option : platformDurationOptions()) {
        auto* item = new QStandardItem(QString::fromLatin1(option.label));
        item->setData(QVariant::fromValue<qlonglong>(option.seconds), kSecondsRole);
        const bool enabled = option.seconds <= maximum;
        if (!enabled) {
            // Clearing the flag is what stops the row from being picked; the pale colour merely
            // shows it.
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            QColor grey = TessarynColors::onSurface;
            grey.setAlphaF(0.2);
            item->setForeground(grey);
        }
        // The closed field's size (one size for the value, closed and open);
        // the default delay semi-bold.
        QFont font = m_combo->font();
        // A default delay above the maximum keeps the normal weight, so a disabled row is never
        // emphasised.
        if (enabled && option.seconds == kDefaultDelay) font.setWeight(QFont::DemiBold);
        item->setFont(font);
        // Read before appendRow, the row count equals the index this item is about to get: 2 for
        // the third option.
        if (option.seconds == delay) selected = m_model->rowCount();
        m_model->appendRow(item);
    }
    m_combo->setCurrentIndex(selected);
}

// Asks for a new name, then hands it to the rename story. The view may be gone once the dialog
// closes, so the code after the first co_await uses locals and static functions, no members; keep
// it that way.
QCoro::Task<> VaultSettingsView::onRenameVaultPressed() {
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!navigator || !vault) co_return;
    const QString currentName = currentVaultNameState().value();
    const TextValidator validator = [currentName](const QString& text) -> std::optional<QString> {
        // The unchanged name is accepted here, ahead of the taken check, and ends the flow quietly
        // after the dialog.
        if (text == currentName) return std::nullopt;
        if (vaultListOrchestrator().isVaultNameTaken(text)) return nameTakenText(text);
        return std::nullopt;
    };
    QCoro::Task<std::optional<QString>> dialog =
        showTextEditionDialog(*navigator, tr("New name of the vault"), currentName, validator);
    const std::optional<QString> newName = co_await std::move(dialog);
    // No value means the dialog gave no name; like an unchanged name, it ends without a
    // notification.
    if (!newName || *newName == currentName) co_return;
    const QString name = *newName;
    // The name can still be refused at this point, so the story has its own name-taken callback
    // besides the validator. The index comes from the vault read before the dialog opened, so the
    // rename targets the vault the user started from.
    QCoro::Task<> story = storyInterface<SettingsScreenStories>().storyRenamePersoVault(
        name, [] { TessarynNotifications::error(genericErrorMessage()); },
        [] { TessarynNotifications::success(VaultSettingsView::tr("Vault edited")); },
        [name] { TessarynNotifications::error(nameTakenText(name)); }, vault->index);
    co_await std::move(story);
}

// Passes the story its failure, success and confirmation callbacks. They capture the guarded
// navigator and the message by value, not the view, so they remain usable if the view is destroyed
// meanwhile.
QCoro::Task<> VaultSettingsView::onDeleteVaultPressed() {
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    const std::optional<CurrentVault> vault = currentVault().value();
    // Chosen before the story starts; with no current vault, the data-loss text for personal
    // vaults is used.
    const QString message =
        vault && vault->isPro
            ? tr("You will lose the ability to use the password forgotten procedure if this is your last authorized "
                 "device.")
            : tr("Your data will be erased from this device. If you have not synced your vault on another device, "
                 "your data will be lost forever.");
    const SettingsScreenStories::Confirm confirm = [navigator, message]() -> QCoro::Task<bool> {
        // A navigator that no longer exists counts as a refusal, so a confirmation that can't be
        // shown never becomes a yes.
        if (!navigator) co_return false;
        QCoro::Task<bool> dialog = showDeletionConfirmationDialog(*navigator, message, tr("Remove this vault?"));
        const bool confirmed = co_await std::move(dialog);
        co_return confirmed;
    };
    QCoro::Task<> story = storyInterface<SettingsScreenStories>().storyDeleteUnlockedVault(
        [] { TessarynNotifications::error(VaultSettingsView::tr("The vault deletion failed")); },
        [navigator] {
            // Leaves the pages stacked above the first one, this vault's settings among them. The
            // success message is shown even when the navigator is gone.
            if (navigator) navigator->popToFirst();
            TessarynNotifications::success(VaultSettingsView::tr("Vault and associated data deleted"));
        },
        confirm);
    co_await std::move(story);
}

VaultSettingsScreen::VaultSettingsScreen(QWidget* parent) : Route(Kind::page, parent) {
    QVBoxLayout* column = nullptr;
    // Fills column through the out parameter; it is null until this call, so the sections are
    // added afterwards.
    m_scroll = buildSettingsPage(this, tr("Settings"), [this] { finish(); }, &column);
    m_view = new VaultSettingsView;
    column->addWidget(m_view);
    column->addSpacing(24);
    auto* heading = new QLabel(tr("Global settings"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(OstrelFont::elementTitle().font);
    heading->setContentsMargins(16, 0, 16, 16);
    column->addWidget(heading);
    column->addWidget(new GlobalSettingsView);
    addSettingsFooter(column);
    // Must stay last: the stretch takes the spare height and keeps the sections at the top of a
    // tall window.
    column->addStretch(1);
}
