#pragma once

// The add menu of the screens' bottom bars: a 60-px round #4D54D1 button whose
// add glyph turns into a close glyph while open. Its entries
// (TessarynSpeedDialChild) open upward above the button, over 150 ms, in an
// overlay of the window (above the screens). The open state is the caller's
// flag: the menu follows it and a press, a chosen entry or Escape sets it.
// The entries are reached with Tab and the arrow keys. While open, a scrim
// (#111111 at 40 %) covers the window but the button, so that the labels
// stand out from the rows under them; a click on it closes the menu.
//
// TessarynSpeedDialChild: a #9694FE round glyph button and a label box at
// most 70 % of the window width read at construction (two lines at most,
// ending with an ellipsis), 16-px medium dark text on #EDEEF5, thin border,
// radius 8, a faint painted shadow. A press calls its callback.

#include "business_logic/services/foundation/ObservableValue.h"

#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPropertyAnimation;
class QToolButton;

// The lines of text fitting width, at most maxLines, the last one elided.
QStringList fittedLines(const QString& text, const QFont& font, int width, int maxLines);

class TessarynSpeedDialChild : public QWidget {
    Q_OBJECT
public:
    // context: any widget of the window (its width bounds the label box).
    TessarynSpeedDialChild(QWidget* context, QIcon icon, const QString& label, std::function<void()> onTap,
                           QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }
    QLabel* labelBox() const { return m_label; }
    const QString& label() const { return m_text; }
    const std::function<void()>& onTap() const { return m_onTap; }
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text;
    std::function<void()> m_onTap;
    QLabel* m_label;
    QPushButton* m_button;
};

class SpeedDial : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 60;
    static constexpr int kAnimationMs = 150;

    // The entries become the menu's; open is the caller's flag and must outlive the menu.
    SpeedDial(std::vector<TessarynSpeedDialChild*> entries, ObservableValue<bool>& open, QWidget* parent = nullptr);
    ~SpeedDial() override;

    QPushButton* button() const { return m_button; }
    // The overlay holding the entries (a child of the window while open).
    QWidget* panel() const { return m_panel; }
    // The scrim under the entries (a child of the window while open).
    QWidget* scrim() const { return m_scrim; }
    const std::vector<TessarynSpeedDialChild*>& entries() const { return m_entries; }

    // Ends the opening or closing fade at once (screenshots).
    void finishAnimation();

    QSize sizeHint() const override { return QSize(kSize, kSize); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(bool open);
    void place();

    ObservableValue<bool>& m_open;
    QPushButton* m_button;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_scrim;
    std::vector<TessarynSpeedDialChild*> m_entries;
    QPropertyAnimation* m_fade = nullptr;
    Subscription m_subscription;
};
