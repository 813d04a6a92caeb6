/*
 * Lays out and paints a row of tabs, and turns left clicks and Enter into the tabs' callbacks.
 * TabNav owns its VaultNavItem children and gives them both their geometry and their compact mode
 * in relayout(), which runs at construction and on each resize; an item paints from that mode and
 * its own descriptor. A callback may destroy the item that runs it, so the input handlers are done
 * with the item's members before they call tap().
 */
#include "gui/widgets/TabNav.h"

#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/SpeedDial.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kCompactHeight = 40;
constexpr int kFullHeight = 52;
constexpr int kInset = 2;  // between the bar's border and the tabs
const QColor kBarBackground{0xEA, 0xEB, 0xEF};
const QColor kFocused{0xD5, 0xD7, 0xE0};
const QColor kBadge{0xDD, 0x6B, 0x20};
const QColor kBorder{0x2E, 0x38, 0x62, 26};

// text centred in rect on at most maxLines lines, the last one elided.
void drawLines(QPainter& painter, const QRectF& rect, const QString& text, int maxLines) {
    const QFontMetricsF metrics(painter.font());
    const QStringList lines = fittedLines(text, painter.font(), static_cast<int>(rect.width()), maxLines);
    // The block of lines is centred as a whole: two lines of 17 in a rect 44 high start 5 below
    // its top. If the lines are taller than the rect, the offset turns negative and the excess is
    // split between top and bottom.
    const qreal height = metrics.height() * lines.size();
    qreal y = rect.top() + (rect.height() - height) / 2;
    for (const QString& line : lines) {
        painter.drawText(QRectF(rect.left(), y, rect.width(), metrics.height()), Qt::AlignCenter, line);
        y += metrics.height();
    }
}

}  // namespace

VaultNavItem::VaultNavItem(NavItemDescriptor descriptor, QWidget* parent)
    : QWidget(parent), m_descriptor(std::move(descriptor)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(OstrelFont::hintMedium().font);
    setAccessibleName(m_descriptor.label);
    setAccessibleDescription(m_descriptor.selected ? tr("Selected") : QString());
    // The width comes from TabNav::relayout() through setGeometry, so a long label must not ask
    // for more; only the height of sizeHint() counts.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void VaultNavItem::setCompact(bool compact) {
    m_compact = compact;
    setToolTip(compact ? m_descriptor.label : QString());
    // The height hint changes with the mode, from 48 to 36 when compact, so a layout holding the
    // item has to ask again.
    updateGeometry();
    update();
}

QString VaultNavItem::shownText() const {
    if (!m_compact) return m_descriptor.label;
    // An icon replaces the text entirely in compact mode; the short label is used only for tabs
    // without one.
    if (!m_descriptor.icon.isNull()) return {};
    return m_descriptor.shortLabel.value_or(m_descriptor.label);
}

// Leaves kInset free above and below, which matches the height relayout() sets: 52 - 4 = 48, or 40
// - 4 = 36 when compact.
QSize VaultNavItem::sizeHint() const { return QSize(48, m_compact ? kCompactHeight : kFullHeight) - QSize(0, 2 * kInset); }
QSize VaultNavItem::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void VaultNavItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The extra pixel taken off the bottom leaves room for the shadow, which is the same box drawn
    // 1 px lower.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    if (TessarynThemeData::showsFocusRing(this)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kFocused);
        painter.drawRoundedRect(box, 6, 6);
    } else if (m_descriptor.selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 18));
        painter.drawRoundedRect(box.translated(0, 1), 6, 6);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(box, 6, 6);
    }
    const QRectF content = QRectF(rect()).adjusted(8, 2, -8, -2);
    if (showsIcon()) {
        const QRect iconRect(QPoint(0, 0), QSize(24, 24));
        // Moves the icon's centre onto the content's. QRect::center() of the 24 px square is (11,
        // 11), so a content centre of (60, 18) puts its top left at (49, 7).
        m_descriptor.icon.paint(&painter, iconRect.translated(content.center().toPoint() - iconRect.center()));
    } else {
        painter.setPen(QColor(0x11, 0x11, 0x11));
        drawLines(painter, content, shownText(), m_compact ? 1 : 2);
    }
    if (m_descriptor.badge) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kBadge);
        painter.drawEllipse(QPointF(width() - 9, 9), 4, 4);
    }
}

void VaultNavItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    event->accept();
}

void VaultNavItem::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts only after a press on this item, and one outside its rectangle clears
    // m_pressed without a tap.
    if (event->button() != Qt::LeftButton || !m_pressed) return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    event->accept();
    if (rect().contains(event->position().toPoint())) tap();
}

void VaultNavItem::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is left out so that holding Enter runs the callback once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        QWidget* window = this->window();
        QWidget* next = nextInFocusChain();
        // The focus chain is circular, so the walk ends at this item when no other visible,
        // enabled widget accepts Tab. It is done before tap(), while the item is still in the
        // chain.
        while (next && next != this && !(next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)))
            next = next->nextInFocusChain();
        tap();
        // The callback may rebuild the bar: move the focus from what is left.
        if (next && next != this && next->window() == window) next->setFocus(Qt::TabFocusReason);
        return;
    }
    QWidget::keyPressEvent(event);
}

void VaultNavItem::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void VaultNavItem::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void VaultNavItem::tap() {
    if (m_descriptor.onTap) {
        // The callback may delete this item and its descriptor with it; the local copy keeps the
        // function alive until it returns.
        const std::function<void()> onTap = m_descriptor.onTap;
        onTap();
    }
}

TabNav::TabNav(std::vector<NavItemDescriptor> items, int breakpoint, QWidget* parent)
    : QWidget(parent), m_breakpoint(breakpoint) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each item is a child of the bar, which deletes it; m_items holds plain pointers in display
    // order.
    for (NavItemDescriptor& descriptor : items) m_items.push_back(new VaultNavItem(std::move(descriptor), this));
    relayout();
}

QRect TabNav::barRect() const {
    const int windowWidth = window() ? window()->width() : width();
    const int barWidth = std::min(width(), static_cast<int>(windowWidth * 0.9));
    const int height = m_compact ? kCompactHeight : kFullHeight;
    return QRect((width() - barWidth) / 2, 0, barWidth, height);
}

QSize TabNav::sizeHint() const { return QSize(400, m_compact ? kCompactHeight : kFullHeight); }
QSize TabNav::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void TabNav::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void TabNav::relayout() {
    const int windowWidth = window() ? window()->width() : width();
    const bool compact = windowWidth < m_breakpoint;
    // Checking the first item as well catches items whose mode differs from the bar's. m_compact
    // and the items are updated before setFixedHeight(), so a resize it triggers finds nothing
    // left to switch.
    if (compact != m_compact || m_items.empty() || m_items.front()->isCompact() != compact) {
        m_compact = compact;
        for (VaultNavItem* item : m_items) item->setCompact(compact);
        setFixedHeight(compact ? kCompactHeight : kFullHeight);
        updateGeometry();
    }
    if (m_items.empty()) return;
    const QRect inner = barRect().adjusted(kInset, kInset, -kInset, -kInset);
    const int count = static_cast<int>(m_items.size());
    // The count - 1 gaps of 1 px come off before the division, and the last tab takes the
    // remainder. An inner width of 355 with 3 tabs gives 353 / 3 = 117, so the tabs are 117, 117
    // and 119 wide.
    const int share = (inner.width() - (count - 1)) / count;
    int x = inner.left();
    for (int i = 0; i < count; ++i) {
        const int w = i == count - 1 ? inner.right() + 1 - x : share;
        m_items[static_cast<std::size_t>(i)]->setGeometry(x, inner.top(), w, inner.height());
        x += w + 1;
    }
    update();
}

void TabNav::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kBorder, 1));
    painter.setBrush(kBarBackground);
    // The half-pixel inset centres the 1 px pen on whole pixels and keeps the border inside the
    // bar.
    painter.drawRoundedRect(QRectF(barRect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
