#pragma once

// A child inside a click target: the hand cursor, the given tooltip (none when
// empty), and a click (left button released inside) calling onTap. With
// focusable set (the area acts as a control) it takes keyboard focus, Enter
// and Space act as a click, and it draws its focus ring while the rings are
// shown (TessarynThemeData::showsFocusRing), telling its owner, which may
// draw the ring on a frame of its own instead.
// A null onTap makes a click do nothing.

#include <QWidget>

#include <functional>

class ClickableArea : public QWidget {
    Q_OBJECT

public:
    ClickableArea(std::function<void()> onTap, QWidget* child, const QString& tooltip = {}, bool focusable = false,
                  QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

signals:
    // The focus ring shows (the area has the focus after a keyboard move) or goes.
    void focusRingChanged(bool shown);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tap();

    std::function<void()> m_onTap;
    QWidget* m_child;
    bool m_pressed = false;
};
