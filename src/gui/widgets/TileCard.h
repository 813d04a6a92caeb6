#pragma once

// The field card of item tiles: a white card (no elevation, 1-px border
// #2E3862 at 10 %, radius 8) holding one row: a ClickableArea taking the free
// width (4-px gap, the title in #586081, and when a subtitle is given a 4-px
// gap and the subtitle, then a 4-px gap), then the trailing elements at the
// right end, outside the clickable area. The title is the screen's own text;
// subtitles show outside text as plain text through externalDisplayText.

#include <QFrame>
#include <QLabel>

#include <functional>
#include <vector>

class ClickableArea;

// The subtitle in the regular body style (at most as wide as the card, wrapped).
class TileCardTextSubtitle : public QLabel {
    Q_OBJECT
public:
    explicit TileCardTextSubtitle(const QString& text, QWidget* parent = nullptr);
};

// A web address in medium weight on one line, cut with an ellipsis when too long.
class TileCardUrlSubtitle : public QLabel {
    Q_OBJECT
public:
    explicit TileCardUrlSubtitle(const QString& text, QWidget* parent = nullptr);
    const QString& fullText() const { return m_text; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_text;
};

class TileCard : public QFrame {
    Q_OBJECT
public:
    TileCard(const QString& title, QWidget* subtitle, std::function<void()> onTap,
             std::vector<QWidget*> trailing = {}, QWidget* parent = nullptr);

    ClickableArea* area() const { return m_area; }
    QLabel* titleLabel() const { return m_title; }

private:
    ClickableArea* m_area;
    QLabel* m_title;
};
