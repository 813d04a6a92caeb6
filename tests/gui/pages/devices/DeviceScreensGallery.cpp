// Screenshot gallery states of the device tabs, the new-device code screen,
// the pairing screen and the two revocation dialogs (over the vault screen
// they open on).

#include "gallery/Gallery.h"

#include "business_logic/business_state/devices/PairingCodeStateNotifier.h"
#include "business_logic/business_state/devices/PersoDevices.h"
#include "business_logic/business_state/devices/ProDevices.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/devices/ConnectNewDeviceScreen.h"
#include "gui/pages/devices/PersoDeviceListView.h"
#include "gui/pages/devices/ProDeviceListView.h"
#include "gui/pages/devices/VaultPairingScreen.h"
#include "gui/pages/vault/VaultScreenGallery.h"
#include "gui/pages/vault/screens/VaultScreen.h"
#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/widgets/PhysicalDataTransferCodeInput.h"
#include "support/gui/RecordingDeviceScreenStories.h"
#include "support/gui/RecordingVaultCreationStories.h"

#include <QApplication>
#include <QLineEdit>

namespace device_screens_gallery {

// Used both for the code that is shown and for the code that a link brings, so the two screens
// show the same one.
const QString kGalleryCode = QStringLiteral("K7QM2ZTA-9XBV4RWE-HN3PLC8D");

// A fixed present keeps the relative times in the pictures from changing from one run to the next.
// The date is valid, so the optional is dereferenced without a check.
DateTimeValue galleryNow() { return *DateTimeValue::fromLocalFields(2026, 3, 14, 10, 0); }
// The product is worked out in 64 bits because minutes comes first in it. Forty days, 57600
// minutes, make 3456000000000 microseconds, far beyond a 32-bit int. With 190 minutes the result
// is 06:50 on the same day.
DateTimeValue minutesBefore(int64_t minutes) { return galleryNow().addMicroseconds(-minutes * 60 * 1000 * 1000); }

// Handling an event can post others, such as a layout after a show, so several passes are made.
// The fixed count ends the wait even on a screen that keeps posting events, as an animated one
// does.
void settle() {
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
}

// The window is shown at the gallery's size before any screen is pushed, so screens are laid out
// at their final size. The caller owns it and returns it as the widget to photograph.
std::unique_ptr<App> galleryApp() {
    auto app = std::make_unique<App>();
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    app->show();
    return app;
}

PersoDeviceState persoDevice(int64_t index, const QString& name) {
    PersoDeviceState device;
    device.index = index;
    device.name = name;
    return device;
}

// The activity is given as an age relative to the gallery's present, while the creation date is
// fixed at 3 November 2025. An age of more than about 130 days would put the last activity before
// the creation.
DeviceStatus persoStatus(int64_t index, int64_t minutesAgo, const QString& version) {
    DeviceStatus status;
    status.deviceIndex = index;
    status.appVersion = version;
    status.createdAt = *DateTimeValue::fromLocalFields(2025, 11, 3, 18, 12);
    status.activeAt = minutesBefore(minutesAgo);
    return status;
}

// The four arguments are all strings, so a swap compiles and shows only in the picture. The
// version and the creation date are the same for each device.
ProAuthorizedDevice proDevice(const QString& id, const QString& name, const QString& type, const QString& os) {
    ProAuthorizedDevice device;
    device.deviceId = id;
    device.deviceName = name;
    device.deviceType = type;
    device.osNameAndVersion = os;
    device.appVersion = QStringLiteral("2.3.1");
    device.createdAt = *DateTimeValue::fromLocalFields(2025, 9, 17, 8, 45);
    return device;
}

// The device stories' fake of the revocation questions, the question asked
// and left open; registered until the photo is taken.
std::shared_ptr<RecordingDeviceScreenStories> revokingStories(GalleryContext& context) {
    auto stories = std::make_shared<RecordingDeviceScreenStories>();
    auto registration = std::make_shared<ScopedStoryInterface<DeviceScreenStories>>(stories);
    // The question is opened and nobody answers it, so the coroutine stays suspended here and the
    // dialog is still up when the picture is taken. Nothing follows the answer, so no device would
    // be revoked in any case.
    stories->revokePersoOutcome = [](RecordingDeviceScreenStories::RevokePersoCall& call) -> QCoro::Task<> {
        QCoro::Task<bool> asking = call.confirm();
        co_await std::move(asking);
    };
    stories->revokeProOutcome = [](RecordingDeviceScreenStories::RevokeProCall& call) -> QCoro::Task<> {
        QCoro::Task<bool> asking = call.confirm();
        co_await std::move(asking);
    };
    // The empty callback matters for its capture: it holds the registration after this function
    // returns. Without it the real stories would be back before the view makes its first call.
    context.after([registration] {});
    return stories;
}

// The personal tab with these devices (device 1 is this one), the state emptied after the photo.
std::unique_ptr<QWidget> persoList(GalleryContext& context, std::vector<PersoDeviceState> devices,
                                   std::vector<DeviceStatus> statuses) {
    // The returned stories aren't needed here, since the registration kept by the context is
    // enough.
    revokingStories(context);
    // The statuses are set before the devices and both before the view is built, so the view finds
    // complete data on its first pass.
    persoDeviceStatusesState().setValue(std::move(statuses));
    persoDeviceListState().setValue(std::move(devices));
    // These states are global, so the next picture would start with these devices if they were not
    // emptied.
    context.after([] {
        persoDeviceListState().setValue({});
        persoDeviceStatusesState().setValue({});
    });
    auto app = galleryApp();
    // The view takes its clock and its test for the current device as functions. The pictures can
    // then use the fixed present and name device 1 without a real vault behind them.
    auto* view = new PersoDeviceListView([] { return galleryNow(); }, [](int64_t index) { return index == 1; });
    app->navigator().push(view);
    settle();
    return app;
}

// The revocation question of a device, over the vault screen it opens on (its devices tab).
std::unique_ptr<QWidget> revokeQuestion(GalleryContext& context, bool pro, std::function<void()> setDevices) {
    GalleryVaultOptions options;
    options.pro = pro;
    return galleryVaultScreen(
        context,
        [&context, pro, setDevices](VaultScreen& screen) {
            // The order counts from here on: the fake must be in place before anything is pressed,
            // and the devices must be set before the tab that lists them is opened.
            revokingStories(context);
            setDevices();
            // The events are run before the active view is read, so that the devices tab is there
            // to be found by the casts below.
            screen.content()->setActiveTab(Tabs::devices);
            settle();
            QWidget* tab = screen.content()->activeView();
            if (auto* perso = qobject_cast<PersoDeviceListView*>(tab); perso && !pro) {
                // The revocation waits for an answer that never comes, so it is started without
                // being awaited; waiting for it here would block the gallery.
                fireAndForget(perso->onRevokePressed(perso->listModel()->deviceAt(1)), QStringLiteral("gallery"));
            } else if (auto* proView = qobject_cast<ProDeviceListView*>(tab); proView && pro) {
                // front() needs at least one device, which setDevices has to supply;
                // someProDevices puts dev-1 first in both its forms.
                fireAndForget(proView->onRevokeDevicePressed(proDevices().value().front(), true, true),
                              QStringLiteral("gallery"));
            }
            // Gives the started revocation the passes it needs to bring up its dialog.
            settle();
        },
        options);
}

TESSARYN_GALLERY_STATE("PersoDeviceListView", "one-device", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return persoList(context, {persoDevice(1, context.sample("Léa's laptop", "Ordinateur portable de Léa"))},
                     {persoStatus(1, 0, QStringLiteral("2.3.1"))});
});

// The ages go from now to 190 minutes and then 40 days, which gives three different time texts.
// The names include characters that rich text would swallow, such as <family>, and one very long
// name that tests the row's width.
TESSARYN_GALLERY_STATE("PersoDeviceListView", "several", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return persoList(context,
                     {persoDevice(1, context.sample("Léa's laptop", "Ordinateur portable de Léa")),
                      persoDevice(2, context.sample("Phone & tablet <family>", "Téléphone & tablette <famille>")),
                      persoDevice(3, context.sample("Workstation of the main office on the third floor, by the window, "
                                                    "next to the shared colour printer",
                                                    "Poste de travail du bureau principal au troisième étage, côté "
                                                    "fenêtre, près de l'imprimante couleur partagée"))},
                     {persoStatus(1, 0, QStringLiteral("2.3.1")), persoStatus(2, 190, QStringLiteral("2.2.0")),
                      persoStatus(3, 60 * 24 * 40, QStringLiteral("2.0.4"))});
});

// Device 2 has no entry among the statuses, so its row has to be drawn without a version or an
// activity time.
TESSARYN_GALLERY_STATE("PersoDeviceListView", "missing-status", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return persoList(context,
                     {persoDevice(1, context.sample("Léa's laptop", "Ordinateur portable de Léa")),
                      persoDevice(2, context.sample("Old phone", "Vieux téléphone"))},
                     {persoStatus(1, 0, QStringLiteral("2.3.1"))});
});

TESSARYN_GALLERY_STATE("PersoDeviceListView", "revoke-dialog", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return revokeQuestion(context, false, [&context] {
        persoDeviceStatusesState().setValue(
            {persoStatus(1, 0, QStringLiteral("2.3.1")), persoStatus(2, 190, QStringLiteral("2.2.0"))});
        persoDeviceListState().setValue({persoDevice(1, context.sample("Léa's laptop", "Ordinateur portable de Léa")),
                                         persoDevice(2, context.sample("Phone & tablet <family>",
                                                                       "Téléphone & tablette <famille>"))});
        context.after([] { persoDeviceStatusesState().setValue({}); });
    });
});

// The Pro tab in one of its states ("dev-1" is this device).
std::vector<ProAuthorizedDevice> someProDevices(const GalleryContext& context, bool thisOneOnly) {
    // dev-1 comes first and is in both forms of the list. It is the device that the list view
    // treats as this one and the one that the revocation picture asks about.
    std::vector<ProAuthorizedDevice> devices{proDevice(QStringLiteral("dev-1"), context.sample("Léa's desk", "Poste de Léa"),
                                                       QStringLiteral("Desktop"),
                                                       QStringLiteral("Debian GNU/Linux 12 (bookworm)"))};
    if (!thisOneOnly) {
        // The name holds an ampersand and a tag, so the picture shows at once whether the view
        // takes names as plain text.
        devices.push_back(proDevice(QStringLiteral("dev-2"), QStringLiteral("iPhone & co <b>"),
                                    QStringLiteral("Smartphone"), QStringLiteral("iOS 17.4")));
    }
    return devices;
}

// A value of 0 gives the loading state, 1 the error and any other value the list of two devices.
std::unique_ptr<QWidget> proList(GalleryContext& context, int shown) {
    revokingStories(context);
    if (shown == 0) {
        // The reset state is the loading one, which is why the two other branches have to switch
        // loading off themselves.
        resetProDevices();
    } else if (shown == 1) {
        isLoadingProDevices().setValue(false);
        proDevicesError().setValue(true);
    } else {
        // The devices are stored before loading is switched off, so there is no moment at which
        // the state reads as loaded but empty.
        proDevices().setValue(someProDevices(context, false));
        isLoadingProDevices().setValue(false);
    }
    // Runs after the picture whatever the branch, so neither the error nor the devices reach the
    // next state.
    context.after([] { resetProDevices(); });
    auto app = galleryApp();
    auto* view = new ProDeviceListView([](const QString& id) { return id == QStringLiteral("dev-1"); });
    app->navigator().push(view);
    settle();
    return app;
}

TESSARYN_GALLERY_STATE("ProDeviceListView", "loading", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return proList(context, 0);
});

TESSARYN_GALLERY_STATE("ProDeviceListView", "error", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return proList(context, 1);
});

TESSARYN_GALLERY_STATE("ProDeviceListView", "several", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return proList(context, 2);
});

TESSARYN_GALLERY_STATE("ProDeviceListView", "revoke-dialog", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return revokeQuestion(context, true, [&context] {
        proDevices().setValue(someProDevices(context, true));
        isLoadingProDevices().setValue(false);
        context.after([] { resetProDevices(); });
    });
});

// The code screen in a state.
std::unique_ptr<QWidget> connectScreen(GalleryContext& context, PairingCodeState state) {
    // No outcome is set, since these pictures press nothing; the fake is there so that the screen
    // doesn't reach the real stories.
    auto stories = std::make_shared<RecordingDeviceScreenStories>();
    auto registration = std::make_shared<ScopedStoryInterface<DeviceScreenStories>>(stories);
    context.after([registration] {});
    auto app = galleryApp();
    // A plain route goes underneath so that the code screen isn't the first in the navigator, as
    // when it is opened from a vault.
    app->navigator().push(new Route(QStringLiteral("VaultScreen")));
    auto* screen = new ConnectNewDeviceScreen;
    app->navigator().push(screen);
    // The state is forced on the notifier after the push, so the loading picture stays in loading
    // with no generation running that could end it.
    screen->notifier()->setValue(std::move(state));
    settle();
    return app;
}

TESSARYN_GALLERY_STATE("ConnectNewDeviceScreen", "ready", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return connectScreen(context, PairingCodeReady{});
});

TESSARYN_GALLERY_STATE("ConnectNewDeviceScreen", "loading", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return connectScreen(context, PairingCodeLoading{});
});

TESSARYN_GALLERY_STATE("ConnectNewDeviceScreen", "success", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return connectScreen(context, PairingCodeSuccess{kGalleryCode});
});

// The pairing screen: empty, opened by a link, or refused by its checks.
std::unique_ptr<QWidget> pairingScreen(GalleryContext& context, std::optional<QString> code, bool errors) {
    // Two fakes are needed because the screen both checks the vault's name and pairs the device.
    // The name given here counts as taken, which the error picture uses below.
    auto creation = std::make_shared<RecordingVaultCreationStories>();
    creation->personalNames = {context.sample("The Dupont-Lefèvre family", "Famille Dupont-Lefèvre")};
    auto creationRegistration = std::make_shared<ScopedStoryInterface<VaultCreationStories>>(creation);
    auto stories = std::make_shared<RecordingDeviceScreenStories>();
    auto registration = std::make_shared<ScopedStoryInterface<DeviceScreenStories>>(stories);
    // One empty callback holds both registrations, and they end together after the picture.
    context.after([creationRegistration, registration] {});
    auto app = galleryApp();
    // A code given here arrives as one from a link would, before the screen is shown; nullopt
    // leaves the field empty.
    auto* screen = new VaultPairingScreen(std::move(code));
    app->navigator().push(screen);
    settle();
    if (errors) {
        // The same sample as the taken name above, in either language, so the name is refused as a
        // duplicate. The field is empty at this point, so inserting gives exactly that text.
        screen->nameField()->lineEdit()->insert(context.sample("The Dupont-Lefèvre family", "Famille Dupont-Lefèvre"));
        // Too short on two counts: the second group has seven characters instead of eight, and the
        // third is missing.
        screen->codeInput()->setCode(QStringLiteral("K7QM2ZTA-9XBV4RW"));
        // Submitting runs the checks on both fields, so the two errors appear in one picture.
        // Pairing doesn't start, as the name and the code are both refused.
        screen->submit();
        settle();
    }
    return app;
}

TESSARYN_GALLERY_STATE("VaultPairingScreen", "empty", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return pairingScreen(context, std::nullopt, false);
});

// The link case: the full code is in place and the name is still to be typed.
TESSARYN_GALLERY_STATE("VaultPairingScreen", "with-code", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return pairingScreen(context, kGalleryCode, false);
});

TESSARYN_GALLERY_STATE("VaultPairingScreen", "with-errors", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return pairingScreen(context, std::nullopt, true);
});

}  // namespace device_screens_gallery
