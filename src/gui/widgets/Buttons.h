#pragma once

// The four button styles of the screens, QPushButtons styled by the
// application style sheet through the property "tessarynButton":
//
// | Class                           | Look                                                           |
// |---------------------------------|----------------------------------------------------------------|
// | FilledPurpleButton              | #4D54D1, white 16-px semibold, radius 6, 16 of inner margin     |
// | FilledGreyButton                | #EEEEEE, #111111 16-px semibold, 1-px border #2E3862 at 10 %    |
// | OutlinedTightColoredButton      | #4D54D1 text and 1-px border, 40 high, at least 128 wide, 14 px |
// | OutlinedTightSmallColoredButton | the same colours, 24 high, 12-px semibold                       |
//
// A button built without a press callback is disabled: the purple one at half
// opacity, the grey one unchanged, the outlined ones in the disabled look.
// Space and Enter press a focused button. A button showing only an icon must
// be given a tooltip and an accessible name (setIconOnly).
//
// The label is the screen's own text (tr()); a text from outside goes through
// externalMnemonicSafeText first.

#include <QPushButton>

#include <functional>

class TessarynButton : public QPushButton {
    Q_OBJECT

public:
    // styleName: the value of "tessarynButton" (empty: the theme's raised button).
    TessarynButton(const char* styleName, std::function<void()> onPressed, const QString& label,
                   QWidget* parent = nullptr);

    // A new press callback (none: disabled).
    void setOnPressed(std::function<void()> onPressed);
    bool hasPressCallback() const { return static_cast<bool>(m_onPressed); }
    // Shows the icon alone, named by text for the tooltip and assistive technology.
    void setIconOnly(const QIcon& icon, const QString& name);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onPressed;
};

class FilledPurpleButton : public TessarynButton {
    Q_OBJECT
public:
    FilledPurpleButton(std::function<void()> onPressed, const QString& label, QWidget* parent = nullptr)
        : TessarynButton("filledPurple", std::move(onPressed), label, parent) {}
};

class FilledGreyButton : public TessarynButton {
    Q_OBJECT
public:
    FilledGreyButton(std::function<void()> onPressed, const QString& label, QWidget* parent = nullptr)
        : TessarynButton("filledGrey", std::move(onPressed), label, parent) {}
};

class OutlinedTightColoredButton : public TessarynButton {
    Q_OBJECT
public:
    OutlinedTightColoredButton(std::function<void()> onPressed, const QString& label, QWidget* parent = nullptr)
        : TessarynButton("outlinedTight", std::move(onPressed), label, parent) {}
};

class OutlinedTightSmallColoredButton : public TessarynButton {
    Q_OBJECT
public:
    OutlinedTightSmallColoredButton(std::function<void()> onPressed, const QString& label, QWidget* parent = nullptr)
        : TessarynButton("outlinedTightSmall", std::move(onPressed), label, parent) {}
};

// The submit button of every item form (account, code, card, IBAN, connected
// account): the raised button with a white check mark before its label, at
// least kMinimumWidth wide, centred by the caller under or below the form;
// the toasts keep clear of it (TessarynToasts::keepClear).
class FormSaveButton : public TessarynButton {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 200;
    FormSaveButton(std::function<void()> onPressed, const QString& label, QWidget* parent = nullptr);
};

// A flat icon button (a glyph on no background, 8 around), named for the
// tooltip and assistive technology.
class IconButton : public TessarynButton {
    Q_OBJECT
public:
    IconButton(std::function<void()> onPressed, QWidget* parent = nullptr)
        : TessarynButton("icon", std::move(onPressed), QString(), parent) {}
};

// The one close control of dialogs, sheets and closable pages: a plain ×
// (#323232, 24) as an IconButton, named "Close", at the top right.
class CloseButton : public IconButton {
    Q_OBJECT
public:
    explicit CloseButton(std::function<void()> onPressed, QWidget* parent = nullptr);
};
