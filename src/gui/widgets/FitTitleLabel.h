#pragma once

// A one-line app-bar title (the bar's bold #366CFC text, 20 px) shrunk a pixel
// at a time, down to 12 px at the smallest, until it fits its width; at 12 px
// a text still too long is cut with an ellipsis. Plain text.

#include <QWidget>

class FitTitleLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLargest = 20;
    static constexpr int kSmallest = 12;

    explicit FitTitleLabel(const QString& text, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // The pixel size the text is drawn at, for the present width.
    int fittedPixelSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont fontAt(int pixelSize) const;
    QString m_text;
};
