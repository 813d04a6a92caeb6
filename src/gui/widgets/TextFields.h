#pragma once

// The text inputs of every form.
//
// FreezeSafeTextField: a QLineEdit with the label above it (static), the hint
// inside it, always enabled, "•" as the obscuring character, Qt's own context
// menu. Keyboard type and capitalisation are input-method hints only: nothing
// changes the letters typed (no smart quotes or dashes, which would alter
// passwords). The field stays in the accessibility tree, named by its label.
//
// A field with formatters shows the texts the program gives (the initial text,
// setText) through them too, as if typed.
//
// FreezeSafeTextFormField adds a validator (text → error or none) shown below
// the field in #E53E3E and tied to it for assistive technology, the
// autovalidate mode, a maximum length, a formatter chain (typed and pasted
// text alike), obscuring, and what Enter does: TextInputAction::next moves
// to the next field (creation forms), TextInputAction::done calls the
// submission callback (edition forms). maxLines > 1 makes a multi-line field.
//
// A secret field (TextFieldOptions::secret: passwords, codes, keys, card
// numbers, IBANs) asks the input method for sensitive data without
// prediction (hidden text while obscured); its text never reaches a tooltip
// or an accessible name; while shown in clear, Copy and Cut (keys and context
// menu) go through storyCopyToClipboard as a sensitive copy without a toast,
// and the selection is kept out of the X11 primary selection. The field is
// emptied when it is destroyed.
//
// A one-line field may hold a small button at its end, inside its outline
// (setTrailingWidget: the show/hide eye of passwords): the text stops before
// it, and it stays vertically centred on the line whatever the label above or
// the error below.
//
// Form validates every field it holds, shows each error under its field and
// focuses the first invalid one.

#include "gui/widgets/TextFormatters.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QVBoxLayout;

enum class KeyboardType { text, emailAddress, number, phone, url, visiblePassword, multiline, datetime };
enum class TextCapitalization { none, words, sentences, characters };
enum class TextInputAction { next, done };
enum class AutovalidateMode { disabled, onUserInteraction, always };

struct InputDecoration {
    QString label;
    QString hint;
    QIcon prefixIcon;
};

struct TextFieldOptions {
    QString text;
    InputDecoration decoration;
    bool autofocus = false;
    KeyboardType keyboardType = KeyboardType::text;
    TextCapitalization capitalization = TextCapitalization::none;
    TextInputAction textInputAction = TextInputAction::done;
    bool obscureText = false;
    bool secret = false;
    std::optional<int> maxLength;
    int maxLines = 1;
    FormatterChain formatters;
    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onSubmitted;
    std::function<void()> onTap;
    // One-line fields: a paste (the paste keys, the context menu's Paste, a
    // middle click) hands the pasted text here first; true when it was taken,
    // and then nothing is inserted. Otherwise it is inserted as typed text
    // (through the formatters).
    std::function<bool(const QString&)> onPaste;
    // Form fields only.
    std::function<std::optional<QString>(const QString&)> validator;
    AutovalidateMode autovalidateMode = AutovalidateMode::disabled;
};

class FreezeSafeTextField : public QWidget {
    Q_OBJECT
public:
    explicit FreezeSafeTextField(TextFieldOptions options, QWidget* parent = nullptr);
    ~FreezeSafeTextField() override;

    QString text() const;
    void setText(const QString& text);
    // The editing widget: the QLineEdit, or the QPlainTextEdit of a multi-line field.
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* plainTextEdit() const { return m_plain; }
    QLabel* labelWidget() const { return m_label; }
    void setObscured(bool obscured);
    // Puts widget inside the line's outline, at its end (one-line fields only).
    void setTrailingWidget(QWidget* widget);
    QWidget* trailingWidget() const { return m_trailing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    virtual void onUserChange(const QString& text);
    // A secret field's copy (cut: the selection removed too) through the copy story.
    void copySecretSelection(bool cut);
    // A paste of that text, through onPaste first.
    void pasteText(const QString& text);
    // The menu's Paste through pasteText.
    void replacePasteAction(QMenu* menu);
    void placeTrailing();
    // text through the field's formatters, as if typed into an empty field.
    QString formatted(const QString& text) const;

    TextFieldOptions m_options;
    QVBoxLayout* m_layout;
    QLabel* m_label = nullptr;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_plain = nullptr;
    QPointer<QWidget> m_trailing;
    bool m_shown = false;
};

class FreezeSafeTextFormField : public FreezeSafeTextField {
    Q_OBJECT
public:
    explicit FreezeSafeTextFormField(TextFieldOptions options, QWidget* parent = nullptr);

    // Runs the validator and shows its error (none: hides it); true when valid.
    bool validate();
    std::optional<QString> errorText() const;
    QLabel* errorLabel() const { return m_error; }
    // A text of the screen's own that says what is wrong with the field (the
    // passwords differ, a wait before the next try): under the field where
    // its error goes, in the same look (setFieldErrorLook). The field is
    // outlined in red while one of them shows.
    void addBelowField(QWidget* notice);
    // Outlines the field in red while a notice says what is wrong, whatever its validator says.
    void setErrorOutline(bool outlined);

protected:
    void onUserChange(const QString& text) override;

private:
    void showError(const std::optional<QString>& error);
    void refreshOutline();

    QLabel* m_error;
    bool m_outlined = false;
};

// The one look of a text under a field that tells what is wrong (a field's
// error, a failed check of the field, a wait before the next try): 12-px
// semibold #E53E3E, plain text, wrapped. The style sheet draws it from the
// property "fieldError".
void setFieldErrorLook(QLabel* label);

class Form {
public:
    void add(FreezeSafeTextFormField* field) { m_fields.emplace_back(field); }
    // Validates every field; focuses the first invalid one. True when all are valid.
    bool validate();

private:
    std::vector<QPointer<FreezeSafeTextFormField>> m_fields;
};
