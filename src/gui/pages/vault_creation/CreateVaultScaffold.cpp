/*
 * Builds a page from a scrolling body, a bottom bar and a floating close cross, and keeps the
 * body's bottom margin in step with its size. Layout requests of the content arrive in eventFilter
 * and size changes in resizeEvent; both lead to fitRoom, which sets the margin that gives reveal
 * enough room to scroll. The buttons run the caller's callbacks, and keyPressEvent sends Enter to
 * the same buttons from controls that do not use it.
 */
#include "gui/pages/vault_creation/CreateVaultScaffold.h"

#include "gui/app/Navigator.h"
#include "gui/app/Route.h"
#include "gui/theme/Icons.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/Buttons.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>


CreateVaultScaffold::CreateVaultScaffold(const std::optional<QString>& backLabel, std::function<void()> onBack,
                                         const QString& continueLabel, std::function<void()> onContinue,
                                         QWidget* body, QWidget* parent)
    : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, TessarynColors::surface);
    setPalette(palette);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* scroll = new QScrollArea;
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // The extra room under the body comes with the scroll bar only (fitRoom).
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(0);
    // The layout makes body a child of content, so the scaffold owns it from here on.
    if (body) column->addWidget(body);
    // Takes up the spare height, so that a short body stays at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    content->installEventFilter(this);
    page->addWidget(scroll, 1);

    auto* bar = new QWidget;
    bar->setAutoFillBackground(true);
    bar->setPalette(palette);
    TessarynThemeData::setBottomBarShadow(bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    if (backLabel) {
        m_back = new QPushButton(Icons::icon(u"chevron_left", TessarynColors::primary, 24), *backLabel);
        TessarynThemeData::setButtonStyle(m_back, ButtonStyle::text);
        connect(m_back, &QPushButton::clicked, this, [onBack = std::move(onBack)] {
            if (onBack) onBack();
        });
        row->addWidget(m_back, 0);
    }
    row->addStretch(1);
    m_continue = new TessarynButton("", std::move(onContinue), continueLabel);
    m_continue->setIcon(Icons::icon(u"chevron_right", TessarynColors::onPrimary, 24));
    // Right to left puts the icon after the text, so the chevron follows the label.
    m_continue->setLayoutDirection(Qt::RightToLeft);
    m_continue->setDefault(true);
    m_continue->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(m_continue, 3);
    page->addWidget(bar);

    // The cross is in no layout: adjustSize gives it its size and resizeEvent its place.
    m_close = new CloseButton([this] {
        if (Navigator* navigator = Route::navigatorOf(this)) navigator->popToFirst();
    }, this);
    m_close->adjustSize();
    m_close->raise();
    // Reading order: the body, the back and continue buttons, then the cross.
    if (m_back) setTabOrder(m_back, m_continue);
    setTabOrder(m_continue, m_close);
}

void CreateVaultScaffold::setOnContinue(std::function<void()> onContinue) {
    m_continue->setOnPressed(std::move(onContinue));
}

void CreateVaultScaffold::reveal(QWidget* widget, QWidget* keptWhole) {
    QWidget* content = m_scroll->widget();
    // mapTo needs an ancestor, so a widget outside the content is left alone; keptWhole gets the
    // same test below.
    if (!widget || !content || !content->isAncestorOf(widget)) return;
    // A widget just shown: the layouts settle (and the content takes its new
    // height, then the room below it that follows) first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto topOf = [content](QWidget* inner) { return inner->mapTo(content, QPoint(0, 0)).y(); };
    const int top = topOf(widget) - kRevealMargin;
    const int bottom = topOf(widget) + widget->height() + kRevealMargin;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    int value = bar->value();
    // Moves down only when the widget ends below the view. In a view 400 high at 0, a widget from
    // 500 to 540 has its bottom at 556, so value becomes 156.
    if (bottom > value + m_scroll->viewport()->height()) value = bottom - m_scroll->viewport()->height();
    // The top has the last word: in that view a widget from 300 to 800 asks for 816 - 400 = 416,
    // which is cut back to 284 so that its start shows.
    value = std::min(value, top);
    if (keptWhole && keptWhole->isVisible() && content->isAncestorOf(keptWhole)) {
        const int wholeTop = topOf(keptWhole);
        const int wholeBottom = wholeTop + keptWhole->height();
        // A value inside keptWhole would cut it: with the logo from 72 to 112, 90 becomes 112. A
        // smaller top still wins, since widget has to show.
        if (value > wholeTop && value < wholeBottom) value = std::min(wholeBottom, top);
    }
    // setValue clamps to the bar's range, so a negative top ends at 0.
    bar->setValue(value);
}

void CreateVaultScaffold::fitRoom() {
    QWidget* content = m_scroll->widget();
    QLayout* column = content ? content->layout() : nullptr;
    if (!column) return;
    const QMargins margins = column->contentsMargins();
    const int width = m_scroll->viewport()->width();
    // The height as it would be without the extra room, whether or not the room is there now: 700
    // with a bottom margin of 152 gives 700 - 152 + 24 = 572. An area 500 high then gets the room,
    // one 600 high does not.
    const int natural = (column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height()) -
                        margins.bottom() + kMargin;
    const int bottom = natural > m_scroll->height() ? kMargin + kExtraRoom : kMargin;
    // A changed margin asks for a new layout, which leads back here through eventFilter; the
    // comparison ends that round.
    if (margins.bottom() != bottom) column->setContentsMargins(margins.left(), margins.top(), margins.right(), bottom);
}

bool CreateVaultScaffold::eventFilter(QObject* watched, QEvent* event) {
    // The body grew or shrank (an error shown, a field added): the room follows.
    if (m_scroll && watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest) fitRoom();
    // The event is only observed: the content still has to get it for its own layout.
    return QWidget::eventFilter(watched, event);
}

void CreateVaultScaffold::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* focused = QApplication::focusWidget();
    // A choice, or no control at all (the page as it opened: its scrolling area).
    const bool continues = focused && isAncestorOf(focused) &&
                          (qobject_cast<QRadioButton*>(focused) || qobject_cast<QCheckBox*>(focused) ||
                           focused == m_scroll || focused == m_scroll->viewport() || focused == m_scroll->widget());
    // Enter on the keypad carries KeypadModifier, so that one is masked out; with Shift, Ctrl or
    // Alt the key goes to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && (continues || focused == m_back)) {
        // The back button is a plain one, which takes no Enter outside a dialog.
        QPushButton* pressed = continues ? m_continue : m_back;
        if (pressed->isEnabled()) pressed->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CreateVaultScaffold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The area's height can change without a layout request from the content, so the room is
    // checked here too.
    fitRoom();
    m_close->move(width() - m_close->width() - 8, 8);
    m_close->raise();
}
