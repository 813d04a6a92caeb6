/*
 * Gives screens and dialogs their behaviour on the navigator's stack: identity, name, keys and,
 * for dialogs, the placing of the card. A key that no control used climbs to the route, where the
 * back keys go to the navigator and the page keys to a scroll area; a modal route takes Enter
 * first and passes other keys on to the base. Size changes, layout requests and setter calls in a
 * modal route all end in placeCard(), the one place that sets the card's geometry.
 */
#include "gui/app/Route.h"

#include "gui/app/Navigator.h"
#include "gui/theme/TessarynColors.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <atomic>

namespace {

// Increments before returning, so ids start at 1 and 0 is never handed out by a fresh counter; the
// atomic keeps them unique across threads.
uint64_t nextRouteId() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// The keypad flag is masked out so that Alt with the keypad's Left counts too. Other modifiers
// must match exactly: Shift+Escape is no back key.
bool isBackKey(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) return true;
    return event->key() == Qt::Key_Left && modifiers == Qt::AltModifier;
}

}  // namespace

Route::Route(Kind kind, QWidget* parent) : Route(QString(), kind, parent) {}

Route::Route(const QString& name, Kind kind, QWidget* parent)
    : QWidget(parent), m_name(name), m_kind(kind), m_id(nextRouteId()) {
    // Keeps the keys (Escape) when no control of the route takes the focus.
    setFocusPolicy(Qt::ClickFocus);
    // A page is opaque over what lies below it; a modal route stays unfilled so that the pages
    // show through its scrim.
    setAutoFillBackground(kind == Kind::page);
}

// A route deleted while still on a navigator takes itself off, so the stack keeps no dangling
// pointer. The flag is set first so that it already holds while removeRoute() runs.
Route::~Route() {
    m_destroyed = true;
    if (m_navigator) m_navigator->removeRoute(this);
}

Navigator* Route::navigatorOf(const QWidget* widget) {
    for (const QWidget* above = widget; above; above = above->parentWidget()) {
        if (const auto* route = qobject_cast<const Route*>(above); route && route->m_navigator) return route->m_navigator;
    }
    return Navigator::current();
}

// A subclass without Q_OBJECT reports its nearest base that has it, so one derived straight from
// ModalRoute counts as unnamed unless a name was given.
QString Route::routeName() const {
    if (!m_name.isEmpty()) return m_name;
    const QString className = QString::fromLatin1(metaObject()->className());
    if (className == QLatin1String("Route") || className == QLatin1String("ModalRoute")) return {};
    return className;
}

// Routes above this one are popped with it; off a navigator the result is dropped.
void Route::finish(RouteResult result) {
    if (m_navigator) m_navigator->popRoute(this, std::move(result));
}

// The area that Page Up and Page Down scroll: the one holding the focused
// control, else the page's first one that has something to scroll.
QScrollArea* Route::pageScrollArea() const {
    // If the focus is outside this route, the walk never meets it and runs up to the window;
    // isAncestorOf() then rejects areas that are not ours. A maximum of 0 means nothing to scroll,
    // so an outer area gets its chance.
    for (QWidget* above = QApplication::focusWidget(); above && above != this; above = above->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(above);
        if (area && isAncestorOf(area) && area->verticalScrollBar()->maximum() > 0) return area;
    }
    for (QScrollArea* area : findChildren<QScrollArea*>()) {
        if (area->isVisibleTo(this) && area->verticalScrollBar()->maximum() > 0) return area;
    }
    return nullptr;
}

void Route::keyPressEvent(QKeyEvent* event) {
    if (isBackKey(event) && m_navigator) {
        // The key is accepted even when the back action is refused, so it does not travel on to
        // the parent widgets.
        m_navigator->backAction();
        event->accept();
        return;
    }
    // Page Up and Page Down scroll the page whichever control has the focus
    // (its scrolling area is no stop of Tab).
    const bool pageKey = event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    if (pageKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (QScrollArea* area = pageScrollArea()) {
            area->verticalScrollBar()->triggerAction(event->key() == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                                                    : QAbstractSlider::SliderPageStepAdd);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

ModalRoute::ModalRoute(QWidget* parent) : Route(Kind::modal, parent) { init(); }

ModalRoute::ModalRoute(const QString& name, QWidget* parent) : Route(name, Kind::modal, parent) { init(); }

void ModalRoute::init() {
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("modalCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card, so frames and labels inside it do not inherit the white rounded
    // background.
    m_card->setStyleSheet(QStringLiteral("QFrame#modalCard { background-color: white; border-radius: 8px; }"));
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(24, 24, 24, 16);
    m_cardLayout->setSpacing(16);
    // The card is not in a layout of this route: its own layout's requests
    // (a line shown or hidden in the content) resize it here.
    m_card->installEventFilter(this);
}

void ModalRoute::setMaximumCardWidth(int width) {
    m_maximumCardWidth = width;
    placeCard();
}

void ModalRoute::fitCardContent(int, int) {}

// Keeps 16 free on each side: in a 1000 x 700 route, a card 300 high gets width 560 at x 220, y
// 200 (y 400 as a bottom sheet); in one 400 wide it gets 368 at x 16. Sizes are clamped at 0 for
// tiny windows.
void ModalRoute::placeCard() {
    const int width = std::max(0, std::min(m_maximumCardWidth, this->width() - 32));
    // Must come before the height is measured, since an override may change the content's height.
    fitCardContent(width, this->height() - 32);
    const int height = std::min(m_cardLayout->hasHeightForWidth() ? m_cardLayout->heightForWidth(width)
                                                                 : m_card->sizeHint().height(),
                                this->height() - 32);
    const int top = m_bottomSheet ? this->height() - height : (this->height() - height) / 2;
    m_card->setGeometry((this->width() - width) / 2, top, width, std::max(0, height));
}

void ModalRoute::setBottomSheet(bool bottom) {
    m_bottomSheet = bottom;
    placeCard();
}

bool ModalRoute::event(QEvent* event) {
    // The card follows its content's size.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) placeCard();
    return Route::event(event);
}

bool ModalRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_card && event->type() == QEvent::LayoutRequest) placeCard();
    return Route::eventFilter(watched, event);
}

void ModalRoute::resizeEvent(QResizeEvent* event) {
    Route::resizeEvent(event);
    placeCard();
}

void ModalRoute::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), TessarynColors::barrier);
}

void ModalRoute::mousePressEvent(QMouseEvent* event) {
    // A left click on the scrim is accepted even when it does not dismiss, so it does not reach
    // the page below.
    if (event->button() == Qt::LeftButton && !m_card->geometry().contains(event->position().toPoint())) {
        if (m_dismissOnScrimClick && navigator()) navigator()->backAction();
        event->accept();
        return;
    }
    Route::mousePressEvent(event);
}

void ModalRoute::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_defaultButton && m_defaultButton->isVisible() && m_defaultButton->isEnabled()) {
            m_defaultButton->click();
        }
        // Enter is consumed even without a usable default button, so it goes no further than the
        // dialog.
        event->accept();
        return;
    }
    Route::keyPressEvent(event);
}

// Walks the window's circular focus chain from the focused control, or from the route itself when
// the focus is elsewhere, skipping whatever is outside the route, hidden, disabled or not a Tab
// stop. Returning true even when nothing was found keeps Qt from looking for another target.
bool ModalRoute::focusNextPrevChild(bool next) {
    // Tab cycles among the card's controls, never into the page below.
    QWidget* current = window()->focusWidget();
    if (!current || !isAncestorOf(current)) current = this;
    QWidget* candidate = current;
    for (int guard = 0; guard < 10000; ++guard) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == current) break;
        if (isAncestorOf(candidate) && candidate->isVisibleTo(this) && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}
