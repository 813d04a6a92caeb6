/*
 * Turns the loading state into a barrier over the window's other layers. The constructor
 * subscribes to the notifier, and apply() sets the message and the action, has place() lay them
 * out, then shows or hides the overlay when the state calls for it. While shown, an
 * application-wide event filter drops input aimed at the covered layers, and the focus is held
 * here until it is given back on hiding. m_forQuit, once set, makes apply() ignore further states.
 */
#include "gui/app/LoadingOverlay.h"

#include "gui/app/Loader.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/Buttons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <utility>

LoadingOverlay::LoadingOverlay(QWidget* parent)
    : QWidget(parent), m_loader(new Loader(Qt::white, this)), m_message(new QLabel(this)), m_action(nullptr) {
    setObjectName(QStringLiteral("loadingOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    m_message->setObjectName(QStringLiteral("loaderMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_message->setStyleSheet(QStringLiteral("color: white;"));
    m_message->hide();
    // Pressed once: the story's wait ends, and its loader changes with it.
    m_action = new FilledGreyButton(
        [this] {
            // Taken out of the member before it runs: a second press finds nothing to run, and an
            // action installed by apply() during the run is not wiped afterwards. The local
            // pointer keeps the function alive even if the state that held it is replaced
            // meanwhile.
            const std::shared_ptr<const std::function<void()>> run = std::exchange(m_actionRun, nullptr);
            m_action->setEnabled(false);
            if (run && *run) (*run)();
        },
        QString(), this);
    m_action->setObjectName(QStringLiteral("loaderAction"));
    m_action->hide();
    hide();
    m_subscription = loadingStateNotifier().subscribe([this](const LoadingState& state) { apply(state); });
    // Applying the current value by hand shows a load that was already under way when the overlay
    // was built.
    apply(loadingStateNotifier().value());
}

LoadingOverlay::~LoadingOverlay() {
    if (m_shown) qApp->removeEventFilter(this);
}

void LoadingOverlay::setCoveredLayers(std::vector<QWidget*> layers) {
    // Kept as QPointers, so a layer deleted later turns null and isCovered() skips it.
    m_covered.assign(layers.begin(), layers.end());
}

void LoadingOverlay::showForQuit(const QString& message) {
    // Has to come before m_forQuit is set, since apply() returns at once from then on.
    apply(LoadingState{true, message, std::nullopt});
    m_forQuit = true;
    update();
}

void LoadingOverlay::apply(const LoadingState& state) {
    if (m_forQuit) return;
    m_message->setVisible(state.message.has_value());
    m_message->setText(state.message.value_or(QString()));
    // Read before the button changes, to tell below whether it appeared or went away.
    // isVisibleTo() answers for the button even while the overlay itself is hidden.
    const bool hadAction = m_action->isVisibleTo(this);
    m_actionRun = state.shown && state.action ? state.action->run : nullptr;
    m_action->setText(state.action ? state.action->label : QString());
    m_action->setEnabled(m_actionRun != nullptr);
    m_action->setVisible(m_actionRun != nullptr);
    place();
    // Already in the right state: only the focus may have to move, onto a button that has just
    // appeared, or back to the overlay when the button that could hold it is gone.
    if (state.shown == m_shown) {
        if (m_shown && m_action->isVisibleTo(this) && !hadAction) m_action->setFocus(Qt::OtherFocusReason);
        else if (m_shown && hadAction && !m_action->isVisibleTo(this)) setFocus(Qt::OtherFocusReason);
        return;
    }
    m_shown = state.shown;
    if (m_shown) {
        // Read before the overlay takes the focus. A control outside the covered layers is not
        // remembered, so hiding then goes to the fallback.
        QWidget* focused = window()->focusWidget();
        m_savedFocus = isCovered(focused) ? focused : nullptr;
        qApp->installEventFilter(this);
        show();
        raise();
        if (m_action->isVisibleTo(this)) m_action->setFocus(Qt::OtherFocusReason);
        else setFocus(Qt::OtherFocusReason);
        return;
    }
    qApp->removeEventFilter(this);
    hide();
    // A control deleted during the load reads as null here, and one hidden or disabled meanwhile
    // is passed over; both cases end in the fallback.
    QWidget* saved = m_savedFocus.data();
    m_savedFocus = nullptr;
    if (saved && saved->isVisible() && saved->isEnabled()) saved->setFocus(Qt::OtherFocusReason);
    else if (m_focusFallback) m_focusFallback();
}

// In an 800 x 600 window the loader sits at (375, 268), the card is 420 wide from x 190 and the
// text 372 wide from y 348. With a text 20 high and no button, the card runs from y 244 to 392.
void LoadingOverlay::place() {
    const int x = (width() - Loader::kDiameter) / 2;
    const int y = (height() - Loader::kBoxHeight) / 2;
    m_loader->setGeometry(x, y, Loader::kDiameter, Loader::kBoxHeight);
    const int cardWidth = std::max(0, std::min(kCardMaxWidth, width() - 2 * kMessageSideMargin));
    const int cardLeft = (width() - cardWidth) / 2;
    const int textWidth = std::max(0, cardWidth - 2 * kMessageSideMargin);
    const int top = y + Loader::kBoxHeight + kMessageGap;
    const bool withAction = m_action->isVisibleTo(this);
    const int actionHeight = withAction ? m_action->sizeHint().height() + kMessageGap : 0;
    const int textHeight = m_message->heightForWidth(textWidth);
    // A long text is cut so that the button and the bottom margin still fit in the window; the
    // loader never moves to make room.
    const int shownTextHeight =
        std::max(0, std::min(textHeight, height() - kMessageSideMargin - actionHeight - top));
    m_message->setGeometry(cardLeft + kMessageSideMargin, top, textWidth, shownTextHeight);
    const int cardTop = std::max(0, y - kMessageSideMargin);
    // isHidden() looks at the label's own flag. apply() calls this before show(), when isVisible()
    // would still be false for a label that is about to be seen.
    int contentBottom = m_message->isHidden() ? y + Loader::kBoxHeight : top + shownTextHeight;
    if (withAction) {
        const int actionWidth = std::min(textWidth, m_action->sizeHint().width());
        m_action->setGeometry((width() - actionWidth) / 2, contentBottom + kMessageGap, actionWidth,
                              m_action->sizeHint().height());
        // QRect::bottom() is the last row inside the rectangle, hence the 1 added to get the edge
        // below it.
        contentBottom = m_action->geometry().bottom() + 1;
    }
    m_card = QRect(cardLeft, cardTop, cardWidth, std::min(height(), contentBottom + kMessageSideMargin) - cardTop);
    update();
}

void LoadingOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void LoadingOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // At the end of the run nothing of the screens under it shows.
    painter.fillRect(rect(), m_forQuit ? QColor(17, 17, 17) : TessarynColors::barrier);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Opaque: nothing of the page under it reads through around the spinner.
    painter.setBrush(QColor(17, 17, 17));
    painter.drawRoundedRect(QRectF(m_card), 12, 12);
}

void LoadingOverlay::keyPressEvent(QKeyEvent* event) {
    // Every key stops here (Escape pops nothing, Enter presses nothing).
    event->accept();
}

// Tab keeps the focus on the barrier.
bool LoadingOverlay::focusNextPrevChild(bool) { return true; }

// Events can also target objects that are not widgets, so the search climbs to the nearest widget
// parent; without one the object counts as not covered. A layer is compared with the widget itself
// too, as isAncestorOf() does not include it.
bool LoadingOverlay::isCovered(QObject* object) const {
    while (object && !object->isWidgetType()) object = object->parent();
    auto* widget = static_cast<QWidget*>(object);
    if (!widget) return false;
    for (const QPointer<QWidget>& layer : m_covered) {
        if (layer && (layer == widget || layer->isAncestorOf(widget))) return true;
    }
    return false;
}

// Installed on the application only while the overlay is shown. Returning true ends the event
// before its target sees it; types not listed, such as mouse moves and paints, pass even for
// covered layers.
bool LoadingOverlay::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::Drop:
            if (isCovered(watched)) return true;
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}
