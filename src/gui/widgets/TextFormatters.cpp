/*
 * Rewrites a line edit's text after a user's edit, through a chain of formatters. bindFormatters
 * remembers the last accepted value, builds a proposed one from the field's text and selection,
 * and gives both to applyFormatters, which hands each formatter the result of the one before. A
 * formatter returns a complete new value, text and selection, and keeps no state between calls, so
 * one instance can serve many fields. Text that differs is written back, then the selection is
 * set. The static accessors build their formatter on first use and share it afterwards.
 */
#include "gui/widgets/TextFormatters.h"

#include <QLineEdit>
#include <QObject>
#include <QStringList>

namespace {

constexpr int kTotpGroups = 36;

// ASCII only: QChar's own letter and digit tests would also let in accented letters and digits of
// other scripts.
bool isMaskKeyCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

}  // namespace

// "123456789" becomes "1234 5678 9". Spaces already present are counted like digits, so a
// formatter that removes them, such as digitsOnly, has to come earlier in the chain.
TextEditingValue BlankSpaceEveryFourDigitsFormatter::formatEditUpdate(const TextEditingValue&,
                                                                      const TextEditingValue& newValue) const {
    // With the selection's base at the very start the value passes unchanged; otherwise the cursor
    // is moved to the end.
    if (newValue.selectionBase == 0) return newValue;
    QString result;
    const QString& text = newValue.text;
    result.reserve(text.size() + text.size() / 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        result += text[i];
        const qsizetype count = i + 1;
        // No space after the last group: "12345678" gives "1234 5678". A trailing one would be put
        // back each time the user deleted it.
        if (count % 4 == 0 && count != text.size()) result += QLatin1Char(' ');
    }
    return TextEditingValue::atEnd(result);
}

TextEditingValue UpperCaseTextFormatter::formatEditUpdate(const TextEditingValue&,
                                                          const TextEditingValue& newValue) const {
    // Selection offsets stay valid only if the length is kept ("ß" → "SS" is not).
    const QString upper = newValue.text.toUpper();
    if (upper.size() != newValue.text.size()) return TextEditingValue::atEnd(upper);
    return {upper, newValue.selectionBase, newValue.selectionExtent};
}

// Slashes in the input are dropped and one is put back after the second character. Typing "2"
// after "1" gives "12/", and pasting "1234" gives "12/34".
TextEditingValue ExpiryDateTextFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                           const TextEditingValue& newValue) const {
    const qsizetype oldLength = oldValue.text.size();
    const QString& text = newValue.text;
    const qsizetype newLength = text.size();
    QString result;
    for (qsizetype i = 0; i < newLength; ++i) {
        if (text[i] != QLatin1Char('/')) result += text[i];
        // The length test lets the user delete the slash: from "12/" to "12" the text got shorter
        // and ends at this character, so none is added. When more characters follow, as in "12/3",
        // it is restored.
        if (i % 2 == 1 && !result.contains(QLatin1Char('/')) && (newLength > oldLength || i + 1 != newLength)) {
            result += QLatin1Char('/');
        }
    }
    return TextEditingValue::atEnd(result);
}

FilteringTextInputFormatter::FilteringTextInputFormatter(QRegularExpression allowed) : m_allowed(std::move(allowed)) {}

// The pattern is tested against one character at a time, so it describes a single character and
// not the whole text.
std::shared_ptr<const TextInputFormatter> FilteringTextInputFormatter::digitsOnly() {
    static const auto value =
        std::make_shared<const FilteringTextInputFormatter>(QRegularExpression(QStringLiteral("^[0-9]$")));
    return value;
}

std::shared_ptr<const TextInputFormatter> FilteringTextInputFormatter::expiryDateCharacters() {
    static const auto value =
        std::make_shared<const FilteringTextInputFormatter>(QRegularExpression(QStringLiteral("^[0-9/]$")));
    return value;
}

TextEditingValue FilteringTextInputFormatter::formatEditUpdate(const TextEditingValue&,
                                                               const TextEditingValue& newValue) const {
    TextEditingValue result;
    for (qsizetype i = 0; i < newValue.text.size(); ++i) {
        // The offset becomes the number of characters kept before it: in "1a2" with the cursor at
        // 2, the result is "12" with the cursor at 1.
        if (i == newValue.selectionBase) result.selectionBase = static_cast<int>(result.text.size());
        if (i == newValue.selectionExtent) result.selectionExtent = static_cast<int>(result.text.size());
        const QChar c = newValue.text[i];
        if (m_allowed.match(QString(c)).hasMatch()) result.text += c;
    }
    const int end = static_cast<int>(result.text.size());
    // An offset at the end of the text is not met by the loop, which stops one short of it.
    if (newValue.selectionBase >= newValue.text.size()) result.selectionBase = end;
    if (newValue.selectionExtent >= newValue.text.size()) result.selectionExtent = end;
    return result;
}

InputMaskFormatter::InputMaskFormatter(QString mask) : m_mask(std::move(mask)) {
    // Only the "X" places count, not the literals: "XXXX XXXX" has a capacity of 8.
    m_capacity = static_cast<int>(m_mask.count(QLatin1Char('X')));
}

// Walks the proposed text against the mask from its start: a key character
// fills the next "X" (literals before it are written first), a literal typed
// where the mask has that literal is kept, anything else is dropped, and the
// walk stops at the mask's end. The cursor follows the characters before it.
TextEditingValue InputMaskFormatter::formatEditUpdate(const TextEditingValue&,
                                                      const TextEditingValue& newValue) const {
    const QString& text = newValue.text;
    QString result;
    qsizetype position = 0;  // in the mask
    // -1 means the offset was not reached, either because it lies at the end of the text or
    // because the mask ran out first; both then go to the end of the result.
    int base = -1;
    int extent = -1;
    for (qsizetype i = 0; i < text.size() && position < m_mask.size(); ++i) {
        if (i == newValue.selectionBase) base = static_cast<int>(result.size());
        if (i == newValue.selectionExtent) extent = static_cast<int>(result.size());
        const QChar c = text[i];
        // The test for "X" comes first so that a typed "X" is taken as a key character and not as
        // a literal of the mask.
        if (m_mask[position] != QLatin1Char('X') && c == m_mask[position]) {
            result += c;
            ++position;
            continue;
        }
        if (!isMaskKeyCharacter(c)) continue;
        while (position < m_mask.size() && m_mask[position] != QLatin1Char('X')) result += m_mask[position++];
        // Reached when a mask ends in literals: they have been written, no place is left, and the
        // character is dropped.
        if (position >= m_mask.size()) break;
        result += c;
        ++position;
    }
    const int end = static_cast<int>(result.size());
    return {result, base < 0 ? end : base, extent < 0 ? end : extent};
}

const QString& TessarynFormatters::expiryDateFormat() {
    static const QString value = QStringLiteral("MM/yy");
    return value;
}

// The cast holds because totpKey() creates an InputMaskFormatter; change both together. The
// reference stays valid since the static pointer keeps the object.
const InputMaskFormatter& TessarynFormatters::totpKeyFormatter() { return static_cast<const InputMaskFormatter&>(*totpKey()); }

const InputMaskFormatter& TessarynFormatters::pairingCodeFormatter() {
    return static_cast<const InputMaskFormatter&>(*pairingCode());
}

std::shared_ptr<const TextInputFormatter> TessarynFormatters::totpKey() {
    static const std::shared_ptr<const TextInputFormatter> value = [] {
        QStringList groups;
        // 36 groups of four give 144 key characters, and the 35 spaces between them make the mask
        // 179 long. Anything beyond is dropped.
        for (int i = 0; i < kTotpGroups; ++i) groups.append(QStringLiteral("XXXX"));
        return std::make_shared<const InputMaskFormatter>(groups.join(QLatin1Char(' ')));
    }();
    return value;
}

std::shared_ptr<const TextInputFormatter> TessarynFormatters::pairingCode() {
    static const std::shared_ptr<const TextInputFormatter> value =
        std::make_shared<const InputMaskFormatter>(QStringLiteral("XXXXXXXX-XXXXXXXX-XXXXXXXX"));
    return value;
}

// oldValue is the same for each formatter, the value before the edit, while newValue moves along
// the chain. Order matters: digitsOnly then the four-digit formatter turn "12345 6" into "123456"
// and then "1234 56".
TextEditingValue applyFormatters(const FormatterChain& chain, const TextEditingValue& oldValue,
                                 TextEditingValue newValue) {
    for (const auto& formatter : chain) newValue = formatter->formatEditUpdate(oldValue, newValue);
    return newValue;
}

// The state is held by the connected lambdas and goes away with the field. Texts set by the
// program are recorded here but not formatted, so the caller formats them first.
void bindFormatters(QLineEdit* field, FormatterChain chain) {
    auto previous = std::make_shared<TextEditingValue>(TextEditingValue::atEnd(field->text()));
    auto formatting = std::make_shared<bool>(false);
    // A change made by the program (setText: the field is then unmodified)
    // becomes the next previous value; the user's edits go through the chain.
    QObject::connect(field, &QLineEdit::textChanged, field, [field, previous](const QString&) {
        if (!field->isModified() && field->text() != previous->text) {
            *previous = {field->text(), field->cursorPosition(), field->cursorPosition()};
        }
    });
    QObject::connect(field, &QLineEdit::textEdited, field, [field, previous, formatting, chain = std::move(chain)] {
        // The insert() below emits textEdited again; without this test the chain would run on its
        // own output.
        if (*formatting) return;
        const int cursor = field->cursorPosition();
        int anchor = cursor;
        if (field->hasSelectedText()) {
            // The cursor is one end of the selection and the anchor the other: for 2 to 5 with the
            // cursor at 2, the anchor is 5.
            anchor = field->selectionStart() == cursor ? field->selectionEnd() : field->selectionStart();
        }
        const TextEditingValue proposed{field->text(), anchor, cursor};
        const TextEditingValue result = applyFormatters(chain, *previous, proposed);
        *previous = result;
        if (result.text != proposed.text) {
            // Through the field's own editing (not setText) so the undo stack stays.
            *formatting = true;
            // With everything selected, insert() replaces the whole text, also when the result is
            // empty.
            field->selectAll();
            field->insert(result.text);
            *formatting = false;
        }
        if (result.selectionBase == result.selectionExtent) {
            field->setCursorPosition(result.selectionExtent);
        } else {
            // A negative length keeps the direction: base 5 and extent 2 select three characters
            // backwards and leave the cursor at 2.
            field->setSelection(result.selectionBase, result.selectionExtent - result.selectionBase);
        }
    });
}
