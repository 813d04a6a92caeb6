/*
 * Shows the personal vault's devices as tiles, with a way to connect another device and to revoke
 * any but the current one. The device list and the statuses are two separate observable states; a
 * change in either runs reload, which joins them into fresh rows in the model. A menu request goes
 * from the list to showMenu and on to onRevokePressed, which hands the revocation story its
 * question and its toasts. Last activity is told relative to now and ages without any data change,
 * so a timer announces it again while the view is shown.
 */
#include "gui/pages/devices/PersoDeviceListView.h"

#include "business_logic/business_state/devices/DeviceHooks.h"
#include "business_logic/business_state/devices/PersoDevices.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/DateFormatter.h"
#include "business_logic/services/foundation/AppTimer.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/RelativeTime.h"
#include "gui/services/DeviceScreenStories.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/FloatingActionButton.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// The parameters are taken by value because they must live in the coroutine while the dialog is
// open. A navigator that is already gone counts as a refusal, so nothing is revoked without an
// answer.
QCoro::Task<bool> confirmPersoRevocation(QPointer<Navigator> navigator, QString name) {
    if (!navigator) co_return false;
    ConfirmationDialog::Options options;
    options.title = PersoDeviceListView::tr("Revoke %1").arg(externalDisplayText(name));
    options.message = PersoDeviceListView::tr(
        "This device will no longer be able to synchronize with this vault but this action will not delete the data "
        "stored locally on the device.\n\nIf you fear your data may have been compromised, do change all your "
        "passwords as soon as possible after the revocation.");
    options.cancelLabel = PersoDeviceListView::tr("Cancel");
    options.confirmLabel = PersoDeviceListView::tr("Revoke");
    options.confirmIsDestructive = true;
    QCoro::Task<bool> asking = showConfirmationDialog(*navigator, std::move(options));
    co_return co_await std::move(asking);
}

}  // namespace

// Both functions may be empty: without a clock the real time is used, and without isCurrentDevice
// no row counts as the current device.
PersoDeviceListModel::PersoDeviceListModel(Clock now, IsCurrentDevice isCurrentDevice, QObject* parent)
    : DeviceListModel(parent), m_now(std::move(now)), m_isCurrentDevice(std::move(isCurrentDevice)) {}

// Joins the two lists by device index, in the order of the devices. With devices 4 and 7 and a
// status only for 7, the first row shows "Missing status" and the second its details. A status
// without a device is ignored, and the first match wins if there are several. The model is reset,
// so the view loses its current tile.
void PersoDeviceListModel::setDevices(std::vector<PersoDeviceState> devices, const std::vector<DeviceStatus>& statuses) {
    beginResetModel();
    m_rows.clear();
    for (PersoDeviceState& device : devices) {
        Row row;
        for (const DeviceStatus& status : statuses) {
            if (status.deviceIndex != device.index) continue;
            row.status = status;
            break;
        }
        // Stored with the row, so it is evaluated again only at the next setDevices.
        row.current = m_isCurrentDevice && m_isCurrentDevice(device.index);
        row.device = std::move(device);
        m_rows.push_back(std::move(row));
    }
    endResetModel();
}

void PersoDeviceListModel::refreshLastActivity() {
    // Without rows the range below would run from row 1, the blank row, back to row 0, the header.
    if (m_rows.empty()) return;
    emit dataChanged(index(rowOfDevice(0)), index(rowOfDevice(deviceCount() - 1)), {DeviceListRole::lastActivity});
}

QVariant PersoDeviceListModel::deviceData(int device, int role) const {
    if (device < 0 || device >= deviceCount()) return {};
    const Row& row = m_rows[size_t(device)];
    switch (role) {
    case DeviceListRole::name: return row.device.name;
    case DeviceListRole::isCurrent: return row.current;
    // The current device has no menu, so it cannot be revoked from here.
    case DeviceListRole::hasMenu: return !row.current;
    case DeviceListRole::warningLine: return row.status ? QString() : tr("Missing status");
    case DeviceListRole::lastActivity:
        // No status means no activity time; the invalid value reads as an empty string.
        if (!row.status) return {};
        return tr("Last active ") + relativeTimeFromNow(row.status->activeAt, m_now ? m_now() : DateTimeValue::now());
    case DeviceListRole::detailLines: {
        if (!row.status) return QStringList();
        const QLocale locale(AppLocalizations::current().localeName());
        // The middle line comes from the lastActivity role, so the repaint after
        // refreshLastActivity shows the new wording. The locale is read on every call and follows
        // a change of language.
        return QStringList{tr("Added on: ") + getLocalizedYMDSlashDateString(row.status->createdAt, locale),
                           deviceData(device, DeviceListRole::lastActivity).toString(),
                           tr("Tessaryn version: ") + row.status->appVersion};
    }
    default: return {};
    }
}

// ---------------------------------------------------------------------------

PersoDeviceListView::PersoDeviceListView(PersoDeviceListModel::Clock now,
                                         PersoDeviceListModel::IsCurrentDevice isCurrentDevice, QWidget* parent)
    : Route(QStringLiteral("PersoDeviceListView"), Kind::page, parent),
      m_needsMoreDevices(std::make_unique<UseNeedsMoreDevices>()) {
    // By default a short-lived UsePersoIsCurrentDevice is asked once for each row at each reload.
    // Passing a function replaces that lookup.
    if (!isCurrentDevice) {
        isCurrentDevice = [](int64_t deviceIndex) { return UsePersoIsCurrentDevice(deviceIndex).value(); };
    }
    m_model = new PersoDeviceListModel(std::move(now), std::move(isCurrentDevice), this);
    m_header = new DeviceListHeader(
        tr("This is the list of smartphones, tablets and computers that have a synchronized copy of your vault."),
        tr("DANGER! You have not synced your vault on any other device. If there is a problem with this device, "
           "your data will be lost forever."));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new DeviceTileList(m_model, m_header);
    m_list->setBottomRoom(FloatingActionButton::kRoom);
    m_list->setAccessibleName(tr("Devices"));
    layout->addWidget(m_list);
    m_add = new FloatingActionButton(m_list, QStringLiteral("add"), tr("Connect a new device"), [this] {
        // Looked up when pressed, since the view need not be inside a navigator while it is being
        // constructed. Without one the button does nothing.
        if (Navigator* navigator = Route::navigatorOf(this))
            navigator->push(ScreenFactory::create(ScreenNames::ConnectNewDeviceScreen));
    });
    connect(m_list, &DeviceTileList::menuRequested, this, &PersoDeviceListView::showMenu);
    // The present value is applied by hand; the signal connected below only brings later changes.
    m_header->setWarningShown(m_needsMoreDevices->value());
    connect(m_needsMoreDevices.get(), &UseNeedsMoreDevices::changed, this,
            [this] { m_header->setWarningShown(m_needsMoreDevices->value()); });
    // Both handlers ignore the value they are given and read both states again, because a row
    // needs its device and its status together.
    m_devices = persoDeviceListState().subscribe([this](const std::vector<PersoDeviceState>&) { reload(); });
    m_statuses = persoDeviceStatusesState().subscribe([this](const std::vector<DeviceStatus>&) { reload(); });
    // The first fill, which does not depend on the subscriptions calling back at once.
    reload();
}

PersoDeviceListView::~PersoDeviceListView() = default;

void PersoDeviceListView::reload() { m_model->setDevices(persoDeviceListState().value(), persoDeviceStatusesState().value()); }

void PersoDeviceListView::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    // A timer already running is kept, so repeated show events do not start a second one.
    if (m_refresh) return;
    // The wording may have aged while the view was hidden, and the timer's first tick comes only
    // after a full period.
    m_model->refreshLastActivity();
    m_refresh = startAppTimer(std::chrono::duration_cast<std::chrono::milliseconds>(kRefreshPeriod),
                              AppTimer::Mode::repeating, [this] { m_model->refreshLastActivity(); });
}

void PersoDeviceListView::hideEvent(QHideEvent* event) {
    Route::hideEvent(event);
    // With the handle cleared, the next showEvent refreshes at once and starts a new timer.
    m_refresh.reset();
}

void PersoDeviceListView::showMenu(int device, QPoint globalPosition) {
    // Repeats the list's checks, because the position may come from a caller other than the list.
    if (device < 0 || device >= m_model->deviceCount()) return;
    if (m_model->index(DeviceListModel::rowOfDevice(device)).data(DeviceListRole::isCurrent).toBool()) return;
    if (m_menu) {
        m_menu->close();
        m_menu->deleteLater();
    }
    // A copy, not the position: a reload while the menu is open may move or remove the row, and
    // the entry must still revoke the device the user chose.
    const PersoDeviceState target = m_model->deviceAt(device);
    auto* menu = new ActionMenu(this);
    menu->addEntry({QStringLiteral("playlist_remove"), tr("Revoke device"), true, true, [this, target] {
                        QCoro::Task<> revoking = onRevokePressed(target);
                        fireAndForget(std::move(revoking), QStringLiteral("PersoDeviceListView.onRevokePressed"));
                    }});
    m_menu = menu;
    menu->popupInWindow(globalPosition);
}

QCoro::Task<> PersoDeviceListView::onRevokePressed(PersoDeviceState device) {
    // Copied before device is moved into the story, because the question needs the name later.
    const QString name = device.name;
    // The question may come after this view or its navigator is gone. Its callback therefore
    // captures the guarded pointer and the name, not this; a navigator destroyed in the meantime
    // makes the answer false.
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    QCoro::Task<> revoking = storyInterface<DeviceScreenStories>().storyRevokePersoDevice(
        std::move(device),
        [](const QString& revokedName) {
            TessarynNotifications::error(tr("Cannot revoke %1").arg(externalDisplayText(revokedName)));
        },
        [] { TessarynNotifications::success(tr("Done")); },
        [navigator, name] { return confirmPersoRevocation(navigator, name); });
    co_await std::move(revoking);
}

ActionMenu* PersoDeviceListView::openMenu() const { return m_menu; }
