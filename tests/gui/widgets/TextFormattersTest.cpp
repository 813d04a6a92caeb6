/*
 * Checks the formatters that rewrite a field's text as it changes, mostly as plain functions from
 * an old and a proposed TextEditingValue to the one kept. typeInto() and deleteLast() play the
 * user's keystrokes on a chain, whose formatters run in order. The last test binds a chain to a
 * real QLineEdit, where typing, pasting and undo pass through Qt.
 */
#include "gui/widgets/TextFormatters.h"

#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Types text into a chain character by character, as a field would propose it.
QString typeInto(const FormatterChain& chain, const QString& start, const QString& typed) {
    TextEditingValue value = TextEditingValue::atEnd(start);
    for (const QChar c : typed) {
        // Each result becomes the old value for the next key, so a separator added by the chain is
        // already there when the next character arrives.
        value = applyFormatters(chain, value, TextEditingValue::atEnd(value.text + c));
    }
    return value.text;
}

QString deleteLast(const FormatterChain& chain, const QString& text) {
    // The old value is what lets a formatter tell a deletion from typing; the shorter text alone
    // would look the same.
    const TextEditingValue old = TextEditingValue::atEnd(text);
    return applyFormatters(chain, old, TextEditingValue::atEnd(text.chopped(1))).text;
}

// The filter runs before the grouping and would otherwise remove the blanks.
const FormatterChain card{FilteringTextInputFormatter::digitsOnly(),
                          std::make_shared<BlankSpaceEveryFourDigitsFormatter>()};
const FormatterChain expiry{FilteringTextInputFormatter::expiryDateCharacters(),
                            std::make_shared<ExpiryDateTextFormatter>()};

TEST(TextFormattersTest, CardNumbersGetABlankAfterEveryFourthDigitButTheLast) {
    // The blank comes with the digit that follows a full group, so eight digits end without one.
    EXPECT_EQ(typeInto(card, QString(), QStringLiteral("12345678")), QStringLiteral("1234 5678"));
    EXPECT_EQ(typeInto(card, QString(), QStringLiteral("1234567812345678")), QStringLiteral("1234 5678 1234 5678"));
    // Pasted at once, letters dropped by the filter.
    const TextEditingValue pasted =
        applyFormatters(card, {}, TextEditingValue::atEnd(QStringLiteral("4970-1234 abcd 5678")));
    // Compares the selection as well: the cursor must stand after the last digit, with the two
    // added blanks counted.
    EXPECT_EQ(pasted, TextEditingValue::atEnd(QStringLiteral("4970 1234 5678")));
    // A selection base at 0 is returned unchanged.
    const TextEditingValue emptied{QString(), 0, 0};
    BlankSpaceEveryFourDigitsFormatter formatter;
    EXPECT_EQ(formatter.formatEditUpdate(TextEditingValue::atEnd(QStringLiteral("1234")), emptied), emptied);
    // Five digits would normally become "1234 5", so an unchanged value shows that the early
    // return was taken.
    const TextEditingValue startSelected{QStringLiteral("12345"), 0, 5};
    EXPECT_EQ(formatter.formatEditUpdate({}, startSelected), startSelected);
}

TEST(TextFormattersTest, ExpiryDatesTakeTheirSlashAsTheUserTypes) {
    // Unlike the card's blank, the slash comes right after the second digit, without waiting for a
    // third.
    EXPECT_EQ(typeInto(expiry, QString(), QStringLiteral("05")), QStringLiteral("05/"));
    EXPECT_EQ(typeInto(expiry, QStringLiteral("05/"), QStringLiteral("27")), QStringLiteral("05/27"));
    EXPECT_EQ(applyFormatters(expiry, {}, TextEditingValue::atEnd(QStringLiteral("0527"))).text, QStringLiteral("05/27"));
    EXPECT_EQ(deleteLast(expiry, QStringLiteral("12/2")), QStringLiteral("12/"));
    // Deleting the slash must not bring it back at once, or the user could never erase past it.
    EXPECT_EQ(deleteLast(expiry, QStringLiteral("12/")), QStringLiteral("12"));
    EXPECT_EQ(applyFormatters(expiry, {}, TextEditingValue::atEnd(QStringLiteral("1a2-2b5"))).text,
              QStringLiteral("12/25"));
    EXPECT_EQ(TessarynFormatters::expiryDateFormat(), QStringLiteral("MM/yy"));
}

TEST(TextFormattersTest, UpperCaseKeepsTheSelection) {
    UpperCaseTextFormatter formatter;
    // The selection from 2 to 5 is kept as it was, and accented letters are raised too.
    EXPECT_EQ(formatter.formatEditUpdate({}, {QStringLiteral("abc-déf"), 2, 5}),
              (TextEditingValue{QStringLiteral("ABC-DÉF"), 2, 5}));
}

TEST(TextFormattersTest, MasksKeepWhatFitsAndRefuseWhatGoesBeyond) {
    const FormatterChain totp{TessarynFormatters::totpKey()};
    // The 144 places form 36 groups of four with 35 blanks between them: 144 + 35 = 179.
    EXPECT_EQ(TessarynFormatters::totpKeyFormatter().mask().size(), 179);
    EXPECT_EQ(TessarynFormatters::totpKeyFormatter().capacity(), 144);
    // The é is refused and takes no place; the blank appears when "1" opens the next group.
    EXPECT_EQ(typeInto(totp, QString(), QStringLiteral("abcdé1")), QStringLiteral("abcd 1"));
    // No literal is added before the next key character comes.
    EXPECT_EQ(typeInto(totp, QString(), QStringLiteral("abcd")), QStringLiteral("abcd"));
    const QString full = applyFormatters(totp, {}, TextEditingValue::atEnd(QString(144, QLatin1Char('A')))).text;
    EXPECT_EQ(full.size(), 179);
    // With every place filled, one more key leaves the text exactly as it was.
    EXPECT_EQ(typeInto(totp, full, QStringLiteral("B")), full);
    const QString pasted =
        applyFormatters(totp, {}, TextEditingValue::atEnd(QString(300, QLatin1Char('z')) + QStringLiteral("éà"))).text;
    // Of 300 letters, the first 144 are kept and spaced; the rest is dropped instead of the whole
    // paste being refused.
    EXPECT_EQ(pasted.size(), 179);
    EXPECT_EQ(pasted.count(QLatin1Char('z')), 144);

    const FormatterChain pairing{TessarynFormatters::pairingCode()};
    EXPECT_EQ(typeInto(pairing, QString(), QStringLiteral("abcdefgh1")), QStringLiteral("abcdefgh-1"));
    // 24 characters fill three groups of eight, and the mask adds the two hyphens.
    const QString code = typeInto(pairing, QString(), QString(24, QLatin1Char('k')));
    EXPECT_EQ(code, QStringLiteral("kkkkkkkk-kkkkkkkk-kkkkkkkk"));
    EXPECT_EQ(typeInto(pairing, code, QStringLiteral("m")), code);
    // Letters of other scripts and symbols never stay.
    EXPECT_EQ(typeInto(pairing, QString(), QStringLiteral("ÀÉ_ж٣1")), QStringLiteral("1"));
    EXPECT_EQ(typeInto(pairing, QString(), QString()), QString());
    // A hyphen typed where the mask has one is kept.
    EXPECT_EQ(typeInto(pairing, QString(), QStringLiteral("abcdefgh-")), QStringLiteral("abcdefgh-"));
}

TEST(TextFormattersTest, TheBinderFormatsTypingAndPastingAndKeepsUndo) {
    QLineEdit field;
    bindFormatters(&field, {TessarynFormatters::pairingCode()});
    guitest::showActive(field, QSize(300, 40));
    QTest::keyClicks(&field, QStringLiteral("abcdefgh1"));
    EXPECT_EQ(field.text(), QStringLiteral("abcdefgh-1"));
    // Nine typed characters and one added hyphen put the cursor at 10, at the end; a binder that
    // ignored the hyphen would leave it one short.
    EXPECT_EQ(field.cursorPosition(), 10);
    // QLineEdit::setText() clears the undo history, so formatted text must be written back in a
    // way that keeps it.
    EXPECT_TRUE(field.isUndoAvailable());
    // Pasting over everything: only what the mask takes stays.
    QApplication::clipboard()->setText(QStringLiteral("éé") + QString(30, QLatin1Char('x')));
    field.selectAll();
    field.paste();
    // The two accented letters are dropped, then 24 of the 30 letters fill the mask.
    EXPECT_EQ(field.text(), QStringLiteral("xxxxxxxx-xxxxxxxx-xxxxxxxx"));
    field.undo();
    // Asks that undo takes the pasted text away, without fixing which earlier text comes back.
    EXPECT_NE(field.text(), QStringLiteral("xxxxxxxx-xxxxxxxx-xxxxxxxx"));
}

}  // namespace
