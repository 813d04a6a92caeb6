/*
 * Builds the root widget, stacks its layers and keeps their geometry in step with its size and the
 * banners. A change in the banner slot emits geometryNeeded, which leads to layoutLayers, as does
 * a resize. The constructor sets up layers, then navigation, then services; the destructor
 * detaches what depends on the layers before Qt deletes them as children.
 */
#include "gui/app/App.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "gui/app/AppServicesWrapper.h"
#include "gui/app/LoadingOverlay.h"
#include "gui/app/Navigator.h"
#include "gui/app/RouteStackMonitor.h"
#include "gui/pages/vault_list/VaultListScreen.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/TessarynToasts.h"

#include <QApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

namespace {

// A QPointer clears itself when the App is destroyed, so instance() then returns nullptr rather
// than a dangling pointer.
QPointer<App>& currentApp() {
    static QPointer<App> value;
    return value;
}

}  // namespace

BannerSlot::BannerSlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bannerSlot"));
    hide();
}

void BannerSlot::setContent(QWidget* content) {
    // Without this test, setting the same widget again would delete it and then use it.
    if (m_content == content) return;
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->show();
    }
    // The slot lies over the screens, so it is visible only while it has content. The signal comes
    // last so that the layout measures the new content.
    setVisible(m_content != nullptr);
    emit geometryNeeded();
}

void BannerSlot::setScreensInset(int inset) {
    if (m_screensInset == inset) return;
    m_screensInset = inset;
    emit geometryNeeded();
}

App::App(QWidget* parent)
    : QWidget(parent),
      m_navigator(nullptr),
      m_bannerSlot(nullptr),
      m_loadingOverlay(nullptr),
      m_toastLayer(nullptr),
      m_services(nullptr) {
    setObjectName(QStringLiteral("appRoot"));
    TessarynThemeData::install();

    // Later siblings stack above earlier ones, so the creation order is the layer order; the
    // raise() calls below restate it for the two top layers.
    m_navigator = new Navigator(this);
    m_bannerSlot = new BannerSlot(this);
    m_loadingOverlay = new LoadingOverlay(this);
    m_toastLayer = new QWidget(this);
    m_toastLayer->setObjectName(QStringLiteral("toastLayer"));
    m_toastLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_toastLayer->setFocusPolicy(Qt::NoFocus);
    m_toasts = std::make_unique<ShellToastsRegistration>(m_toastLayer);
    m_loadingOverlay->raise();
    m_toastLayer->raise();
    connect(m_bannerSlot, &BannerSlot::geometryNeeded, this, &App::layoutLayers);

    m_navigator->makeCurrent();
    m_navigator->setBackActionBlocked([] { return loadingStateNotifier().value().shown; });
    m_loadingOverlay->setCoveredLayers({m_navigator, m_bannerSlot});
    m_loadingOverlay->setFocusFallback([navigator = QPointer<Navigator>(m_navigator)] {
        if (navigator) navigator->focusTopRoute();
    });

    // An emptied stack is reported, then refilled once the pop is over.
    m_monitor = std::make_unique<RouteStackMonitor>([navigator = QPointer<Navigator>(m_navigator)] {
        // The zero timer runs from the event loop, after the pop has unwound. The navigator as
        // context cancels it if destroyed first, and hasScreen() is asked again because a screen
        // may have been pushed meanwhile.
        QTimer::singleShot(0, navigator, [navigator] {
            if (navigator && !navigator->hasScreen()) navigator->push(new VaultListScreen);
        });
    });
    m_navigationLog = std::make_unique<NavigationLogObserver>();
    // Observers are added before the first push, so they are already in place for the initial
    // route.
    m_navigator->addObserver(m_monitor.get());
    m_navigator->addObserver(m_navigationLog.get());
    m_navigator->push(new VaultListScreen);

    currentApp() = this;
    layoutLayers();
    // Started last: service factories receive this App and may use its layers, and instance()
    // already returns it.
    m_services = new AppServicesWrapper(*this, this);
    m_services->start();
}

App::~App() {
    // The members would be destroyed before QWidget's destructor deletes the child widgets. Hence
    // the toasts go while their layer exists, the services stop while the App is whole, and the
    // observers leave the navigator before being freed.
    m_toasts.reset();
    delete m_services;
    m_services = nullptr;
    m_navigator->removeObserver(m_monitor.get());
    m_navigator->removeObserver(m_navigationLog.get());
}

App* App::instance() { return currentApp().data(); }

QString App::quittingText() { return tr("Closing Tessaryn..."); }

void App::showQuitting() {
    m_loadingOverlay->showForQuit(quittingText());
    m_loadingOverlay->raise();
    m_navigator->hide();
    m_bannerSlot->hide();
    m_toastLayer->hide();
    // A menu is a window of its own, above the root.
    for (int open = 0; open < 16; ++open) {
        // A popup can refuse to close and stay active, so the loop gives up after 16 rounds
        // instead of spinning forever.
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        popup->close();
    }
}

void App::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

void App::layoutLayers() {
    const QRect all = rect();
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. In an
    // 800x600 root an inset of 40 gives the navigator 800x560 at y 40; an inset of 700 is cut to
    // 600 and leaves it no height.
    const int inset = std::clamp(m_bannerSlot->screensInset(), 0, std::max(0, all.height()));
    m_navigator->setGeometry(all.adjusted(0, inset, 0, 0));
    if (QWidget* banners = m_bannerSlot->content()) {
        const int height = banners->hasHeightForWidth() ? banners->heightForWidth(all.width())
                                                        : banners->sizeHint().height();
        // Content taller than the root is cut to the root's height. The slot is placed first
        // because its content then fills the slot's own rectangle.
        m_bannerSlot->setGeometry(0, 0, all.width(), std::min(height, all.height()));
        banners->setGeometry(m_bannerSlot->rect());
    }
    m_loadingOverlay->setGeometry(all);
    m_toastLayer->setGeometry(all);
}
