/*
 * Shows short-lived messages at the bottom of a layer widget and moves them off registered
 * controls. Each message becomes an Entry holding its widget and timers: add() places and shows it
 * and starts its timer, dismiss() fades it, and the last fade step deletes the widget and drops
 * the entry. The controls to avoid and the live TessarynToasts objects are process-wide lists,
 * through which one event filter has every live object placed again when a control moves. Timer
 * callbacks check a shared alive flag before they touch the object, which may be gone by then.
 */
#include "gui/widgets/TessarynToasts.h"

#include "business_logic/services/foundation/ServiceRegistry.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/QtOneShotTimers.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int kLongTextThreshold = 50;
constexpr int kFadeSteps = 5;
const QColor kToastBackground(0x11, 0x11, 0x11);

// Calls a function when the watched widget is resized.
class ResizeWatcher final : public QObject {
public:
    ResizeWatcher(QWidget* watched, std::function<void()> onResize)
        : QObject(watched), m_onResize(std::move(onResize)) {
        // The watched widget is also the parent, so the watcher is deleted with it. The filter
        // sees the resize before the widget's own handler, but the widget already reports its new
        // size.
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) m_onResize();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onResize;
};

std::vector<QPointer<QWidget>>& keepClearControls() {
    // Entries turn null when their control is deleted. Readers skip those, and keepClear() removes
    // them at its next call.
    static std::vector<QPointer<QWidget>> controls;
    return controls;
}

std::vector<TessarynToasts*>& liveToasts() {
    // Plain pointers: the constructor of TessarynToasts adds itself and the destructor takes
    // itself out, so each one points to a living object.
    static std::vector<TessarynToasts*> toasts;
    return toasts;
}

// Places the toasts again whenever a control to keep clear of appears, goes,
// moves or is resized, or one of its parents does (a form's page pushed, a
// column scrolled): a toast shown before the control stands clear of it too.
class KeepClearWatcher final : public QObject {
public:
    static KeepClearWatcher& instance() {
        // Created once and not deleted, so the filters installed on widgets stay valid until the
        // process ends.
        static auto* watcher = new KeepClearWatcher;
        return *watcher;
    }

    void watch(QWidget* control) {
        // Qt keeps a filter once per object, so watching a control or a shared parent again does
        // not double the calls.
        control->installEventFilter(this);
        watchParents(control);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::ParentChange:
            // The parents it has now (a screen is built before it is pushed on the navigator).
            if (isControl(watched)) watchParents(static_cast<QWidget*>(watched));
            [[fallthrough]];
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (!liveToasts().empty()) {
                // Loops over a copy, so the list may change while toasts are being placed.
                for (TessarynToasts* toasts : std::vector<TessarynToasts*>(liveToasts())) toasts->relayout();
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isControl(const QObject* object) {
        // Parents are watched too, and this tells them from the controls. Only QWidgets are in the
        // list, which makes the cast in eventFilter() valid.
        const auto& controls = keepClearControls();
        return std::any_of(controls.begin(), controls.end(),
                           [object](const QPointer<QWidget>& control) { return control == object; });
    }

    void watchParents(QWidget* control) {
        // Stops below the window: moving the window itself does not change where a control stands
        // inside it.
        for (QWidget* parent = control->parentWidget(); parent && !parent->isWindow(); parent = parent->parentWidget())
            parent->installEventFilter(this);
    }
};

// The part of control its ancestors leave visible, in layer's coordinates;
// empty when the control is hidden or in another window.
QRect visibleRectIn(const QWidget* control, const QWidget* layer) {
    const QWidget* window = layer->window();
    // isVisible() stays true for a control scrolled out of view; the clipping below is what turns
    // that case into an empty rect.
    if (!control->isVisible() || control->window() != window) return {};
    // Cut down by one parent after another, in window coordinates. A control covering 580 to 619
    // in a viewport that ends at 599 keeps its upper 20 px.
    QRect visible(control->mapTo(window, QPoint(0, 0)), control->size());
    for (const QWidget* parent = control->parentWidget(); parent && parent != window; parent = parent->parentWidget())
        visible &= QRect(parent->mapTo(window, QPoint(0, 0)), parent->size());
    if (visible.isEmpty()) return {};
    // mapFrom() gives the window's origin as seen from the layer, which is the shift between the
    // two coordinate systems.
    return visible.translated(layer->mapFrom(window, QPoint(0, 0)));
}

std::weak_ptr<TessarynToasts>& currentShellToasts() {
    // Weak, so this pointer does not keep the toasts alive once their owners let go.
    static std::weak_ptr<TessarynToasts> value;
    return value;
}

}  // namespace

std::chrono::milliseconds toastDuration(const QString& text) {
    using namespace std::chrono_literals;
    // A character outside the basic plane, such as most emoji, takes two units, so 25 of them
    // already reach the long duration.
    return text.size() >= kLongTextThreshold ? 15000ms : 5000ms;
}

std::shared_ptr<ToastTimerSource> ToastTimerSource::makeDefault() { return std::make_shared<QtOneShotTimers<ToastTimerSource>>(); }

// ---------------------------------------------------------------------------

TessarynToastWidget::TessarynToastWidget(NotificationType type, const QString& text, QWidget* parent)
    : QWidget(parent), m_type(type), m_text(text) {
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(text);
    // Must run before resize(), since sizeHint() is computed from the lines and the line height it
    // stores.
    fitText();
    resize(sizeHint());
}

QString TessarynToastWidget::glyphOf(NotificationType type) {
    switch (type) {
    case NotificationType::info: return QStringLiteral("info");
    case NotificationType::success: return QStringLiteral("check_circle");
    case NotificationType::warning: return QStringLiteral("warning");
    case NotificationType::error: return QStringLiteral("error");
    }
    return QStringLiteral("info");
}

QColor TessarynToastWidget::colorOf(NotificationType type) {
    switch (type) {
    case NotificationType::info: return QColor(0xF1, 0xF5, 0xFF);
    case NotificationType::success: return QColor(0x38, 0xB2, 0xAC);
    case NotificationType::warning: return QColor(0xDD, 0x6B, 0x20);
    case NotificationType::error: return QColor(0xE5, 0x3E, 0x3E);
    }
    return QColor(0xF1, 0xF5, 0xFF);
}

// The text is laid out at 14, 13 then 12 px until it fits on kMaxLines lines;
// at 12 px the last line ends with an ellipsis. Each layout stops at the first
// line past the limit, so a long text costs no more than a short one.
void TessarynToastWidget::fitText() {
    // 240 - 24 - 20 - 8 = 188 px. paintEvent() arrives at the same width, and the two must stay
    // equal or the lines drawn would not match those measured.
    const int textWidth = kWidth - 2 * kPadding - kIconSize - kIconSpacing;
    QString text = m_text;
    // QTextLayout breaks at the Unicode line separator but not at a newline. The swap is one
    // character for one, so the ranges index text directly.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_measurements = 0;
    for (int pixelSize = 14; pixelSize >= 12; --pixelSize) {
        QFont font = OstrelFont::hintRegular().font;
        font.setPixelSize(pixelSize);
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        ++m_measurements;
        layout.beginLayout();
        std::vector<std::pair<int, int>> ranges;
        bool overflows = false;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(textWidth);
            // Twelve lines are stored already and the text still yields another, so it does not
            // fit at this size. Text of exactly twelve lines leaves the loop through the invalid
            // line instead.
            if (static_cast<int>(ranges.size()) == kMaxLines) {
                overflows = true;
                break;
            }
            ranges.emplace_back(line.textStart(), line.textLength());
        }
        layout.endLayout();
        // At 14 and 13 px an overflow tries the next size; at 12 px the result is taken as it is,
        // so the function returns from within the loop at the latest there.
        if (overflows && pixelSize > 12) continue;

        m_pixelSize = pixelSize;
        const QFontMetrics metrics(font);
        m_lineHeight = metrics.lineSpacing();
        m_lines.clear();
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const bool last = overflows && i + 1 == ranges.size();
            // The last line of an overflowing text takes everything from its start to the end of
            // the text, so that the elision has something to cut.
            QString line = last ? text.mid(ranges[i].first) : text.mid(ranges[i].first, ranges[i].second);
            line.replace(QChar::LineSeparator, QLatin1Char(' '));
            if (last) {
                // The rest of the text on one line, cut to the width with "…".
                line = metrics.elidedText(line.simplified() + QStringLiteral(" …"), Qt::ElideRight, textWidth);
                if (!line.endsWith(QChar(0x2026))) line = metrics.elidedText(line, Qt::ElideRight, textWidth - 1);
            }
            while (line.endsWith(QLatin1Char(' '))) line.chop(1);
            m_lines.append(line);
        }
        // Keeps at least one entry in m_lines, even when it is blank.
        if (m_lines.isEmpty()) m_lines.append(QString());
        return;
    }
}

QSize TessarynToastWidget::sizeHint() const {
    const int textHeight = static_cast<int>(m_lines.size()) * m_lineHeight;
    // The glyph sets the minimum height: 24 + 20 = 44 for one line of 17, while three such lines
    // give 24 + 51 = 75.
    return {kWidth, 2 * kPadding + std::max(kIconSize, textHeight)};
}

void TessarynToastWidget::setOpacity(qreal opacity) {
    m_opacity = opacity;
    update();
}

void TessarynToastWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to the box, glyph and text drawn after it, so the whole toast fades together.
    painter.setOpacity(m_opacity);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(box, kToastBackground);
    painter.drawPixmap(kPadding, kPadding,
                       Icons::pixmap(glyphOf(m_type), colorOf(m_type), kIconSize, devicePixelRatioF()));
    // Has to be the font fitText() measured with, at the size it settled on.
    QFont font = OstrelFont::hintRegular().font;
    font.setPixelSize(m_pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const int x = kPadding + kIconSize + kIconSpacing;
    const int width = kWidth - x - kPadding;
    // A single line sits in the middle of the glyph's height.
    int y = kPadding + (m_lines.size() == 1 ? std::max(0, (kIconSize - m_lineHeight) / 2) : 0);
    for (const QString& line : m_lines) {
        // Unclipped: a line measured to fit may draw a pixel wider at another hinting.
        painter.drawText(QRect(x, y, width, m_lineHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, line);
        y += m_lineHeight;
    }
}

// ---------------------------------------------------------------------------

struct TessarynToasts::Entry {
    // Null once the widget is gone, as the layer is its parent and can delete it first.
    QPointer<TessarynToastWidget> widget;
    // Position within its batch, 0 being the lowest; a single toast also has 0.
    int stackIndex = 0;
    bool dismissed = false;
    // Handle of the running duration timer; 0 means there is none to cancel.
    ToastTimerSource::Handle timer = 0;
    // Kept so that the destructor can cancel a fade that is still under way.
    std::vector<ToastTimerSource::Handle> fadeTimers;
};

TessarynToasts::TessarynToasts(QWidget* layer, std::shared_ptr<ToastTimerSource> timers)
    : m_layer(layer), m_timers(std::move(timers)) {
    if (m_layer) m_resizeWatcher = new ResizeWatcher(m_layer, [this] { relayout(); });
    // From here on KeepClearWatcher calls relayout() on this object.
    liveToasts().push_back(this);
}

TessarynToasts::~TessarynToasts() {
    // Comes first, so that an event raised while the widgets are deleted no longer reaches this
    // object through the list.
    std::erase(liveToasts(), this);
    *m_alive = false;
    for (const auto& entry : m_entries) {
        if (entry->timer) m_timers->cancel(entry->timer);
        for (const ToastTimerSource::Handle handle : entry->fadeTimers) m_timers->cancel(handle);
        delete entry->widget.data();
    }
    // If the layer is gone, it has already deleted the watcher as its child, and m_resizeWatcher
    // must not be used.
    if (m_layer) delete m_resizeWatcher;
}

void TessarynToasts::show(Kind kind, const QString& text) {
    // Works on a copy because the end of a fade erases from m_entries. Toasts already fading are
    // left to finish, and the new one is raised above them.
    for (const auto& entry : std::vector<std::shared_ptr<Entry>>(m_entries)) dismiss(entry);
    add(kind, text, 0);
}

void TessarynToasts::showSeveral(const std::vector<std::pair<Kind, QString>>& entries) {
    std::vector<std::pair<QString, NotificationType>> shown;
    shown.reserve(entries.size());
    for (const auto& [kind, text] : entries) shown.emplace_back(text, kind);
    notifyWidgetMultiple(shown);
}

void TessarynToasts::notifyWidgetMultiple(const std::vector<std::pair<QString, NotificationType>>& entries) {
    int index = 0;
    // Each call counts from 0 again, so a second batch starts at the bottom as well, in front of
    // the first.
    for (const auto& [text, type] : entries) add(type, text, index++);
}

std::vector<TessarynToastWidget*> TessarynToasts::visibleToasts() const {
    std::vector<TessarynToastWidget*> shown;
    for (const auto& entry : m_entries) {
        if (!entry->dismissed && entry->widget) shown.push_back(entry->widget);
    }
    return shown;
}

void TessarynToasts::relayout() {
    // Runs from oldest to newest, since a stacked toast takes its position from the one before it.
    // Fading toasts are moved too.
    for (const auto& entry : m_entries) place(*entry);
}

void TessarynToasts::keepClear(QWidget* control) {
    std::erase_if(keepClearControls(), [](const QPointer<QWidget>& kept) { return kept.isNull(); });
    // Registering does not move toasts that are already up; the control's next show, move or
    // resize does.
    keepClearControls().emplace_back(control);
    KeepClearWatcher::instance().watch(control);
}

void TessarynToasts::place(Entry& entry) {
    if (!m_layer || !entry.widget) return;
    const QSize size = entry.widget->sizeHint();
    // A stacked toast stands kStackGap above the one before it (placed already: entries go oldest first).
    int bottom = m_layer->height() - kBottomOffset;
    if (entry.stackIndex > 0) {
        const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&entry](const std::shared_ptr<Entry>& other) {
            return other.get() == &entry;
        });
        // Searching backwards finds the nearest match first, which is the one from the same batch
        // when several batches are up. Without a match the toast is placed from the bottom edge.
        for (auto before = std::make_reverse_iterator(it); before != m_entries.rend(); ++before) {
            if ((*before)->stackIndex == entry.stackIndex - 1 && (*before)->widget) {
                bottom = (*before)->widget->geometry().top() - kStackGap;
                break;
            }
        }
    }
    entry.widget->setGeometry(
        clearOfControls(QRect((m_layer->width() - size.width()) / 2, bottom - size.height(), size.width(), size.height())));
}

// Moves rect off each control to keep clear that it comes near: below the
// control where the window has room for it there (toasts live at the bottom,
// and what lies under a form's last control is most often empty), else above.
QRect TessarynToasts::clearOfControls(QRect rect) const {
    std::vector<QRect> controls;
    for (const QPointer<QWidget>& control : keepClearControls()) {
        if (!control) continue;
        // Brings the control into the layer's coordinates, which rect uses too; hidden and fully
        // clipped controls drop out here.
        if (const QRect visible = visibleRectIn(control, m_layer); !visible.isEmpty()) controls.push_back(visible);
    }
    // Moving off one control can bring the toast near another, so the test is repeated. The limit
    // of one pass more than there are controls ends the loop even if two of them push the toast
    // back and forth.
    for (std::size_t moves = 0; moves <= controls.size(); ++moves) {
        const QRect near = rect.adjusted(0, -kClearance, 0, kClearance);
        const auto covered = std::find_if(controls.begin(), controls.end(),
                                          [&near](const QRect& control) { return control.intersects(near); });
        if (covered == controls.end()) break;
        // QRect::bottom() is the last row inside, hence the + 1. With a layer of 800, a toast of
        // 44 and a control at 690 to 729, this is 738, and 738 + 44 = 782 is within 792, so the
        // toast goes below with 8 free rows.
        const int below = covered->bottom() + kClearance + 1;
        if (below + rect.height() <= m_layer->height() - kClearance) {
            rect.moveTop(below);
        } else if (covered->top() - kClearance - rect.height() >= 0) {
            // A control at 700 to 749 leaves no room below (758 + 44 = 802), so the toast ends at
            // 691 and covers 648 to 691.
            rect.moveBottom(covered->top() - kClearance - 1);
        } else {
            // Neither side has room: clearing the control wins over staying inside the layer.
            rect.moveTop(below);
        }
    }
    return rect;
}

void TessarynToasts::add(NotificationType type, const QString& text, int stackIndex) {
    if (!m_layer) return;
    auto entry = std::make_shared<Entry>();
    entry->widget = new TessarynToastWidget(type, text, m_layer);
    entry->stackIndex = stackIndex;
    // Must come before place(), which looks the entry up in m_entries to find the toast below it.
    m_entries.push_back(entry);
    place(*entry);
    entry->widget->show();
    entry->widget->raise();
    QAccessibleEvent alert(entry->widget.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    // The callback holds the entry weakly, so a pending timer does not keep a removed entry alive.
    std::weak_ptr<Entry> weak = entry;
    entry->timer = m_timers->start(toastDuration(text), [this, alive = m_alive, weak] {
        if (!*alive) return;
        if (auto expired = weak.lock()) {
            // This timer has just fired; clearing the handle keeps dismiss() from cancelling it.
            expired->timer = 0;
            dismiss(expired);
        }
    });
}

// The toast fades out in kFadeSteps steps over kFade, then goes.
void TessarynToasts::dismiss(const std::shared_ptr<Entry>& entry) {
    // Makes a second call harmless: the duration may run out, or show() may be called, while the
    // toast is already fading.
    if (entry->dismissed) return;
    entry->dismissed = true;
    if (entry->timer) m_timers->cancel(entry->timer);
    entry->timer = 0;
    // All steps are started at once, at 50, 100, 150, 200 and 250 ms. The first four set the
    // opacity to 0.8, 0.6, 0.4 and 0.2, and the fifth removes the toast.
    for (int step = 1; step <= kFadeSteps; ++step) {
        entry->fadeTimers.push_back(m_timers->start(
            kFade * step / kFadeSteps, [this, alive = m_alive, weak = std::weak_ptr<Entry>(entry), step] {
                if (!*alive) return;
                const auto fading = weak.lock();
                if (!fading) return;
                if (step < kFadeSteps) {
                    if (fading->widget) fading->widget->setOpacity(1.0 - static_cast<qreal>(step) / kFadeSteps);
                    return;
                }
                delete fading->widget.data();
                fading->fadeTimers.clear();
                // The local shared pointer still holds the entry, so erasing it from the list does
                // not destroy it in the middle of the callback.
                std::erase(m_entries, fading);
            }));
    }
}

// ---------------------------------------------------------------------------

TessarynToasts* shellToasts() { return currentShellToasts().lock().get(); }

ShellToastsRegistration::ShellToastsRegistration(QWidget* layer, std::shared_ptr<ToastTimerSource> timers)
    : m_toasts(std::make_shared<TessarynToasts>(layer, std::move(timers))) {
    ServiceRegistry::instance().registerService<TessarynNotifications>(m_toasts);
    currentShellToasts() = m_toasts;
}

ShellToastsRegistration::~ShellToastsRegistration() {
    // Unregisters only if the registry still holds these toasts, so ending an older registration
    // leaves a later one in place. The shell pointer below is guarded in the same way.
    if (ServiceRegistry::instance().get<TessarynNotifications>() == m_toasts) {
        ServiceRegistry::instance().unregisterService<TessarynNotifications>();
    }
    if (currentShellToasts().lock() == m_toasts) currentShellToasts().reset();
}

void showErrorToast(const std::exception_ptr& error) { TessarynNotifications::error(errorMessageOf(error)); }
