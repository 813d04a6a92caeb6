#pragma once

// One line of text cut with an ellipsis at the label's width when it does not
// fit. text() keeps the whole text (for tooltips, accessibility and tests);
// line breaks are shown as blanks. Plain text only: outside text goes through
// externalDisplayText before it is set. The label asks for no minimum width,
// so long names give way to the controls beside them.

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setOneLineText(const QString& text);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
