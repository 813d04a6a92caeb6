#pragma once

// One row of the settings screens: a dark-grey leading glyph, the title in
// tableHeader, an optional italic subtitle (hintItalic) under it, an optional
// trailing widget or plain text at the end, and a 1-px divider above or below
// the row. With a press callback the row is a control: the hand cursor, a
// click, or Enter or Space while it has the focus, call it.

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;

class SettingsEntry : public QWidget {
    Q_OBJECT

public:
    enum class Divider { none, above, below };

    SettingsEntry(QStringView iconName, const QString& title, std::function<void()> onPressed,
                  Divider divider = Divider::below, QWidget* parent = nullptr);

    // Title and glyph in that colour (the red delete entry).
    void setColor(const QColor& color, QStringView iconName);
    void setSubtitle(const QString& subtitle);
    // The widget at the end of the row (the entry takes it).
    void setTrailingWidget(QWidget* widget);
    // Outside text at the end of the row, on one line, cut with an ellipsis
    // when too long (text() keeps it whole).
    void setTrailingText(const QString& text);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* trailingLabel() const { return m_trailingText; }
    QWidget* trailingWidget() const { return m_trailing; }
    void press();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> m_onPressed;
    Divider m_divider;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_trailingText = nullptr;
    QWidget* m_trailing = nullptr;
    QHBoxLayout* m_row;
    bool m_hovered = false;
};

// A 1-px divider line, full width.
QWidget* settingsDivider();
