#pragma once

// A word-wrapped label that asks for the width of its text on one line: a
// layout with room gives it that width and the text stays on one line; with
// less room it wraps (heightForWidth). A plain word-wrapped QLabel asks for a
// narrow column of its own and breaks its text even where a whole line fits.
// Plain text (outside text goes through externalDisplayText first).

#include <QLabel>

class WrapWhenNeededLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrapWhenNeededLabel(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
