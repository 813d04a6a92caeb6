/*
 * Gives the styled buttons one shared behaviour: mouse, Space and Enter all end in the clicked
 * signal, which runs the stored callback. Whether a callback is present also decides whether the
 * button is enabled, so the two must be changed together through setOnPressed.
 */
#include "gui/widgets/Buttons.h"

#include "gui/theme/Icons.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/TessarynToasts.h"

#include <QKeyEvent>
#include <QStyle>

TessarynButton::TessarynButton(const char* styleName, std::function<void()> onPressed, const QString& label,
                               QWidget* parent)
    : QPushButton(label, parent) {
    // A null or empty name leaves the property unset, so no rule of the style sheet that selects
    // on it applies.
    if (styleName && *styleName) setProperty("tessarynButton", QString::fromLatin1(styleName));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_onPressed) {
            const std::function<void()> onPressed = m_onPressed;  // the callback may rebuild the screen
            onPressed();
        }
    });
    setOnPressed(std::move(onPressed));
}

void TessarynButton::setOnPressed(std::function<void()> onPressed) {
    m_onPressed = std::move(onPressed);
    setEnabled(static_cast<bool>(m_onPressed));
}

void TessarynButton::setIconOnly(const QIcon& icon, const QString& name) {
    // With the text gone, the tooltip and accessible name are what still identifies the button.
    setText(QString());
    setIcon(icon);
    setToolTip(name);
    setAccessibleName(name);
}

void TessarynButton::keyPressEvent(QKeyEvent* event) {
    // QPushButton handles Space itself, but Enter needs this branch because autoDefault is off.
    // Auto-repeat is ignored so that holding the key presses once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
        event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (isEnabled()) click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

FormSaveButton::FormSaveButton(std::function<void()> onPressed, const QString& label, QWidget* parent)
    : TessarynButton("", std::move(onPressed), label, parent) {
    setIcon(Icons::icon(u"check", Qt::white, 20));
    setIconSize(QSize(20, 20));
    setMinimumWidth(kMinimumWidth);
    TessarynToasts::keepClear(this);
}

CloseButton::CloseButton(std::function<void()> onPressed, QWidget* parent) : IconButton(std::move(onPressed), parent) {
    setIconOnly(Icons::icon(u"close", TessarynColors::icon), tr("Close"));
}
