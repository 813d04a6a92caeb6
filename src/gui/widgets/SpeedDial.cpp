/*
 * Runs a menu around one flag owned by the caller. The round button, the scrim, Escape and a
 * chosen entry only write that flag; the subscription passes each change to follow(), which alone
 * shows and hides the overlay and moves the focus with it. The panel and the scrim start without a
 * parent, move into the window on opening, and are deleted by the destructor. place() works out
 * their geometry, and eventFilter() calls it again when the button's position may have changed.
 * Each entry wraps its label with fittedLines() once, at construction.
 */
#include "gui/widgets/SpeedDial.h"

#include "gui/l10n/ExternalText.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The dimmed window under an open add menu; a click on it closes the menu.
class SpeedDialScrim : public QWidget {
public:
    explicit SpeedDialScrim(std::function<void()> onClick) : m_onClick(std::move(onClick)) {
        setObjectName(QStringLiteral("speedDialScrim"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(17, 17, 17, 102));
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Accepting the press keeps it from travelling on to the window behind the scrim.
        event->accept();
        if (m_onClick) m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

}  // namespace

// Lets QTextLayout find the breaks and cuts only the last permitted line. With two lines and room
// for about twelve letters, "Create a new shared folder" gives "Create a new" and then "shared
// folder", shortened if it is too wide. A maxLines of 0 gives an empty list.
QStringList fittedLines(const QString& text, const QFont& font, int width, int maxLines) {
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where possible, but splits a single word wider than the line, which
    // would otherwise run out of the box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The line's length is known only after its width is set, so this comes before
        // textLength() is read.
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // Takes all the remaining text, not just what the layout fitted on this line;
            // otherwise nothing would be left over to elide. simplified() also turns line breaks
            // in the rest into spaces, keeping it on one line.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.push_back(metrics.elidedText(rest, Qt::ElideRight, width));
        } else {
            lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    layout.endLayout();
    return lines;
}

TessarynSpeedDialChild::TessarynSpeedDialChild(QWidget* context, QIcon icon, const QString& label,
                                               std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_text(label), m_onTap(std::move(onTap)) {
    const QWidget* window = context ? context->window() : nullptr;
    // The width is read once, so a later resize of the window does not wrap the label again.
    // Without a context 960 stands in for the window's width.
    const int maxWidth = static_cast<int>((window ? window->width() : 960) * 0.7);
    auto* row = new QHBoxLayout(this);
    // place() aligns the panel's right edge with that of the 60 px menu button, so a 40 px button
    // needs (60 - 40) / 2 = 10 px here.
    row->setContentsMargins(0, 0, 10, 0);  // the entry's button sits over the menu button's centre
    row->setSpacing(12);
    row->addStretch(1);
    m_label = new QLabel;
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(OstrelFont::bodyMedium().font);
    m_label->setStyleSheet(QStringLiteral(
        "QLabel { color: #111111; background: #EDEEF5; border: 1px solid rgba(46, 56, 98, 26); border-radius: 8px;"
        " padding: 6px 10px; }"));
    // The 22 px are the style sheet's padding and border, 10 + 1 on each side: a window of 1000 px
    // allows a box of 700 and text of 678. The floor of 40 keeps the width positive in a tiny
    // window.
    const int textWidth = std::max(40, maxWidth - 22);
    const QStringList lines = fittedLines(label, m_label->font(), textWidth, 2);
    m_label->setText(lines.join(QLatin1Char('\n')));
    m_label->setMaximumWidth(maxWidth);
    // Clicks on the label fall through to this widget, whose mouseReleaseEvent() compares them
    // with the label's geometry.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    m_button = new QPushButton;
    // Enter presses it as Space does (a plain button outside a dialog takes no Enter).
    m_button->setAutoDefault(true);
    // Must agree with the style sheet below, where 36 px of content and a 2 px border on each side
    // make the same 40.
    m_button->setFixedSize(40, 40);
    m_button->setIcon(icon);
    m_button->setIconSize(QSize(24, 24));
    // The tooltip and the accessible name carry the whole label, since the box may show it cut.
    m_button->setToolTip(label);
    m_button->setAccessibleName(label);
    m_button->setCursor(Qt::PointingHandCursor);
    // The size stands in the style sheet too: a style sheet's minimum size
    // replaces the one set on the widget, and the row's layout would then
    // shrink the button to its icon (a square, the radius being too large).
    // The ring's border is there unseen when not shown: the ring changes the button's colour, never its size.
    m_button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #9694FE; border-radius: 20px; padding: 0px; border: 2px solid transparent;"
        " min-width: 36px; max-width: 36px; min-height: 36px; max-height: 36px; }"
        " QPushButton[focusRing=\"true\"] { border-color: #4D54D1; }"));
    // Goes through tap(), which reads the callback at the moment of the click, so one set later
    // with setOnTap() takes effect.
    connect(m_button, &QPushButton::clicked, this, [this] { tap(); });
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    setFocusProxy(m_button);
    setCursor(Qt::PointingHandCursor);
}

void TessarynSpeedDialChild::tap() {
    if (m_onTap) {
        // The callback may replace m_onTap or delete this entry; the copy keeps the running
        // function and its captures alive.
        const std::function<void()> onTap = m_onTap;
        onTap();
    }
}

void TessarynSpeedDialChild::mouseReleaseEvent(QMouseEvent* event) {
    // Only the label box counts: the row also spans empty space to the left of it and the gap
    // before the button, and a click there should not choose the entry.
    if (event->button() == Qt::LeftButton && m_label->geometry().contains(event->position().toPoint())) {
        event->accept();
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TessarynSpeedDialChild::paintEvent(QPaintEvent*) {
    // A faint shadow under the label box.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 22));
    // The shadow is the label's box moved down 2 px and widened by 1 px on each side, with the
    // radius raised from 8 to 9 to match. The label is a child and is painted after its parent, so
    // only the rim stays visible.
    painter.drawRoundedRect(QRectF(m_label->geometry()).translated(0, 2).adjusted(-1, 0, 1, 1), 9, 9);
}

SpeedDial::SpeedDial(std::vector<TessarynSpeedDialChild*> entries, ObservableValue<bool>& open, QWidget* parent)
    : QWidget(parent), m_open(open), m_entries(std::move(entries)) {
    setFixedSize(kSize, kSize);
    m_button = new QPushButton(this);
    m_button->setAutoDefault(true);  // Enter opens and closes it as Space does
    m_button->setGeometry(0, 0, kSize, kSize);
    m_button->setIconSize(QSize(28, 28));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #4D54D1; border-radius: 30px; padding: 0px; min-height: 0px; border: 3px solid transparent; }"
        " QPushButton[focusRing=\"true\"] { border-color: #8DABFF; }"));
    // Only flips the flag; the visible change comes from follow().
    connect(m_button, &QPushButton::clicked, this, [this] { m_open.setValue(!m_open.value()); });
    m_button->installEventFilter(this);
    setFocusProxy(m_button);

    m_scrim = new SpeedDialScrim([this] { m_open.setValue(false); });
    m_scrim->hide();
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("speedDialPanel"));
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (TessarynSpeedDialChild* entry : m_entries) {
        // The entry's callback is read once and wrapped, so that choosing an entry clears the flag
        // before its action runs. A later setOnTap() on the entry would replace the wrapper too,
        // and the menu would no longer close by itself.
        std::function<void()> original = entry->onTap();
        entry->setOnTap([this, original] {
            m_open.setValue(false);
            if (original) original();
        });
        entry->button()->installEventFilter(this);
        // The first entry ends up at the top and the last one nearest the button, which is why the
        // focus code walks the list in reverse. The panel becomes the owner of the entries.
        column->addWidget(entry);
    }
    m_panel->installEventFilter(this);
    auto* effect = new QGraphicsOpacityEffect(m_panel);
    m_panel->setGraphicsEffect(effect);
    m_fade = new QPropertyAnimation(effect, "opacity", this);
    m_fade->setDuration(kAnimationMs);
    m_panel->hide();

    m_subscription = m_open.subscribe([this](const bool& value) { follow(value); });
    // Sets the icon and names for the first time, and opens the menu at once if the flag is
    // already true.
    follow(m_open.value());
}

// The panel and the scrim are not children of this widget, so they must be deleted here. If the
// window was destroyed first and took them along, the QPointers are null and nothing is deleted
// twice.
SpeedDial::~SpeedDial() {
    if (m_panel) delete m_panel.data();
    if (m_scrim) delete m_scrim.data();
}

void SpeedDial::follow(bool open) {
    const QString name = open ? tr("Close the add menu") : tr("Open the add menu");
    m_button->setIcon(Icons::icon(open ? u"close" : u"add", Qt::white, 28));
    m_button->setToolTip(name);
    m_button->setAccessibleName(name);
    // The window may already have destroyed the panel; the button has been brought up to date by
    // then.
    if (!m_panel) return;
    if (open) {
        QWidget* window = this->window();
        // True on the first opening and again if the menu has moved to another window. Both
        // widgets then need the new parent, and the filters and the tab order are set up anew.
        if (m_panel->parentWidget() != window) {
            if (m_scrim) m_scrim->setParent(window);
            m_panel->setParent(window);
            // The entries follow the button: a move or resize of any widget between it and the window places them again.
            for (QWidget* widget = this; widget; widget = widget->parentWidget()) widget->installEventFilter(this);
            QWidget* previous = m_button;
            for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
                // Widgets must share a window before they can be put in tab order, so this follows
                // the move. Entries A, B, C give the order button, C, B, A, upward from the
                // button.
                QWidget::setTabOrder(previous, (*it)->button());
                previous = (*it)->button();
            }
        }
        place();
        // Stopping first lets a quick reopening start from fully transparent. Only the panel fades
        // in; the scrim appears at once, and closing hides both without a fade.
        m_fade->stop();
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        if (m_scrim) {
            m_scrim->show();
            // The scrim is raised before the panel, so the panel ends up on top and its entries
            // stay clickable.
            m_scrim->raise();
        }
        m_panel->show();
        m_panel->raise();
        m_fade->start();
        if (!m_entries.empty()) m_entries.back()->button()->setFocus(Qt::TabFocusReason);  // the nearest
    } else if (m_panel->isVisible()) {
        // Must be read before hide(), since hiding a widget takes the focus away from it. Focus
        // that was already elsewhere is left alone when the menu closes.
        const bool hadFocus = m_panel->isAncestorOf(QApplication::focusWidget());
        m_fade->stop();
        m_panel->hide();
        if (m_scrim) m_scrim->hide();
        if (hadFocus) m_button->setFocus(Qt::OtherFocusReason);
    }
}

void SpeedDial::finishAnimation() {
    // Jumping to the end applies the final opacity and ends the animation; when no fade is running
    // nothing changes.
    if (m_fade->state() == QAbstractAnimation::Running) m_fade->setCurrentTime(m_fade->duration());
}

void SpeedDial::place() {
    // Before the first opening the panel has no parent, so there are no window coordinates to
    // place it in.
    if (!m_panel || !m_panel->parentWidget()) return;
    QWidget* window = m_panel->parentWidget();
    const QSize size = m_panel->sizeHint();
    const QPoint buttonTopRight = mapTo(window, QPoint(width(), 0));
    // From here on the local width hides the widget's width(), so the button's corner is computed
    // above it. With that corner at (780, 500) and a panel of 300 by 196, the geometry below
    // starts at x = 480 and y = 500 - 12 - 196 = 292.
    const int width = std::min(size.width(), window->width());
    m_panel->setGeometry(buttonTopRight.x() - width, buttonTopRight.y() - 12 - size.height(), width, size.height());
    if (m_scrim) {
        // The whole window but the button, which stays bright and pressable.
        m_scrim->setGeometry(window->rect());
        const QRect button(mapTo(window, QPoint(0, 0)), QSize(kSize, kSize));
        // A masked-out area receives no mouse events, so a click in the round hole reaches the
        // button itself.
        m_scrim->setMask(QRegion(window->rect()) - QRegion(button, QRegion::Ellipse));
    }
}

bool SpeedDial::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Escape is taken only while the menu is open; otherwise it passes on to whatever else
        // handles it.
        if (key->key() == Qt::Key_Escape && m_open.value()) {
            m_open.setValue(false);
            return true;
        }
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && m_open.value() && !m_entries.empty()) {
            // The entries in order from the button upward: Up goes away from the button.
            std::vector<QWidget*> order{m_button};
            for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) order.push_back((*it)->button());
            const auto current = std::find(order.begin(), order.end(), QApplication::focusWidget());
            // Index 0 is the button, and focus outside the menu counts as 0 too. With three
            // entries the range is 0 to 3: Up from the button goes to the nearest entry, while Up
            // at 3 and Down at 0 stay where they are.
            std::ptrdiff_t index = current == order.end() ? 0 : current - order.begin();
            index += key->key() == Qt::Key_Up ? 1 : -1;
            index = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(order.size()) - 1);
            order[static_cast<std::size_t>(index)]->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // An ancestor can move the button within the window without the button itself getting an
    // event, hence the filters on the ancestors. The panel is filtered for its keys, but it is
    // neither this widget nor an ancestor of it, so the resize that place() causes does not call
    // place() again. The event is passed on in either case.
    if (m_panel && m_panel->isVisible() && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        watched->isWidgetType() && (watched == this || static_cast<QWidget*>(watched)->isAncestorOf(this)))
        place();
    return QWidget::eventFilter(watched, event);
}
