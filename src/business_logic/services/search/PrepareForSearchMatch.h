#pragma once

// The search key of a text: what every search compares, so that typing is
// forgiving. In this order:
//  1. the whole text lower-cased (full Unicode lower-casing);
//  2. accented Latin letters folded to their base letter, one character for one
//     (à â ª æ á ä ã å ā -> a, é è ê ë ę ė ē -> e, î ï ì í į ī -> i,
//      ô œ º ö ò ó õ ø ō -> o, û ù ü ú ū -> u, ÿ -> y, ç ć č -> c, ñ ń -> n);
//  3. every character other than a to z, 0 to 9 and "@" removed (blanks,
//     punctuation, "/", and every other letter such as ß or Cyrillic ones).
// Total: never fails; an unfoldable text gives the empty key.

#include <QString>

QString prepareForSearchMatch(const QString& text);
