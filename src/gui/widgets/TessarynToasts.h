#pragma once

// The toasts: short texts at the bottom centre of the window, drawn in the
// App's toast layer (above the loader, transparent to the mouse), kept clear
// of the controls a user is about to press: they stand above the bottom bars
// (the search bar and its add menu, 84 high; a form's Save bar; the floating
// add button, 82 with its margin), and, being centred and 240 wide, away from
// the app bar's back arrow and action buttons at the window's ends. A control
// registered with keepClear (a form's Save, which may stand under the fields
// rather than in a bar; the forms' folder field; the vault list's "Add a
// vault") is never covered either, whenever it shows (a toast shown before
// the control's screen opened moves too): a toast that would come within
// kClearance of it stands that far below it instead where the window has
// room there, else that far above it.
//
// - A single toast (error, success, info, warning) dismisses every toast still
//   visible, then shows itself kBottomOffset (96) units above the bottom edge.
// - notifyWidgetMultiple(entries) shows one toast per entry, in order, the
//   first 96 units above the bottom edge and each next one kStackGap (20)
//   above the one before it, whatever their heights, and dismisses none.
// - A toast stays toastDuration(text), then fades out in 250 ms.
//
// Every timer (duration and fade steps) goes through a ToastTimerSource, so
// tests fire them by hand. Texts are plain text (they may hold server or user
// text); each toast is announced to assistive technology as an alert.
//
// registerShellToasts(layer) makes these toasts the state layer's
// TessarynNotifications (the stories' toasts) for as long as the returned
// object lives.

#include "business_logic/business_state/notifications/TessarynNotifications.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using NotificationType = TessarynNotifications::Kind;

// 15 s from 50 UTF-16 code units, else 5 s.
std::chrono::milliseconds toastDuration(const QString& text);

// The source of the toasts' timers. start() runs callback once after delay
// (on the UI thread) unless the returned handle is cancelled first.
class ToastTimerSource {
public:
    using Handle = std::uint64_t;
    virtual ~ToastTimerSource() = default;
    virtual Handle start(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    virtual void cancel(Handle handle) = 0;

    // QTimer-based.
    static std::shared_ptr<ToastTimerSource> makeDefault();
};

// The drawn toast: the kind's glyph and the text, in a 240-wide dark box.
class TessarynToastWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 240;
    static constexpr int kPadding = 12;
    static constexpr int kIconSize = 20;
    static constexpr int kIconSpacing = 8;
    static constexpr int kMaxLines = 12;

    TessarynToastWidget(NotificationType type, const QString& text, QWidget* parent = nullptr);

    NotificationType type() const { return m_type; }
    const QString& text() const { return m_text; }
    // The pixel size the text is drawn at (14, 13 or 12) and its lines as drawn.
    int textPixelSize() const { return m_pixelSize; }
    const QStringList& lines() const { return m_lines; }
    // How many QTextLayout measurements fitting the text took (at most 3).
    int layoutMeasurements() const { return m_measurements; }

    QSize sizeHint() const override;
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }

    // The glyph name and colour of a kind.
    static QString glyphOf(NotificationType type);
    static QColor colorOf(NotificationType type);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitText();

    NotificationType m_type;
    QString m_text;
    int m_pixelSize = 14;
    QStringList m_lines;
    int m_lineHeight = 0;
    int m_measurements = 0;
    qreal m_opacity = 1.0;
};

class TessarynToasts final : public TessarynNotifications {
public:
    static constexpr int kBottomOffset = 96;
    // Between stacked toasts (one-line toasts then stand 64 apart, top to top).
    static constexpr int kStackGap = 20;
    static constexpr std::chrono::milliseconds kFade{250};
    static constexpr int kClearance = 8;

    // Registers a control the toasts keep clear of, for as long as it lives.
    // Only a shown one in the toasts' window counts, by its part not clipped
    // away by its parents (a scrolling column's viewport).
    static void keepClear(QWidget* control);

    // layer: the widget the toasts are drawn in (the App's toast layer).
    explicit TessarynToasts(QWidget* layer, std::shared_ptr<ToastTimerSource> timers = ToastTimerSource::makeDefault());
    ~TessarynToasts() override;

    void show(Kind kind, const QString& text) override;
    void error(const QString& text) { show(Kind::error, text); }
    void success(const QString& text) { show(Kind::success, text); }
    void info(const QString& text) { show(Kind::info, text); }
    void warning(const QString& text) { show(Kind::warning, text); }
    void notifyWidgetMultiple(const std::vector<std::pair<QString, NotificationType>>& entries);
    // The several-toasts display (notifyWidgetMultiple).
    void showSeveral(const std::vector<std::pair<Kind, QString>>& entries) override;

    // The toasts shown and not dismissed yet (fading ones excluded), oldest first.
    std::vector<TessarynToastWidget*> visibleToasts() const;
    // Places the toasts again (the layer was resized).
    void relayout();

private:
    struct Entry;
    void add(NotificationType type, const QString& text, int stackIndex);
    void dismiss(const std::shared_ptr<Entry>& entry);
    void place(Entry& entry);
    QRect clearOfControls(QRect rect) const;

    QPointer<QWidget> m_layer;
    std::shared_ptr<ToastTimerSource> m_timers;
    std::vector<std::shared_ptr<Entry>> m_entries;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QObject* m_resizeWatcher = nullptr;
};

// The shell's toasts of the current App (none: nothing is shown).
TessarynToasts* shellToasts();

// Registers toasts drawn in layer as the TessarynNotifications of the state
// layer (and as shellToasts()); the registration ends with the returned object.
class ShellToastsRegistration {
public:
    explicit ShellToastsRegistration(QWidget* layer,
                                     std::shared_ptr<ToastTimerSource> timers = ToastTimerSource::makeDefault());
    ~ShellToastsRegistration();
    ShellToastsRegistration(const ShellToastsRegistration&) = delete;
    ShellToastsRegistration& operator=(const ShellToastsRegistration&) = delete;
    TessarynToasts& toasts() const { return *m_toasts; }

private:
    std::shared_ptr<TessarynToasts> m_toasts;
};

// The error toast of a failure: errorMessageOf(error) (its translated message,
// else "An error occurred.").
void showErrorToast(const std::exception_ptr& error);
