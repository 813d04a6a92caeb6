#pragma once

// The copy and show/hide buttons beside a value.
//
// ClipboardButton: a 20-px copy glyph with the tooltip "Copy " + label, or,
// given a text, a raised button with the glyph and that text. A press hands
// the value to ClipboardStories::storyCopyToClipboard with the sensitive flag
// (set for passwords, codes, card and IBAN numbers, backup and transfer codes;
// clear for web addresses and links); the story's secure clipboard marks and
// clears sensitive values. Its outcome is a success toast label + " copied to
// clipboard" or the error toast "Could not copy content to clipboard.". The
// value itself is never shown, logged or put in a tooltip.
//
// ObscureTextButton: flips the caller's flag (true = hidden) on each press;
// an open eye and "Show " + label while hidden, a crossed eye and "Hide " +
// label while shown. Without a label there is no tooltip, but the button is
// always named for assistive technology. The flag must outlive the button.

#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/widgets/Buttons.h"

#include <QPointer>

#include <optional>

class ClipboardButton : public TessarynButton {
    Q_OBJECT
public:
    // label names the value ("password"); a given text makes a labelled raised button.
    ClipboardButton(QString value, QString label, bool sensitive, std::optional<QString> text = std::nullopt,
                    QWidget* parent = nullptr);

    bool isSensitive() const { return m_sensitive; }
    // A value that changes while the button is shown (a restored password).
    void setValue(QString value) { m_value = std::move(value); }

    // The same copy and toasts without a button (a tap on a card, a shortcut).
    static void copyValue(const QString& value, const QString& label, bool sensitive);

private:
    void copy();

    QString m_value;
    QString m_label;
    bool m_sensitive;
};

class ObscureTextButton : public TessarynButton {
    Q_OBJECT
public:
    ObscureTextButton(ObservableValue<bool>& obscured, int iconSize = 24, QString label = {},
                      QWidget* parent = nullptr);

private:
    void refresh(bool obscured);

    ObservableValue<bool>& m_obscured;
    int m_iconSize;
    QString m_label;
    Subscription m_subscription;
};
