#pragma once

// Input formatters of the form fields: each turns the value a field is about
// to take (its text and selection, with the value it had) into the value it
// keeps. A field's formatters run as a chain, in order (a filter first).
//
// - BlankSpaceEveryFourDigitsFormatter (card numbers, after a digits filter):
//   a value whose selection base is 0 is kept as it is; otherwise a blank
//   after every fourth character but the last, the cursor at the end.
// - UpperCaseTextFormatter: the text in upper case, the selection kept.
// - ExpiryDateTextFormatter (after a "[0-9/]" filter): "MM/yy" as the user
//   types; the slash stays when the character after it is deleted.
// - FilteringTextInputFormatter: keeps only the characters a pattern allows.
// - InputMaskFormatter: a mask of "X" (one character of [a-zA-Z0-9]) and
//   literal characters. It keeps the characters that fit, position by
//   position, adds a literal when the next character is typed past it, and
//   drops what goes beyond the mask's end.
//
// bindFormatters(field, chain) puts a chain on a QLineEdit: on each user edit
// the chain runs from the previous value and the field takes its result
// (text and cursor), through the field's own editing so undo still works.
// Bind before connecting anything else to the field, and read field->text()
// in textChanged listeners: the formatted text is announced from inside the
// user's edit, whose own announcement (of the text before formatting) ends
// after it.

#include <QRegularExpression>
#include <QString>

#include <memory>
#include <vector>

class QLineEdit;

struct TextEditingValue {
    QString text;
    int selectionBase = 0;
    int selectionExtent = 0;

    // The cursor (a collapsed selection) at the end of text.
    static TextEditingValue atEnd(const QString& text) {
        return {text, static_cast<int>(text.size()), static_cast<int>(text.size())};
    }
    bool operator==(const TextEditingValue&) const = default;
};

class TextInputFormatter {
public:
    virtual ~TextInputFormatter() = default;
    virtual TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                              const TextEditingValue& newValue) const = 0;
};

using FormatterChain = std::vector<std::shared_ptr<const TextInputFormatter>>;

class BlankSpaceEveryFourDigitsFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                      const TextEditingValue& newValue) const override;
};

class UpperCaseTextFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                      const TextEditingValue& newValue) const override;
};

class ExpiryDateTextFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                      const TextEditingValue& newValue) const override;
};

class FilteringTextInputFormatter final : public TextInputFormatter {
public:
    // allowed: matched against each character (UTF-16 code unit) alone.
    explicit FilteringTextInputFormatter(QRegularExpression allowed);
    static std::shared_ptr<const TextInputFormatter> digitsOnly();
    // "[0-9/]", before the expiry date formatter.
    static std::shared_ptr<const TextInputFormatter> expiryDateCharacters();

    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                      const TextEditingValue& newValue) const override;

private:
    QRegularExpression m_allowed;
};

class InputMaskFormatter final : public TextInputFormatter {
public:
    // mask: "X" for one character of [a-zA-Z0-9], any other character a literal.
    explicit InputMaskFormatter(QString mask);

    const QString& mask() const { return m_mask; }
    // How many "X" the mask has.
    int capacity() const { return m_capacity; }

    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                      const TextEditingValue& newValue) const override;

private:
    QString m_mask;
    int m_capacity = 0;
};

class TessarynFormatters {
public:
    // "MM/yy", the expiry dates' format (QDate::toString / fromString).
    static const QString& expiryDateFormat();
    // 36 groups of "XXXX" joined by single blanks (179 characters, 144 key characters).
    static const InputMaskFormatter& totpKeyFormatter();
    // "XXXXXXXX-XXXXXXXX-XXXXXXXX".
    static const InputMaskFormatter& pairingCodeFormatter();
    // The same objects, shared, for a chain.
    static std::shared_ptr<const TextInputFormatter> totpKey();
    static std::shared_ptr<const TextInputFormatter> pairingCode();
};

// Runs the chain in order.
TextEditingValue applyFormatters(const FormatterChain& chain, const TextEditingValue& oldValue,
                                 TextEditingValue newValue);

// Puts the chain on the field (see above). The field's current text is taken
// as the first previous value.
void bindFormatters(QLineEdit* field, FormatterChain chain);
