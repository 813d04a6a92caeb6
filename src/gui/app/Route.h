#pragma once

// One entry of the Navigator's stack: a page (fills the navigator, hides what
// is below) or a modal route (a dialog: a scrim over the pages and a centred
// card, drawn inside the main window). Screens derive from Route or ModalRoute.
//
// The route's name is what crash reports and the navigation log carry: the
// class name of the screen (Q_OBJECT classes give it by themselves), or the
// name given to the constructor; a plain Route or ModalRoute is unnamed.
//
// Keys: Escape and Alt+Left that no control of the route uses, and the mouse
// Back button, ask the navigator for the back action, which pops the top
// route unless the loader is shown, the route is the first one, or the route
// vetoes it (allowsBackAction()). On a ModalRoute, Escape is the cancel (the
// same back action) and Enter presses the default button. Page Up and Page
// Down that no control uses scroll the page.

#include <QWidget>

class QScrollArea;

#include <any>
#include <cstdint>

class Navigator;
class QFrame;
class QPushButton;
class QVBoxLayout;

// What a route gives back when it leaves the stack; empty: none.
using RouteResult = std::any;

class Route : public QWidget {
    Q_OBJECT

public:
    enum class Kind { page, modal };

    explicit Route(Kind kind = Kind::page, QWidget* parent = nullptr);
    Route(const QString& name, Kind kind = Kind::page, QWidget* parent = nullptr);
    ~Route() override;

    // The name given, else the class name; empty for an unnamed route.
    QString routeName() const;
    Kind kind() const { return m_kind; }
    // Unique in the run (observers keep it, not the route).
    uint64_t routeId() const { return m_id; }
    // The navigator holding the route; nullptr before it is pushed and after it left.
    Navigator* navigator() const { return m_navigator; }

    // The navigator a widget opens screens on: that of the nearest route at or
    // above it that is on a navigator (a view built into a screen finds its
    // screen's), else Navigator::current(); nullptr when there is none.
    static Navigator* navigatorOf(const QWidget* widget);

    // The will-pop veto: asked by the back action only (programmatic pops never
    // ask). Default: allowed.
    virtual bool allowsBackAction() { return true; }

    // A control with this property set to true (a dangerous action: Delete,
    // Force deletion, Exclude; a button inside a dialog's text that Enter must
    // not press in place of the dialog's default: a link's copy) never gets
    // the focus a pushed route gives its first control; Tab still reaches it.
    static constexpr const char* kNoInitialFocus = "noInitialFocus";

protected:
    // Pops this route with result when it is the top route (programmatic: no veto).
    void finish(RouteResult result = {});
    void keyPressEvent(QKeyEvent* event) override;

private:
    QScrollArea* pageScrollArea() const;

    friend class Navigator;
    QString m_name;
    Kind m_kind;
    uint64_t m_id;
    Navigator* m_navigator = nullptr;
    bool m_destroyed = false;
};

// A dialog drawn inside the window: a scrim (#111111 at 50 %) over the whole
// navigator and a white card centred on it, holding cardLayout(). A click on
// the scrim is the back action when dismissOnScrimClick (the default). Tab
// stays among the card's controls.
class ModalRoute : public Route {
    Q_OBJECT

public:
    explicit ModalRoute(QWidget* parent = nullptr);
    explicit ModalRoute(const QString& name, QWidget* parent = nullptr);

    QFrame* card() const { return m_card; }
    QVBoxLayout* cardLayout() const { return m_cardLayout; }

    // The button Enter presses (when it is visible and enabled).
    void setDefaultButton(QPushButton* button) { m_defaultButton = button; }
    QPushButton* defaultButton() const { return m_defaultButton; }
    void setDismissOnScrimClick(bool dismiss) { m_dismissOnScrimClick = dismiss; }

    // The card's width: at most this (default 560), and never wider than the window less 32.
    void setMaximumCardWidth(int width);
    // A bottom sheet: the card drawn against the window's bottom edge, centred across.
    void setBottomSheet(bool bottom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Called before the card is placed, with its width and the most height it
    // may take: a card whose content scrolls caps that content here, so that
    // its other rows keep their height when the window is short.
    virtual void fitCardContent(int cardWidth, int availableHeight);

private:
    void init();
    void placeCard();

    QFrame* m_card = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QPushButton* m_defaultButton = nullptr;
    bool m_dismissOnScrimClick = true;
    int m_maximumCardWidth = 560;
    bool m_bottomSheet = false;
};
