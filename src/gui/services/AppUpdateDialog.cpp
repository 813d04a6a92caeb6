/*
 * Shows the update dialog and supplies four of the services that AppServicesWrapper starts with an
 * App. installAppServices stores factories; a service made by one does nothing in start() but
 * queue its setUp() for the next turn of the event loop. The version check's set-up starts a story
 * that reports each offer to onUpdate, which opens the dialog through showAppUpdateDialog on the
 * current navigator. One process-wide flag, held for as long as that coroutine waits on the
 * dialog, turns away a second notice in the meantime.
 */
#include "gui/services/AppUpdateDialog.h"

#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/app_stories/app_links/TessarynAppLinks.h"
#include "gui/app/App.h"
#include "gui/app/AppServicesWrapper.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/services/AppLinkSlots.h"
#include "gui/services/BrowserUIEventSlots.h"
#include "gui/services/ShellServices.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/SystemTray.h"
#include "gui/theme/OstrelFont.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// The static lives in the function, so one flag serves the whole process, whichever App or
// navigator shows the dialog. It is returned by reference because UpdateDialogShownFlag writes
// through it.
bool& updateDialogShown() {
    static bool shown = false;
    return shown;
}

// The plain text format matters for the version lines, whose content comes from outside: by
// default a QLabel guesses the format and would render HTML tags found in the text. The label is
// made without a parent; it gets one through the layout it is added to.
QLabel* updateDialogLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(OstrelFont::bodyNormal().font);
    return label;
}

// Clears the shown flag however the dialog's wait ends.
class UpdateDialogShownFlag {
public:
    UpdateDialogShownFlag() { updateDialogShown() = true; }
    ~UpdateDialogShownFlag() { updateDialogShown() = false; }
    // Not copyable, because the destruction of a copy would clear the flag while the dialog is
    // still open.
    UpdateDialogShownFlag(const UpdateDialogShownFlag&) = delete;
    UpdateDialogShownFlag& operator=(const UpdateDialogShownFlag&) = delete;
};

// Runs the set-up on the turn after the App is built, and never once the service has gone.
class DeferredAppService : public AppService {
public:
    void start() override {
        // m_context is the timer's context object: when the service is destroyed before the turn
        // comes, m_context goes with it and Qt drops the call, so the lambda cannot run on a dead
        // this.
        QTimer::singleShot(0, &m_context, [this] { setUp(); });
    }

protected:
    virtual void setUp() = 0;
    QObject m_context;
};

class SystemTrayAppService final : public DeferredAppService {
public:
    explicit SystemTrayAppService(App& app) : m_app(&app) {}
    // Removes the tray service at stop, without waiting for this object's destruction. When set-up
    // has not run the pointer is null and the reset does nothing.
    void stop() override { m_service.reset(); }

private:
    void setUp() override {
        // The App may have been destroyed since start(); the QPointer is null then, and there is
        // no window to attach a tray to.
        if (!m_app) return;
        m_service = std::make_unique<SystemTrayService>(*m_app->window());
        m_service->initSystemTrayOnDesktop();
    }
    QPointer<App> m_app;
    std::unique_ptr<SystemTrayService> m_service;
};

// Has no stop of its own: the slots stay filled after the service has gone. The functions put
// there capture nothing of the App and look up the current navigator at each request.
class BrowserUIEventsAppService final : public DeferredAppService {
    void setUp() override { BrowserUIEventSlots::fill(); }
};

class VersionCheckAppService final : public DeferredAppService {
public:
    // The wrapper owns the service: it outlives it.
    explicit VersionCheckAppService(AppServicesWrapper& wrapper) : m_wrapper(wrapper) {}
    void stop() override {
        // A stop that comes before set-up has no check to end. The flag is set before the story is
        // started, so a stop while the story still runs does reach stopCheckingForAppUpdates.
        if (!m_started) return;
        m_wrapper.guard("AppUpdateStories.stopCheckingForAppUpdates",
                        [] { storyInterface<ShellServices>().stopCheckingForAppUpdates(); });
    }

private:
    // Static, so that the story holds a plain function and no pointer to this service. An offer
    // that arrives while there is no navigator is dropped. The dialog is not awaited: the call
    // returns to the story while the dialog is still open, and the offer's values live on in the
    // coroutine's own parameters.
    static void onUpdate(const AppUpdateOffer& offer) {
        if (!Navigator::current()) return;
        fireAndForget(showAppUpdateDialog(offer.currentVersion, offer.expectedVersion, offer.isBlocking),
                      QStringLiteral("showAppUpdateDialog"));
    }
    void setUp() override {
        m_started = true;
        fireAndForget(m_wrapper.guardTask("AppUpdateStories.checkForAdvertizedAppUpdates",
                                          [] { return storyInterface<ShellServices>().checkForAdvertizedAppUpdates(&onUpdate); }),
                      QString::fromLatin1(AppServicesWrapper::kReportContext));
    }
    AppServicesWrapper& m_wrapper;
    bool m_started = false;
};

// Takes two turns: the first fills the slots, the second starts the story. The second timer has
// m_context as its context too, so destroying the service between the two cancels the start of the
// story.
class AppLinksAppService final : public DeferredAppService {
    void setUp() override {
        AppLinkSlots::fill();
        // Every slot is set before the story can hand a link to one.
        QTimer::singleShot(0, &m_context, [] {
            fireAndForget(TessarynAppLinks::storyReadInitialAppLinkAndListen(),
                          QStringLiteral("storyReadInitialAppLinkAndListen"));
        });
    }
};

}  // namespace

ForceAppUpdate::ForceAppUpdate(const QString& currentVersion, const QString& expectedVersion, bool isBlocking,
                               QWidget* parent)
    : AppDialog(QStringLiteral("_ForceAppUpdate"), parent), m_isBlocking(isBlocking) {
    // One of three things that make a blocking dialog impossible to dismiss, with the missing
    // Later button below and allowsBackAction() returning false. Changing one of them alone would
    // open a way out or leave a dialog that only half allows it.
    setDismissOnScrimClick(!isBlocking);
    setTitle(isBlocking ? tr("Please update Tessaryn") : tr("A new version of Tessaryn is available"));
    // The text, 12 below it the two version lines.
    auto* column = new QVBoxLayout;
    // Margins and spacing are zero so that the 12 added below is the column's only gap of its own;
    // the two version lines follow each other directly.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(updateDialogLabel(
        isBlocking ? tr("This is mandatory for security and app quality reasons.")
                   : tr("Updating is recommended for all users for security and app quality reasons.")));
    column->addSpacing(12);
    column->addWidget(updateDialogLabel(tr("Current version: %1").arg(externalDisplayText(currentVersion))));
    column->addWidget(updateDialogLabel(tr("Expected minimum version: %1").arg(externalDisplayText(expectedVersion))));
    contentLayout()->addLayout(column);
    // When blocking, the button is not made and m_later keeps its null, which laterButton() hands
    // out.
    if (!isBlocking) m_later = addAction(tr("Later"), [this] { finish(); });
    // The action starts the update and does not call finish(), so the dialog stays open. The
    // lambda captures nothing, so the running story does not depend on the dialog's life.
    m_update = addAction(
        tr("Update"), [] { fireAndForget(storyInterface<ShellServices>().doUpdate(), QStringLiteral("doUpdate")); },
        DialogAction::main);
    setDefaultButton(m_update);
}

// The strings are taken by value because the coroutine outlives the call that started it. There is
// no suspension between the test of the flag and its setting, so two calls made on the UI thread
// cannot both get past the test.
QCoro::Task<> showAppUpdateDialog(QString currentVersion, QString expectedVersion, bool isBlocking) {
    if (updateDialogShown()) co_return;
    const QPointer<Navigator> navigator(Navigator::current());
    if (!navigator) co_return;
    // Set only after both early returns. Were it created above them, a second notice arriving
    // while a dialog is open would clear the flag on its way out, and a third would then open a
    // second dialog.
    const UpdateDialogShownFlag shown;
    QCoro::Task<RouteResult> showing = navigator->push(new ForceAppUpdate(currentVersion, expectedVersion, isBlocking));
    // The route's result is ignored: whichever way the dialog closes, the coroutine ends here and
    // the flag is cleared.
    co_await std::move(showing);
}

bool isAppUpdateDialogShown() { return updateDialogShown(); }

// Starts the story and returns at once. Nothing here counts the calls: each one starts the story
// again, and keeping to a single request is left to the story.
void suggestAppRatingIfNeeded() {
    fireAndForget(storyInterface<ShellServices>().storyRequestReviewOnce(), QStringLiteral("AppRating"));
}

// Only factories are stored here; a service exists once its factory is called for an App, and each
// call makes a new one, so Apps do not share services. Two of the factories ignore the App, since
// their services work through static slots.
void installAppServices() {
    AppServicesWrapper::setServiceFactory(AppServicesWrapper::Step::systemTray, [](App& app) {
        return std::unique_ptr<AppService>(std::make_unique<SystemTrayAppService>(app));
    });
    AppServicesWrapper::setServiceFactory(AppServicesWrapper::Step::browserUIEvents, [](App&) {
        return std::unique_ptr<AppService>(std::make_unique<BrowserUIEventsAppService>());
    });
    AppServicesWrapper::setServiceFactory(AppServicesWrapper::Step::periodicAppVersionCheck, [](App& app) {
        return std::unique_ptr<AppService>(std::make_unique<VersionCheckAppService>(app.services()));
    });
    AppServicesWrapper::setServiceFactory(AppServicesWrapper::Step::appLinks, [](App&) {
        return std::unique_ptr<AppService>(std::make_unique<AppLinksAppService>());
    });
}
