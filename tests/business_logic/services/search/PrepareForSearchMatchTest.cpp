/*
 * Checks the folding that turns text into a search key: case and accents go, and only plain
 * letters, digits and the at sign are left. Each table row is its own test, so one wrong character
 * class does not hide another.
 */
#include "business_logic/services/search/PrepareForSearchMatch.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct FoldCase {
    const char* input;  // UTF-8
    const char* key;
};

// The case as ctest and failure messages name it.
void PrintTo(const FoldCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class PrepareForSearchMatchTest : public testing::TestWithParam<FoldCase> {};

// Both texts are decoded from UTF-8, since the inputs hold accented and non-Latin characters.
TEST_P(PrepareForSearchMatchTest, FoldsToLettersDigitsAndAtSign) {
    EXPECT_EQ(prepareForSearchMatch(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().key));
}

// Each character gives at most one letter: "æ" becomes "a" and "œ" becomes "o", while "ß" has no
// replacement and vanishes. A text with nothing to keep gives an empty key, not an error.
INSTANTIATE_TEST_SUITE_P(
    Table, PrepareForSearchMatchTest,
    testing::Values(
        FoldCase{"", ""},
        FoldCase{"Éric", "eric"},
        FoldCase{"Crème Brûlée", "cremebrulee"},
        // Every folded class, upper and lower case.
        FoldCase{"àâªæáäãåā ÀÂÆÁÄÃÅĀ", "aaaaaaaaaaaaaaaaa"},
        FoldCase{"éèêëęėeē ÉÈÊËĘĖĒ", "eeeeeeeeeeeeeee"},
        FoldCase{"îïìíįī ÎÏÌÍĮĪ", "iiiiiiiiiiii"},
        FoldCase{"ôœºöòóõøoō ÔŒÖÒÓÕØŌ", "oooooooooooooooooo"},
        FoldCase{"ûùüúū ÛÙÜÚŪ", "uuuuuuuuuu"},
        FoldCase{"ÿŸ", "yy"},
        FoldCase{"çćč ÇĆČ", "cccccc"},
        FoldCase{"ñń ÑŃ", "nnnn"},
        // Kept: a to z, 0 to 9 and "@"; everything else dropped.
        FoldCase{"John.Doe@Mail.com", "johndoe@mailcom"},
        FoldCase{"Ma Banque / Compte #2 (2024)!", "mabanquecompte22024"},
        FoldCase{"Straße", "strae"},
        FoldCase{"Привет", ""},
        FoldCase{"  \t-_/\\:;  ", ""},
        FoldCase{"日本 abc 😀 1", "abc1"},
        FoldCase{"https://Example.COM:8443/path?q=1", "httpsexamplecom8443pathq1"}));

}  // namespace
