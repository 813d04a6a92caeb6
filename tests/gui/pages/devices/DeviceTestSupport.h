/*
 * Builds device values with fixed dates, writes them into the application-wide states that the
 * device lists read, and shows a navigator in an active window for a test to push its view on.
 * ScopedDeviceState empties those states at both ends, so no test inherits another's devices.
 * SetUp builds the window before a test body runs, and TearDown destroys it while the fakes and
 * the state still exist. Between the two, a test sets the state, opens a view, acts on it and
 * drains the events before checking.
 */
#pragma once

// The frame of the device screens' tests: a window holding a navigator whose
// first route stands for the vault list, the recording device stories, the
// recording toasts, and device lists put straight into the state the lists read.

#include "business_logic/business_state/devices/PersoDevices.h"
#include "business_logic/business_state/devices/ProDevices.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "gui/app/Navigator.h"
#include "gui/widgets/AppDialogs.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingDeviceScreenStories.h"
#include "support/gui/RecordingVaultCreationStories.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace devicetest {

// A fixed instant: 2026-03-14 10:00 local time.
inline DateTimeValue t0() { return *DateTimeValue::fromLocalFields(2026, 3, 14, 10, 0); }
inline DateTimeValue minutesAfter(const DateTimeValue& date, int64_t minutes) {
    // Negative minutes give an earlier date: -3 becomes -180,000,000 microseconds.
    return date.addMicroseconds(minutes * 60 * 1000 * 1000);
}

inline PersoDeviceState persoDevice(int64_t index, const QString& name) {
    PersoDeviceState device;
    device.index = index;
    device.name = name;
    // The version and the creation date differ from those in persoStatus, so a test can tell which
    // of the two a tile shows.
    device.appVersion = QStringLiteral("1.4.0");
    device.creationDate = t0();
    return device;
}

inline DeviceStatus persoStatus(int64_t index, const DateTimeValue& activeAt) {
    DeviceStatus status;
    // The index ties a status to its device; a device with no status of its index counts as
    // missing one.
    status.deviceIndex = index;
    status.appVersion = QStringLiteral("1.4.2");
    status.createdAt = *DateTimeValue::fromLocalFields(2025, 12, 24, 9, 30);
    status.activeAt = activeAt;
    return status;
}

inline ProAuthorizedDevice proDevice(const QString& id, const QString& name) {
    ProAuthorizedDevice device;
    device.deviceId = id;
    device.deviceName = name;
    device.deviceType = QStringLiteral("Desktop");
    device.osNameAndVersion = QStringLiteral("Debian 12");
    device.appVersion = QStringLiteral("1.4.2");
    device.createdAt = *DateTimeValue::fromLocalFields(2025, 12, 24, 9, 30);
    return device;
}

// The device state as the lists read it, emptied again afterwards.
class ScopedDeviceState {
public:
    ScopedDeviceState() { reset(); }
    ~ScopedDeviceState() { reset(); }
    void setPerso(std::vector<PersoDeviceState> devices, std::vector<DeviceStatus> statuses) {
        // The statuses go in first, so whatever reacts to the new device list already finds them.
        persoDeviceStatusesState().setValue(std::move(statuses));
        persoDeviceListState().setValue(std::move(devices));
    }
    static void setProLoading() {
        // The old flag is cleared before the new one is set, here and in setProError, so loading
        // and error are not both true in between.
        proDevicesError().setValue(false);
        isLoadingProDevices().setValue(true);
    }
    static void setProError() {
        isLoadingProDevices().setValue(false);
        proDevicesError().setValue(true);
    }
    static void setProList(std::vector<ProAuthorizedDevice> devices) {
        // The devices are in place before the flags fall, so the list is not shown with the old
        // content.
        proDevices().setValue(std::move(devices));
        proDevicesError().setValue(false);
        isLoadingProDevices().setValue(false);
    }

private:
    static void reset() {
        currentVault().setValue(std::nullopt);
        persoDeviceListState().setValue({});
        persoDeviceStatusesState().setValue({});
        resetProDevices();
    }
};

class DeviceScreenTest : public ::testing::Test {
public:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window owns the navigator as its child, so this pointer must not be used once
        // TearDown has reset the window.
        navigator = new Navigator(window.get());
        navigator->makeCurrent();
        layout->addWidget(navigator);
        navigator->push(new Route(QStringLiteral("VaultListScreen")));
        guitest::showActive(*window, QSize(720, 640));
    }
    void TearDown() override {
        window.reset();
        testsupport::drainEvents();
    }

    // The confirmation dialog on top, or null.
    ConfirmationDialog* dialog() const { return qobject_cast<ConfirmationDialog*>(navigator->top()); }
    void answer(bool confirm) {
        // A failed assertion leaves only this helper; the calling test goes on.
        ConfirmationDialog* shown = dialog();
        ASSERT_NE(shown, nullptr);
        QTest::mouseClick(confirm ? shown->confirmButton() : shown->cancelButton(), Qt::LeftButton);
        testsupport::drainEvents();
    }

    ScopedDeviceScreenStories stories;
    // Declared before its registration, since members are initialised in this order and the
    // registration takes this pointer.
    std::shared_ptr<RecordingVaultCreationStories> creation = std::make_shared<RecordingVaultCreationStories>();
    ScopedStoryInterface<VaultCreationStories> creationRegistration{creation};
    ScopedControlFakes controls;
    ScopedDeviceState state;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
};

}  // namespace devicetest
