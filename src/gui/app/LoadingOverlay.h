#pragma once

// The full-window loader the stories show (loadingStateNotifier): while it is
// shown, a barrier of #111111 at half opacity over the screens and banners, a
// white Loader at the centre and, when the state carries one, its message 16
// below in white, centred (plain text), and when the state carries an action,
// its button (a FilledGreyButton) 16 below, centred, which runs the action
// once and takes the focus while shown. They lie on an opaque dark card
// (#111111, radius 12, 24 of inner space, at most kCardMaxWidth wide and 24
// from the window's sides), so that they read over any page below.
//
// The barrier stops everything aimed at the layers it covers: clicks, keys,
// shortcuts and the wheel (a swallowed click alone would still let Enter reach
// the focused button under it and submit a form twice). It takes the focus
// while shown and gives it back when it hides (to the control that had it when
// that one can still take it, else to the top route through focusFallback).
// The back action is refused meanwhile (App blocks the navigator's).
//
// showForQuit: the end of the run (App::showQuitting). From then on the
// overlay stays shown whatever the loader's state, with that message, and
// paints the whole window opaque: nothing of the layers under it shows.

#include "business_logic/business_state/app_indicators/LoadingState.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class FilledGreyButton;
class Loader;
class QLabel;

class LoadingOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMessageGap = 16;
    static constexpr int kMessageSideMargin = 24;  // the card's inner space and its distance to the sides
    static constexpr int kCardMaxWidth = 420;

    explicit LoadingOverlay(QWidget* parent = nullptr);
    ~LoadingOverlay() override;

    // The layers under the barrier whose input it stops.
    void setCoveredLayers(std::vector<QWidget*> layers);
    void setFocusFallback(std::function<void()> fallback) { m_focusFallback = std::move(fallback); }

    void apply(const LoadingState& state);
    void showForQuit(const QString& message);
    bool isShown() const { return m_shown; }
    bool isShownForQuit() const { return m_forQuit; }
    Loader* loader() const { return m_loader; }
    QLabel* messageLabel() const { return m_message; }
    FilledGreyButton* actionButton() const { return m_action; }
    // The card under the spinner and the message.
    QRect cardRect() const { return m_card; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    bool isCovered(QObject* object) const;

    Loader* m_loader;
    QLabel* m_message;
    FilledGreyButton* m_action;
    std::shared_ptr<const std::function<void()>> m_actionRun;
    std::vector<QPointer<QWidget>> m_covered;
    QPointer<QWidget> m_savedFocus;
    std::function<void()> m_focusFallback;
    bool m_shown = false;
    bool m_forQuit = false;
    QRect m_card;
    Subscription m_subscription;
};
