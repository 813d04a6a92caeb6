#pragma once

// A round 50-px button (#4D54D1, a white icon) floating over the bottom right
// of a scroll area or list, 16 from its edges, kept there when the area is
// resized. Its tooltip is its accessible name. The button is a child of the
// area it floats over; press callback as for the other buttons (none:
// disabled). Put it last in the screen's Tab order.

#include "gui/widgets/Buttons.h"

#include <QPointer>

class FloatingActionButton : public TessarynButton {
    Q_OBJECT

public:
    static constexpr int kSize = 50;
    static constexpr int kMargin = 16;
    // What a list under the button keeps free at its bottom (HeaderListView::setBottomRoom).
    static constexpr int kRoom = kSize + 2 * kMargin;

    // iconName: a glyph of Icons ("add").
    FloatingActionButton(QWidget* area, const QString& iconName, const QString& tooltip,
                         std::function<void()> onPressed);

    // Moves the button to the bottom right of its area (done on every resize).
    void place();
    // The extended form; an empty label goes back to the round button.
    void setLabel(const QString& label, const QString& trailingIconName = {});
    const QString& label() const { return m_label; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_area;
    QString m_iconName;
    QString m_label;
    QString m_trailingIconName;
    QString m_tooltip;
};
