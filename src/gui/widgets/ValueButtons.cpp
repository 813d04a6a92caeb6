/*
 * Holds two buttons that act on a value kept beside them. The copy button passes its value to the
 * clipboard story and reports the outcome as a toast. The show/hide button only flips a shared
 * flag, and its look follows from the subscription to that flag, so it also follows changes made
 * elsewhere.
 */
#include "gui/widgets/ValueButtons.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/services/ClipboardStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"

ClipboardButton::ClipboardButton(QString value, QString label, bool sensitive, std::optional<QString> text,
                                 QWidget* parent)
    : TessarynButton(text ? "" : "icon", nullptr, QString(), parent),
      m_value(std::move(value)),
      m_label(std::move(label)),
      m_sensitive(sensitive) {
    // Built from m_label because label has already been moved from. With "password" the
    // untranslated name is "Copy password".
    const QString name = tr("Copy ") + m_label;
    if (text) {
        setText(*text);
        setIcon(Icons::icon(u"content_copy", TessarynColors::onPrimary, 20));
        setIconSize(QSize(20, 20));
        setAccessibleName(name);
    } else {
        setIconOnly(Icons::icon(u"content_copy", TessarynColors::icon, 20), name);
        setIconSize(QSize(20, 20));
    }
    // The lambda reads m_value at the press, so a value given later through setValue is the one
    // copied.
    setOnPressed([this] { copy(); });
}

void ClipboardButton::copy() { copyValue(m_value, m_label, m_sensitive); }

// The label is captured by value because the success callback may run after this call, and the
// caller's string, are gone.
void ClipboardButton::copyValue(const QString& value, const QString& label, bool sensitive) {
    fireAndForget(
        storyInterface<ClipboardStories>().storyCopyToClipboard(
            value, sensitive, [] { TessarynNotifications::error(tr("Could not copy content to clipboard.")); },
            [label] { TessarynNotifications::success(label + tr(" copied to clipboard")); }),
        "storyCopyToClipboard");
}

ObscureTextButton::ObscureTextButton(ObservableValue<bool>& obscured, int iconSize, QString label, QWidget* parent)
    : TessarynButton("icon", nullptr, QString(), parent), m_obscured(obscured), m_iconSize(iconSize),
      m_label(std::move(label)) {
    setIconSize(QSize(m_iconSize, m_iconSize));
    setOnPressed([this] { m_obscured.setValue(!m_obscured.value()); });
    m_subscription = m_obscured.subscribe([this](const bool& value) { refresh(value); });
    // Sets the first icon and name from the flag's present value, without relying on a change to
    // arrive.
    refresh(m_obscured.value());
}

void ObscureTextButton::refresh(bool obscured) {
    setIcon(Icons::icon(obscured ? u"visibility" : u"visibility_off", TessarynColors::icon, m_iconSize));
    if (m_label.isEmpty()) {
        setToolTip(QString());
        setAccessibleName(obscured ? tr("Show") : tr("Hide"));
    } else {
        const QString name = obscured ? tr("Show ") + m_label : tr("Hide ") + m_label;
        setToolTip(name);
        setAccessibleName(name);
    }
}
