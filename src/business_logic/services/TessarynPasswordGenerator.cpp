/*
 * Builds random texts by drawing characters one at a time from a fixed alphabet through a
 * RandomSource. The two password methods check the length, then draw whole candidates until one
 * holds the required kinds of character; the plain string and the digit code take their first draw
 * as it comes. No state is kept between calls, apart from any the source itself holds.
 */
#include "business_logic/services/TessarynPasswordGenerator.h"

#include <stdexcept>
#include <string>

const QStringView TessarynPasswordGenerator::fullAlphabet =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890~!@#$%^&*,=?._+-(){}[]|:;<>/\\";
const QStringView TessarynPasswordGenerator::alphanumericAlphabet =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
const QStringView TessarynPasswordGenerator::digitAlphabet = u"1234567890";
// Used for testing, not for drawing. As it lacks '<' and '>', a password whose only symbol is '<'
// is drawn again.
const QStringView TessarynPasswordGenerator::symbolClass = u"~^!@#$£€%&°*;,=?:._+-(){}[]|/\\";

namespace {

QString draw(QStringView alphabet, int length, RandomSource& source) {
    QString text;
    text.reserve(length);
    const auto size = static_cast<std::uint32_t>(alphabet.size());
    for (int i = 0; i < length; ++i) {
        const std::uint32_t index = source.uniform(size);
        // The source is supplied by the caller, so its result is checked before it indexes the
        // alphabet; a bad value ends the call instead of reading past the view.
        if (index >= size) {
            throw std::logic_error("The random source returned a value out of range");
        }
        text.append(alphabet[static_cast<qsizetype>(index)]);
    }
    return text;
}

bool isLower(QChar c) { return c >= u'a' && c <= u'z'; }
bool isUpper(QChar c) { return c >= u'A' && c <= u'Z'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isSymbol(QChar c) { return TessarynPasswordGenerator::symbolClass.contains(c); }

bool containsOne(const QString& text, bool (*test)(QChar)) {
    for (const QChar c : text) {
        if (test(c)) return true;
    }
    return false;
}

// Tests in order lower, upper, digit (then symbol); the first failure rejects.
bool accepted(const QString& text, bool withSymbol) {
    return containsOne(text, isLower) && containsOne(text, isUpper) && containsOne(text, isDigit) &&
           (!withSymbol || containsOne(text, isSymbol));
}

// Must run before the drawing loops, whose only other ways out are an accepted text or an
// exception.
void requireLength(int length, int minimum, const char* what) {
    if (length < minimum) {
        throw std::invalid_argument(std::string(what) + " needs a length of at least " + std::to_string(minimum) +
                                    ", got " + std::to_string(length));
    }
}

}  // namespace

QString TessarynPasswordGenerator::generateRandomPassword(int length, RandomSource& source) {
    requireLength(length, minimumPasswordLength, "A password with special characters");
    // Redrawing the whole text keeps every acceptable password equally likely, which patching in a
    // missing character would not. At length 4 about one draw in 16 passes, and longer texts pass
    // more often. There is no limit on attempts, so a source that keeps repeating one index never
    // leaves the loop.
    for (;;) {
        QString text = draw(fullAlphabet, length, source);
        if (accepted(text, true)) return text;
    }
}

QString TessarynPasswordGenerator::generateRandomPasswordWithoutSpecialCharacters(int length, RandomSource& source) {
    requireLength(length, minimumAlphanumericPasswordLength, "A password without special characters");
    for (;;) {
        QString text = draw(alphanumericAlphabet, length, source);
        if (accepted(text, false)) return text;
    }
}

QString TessarynPasswordGenerator::generateSecureRandomString(int length, RandomSource& source) {
    // Length 0 is allowed and gives an empty text without asking the source for a number.
    requireLength(length, 0, "A random string");
    return draw(alphanumericAlphabet, length, source);
}

QString TessarynPasswordGenerator::generateRandomDigicode(RandomSource& source) {
    // The digit alphabet starts at '1' and ends with '0', so index 0 gives '1' and index 9 gives
    // '0'.
    return draw(digitAlphabet, digicodeLength, source);
}
