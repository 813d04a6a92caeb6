/*
 * Builds the device tab of a Pro vault as three stacked pages (spinner, error, list) and picks one
 * from the result that UseProDevices holds. Each change of that result runs refresh(), which fills
 * the model before it shows the list; a change of the current vault only makes the model ask again
 * which row is this device. The tile menu copies its device and flags when it opens and hands them
 * to coroutines that run the rename and revoke stories, with the dialogs and notifications passed
 * in as callbacks. Those callbacks hold copies or a guarded navigator, not the view, which can go
 * away while a story runs.
 */
#include "gui/pages/devices/ProDeviceListView.h"

#include "business_logic/business_state/devices/DeviceHooks.h"
#include "business_logic/business_state/devices/ProDevices.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/services/DateFormatter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Loader.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/services/DeviceScreenStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/FloatingActionButton.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The arguments come by value, so they live in the coroutine frame while the dialog is open,
// whatever happens to the menu or the view. Without a navigator the answer is false and nothing is
// asked.
QCoro::Task<bool> confirmProRevocation(QPointer<Navigator> navigator, QString name, bool isCurrent, bool isOnlyDevice) {
    if (!navigator) co_return false;
    ConfirmationDialog::Options options;
    options.title = ProDeviceListView::tr("Revoke %1").arg(externalDisplayText(name));
    options.message = ProDeviceListView::tr("This device will not be able to connect to this vault anymore. You will "
                                            "still be able to enroll another device. Your data will not be deleted "
                                            "from the server.");
    // The two additions are independent: revoking the only device from that device itself shows
    // both this extra line and the warning below.
    if (isCurrent) options.message += u'\n' + ProDeviceListView::tr("You will be disconnected.");
    if (isOnlyDevice) {
        options.warningMessage = ProDeviceListView::tr(
            "DANGER! This is your only device. If you continue, you will lose the ability to reset your master "
            "password because this feature only works from an authorized device. Make sure you have not forgotten "
            "your master password.");
    }
    options.cancelLabel = ProDeviceListView::tr("Cancel");
    options.confirmLabel = ProDeviceListView::tr("Revoke");
    options.confirmIsDestructive = true;
    QCoro::Task<bool> asking = showConfirmationDialog(*navigator, std::move(options));
    co_return co_await std::move(asking);
}

// The plain text format stops QLabel from guessing that a message with markup-like characters is
// rich text.
QLabel* proDeviceErrorText(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(OstrelFont::bodyNormal().font);
    label->setStyleSheet(QStringLiteral("color: #E53E3E;"));
    return label;
}

}  // namespace

ProDeviceListModel::ProDeviceListModel(IsCurrentDevice isCurrentDevice, QObject* parent)
    : DeviceListModel(parent), m_isCurrentDevice(std::move(isCurrentDevice)) {}

// Replaces all rows in one model reset. m_current runs parallel to m_devices: the flag at position
// i belongs to the device at position i, so the two vectors must change together and keep the same
// length.
void ProDeviceListModel::setDevices(std::vector<ProAuthorizedDevice> devices) {
    beginResetModel();
    m_devices = std::move(devices);
    // Sizes the flags first, since the loop writes them by position.
    m_current.assign(m_devices.size(), false);
    // The predicate is tested before it is called because calling an empty std::function throws;
    // without one, no device is marked as current.
    for (size_t i = 0; i < m_devices.size(); ++i)
        m_current[i] = m_isCurrentDevice && m_isCurrentDevice(m_devices[i].deviceId);
    endResetModel();
}

// Compares each cached flag with a fresh answer and signals only the rows that flipped. If the
// current device moves from device 0 to device 2 of three, two rows are signalled and device 1
// stays untouched. The devices themselves are not reloaded.
void ProDeviceListModel::refreshCurrent() {
    for (size_t i = 0; i < m_devices.size(); ++i) {
        const bool current = m_isCurrentDevice && m_isCurrentDevice(m_devices[i].deviceId);
        if (current == m_current[i]) continue;
        m_current[i] = current;
        // Device numbers are not taken for model rows; rowOfDevice converts them, here and
        // wherever an index is needed.
        const QModelIndex row = index(rowOfDevice(static_cast<int>(i)));
        emit dataChanged(row, row, {DeviceListRole::isCurrent});
    }
}

// Answers the roles of one tile; an unknown role or a device out of range gives an invalid
// QVariant.
QVariant ProDeviceListModel::deviceData(int device, int role) const {
    if (device < 0 || device >= deviceCount()) return {};
    const ProAuthorizedDevice& item = m_devices[size_t(device)];
    switch (role) {
    case DeviceListRole::name: return item.deviceName;
    // The cast hands QVariant a plain bool, whatever type vector<bool> returns for an element.
    case DeviceListRole::isCurrent: return bool(m_current[size_t(device)]);
    case DeviceListRole::hasMenu: return true;
    // The locale is read on each call, so the creation date is formatted for the language in use
    // when the tile asks. The order of the list is the order of the lines.
    case DeviceListRole::detailLines: {
        const QLocale locale(AppLocalizations::current().localeName());
        return QStringList{tr("Type: ") + item.deviceType, tr("OS: ") + item.osNameAndVersion,
                           tr("Tessaryn version: ") + item.appVersion,
                           tr("Added on: ") + getLocalizedYMDSlashDateString(item.createdAt, locale)};
    }
    default: return {};
    }
}

// ---------------------------------------------------------------------------

ProDeviceListView::ProDeviceListView(ProDeviceListModel::IsCurrentDevice isCurrentDevice, QWidget* parent)
    : Route(QStringLiteral("ProDeviceListView"), Kind::page, parent), m_devices(std::make_unique<UseProDevices>()),
      m_needsMoreDevices(std::make_unique<UseNeedsMoreDevices>()) {
    if (!isCurrentDevice) {
        // Each question builds a short-lived UseProIsCurrentDevice and reads its value once.
        // Nothing stays subscribed, which is why the constructor watches currentVault() itself and
        // calls refreshCurrent().
        isCurrentDevice = [](const QString& deviceId) { return UseProIsCurrentDevice(deviceId, false).value(); };
    }
    m_model = new ProDeviceListModel(std::move(isCurrentDevice), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget;
    layout->addWidget(m_pages);

    m_loader = new Loader(TessarynColors::primary);
    // The order of the addWidget calls on m_pages matters: loader 0, error 1, list 2. shown() and
    // refresh() use these numbers directly.
    m_pages->addWidget(loaderPage(m_loader));

    auto* error = new QWidget;
    auto* errorColumn = new QVBoxLayout(error);
    errorColumn->setContentsMargins(24, 24, 24, 24);
    errorColumn->setSpacing(0);
    errorColumn->addStretch(1);
    // One message (a title "Unknown error" over it said the same thing twice).
    errorColumn->addWidget(proDeviceErrorText(genericErrorMessage()));
    errorColumn->addSpacing(8);
    // Retry only starts the fetch. The page changes when UseProDevices reports a new result, not
    // from here.
    m_retry = new OutlinedTightColoredButton(
        [] { fireAndForget(fetchProDevices(), QStringLiteral("ProDeviceListView.fetchProDevices")); }, tr("Retry"));
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    m_pages->addWidget(error);

    m_header = new DeviceListHeader(
        tr("This is the list of smartphones, tablets and computers from which you are allowed to access your vault."),
        tr("DANGER! You have not synced your vault on any other device. If there is a problem with this device, and "
           "if you've also forgotten your master password, your data will be lost forever."));
    m_list = new DeviceTileList(m_model, m_header);
    m_list->setBottomRoom(FloatingActionButton::kRoom);
    m_list->setAccessibleName(tr("Devices"));
    m_pages->addWidget(m_list);
    // The button is a child of the view and is in no layout, so it floats over the pages;
    // refresh() shows, hides and places it.
    m_add = new FloatingActionButton(this, QStringLiteral("add"), tr("Connect a new device"), [this] {
        // The vault and the navigator are looked up at each press, so the address is that of the
        // vault current at that moment.
        const std::optional<CurrentVault> vault = currentVault().value();
        Navigator* navigator = Route::navigatorOf(this);
        if (!vault || !navigator) return;
        fireAndForget(showUrlDialog(*navigator, storyInterface<DeviceScreenStories>().getProSetupUrl(vault->index)),
                      QStringLiteral("ProDeviceListView.showUrlDialog"));
    });
    connect(m_list, &DeviceTileList::menuRequested, this, &ProDeviceListView::showMenu);
    // The signal below tells only of later changes, so the starting value is applied by hand.
    m_header->setWarningShown(m_needsMoreDevices->value());
    connect(m_needsMoreDevices.get(), &UseNeedsMoreDevices::changed, this,
            [this] { m_header->setWarningShown(m_needsMoreDevices->value()); });
    connect(m_devices.get(), &UseProDevices::changed, this, &ProDeviceListView::refresh);
    m_vault = currentVault().subscribe([this](const std::optional<CurrentVault>&) { m_model->refreshCurrent(); });
    // Has to come last: it uses m_model, m_pages and m_add, and it shows a result that was there
    // before the signal was connected.
    refresh();
}

// Defined here and not in the header, where the types held by the unique_ptr members are only
// forward-declared and could not be deleted.
ProDeviceListView::~ProDeviceListView() = default;

ProDeviceListView::Shown ProDeviceListView::shown() const {
    return m_pages->currentIndex() == 0 ? Shown::loading : m_pages->currentIndex() == 1 ? Shown::error : Shown::list;
}

// Maps the three kinds of result to the three pages. During loading or after an error the model
// keeps the devices it had, hidden behind the other page, until the next list replaces them.
void ProDeviceListView::refresh() {
    const ProDevicesResult& result = m_devices->result();
    if (std::holds_alternative<ProDevicesLoading>(result)) {
        m_pages->setCurrentIndex(0);
    } else if (std::holds_alternative<ProDevicesError>(result)) {
        m_pages->setCurrentIndex(1);
    } else {
        m_model->setDevices(std::get<ProDevicesList>(result).devices);
        m_pages->setCurrentIndex(2);
    }
    // The add button belongs to the list: not over the spinner or the error.
    m_add->setVisible(m_pages->currentIndex() == 2);
    m_add->place();
}

void ProDeviceListView::showMenu(int device, QPoint globalPosition) {
    if (device < 0 || device >= m_model->deviceCount()) return;
    // Only one menu is kept at a time. The old one is deleted through the event loop, so a call
    // that comes from one of its own handlers does not destroy it while it runs.
    if (m_menu) {
        m_menu->close();
        m_menu->deleteLater();
    }
    // A copy, since setDevices can replace the vector while the menu is open and a reference would
    // then dangle. The two flags are also taken now: if the list grows from one device to two
    // under an open menu, Revoke still shows the only-device warning.
    const ProAuthorizedDevice target = m_model->deviceAt(device);
    const bool onlyDevice = m_model->isOnlyDevice();
    const bool current = m_model->isCurrentDevice(device);
    auto* menu = new ActionMenu(this);
    menu->addEntry({QStringLiteral("edit"), tr("Edit device name"), false, true, [this, target] {
                        fireAndForget(onEditDeviceNamePressed(target),
                                      QStringLiteral("ProDeviceListView.onEditDeviceNamePressed"));
                    }});
    menu->addEntry({QStringLiteral("playlist_remove"), tr("Revoke device"), true, true, [this, target, current, onlyDevice] {
                        fireAndForget(onRevokeDevicePressed(target, current, onlyDevice),
                                      QStringLiteral("ProDeviceListView.onRevokeDevicePressed"));
                    }});
    m_menu = menu;
    menu->popupInWindow(globalPosition);
}

// Nothing after the dialog's co_await uses a member, so the view may be destroyed while the dialog
// is open. A cancelled dialog gives nullopt and ends the rename without a message.
QCoro::Task<> ProDeviceListView::onEditDeviceNamePressed(ProAuthorizedDevice device) {
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    if (!navigator) co_return;
    QCoro::Task<std::optional<QString>> asking =
        showTextEditionDialog(*navigator, tr("Type new device name"), device.deviceName);
    const std::optional<QString> newName = co_await std::move(asking);
    if (!newName) co_return;
    QCoro::Task<> renaming = storyInterface<DeviceScreenStories>().storyEditProDeviceName(
        std::move(device), *newName,
        [] { TessarynNotifications::error(tr("Cannot rename device: ") + genericErrorMessage()); },
        [] { TessarynNotifications::success(tr("Done")); });
    co_await std::move(renaming);
}

QCoro::Task<> ProDeviceListView::onRevokeDevicePressed(ProAuthorizedDevice device, bool isCurrent, bool isOnlyDevice) {
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    // Copied before the device is moved into the story, because the confirmation callback still
    // needs the name.
    const QString name = device.deviceName;
    // The navigator may be null here or become null later: the confirmation then answers false and
    // the return to the first route is skipped.
    QCoro::Task<> revoking = storyInterface<DeviceScreenStories>().storyRevokeProDevice(
        std::move(device),
        [](const QString& revokedName) {
            TessarynNotifications::error(tr("Cannot revoke %1").arg(externalDisplayText(revokedName)));
        },
        [navigator] {
            if (navigator) navigator->popToFirst();
        },
        [] { TessarynNotifications::success(tr("Done")); },
        [navigator, name, isCurrent, isOnlyDevice] { return confirmProRevocation(navigator, name, isCurrent, isOnlyDevice); });
    co_await std::move(revoking);
}

ActionMenu* ProDeviceListView::openMenu() const { return m_menu; }
