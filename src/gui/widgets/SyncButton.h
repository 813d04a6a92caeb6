#pragma once

// The synchronisation status button: a cloud (#323232) with a small round
// badge at its lower right, from the connectivity flag and the sync state:
//
// | Condition        | Badge                                 | Tooltip                 | Press    |
// |------------------|---------------------------------------|-------------------------|----------|
// | offline          | none, a crossed-out cloud             | "No network connection" | disabled |
// | online, syncing  | orange #DD6B20, the sync arrow        | "Synchronising"         | disabled |
// | online, success  | teal #38B2AC, a check mark            | "Synchronised"          | callback |
// | online, failure  | red #E53E3E, the sync-problem mark    | "Retry synchronization" | callback |
//
// The arrow turns counter-clockwise, one turn a second, only while the state
// is syncing and the button is visible (the animation stops otherwise).

#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/widgets/Buttons.h"

#include <QVariantAnimation>

class SyncButton : public TessarynButton {
    Q_OBJECT
public:
    // Reads synchronizationState() and connectivity().
    explicit SyncButton(std::function<void()> onPressed, QWidget* parent = nullptr);
    // The same over the given values (tests).
    SyncButton(std::function<void()> onPressed, ObservableValue<SyncState>& state, ObservableValue<bool>& online,
               QWidget* parent = nullptr);

    bool isTurning() const { return m_turn.state() == QAbstractAnimation::Running; }
    // The arrow's angle in degrees (0 to -360 while turning).
    qreal angle() const { return m_angle; }
    // The badge's colour (invalid when there is none).
    QColor badgeColor() const;

    QSize sizeHint() const override { return QSize(40, 40); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void updateTurning();

    std::function<void()> m_onPressed;
    ObservableValue<SyncState>& m_state;
    ObservableValue<bool>& m_online;
    Subscription m_stateSubscription;
    Subscription m_onlineSubscription;
    QVariantAnimation m_turn;
    qreal m_angle = 0;
};
