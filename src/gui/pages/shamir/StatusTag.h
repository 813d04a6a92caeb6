#pragma once

// StatusTag: a small coloured label (radius 4) showing its text upper-cased
// in the tag style (semibold 14, line height 1.5), 8 of inner margin left and
// right, 0 above and below when compact, else 4. Colours (text on background):
//
// | Type   | Text    | Background |
// |--------|---------|------------|
// | blue   | #2E3862 | #C6D5FF    |
// | red    | #9B2C2C | #FED7D7    |
// | green  | #1D4044 | #81E6D9    |
// | orange | #FF6136 | #FFDFD7    |
// | teal   | #1D4044 | #B2F5EA    |
// | purple | #403EDD | #C6C5F9    |
//
// The label is plain text (it may hold a name from outside).

#include <QColor>
#include <QLabel>

enum class StatusTagType { blue, red, green, orange, teal, purple };

struct StatusTagColors {
    QColor text;
    QColor background;
};
StatusTagColors statusTagColors(StatusTagType type);

class StatusTag : public QLabel {
    Q_OBJECT
public:
    StatusTag(const QString& label, StatusTagType type, bool compact, QWidget* parent = nullptr);
    StatusTagType type() const { return m_type; }
    bool isCompact() const { return m_compact; }

    // One line when the room allows it; the label wraps only when narrower.
    QSize sizeHint() const override;

private:
    StatusTagType m_type;
    bool m_compact;
};
