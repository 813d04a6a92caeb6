#pragma once

// Random passwords and codes. Every character is drawn independently and
// uniformly from its alphabet; the alphabets' order fixes which character an
// index picks, so it must not change.

#include "business_logic/services/RandomSource.h"

#include <QString>
#include <QStringView>

class TessarynPasswordGenerator {
public:
    // a-z, A-Z, "1234567890", "~!@#$%^&*,=?._+-(){}[]|:;<>/" and the backslash (91).
    static const QStringView fullAlphabet;
    // a-z, A-Z, "1234567890" (62).
    static const QStringView alphanumericAlphabet;
    // "1234567890" (10).
    static const QStringView digitAlphabet;
    // The symbols a password must hold one of (30): every symbol of the full
    // alphabet except '<' and '>', plus £, € and ° which it never produces.
    static const QStringView symbolClass;

    static constexpr int minimumPasswordLength = 4;
    static constexpr int minimumAlphanumericPasswordLength = 3;
    static constexpr int digicodeLength = 6;

    // length characters of the full alphabet with at least one lower-case
    // letter, one upper-case letter, one digit and one symbol of symbolClass;
    // a draw that misses one is thrown away whole and drawn again.
    // Throws std::invalid_argument when length < minimumPasswordLength, since
    // no draw could ever be accepted.
    static QString generateRandomPassword(int length, RandomSource& source = RandomSource::system());

    // The same over the alphanumeric alphabet with the first three conditions.
    // Throws std::invalid_argument when length < minimumAlphanumericPasswordLength.
    static QString generateRandomPasswordWithoutSpecialCharacters(int length,
                                                                  RandomSource& source = RandomSource::system());

    // One draw of length alphanumeric characters, no condition.
    // Throws std::invalid_argument when length < 0.
    static QString generateSecureRandomString(int length, RandomSource& source = RandomSource::system());

    // Six digits; leading zeros are kept.
    static QString generateRandomDigicode(RandomSource& source = RandomSource::system());
};
