/*
 * Shows a cloud with a state badge, driven by two observables: the synchronization state and
 * whether there is a network. A change of either runs refresh(), which renews the name, decides
 * whether the button can be pressed and starts or stops the turning. The animation only stores an
 * angle and asks for a repaint; paintEvent() reads the observables itself. Being offline overrides
 * the synchronization state throughout.
 */
#include "gui/widgets/SyncButton.h"

#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"
#include "gui/theme/Icons.h"
#include "gui/theme/TessarynColors.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kSyncing{0xDD, 0x6B, 0x20};
const QColor kSuccess{0x38, 0xB2, 0xAC};
const QColor kFailure{0xE5, 0x3E, 0x3E};

}  // namespace

// Binds the button to the shared application state; the other constructor takes the observables as
// arguments. They are kept as references, so they must outlive the button.
SyncButton::SyncButton(std::function<void()> onPressed, QWidget* parent)
    : SyncButton(std::move(onPressed), synchronizationState(), connectivity(), parent) {}

SyncButton::SyncButton(std::function<void()> onPressed, ObservableValue<SyncState>& state,
                       ObservableValue<bool>& online, QWidget* parent)
    : TessarynButton("icon", nullptr, QString(), parent),
      m_onPressed(std::move(onPressed)),
      m_state(state),
      m_online(online) {
    setFixedSize(40, 40);
    m_turn.setStartValue(0.0);
    // Painter angles grow clockwise, so the negative end value turns the mark anticlockwise, one
    // round per second: after 250 ms it stands at -90. A loop count of -1 repeats until stopped.
    m_turn.setEndValue(-360.0);
    m_turn.setDuration(1000);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
    m_stateSubscription = m_state.subscribe([this](const SyncState&) { refresh(); });
    m_onlineSubscription = m_online.subscribe([this](const bool&) { refresh(); });
    // The subscriptions cover later changes; this call sets the name and the press callback for
    // the current values.
    refresh();
}

QColor SyncButton::badgeColor() const {
    // An invalid colour means "no badge", which paintEvent() tests with isValid().
    if (!m_online.value()) return {};
    switch (m_state.value()) {
    case SyncState::syncing: return kSyncing;
    case SyncState::success: return kSuccess;
    case SyncState::failure: return kFailure;
    }
    return {};
}

void SyncButton::refresh() {
    QString name;
    bool pressable = false;
    if (!m_online.value()) {
        name = tr("No network connection");
    } else {
        switch (m_state.value()) {
        case SyncState::syncing: name = tr("Synchronizing"); break;
        case SyncState::success:
            name = tr("Synchronized");
            pressable = true;
            break;
        case SyncState::failure:
            name = tr("Retry synchronization");
            pressable = true;
            break;
        }
    }
    setToolTip(name);
    setAccessibleName(name);
    // The base button holds the callback only while a press makes sense; a null one during
    // synchronization or offline keeps a second run from being started.
    setOnPressed(pressable ? m_onPressed : nullptr);
    updateTurning();
    update();
}

void SyncButton::updateTurning() {
    // Visibility is part of the condition, so a button hidden in the middle of a synchronization
    // does not keep its timer running; showEvent() starts it again.
    const bool turn = m_online.value() && m_state.value() == SyncState::syncing && isVisible();
    // Starts only when not already running, since refresh() may come again during a
    // synchronization and a restart would make the mark jump back to 0.
    if (turn && m_turn.state() != QAbstractAnimation::Running) {
        m_turn.start();
    } else if (!turn && m_turn.state() != QAbstractAnimation::Stopped) {
        m_turn.stop();
        m_angle = 0;
    }
}

void SyncButton::showEvent(QShowEvent* event) {
    TessarynButton::showEvent(event);
    updateTurning();
}

void SyncButton::hideEvent(QHideEvent* event) {
    TessarynButton::hideEvent(event);
    updateTurning();
}

void SyncButton::paintEvent(QPaintEvent* event) {
    TessarynButton::paintEvent(event);  // hover and focus background
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cloud(8, 8, 24, 24);
    const bool online = m_online.value();
    painter.drawPixmap(cloud.topLeft(),
                       Icons::pixmap(online ? u"cloud" : u"cloud_off", TessarynColors::icon, 24, devicePixelRatioF()));
    const QColor badge = badgeColor();
    if (!badge.isValid()) return;
    // The badge covers 22 to 36 in both directions, over the lower right corner of the cloud,
    // which spans 8 to 32.
    const QRectF circle(22, 22, 14, 14);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(badge);
    painter.drawEllipse(circle);
    const SyncState state = m_state.value();
    // The last choice stands for failure: any value outside the three states has no badge colour
    // and has already returned above.
    const QStringView glyph = state == SyncState::syncing   ? u"sync"
                              : state == SyncState::success ? u"check"
                                                            : u"sync_problem";
    const QPixmap mark = Icons::pixmap(glyph, Qt::white, 12, devicePixelRatioF());
    painter.save();
    // With the origin at the circle's centre, (29, 29), the rotation turns the 12 px mark about
    // its own middle, and drawing it from (-6, -6) centres it there.
    painter.translate(circle.center());
    if (state == SyncState::syncing) painter.rotate(m_angle);
    painter.drawPixmap(QPointF(-6, -6), mark);
    painter.restore();
}
