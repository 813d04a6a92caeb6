// Screenshot states of the Shamir approval and recovery screens: the banner,
// the approval page on each tab, its four dialogs, the forgotten-password page
// in each state of a request, the vault list's summary blocks and the steps.
// The dialogs are shown over the approval page they open on; bank, device and
// configuration names are in the picture's language.

#include "business_logic/business_state/pro_shared_vault/ShamirRecoveryRequestsSummary.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "gallery/Gallery.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/shamir/ShamirApprovalScreens.h"
#include "gui/pages/shamir/ShamirRecoveryScreens.h"
#include "gui/pages/shamir/ShamirTestSupport.h"
#include "gui/pages/vault/screens/CreateMasterPasswordScreen.h"
#include "gui/pages/vault_list/VaultListScreen.h"
#include "gui/widgets/TabNav.h"
#include "support/gui/RecordingShamirScreenStories.h"
#include "support/gui/RecordingVaultListFakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include <map>

namespace shamir_gallery {

using namespace shamirtest;
using vaultlisttest::FakeProOrchestrator;

// Builds the widgets behind a set of named screenshot states. Each state is a lambda that prepares
// fake stories or fake vaults, then puts a route in a fresh App. The approval states take their
// data from recording stories registered by setUp; the recovery states also fill a fake
// orchestrator through proVaultFor. Data mostly goes in before the route is built, because a page
// picks its first tab and texts then. Shared state such as the registration, the clock and the
// vault list is put back through callbacks given to the context.
const QSize kTall(960, 1100);

std::shared_ptr<RecordingShamirScreenStories> setUp(GalleryContext& context) {
    // The caller keeps the returned stories to fill them. The registration lives on in the
    // callback below, not in this function.
    auto stories = std::make_shared<RecordingShamirScreenStories>();
    auto registration = std::make_shared<ScopedStoryInterface<ShamirScreenStories>>(stories);
    // The lambda owns a share of the registration, so the stories stay registered after this
    // function returns and until the callback runs. It is mutable because it resets its own
    // captured pointer.
    context.after([registration]() mutable { registration.reset(); });
    return stories;
}

std::unique_ptr<App> appWith(Route* route) {
    // The App is neither sized nor shown here. States that need a laid-out window call settle
    // afterwards.
    auto app = std::make_unique<App>();
    app->navigator().push(route);
    return app;
}

void settle(QWidget& widget, QSize size) {
    widget.resize(size);
    widget.show();
    // Several passes, since handling one round of events can post more, for example a layout
    // request that follows a resize.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The sample names of the support's changes (bank and configuration names), in French for a French picture.
QString sampleName(const GalleryContext& context, const QString& english) {
    // The values are UTF-8 bytes, hence fromUtf8 on return: "Siège" has a letter outside ASCII.
    static const std::map<QString, const char*> french{
        {QStringLiteral("Bank of the North"), "Banque du Nord"},
        {QStringLiteral("Bank of the South"), "Banque du Sud"},
        {QStringLiteral("Main"), "Principale"},
        {QStringLiteral("Main v2"), "Principale v2"},
        {QStringLiteral("Head office"), "Siège"},
    };
    const auto found = french.find(english);
    // A name that is not in the table comes back unchanged, even in a French picture, so a new
    // sample name must be added above to be translated.
    if (!context.french() || found == french.end()) return english;
    return QString::fromUtf8(found->second);
}

// Works on its own copy and returns it. The ids that link shareholders to banks are left alone;
// only the names shown are replaced.
ShamirConfigChangeToApprove inLanguage(const GalleryContext& context, ShamirConfigChangeToApprove change) {
    change.bankName = sampleName(context, change.bankName);
    // The id is the map's key and stays as it is, since shareholders refer to banks by it, as in
    // {1, "bank-1"}.
    for (auto& [id, name] : change.allBanksMap) name = sampleName(context, name);
    for (ShamirConfigForChangeApprovers& entry : change.shamirConfigHistory) {
        // A first configuration has no previous one, so the optional is tested before its name is
        // touched.
        if (entry.change.previousShamirConfig)
            entry.change.previousShamirConfig->configName = sampleName(context, entry.change.previousShamirConfig->configName);
        entry.change.thisShamirConfig.configName = sampleName(context, entry.change.thisShamirConfig.configName);
    }
    return change;
}

ShamirConfigChangeToApprove threeOfFour(const GalleryContext& context) { return inLanguage(context, threeOfFourChange()); }

std::vector<ShamirRecoveryToApprove> requests(const GalleryContext& context, int count) {
    // The last address holds markup, so a picture with three requests also shows how such a name
    // is displayed.
    const QString emails[] = {QStringLiteral("camille.martin@banque-du-grand-ouest.example"),
                              QStringLiteral("jean.dupont@banque.example"), QStringLiteral("<b>x</b>@banque.example")};
    std::vector<ShamirRecoveryToApprove> list;
    for (int i = 0; i < count; ++i) {
        // The three addresses are reused in turn, so a count above 3 repeats them. The long bank
        // name tests the wrapping.
        ShamirRecoveryToApprove recovery = request(
            emails[i % 3], context.sample("Great West and Loire Valley People's Bank, cooperative of the region",
                                          "Banque Populaire du Grand Ouest et des Pays de la Loire"));
        // The part before the @ names the device: camille.martin@... gives "Laptop of
        // camille.martin".
        recovery.deviceName =
            context.sample("Laptop of %1", "Portable de %1").arg(emails[i % 3].section(QLatin1Char('@'), 0, 0));
        list.push_back(std::move(recovery));
    }
    return list;
}

// The banner on an otherwise empty page, as the vault screen shows it.
std::unique_ptr<QWidget> banner(GalleryContext& context, int requestCount, bool changes, bool alerts) {
    // The stories are filled before the banner exists, so it is built with its final content.
    auto stories = setUp(context);
    stories->setRecoveries(requests(context, requestCount));
    if (changes) stories->setChanges({threeOfFour(context)});
    // One flag switches the three alerts together, so a state shows either the full set or none.
    stories->setChainBroken(alerts);
    stories->setSharingKeyChanged(alerts);
    stories->setSigningKeyChanged(alerts);
    auto* page = new Route;
    // A bare Route is given the base colour as its background, so the banner stands on a plain
    // page.
    page->setBackgroundRole(QPalette::Base);
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ShamirRequestsToApprove);
    // The stretch takes the remaining height and keeps the banner at the top.
    column->addStretch(1);
    return appWith(page);
}

// No request and no change, so the banner shows its alerts without a button.
TESSARYN_GALLERY_STATE("ShamirRequestsToApprove", "alerts",
                       [](GalleryContext& context) { return banner(context, 0, false, true); });
TESSARYN_GALLERY_STATE("ShamirRequestsToApprove", "one-request",
                       [](GalleryContext& context) { return banner(context, 1, false, false); });
// Three requests give bullets instead of the inline form, and the change adds its own line.
TESSARYN_GALLERY_STATE("ShamirRequestsToApprove", "several",
                       [](GalleryContext& context) { return banner(context, 3, true, false); });
TESSARYN_GALLERY_STATE("ShamirRequestsToApprove", "changes",
                       [](GalleryContext& context) { return banner(context, 0, true, false); });

std::unique_ptr<App> approvalPage(GalleryContext& context, int requestCount,
                                  std::vector<ShamirConfigChangeToApprove> changes, bool onChanges,
                                  bool chainBroken, QSize size = kTall) {
    // Requests, changes and chain state are set before the page is built, because they decide its
    // first tab.
    auto stories = setUp(context);
    stories->setRecoveries(requests(context, requestCount));
    stories->setChanges(std::move(changes));
    stories->setChainBroken(chainBroken);
    auto* page = new ShamirApprovalPage;
    auto app = appWith(page);
    settle(*app, size);
    // The page opens on the changes by itself only when there are changes and no request. For
    // "changes-empty", with 1 request and no change, it opens on the requests, so the tab's action
    // is called directly.
    if (onChanges && page->tab() != ShamirTabs::configChange) page->tabNav()->items().at(1)->descriptor().onTap();
    // Switching the tab replaces the content after settle has run, so the events are processed
    // once more.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return app;
}

ShamirConfigChangeToApprove firstConfiguration(const GalleryContext& context) {
    // No previous configuration, so the current side reads as absent and the new side strikes
    // nothing.
    return inLanguage(context, change(std::nullopt, config(QStringLiteral("Head office"), 1, {{1, "bank-1"}, {2, "bank-2"}})));
}

ShamirConfigChangeToApprove supportEmailChange(const GalleryContext& context) {
    const ShamirConfigFootprint before =
        config(QStringLiteral("Main"), 2, {{1, "bank-1"}, {2, "bank-1"}, {3, "bank-2"}});
    // A copy of the old configuration in which only the name and the support e-mail change.
    // Threshold and shareholders stay equal, so they show no struck value.
    ShamirConfigFootprint after = before;
    after.configName = QStringLiteral("Main v2");
    after.supportEmail = QStringLiteral("it-support@bank.example");
    return inLanguage(context, change(before, after));
}

TESSARYN_GALLERY_STATE("ShamirApprovalPage", "recovery-empty", [](GalleryContext& context) {
    return approvalPage(context, 0, {}, false, false, QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight));
});
// A change is pending too, but with requests present the page still opens on them. The change
// shows in the title and on the other tab.
TESSARYN_GALLERY_STATE("ShamirApprovalPage", "recovery-filled", [](GalleryContext& context) {
    return approvalPage(context, 3, {threeOfFour(context)}, false, false);
});
// The size is given twice: once for the state and once for the page, which lays itself out at that
// size. The two must agree.
TESSARYN_GALLERY_STATE_SIZED("ShamirApprovalPage", "recovery-narrow-chain-broken", QSize(640, 1000),
                             [](GalleryContext& context) {
                                 return approvalPage(context, 2, {}, false, true, QSize(640, 1000));
                             });
// The one request keeps the page from opening on the changes, and the empty list shows that tab's
// empty text.
TESSARYN_GALLERY_STATE("ShamirApprovalPage", "changes-empty", [](GalleryContext& context) {
    return approvalPage(context, 1, {}, true, false, QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight));
});
TESSARYN_GALLERY_STATE_SIZED("ShamirApprovalPage", "changes-filled", QSize(960, 1800), [](GalleryContext& context) {
    return approvalPage(context, 0, {threeOfFour(context)}, true, false, QSize(960, 1800));
});
TESSARYN_GALLERY_STATE_SIZED("ShamirApprovalPage", "changes-first-configuration", QSize(960, 1400),
                             [](GalleryContext& context) {
                                 return approvalPage(context, 0, {firstConfiguration(context)}, true, false, QSize(960, 1400));
                             });
TESSARYN_GALLERY_STATE_SIZED("ShamirApprovalPage", "changes-support-email", QSize(960, 1800),
                             [](GalleryContext& context) {
                                 return approvalPage(context, 0, {supportEmailChange(context)}, true, false, QSize(960, 1800));
                             });

// A dialog over the approval page's tab it opens from: a request's on the
// recovery tab listing it, a change's on the changes tab listing it.
std::unique_ptr<QWidget> dialog(GalleryContext& context, Route* shown, QSize size, bool onChanges = false) {
    // The dialog arrives already built, as the caller's arguments are evaluated before setUp
    // registers any stories. Its constructor must therefore not depend on them.
    std::vector<ShamirConfigChangeToApprove> changes;
    if (onChanges) changes.push_back(threeOfFour(context));
    // Exactly one thing is listed under the dialog: one request, or one change and no request.
    auto app = approvalPage(context, onChanges ? 0 : 1, std::move(changes), onChanges, false, size);
    // Pushed after the page has settled, so the page below is fully drawn, and then settled again
    // for the dialog itself.
    app->navigator().push(shown);
    settle(*app, size);
    return app;
}

TESSARYN_GALLERY_STATE("ShamirApprovalConfirmationDialog", "unticked", [](GalleryContext& context) {
    return dialog(context, new ShamirApprovalConfirmationDialog(requests(context, 1).front()),
                  QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight));
});
TESSARYN_GALLERY_STATE_SIZED("ShamirApprovalConfirmationDialog", "ticked-tall", QSize(960, 1100),
                             [](GalleryContext& context) {
                                 auto* shown = new ShamirApprovalConfirmationDialog(requests(context, 1).front());
                                 // Ticked in code before the dialog is shown, so the picture has
                                 // its confirm button enabled.
                                 shown->checkBox()->setChecked(true);
                                 return dialog(context, shown, QSize(960, 1100));
                             });
TESSARYN_GALLERY_STATE("ShamirDenialConfirmationDialog", "default", [](GalleryContext& context) {
    return dialog(context, new ShamirDenialConfirmationDialog(requests(context, 1).front()),
                  QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight));
});
// The last argument puts the dialog over the changes tab, where this dialog opens from.
TESSARYN_GALLERY_STATE("ShamirConfigChangeApprovalConfirmationDialog", "default", [](GalleryContext& context) {
    return dialog(context, new ShamirConfigChangeApprovalConfirmationDialog,
                  QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight), true);
});
TESSARYN_GALLERY_STATE("ShamirConfigChangeDenialConfirmationDialog", "default", [](GalleryContext& context) {
    return dialog(context, new ShamirConfigChangeDenialConfirmationDialog,
                  QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight), true);
});

// ---- recovery ----

QString bankName(const GalleryContext& context) {
    return context.sample("Great West People's Bank", "Banque Populaire du Grand Ouest");
}
// One address for the list entry and for its orchestrator, so both describe the same account.
const QString kEmail = QStringLiteral("camille.martin@banque-du-grand-ouest.example");

std::shared_ptr<FakeProOrchestrator> proVaultFor(GalleryContext& context) {
    // Clears what an earlier state may have left in the shared vault list before this one fills
    // it.
    vaultlisttest::resetVaultListValues();
    // The list entry and the orchestrator below both use index 3, which is also the index given to
    // the recovery page. A mismatch would leave the page without a vault.
    vaultListOrchestrator().setRawVaultList(
        PersistableVaultList{4, {}, {FakeProOrchestrator::describe(3, bankName(context), kEmail)}});
    auto pro = FakeProOrchestrator::make(3, bankName(context), kEmail);
    vaultListOrchestrator().proVaultOrchestrators[3] = pro;
    // Runs after both the list and the orchestrator are in place, so the derived state takes
    // account of the vault.
    vaultListOrchestrator().recomputeState();
    const DateTimeValue now = DateTimeValue::now();
    // The screens' clock is stopped at this moment, so remaining times do not move while the
    // picture is taken.
    shamirScreensClock() = [now] { return now; };
    context.after([] {
        // Puts the running clock back, so that later states do not inherit the stopped one.
        shamirScreensClock() = [] { return DateTimeValue::now(); };
        // Set by the vault list state only. Clearing it here covers that state as well, since it
        // calls this function too.
        VaultListScreen::proVaultShamirRecoveriesBuilder() = nullptr;
        vaultlisttest::resetVaultListValues();
    });
    return pro;
}

DateTimeValue daysFromNow(int days) {
    // Adds five hours to the whole days, so the few moments between this call and the stopped
    // clock cannot drop a day: 4 gives 4 days and 5 hours. A value of -1 gives 19 hours ago, still
    // in the past. The arithmetic is 64-bit because one day in microseconds, 86,400,000,000, does
    // not fit in 32 bits.
    return DateTimeValue::fromMicroseconds(DateTimeValue::now().usSinceEpoch + int64_t{days} * 86400 * 1000000 +
                                           int64_t{5} * 3600 * 1000000);
}

template <class Status>
std::shared_ptr<const ShamirRecoveryStatus> started(bool refused, int expiryInDays) {
    // Works for status types that share these fields, here MissingShares and RecoveryReady, so
    // both get the same dates and support address.
    Status status;
    status.isRefused = refused;
    // With the five added hours, -3 is 2 days and 19 hours ago.
    status.createdAt = daysFromNow(-3);
    status.expiryDate = daysFromNow(expiryInDays);
    status.supportEmail = QStringLiteral("support-informatique@banque-du-grand-ouest.example");
    return std::make_shared<const ShamirRecoveryStatus>(status);
}

std::shared_ptr<const std::vector<DeviceWithBackup>> devices(const GalleryContext& context, int count) {
    std::vector<DeviceWithBackup> list;
    // A count of 0 gives a list that exists but is empty, which is not the same as the null
    // pointer used when the devices were not fetched.
    for (int i = 0; i < count; ++i)
        list.push_back({context.sample("Camille's desk %1", "Poste de Camille %1").arg(i + 1), QStringLiteral("desktop"),
                        QStringLiteral("linux")});
    return std::make_shared<const std::vector<DeviceWithBackup>>(std::move(list));
}

// Filled by position in the states below, so the order of the fields matters. Trailing fields left
// out keep their defaults: a successful fetch and no failure.
struct RecoveryState {
    // Null when no status has arrived, as opposed to a status saying that recovery is not started
    // or not available.
    std::shared_ptr<const ShamirRecoveryStatus> status;
    bool fetchFailed = false;
    // Null means that no device list is known. An empty list means that it is known and has no
    // device.
    std::shared_ptr<const std::vector<DeviceWithBackup>> devices;
    bool devicesFailed = false;
    bool fetched = true;
};

std::unique_ptr<QWidget> recoveryPage(GalleryContext& context, RecoveryState state, QSize size = kTall) {
    setUp(context);
    auto pro = proVaultFor(context);
    // The status, its fetch time and its failure flag are set before the page is built, so its
    // first layout already has them.
    pro->shamirRecoveryStatus.setValue(state.status);
    if (state.fetched) pro->shamirRecoveryStatusFetchedAt.setValue(daysFromNow(0));
    pro->shamirRecoveryStatusFetchFailed.setValue(state.fetchFailed);
    // Index 3 is the one vault that proVaultFor creates.
    auto app = appWith(new ProVaultFallbackRecoveryPage(3));
    // The devices are set after the page exists, so they reach it as a change of value and not as
    // its starting content.
    pro->devicesWithBackup.setValue(state.devices);
    pro->devicesWithBackupFetchFailed.setValue(state.devicesFailed);
    settle(*app, size);
    return app;
}

std::shared_ptr<const ShamirRecoveryStatus> notStarted() {
    return std::make_shared<const ShamirRecoveryStatus>(RecoveryNotStarted{});
}

TESSARYN_GALLERY_STATE("ProVaultFallbackRecoveryPage", "not-fetched", [](GalleryContext& context) {
    return recoveryPage(context, {nullptr, false, nullptr, false, false},
                        QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight));
});
// Both fetches have failed, and fetched is false, so neither a status nor a time of last fetch is
// available.
TESSARYN_GALLERY_STATE("ProVaultFallbackRecoveryPage", "fetch-failed", [](GalleryContext& context) {
    return recoveryPage(context, {nullptr, true, nullptr, true, false}, QSize(Gallery::kDefaultWidth, 800));
});
// The device list is empty but not null: the devices are known and there are none.
TESSARYN_GALLERY_STATE("ProVaultFallbackRecoveryPage", "not-available-no-device", [](GalleryContext& context) {
    return recoveryPage(context,
                        {std::make_shared<const ShamirRecoveryStatus>(RecoveryNotAvailable{}), false, devices(context, 0)},
                        QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight));
});
TESSARYN_GALLERY_STATE("ProVaultFallbackRecoveryPage", "not-started-one-device", [](GalleryContext& context) {
    return recoveryPage(context, {notStarted(), false, devices(context, 1)}, QSize(Gallery::kDefaultWidth, 800));
});
TESSARYN_GALLERY_STATE("ProVaultFallbackRecoveryPage", "not-started-two-devices", [](GalleryContext& context) {
    return recoveryPage(context, {notStarted(), false, devices(context, 2)}, QSize(Gallery::kDefaultWidth, 800));
});
// Not refused, and 4 days and 5 hours before the expiry.
TESSARYN_GALLERY_STATE_SIZED("ProVaultFallbackRecoveryPage", "pending", kTall, [](GalleryContext& context) {
    return recoveryPage(context, {started<MissingShares>(false, 4)});
});
TESSARYN_GALLERY_STATE_SIZED("ProVaultFallbackRecoveryPage", "refused", kTall, [](GalleryContext& context) {
    return recoveryPage(context, {started<MissingShares>(true, 4)});
});
// Here -1 puts the expiry 19 hours before the stopped clock. Only this date separates the state
// from the pending one.
TESSARYN_GALLERY_STATE_SIZED("ProVaultFallbackRecoveryPage", "expired", kTall, [](GalleryContext& context) {
    return recoveryPage(context, {started<MissingShares>(false, -1)});
});
// Refusal and expiry are independent inputs, so their combination has a picture of its own.
TESSARYN_GALLERY_STATE_SIZED("ProVaultFallbackRecoveryPage", "refused-expired", kTall, [](GalleryContext& context) {
    return recoveryPage(context, {started<MissingShares>(true, -1)});
});
TESSARYN_GALLERY_STATE_SIZED("ProVaultFallbackRecoveryPage", "ready", kTall, [](GalleryContext& context) {
    return recoveryPage(context, {started<RecoveryReady>(false, 4)});
});
TESSARYN_GALLERY_STATE_SIZED("ProVaultFallbackRecoveryPage", "ready-expired", kTall, [](GalleryContext& context) {
    return recoveryPage(context, {started<RecoveryReady>(false, -1)});
});
// The fake list holds only vault 3, so index 42 shows the page for a vault that does not exist.
TESSARYN_GALLERY_STATE("ProVaultFallbackRecoveryPage", "no-vault", [](GalleryContext& context) {
    setUp(context);
    proVaultFor(context);
    return appWith(new ProVaultFallbackRecoveryPage(42));
});

TESSARYN_GALLERY_STATE_SIZED("CreateMasterPasswordScreen", "recovery-step-1", kTall, [](GalleryContext& context) {
    setUp(context);
    proVaultFor(context);
    // The title is looked up in the recovery page's translation context, so this screen shows the
    // same translated string as that page would.
    auto app = appWith(new CreateMasterPasswordScreen(
        QCoreApplication::translate("ProVaultFallbackRecoveryPage", "Choose a master password"), true,
        new RecoveryStepsContext(RecoverySteps::newMasterPassword)));
    settle(*app, kTall);
    return app;
});

// The vault list with a pending, a refused and a ready request.
TESSARYN_GALLERY_STATE_SIZED(
    "VaultListScreen", "shamir-recoveries", QSize(960, 1200), [](GalleryContext& context) -> std::unique_ptr<QWidget> {
        setUp(context);
        // Called for its cleanup and stopped clock. The single-vault list it creates is replaced
        // below.
        proVaultFor(context);
        auto listStories = std::make_shared<ScopedVaultListStories>();
        // Keeps the list's stories registered until the callback runs, in the same way as setUp
        // does.
        context.after([listStories]() mutable { listStories.reset(); });
        std::vector<ProVaultPublicDescription> descriptions;
        const QString banks[] = {context.sample("Great West and Loire Valley People's Bank, cooperative of the region",
                                                "Banque Populaire du Grand Ouest et des Pays de la Loire"),
                                 QStringLiteral("Acme"), context.sample("Example Credit", "Crédit Exemple")};
        for (int64_t index = 3; index <= 5; ++index)
            descriptions.push_back(FakeProOrchestrator::describe(index, banks[index - 3], kEmail));
        vaultListOrchestrator().setRawVaultList(PersistableVaultList{6, {}, descriptions});
        // Index 3 replaces the orchestrator made by proVaultFor; 4 and 5 are new. Each gets the
        // same bank name as its list entry.
        for (int64_t index = 3; index <= 5; ++index) {
            auto pro = FakeProOrchestrator::make(index, banks[index - 3], kEmail);
            vaultListOrchestrator().proVaultOrchestrators[index] = pro;
            // Index 3 is pending, 4 is refused and 5 is ready, the last with a shorter time left,
            // 2 days and 5 hours.
            pro->shamirRecoveryStatus.setValue(index == 3   ? started<MissingShares>(false, 4)
                                               : index == 4 ? started<MissingShares>(true, 4)
                                                            : started<RecoveryReady>(false, 2));
            // The pending request is left without a fetch time, unlike the other two.
            if (index != 3) pro->shamirRecoveryStatusFetchedAt.setValue(daysFromNow(0));
        }
        // Only after the loop, when the three orchestrators and their statuses are in place.
        vaultListOrchestrator().recomputeState();
        incrementShamirRecoveryRequestsSummaryBuildCounter();
        // The vault list gets its recovery summaries through this builder, so it is set before the
        // App is created. The cleanup from proVaultFor sets it back to null.
        VaultListScreen::proVaultShamirRecoveriesBuilder() = [] { return new ProVaultShamirRecoveries; };
        auto app = std::make_unique<App>();
        settle(*app, QSize(960, 1200));
        return app;
    });

}  // namespace shamir_gallery
