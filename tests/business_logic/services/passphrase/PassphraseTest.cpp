/*
 * Checks passphrase generation from the outside, in layers. The word lists come first, pinned by
 * size, end words and hash, and the later tests then use them as their reference for locale
 * lookup, word count and the step from index to word. Those tests split what generate returns on
 * '-', which works because the first test proves that no word holds a hyphen. Where exact words
 * matter, a scripted random source supplies the indexes; the tests on real draws can assert only
 * membership, counts or a statistical fit.
 */
#include "business_logic/services/passphrase/Passphrase.h"

#include "support/TestRandomSources.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <sodium.h>

#include <climits>

namespace {

// The newline stands between words, not after the last one, so hashing a list file that ends in a
// newline gives another digest. Word order and normal form both change the result too.
QString sha256Hex(const QStringList& words) {
    const QByteArray bytes = words.join(u'\n').toUtf8();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
    // The digest is raw bytes without a terminator and may contain zeros, so its length is passed
    // explicitly. toHex writes lowercase, as the expected strings do.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), crypto_hash_sha256_BYTES).toHex());
}

// Makes failure messages readable where two words look alike on screen: a composed é prints as
// "E9", a decomposed one as "65 301". Going through UCS-4 keeps a character outside the 16-bit
// range as one number.
QString codePoints(const QString& word) {
    QStringList parts;
    for (char32_t c : word.toUcs4()) parts << QString::number(c, 16).toUpper();
    return parts.join(u' ');
}

}  // namespace

// Size, ends and checksum (SHA-256 of the words joined by "\n", UTF-8) of every list.
TEST(Passphrase, WordListsAreThePublishedOnes) {
    struct Case {
        const char* key;
        // Compared only up to its own size, so a row may pin fewer leading words: two for ja, one
        // for ko.
        QStringList first;
        QString last;
        const char* sha256;
    };
    // Normal form matters in these literals: the first Korean word is spelled as five separate
    // jamo and the last is decomposed at run time, while the Spanish á is the single code point
    // E1. The two Chinese rows have the same end words, so only the checksum tells them apart
    // here.
    const Case cases[] = {
        {"en", {"abandon", "ability", "able"}, "zoo",
         "187db04a869dd9bc7be80d21a86497d692c0db6abd3aa8cb6be5d618ff757fae"},
        {"fr", {"abaisser", "abandon", "abdiquer"}, "zoologie",
         "a987d13c85916835e44001998f43aa71e1be667bd16fa868823ed7adbaf630ef"},
        {"cs", {"abdikace", "abeceda", "adresa"}, "zvyk",
         "63a3babb46c556473cd58ddf195dcd2a91aff3674a9656efa6e0ad8598875f3e"},
        {"it", {"abaco", "abbaglio", "abbinato"}, "zuppa",
         "ffefe450a4be8015d9c291d6ae305ab7e814e822113fa874268c3074af42b27e"},
        {"ja", {"あいこくしん", "あいさつ"}, "われる",
         "a3c2aa5c689341519e8a579e28d2956910313e372b04cf0f31baef40dc44d69c"},
        {"ko", {QString::fromUcs4(U"\u1100\u1161\u1100\u1167\u11A8")}, QString::fromUtf8("힘껏").normalized(QString::NormalizationForm_D),
         "e7375c57574d3f2db755dedda43ff20d6166e2f0cad4c9618b6f7929b8b39aed"},
        {"pt", {"abacate", "abaixo", "abalar"}, "zumbido",
         "882265ece9ce1178b9fe47463d571dfa399c6fc7cb17895eb2767f1930c945eb"},
        {"es", {QString::fromUcs4(U"\u00E1baco"), "abdomen", "abeja"}, "zurdo",
         "9853830bbcfccfaa4f9185af63bbdfdff9c8f57aa61e14b60e19abd93cdb9166"},
        {"zh", {"的", "一", "是"}, "歇", "106cc8387ac3fc7d44ca1072e30a0b27ed017b1d377501bb909c2833ef60c186"},
        {"zh_TW", {"的", "一", "是"}, "歇", "407312f9014543242bd157c255125a753ac60128fc15883a33b8685a9328b0cc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QStringList& words = Passphrase::wordList(QString::fromLatin1(c.key));
        // Fatal, because the indexing and last() below need a filled list.
        ASSERT_EQ(words.size(), 2048);
        // A set drops duplicates, so 2048 here means that each index has a word of its own.
        // EveryIndexOccurs relies on this when it maps words back to indexes.
        EXPECT_EQ(QSet<QString>(words.begin(), words.end()).size(), 2048);
        for (qsizetype i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(words[i], c.first[i]) << codePoints(words[i]).toStdString();
        }
        EXPECT_EQ(words.last(), c.last) << codePoints(words.last()).toStdString();
        EXPECT_EQ(sha256Hex(words), QLatin1String(c.sha256));
        for (const QString& w : words) {
            ASSERT_FALSE(w.isEmpty());
            // The hyphen is the separator in a generated phrase; a word holding one would be split
            // in two and upset every count made on the phrase.
            ASSERT_FALSE(w.contains(u'-'));
        }
    }
}

TEST(Passphrase, WordListsKeepTheirNormalForms) {
    struct Case {
        const char* key;
        QString::NormalizationForm form;
    };
    const Case cases[] = {{"fr", QString::NormalizationForm_C},
                          {"es", QString::NormalizationForm_C},
                          {"ja", QString::NormalizationForm_D},
                          {"ko", QString::NormalizationForm_D}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A plain ASCII word is the same in both forms, so a list without any accents would pass
        // the equality check below whatever form is asked for. Counting the words that the other
        // form changes shows that the check had something to test.
        int changedByOtherForm = 0;
        for (const QString& w : Passphrase::wordList(QString::fromLatin1(c.key))) {
            ASSERT_EQ(w.normalized(c.form), w) << codePoints(w).toStdString();
            const auto other =
                c.form == QString::NormalizationForm_C ? QString::NormalizationForm_D : QString::NormalizationForm_C;
            if (w.normalized(other) != w) ++changedByOtherForm;
        }
        EXPECT_GT(changedByOtherForm, 0);  // the list does hold accented, voiced or Hangul words
    }
    // The two Chinese lists share their first nine words and part at the tenth.
    const QStringList& simplified = Passphrase::wordList(QStringLiteral("zh_CN"));
    const QStringList& traditional = Passphrase::wordList(QStringLiteral("zh_TW"));
    EXPECT_EQ(simplified.mid(0, 9), traditional.mid(0, 9));
    // Index 9 is also what LocaleSelectsTheList uses to tell the two Chinese lists apart.
    EXPECT_EQ(simplified[9], u"这");
    EXPECT_EQ(traditional[9], u"這");
}

TEST(Passphrase, LocaleSelectsTheList) {
    struct Case {
        const char* locale;
        const char* list;
    };
    // Unknown locales fall back to English. "kok_IN" starts with the letters of the Korean key yet
    // must give English, so matching on the first two letters would fail here; "FR" shows that
    // case counts.
    const Case cases[] = {
        {"fr_FR", "fr"}, {"fr", "fr"},       {"fr_CA", "fr"},    {"fr_CH", "fr"},    {"en_US", "en"},
        {"en", "en"},    {"en_GB", "en"},    {"de_DE", "en"},    {"de", "en"},       {"kok_IN", "en"},
        {"xx", "en"},    {"", "en"},         {"zh_HK", "zh_TW"}, {"zh_MO", "zh_TW"}, {"zh_TW", "zh_TW"},
        {"zh", "zh"},    {"zh_SG", "zh"},    {"zh_CN", "zh"},    {"cs_CZ", "cs"},    {"cs", "cs"},
        {"it_IT", "it"}, {"it_CH", "it"},    {"ja_JP", "ja"},    {"ja", "ja"},       {"ko_KR", "ko"},
        {"pt_BR", "pt"}, {"pt_PT", "pt"},    {"es_ES", "es"},    {"es_MX", "es"},    {"es_VE", "es"},
        // Only the table's locales and the bare list keys select a list: a
        // locale outside the table is taken whole as a key, and is none.
        {"fr_SN", "en"}, {"pt_AO", "en"},    {"FR", "en"},
    };
    // Each list told apart by its first word.
    const QHash<QString, QString> firstWord = {
        {"en", "abandon"}, {"fr", "abaisser"}, {"cs", "abdikace"}, {"it", "abaco"},
        {"ja", "あいこくしん"}, {"ko", QString::fromUcs4(U"\u1100\u1161\u1100\u1167\u11A8")},
        {"pt", "abacate"}, {"es", QString::fromUcs4(U"\u00E1baco")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const QString locale = QString::fromLatin1(c.locale);
        const QStringList& words = Passphrase::wordList(locale);
        const QString list = QString::fromLatin1(c.list);
        // Both Chinese lists start with the same word and have no entry in firstWord, where
        // value() would return an empty string, so the tenth word decides.
        if (list == u"zh" || list == u"zh_TW") {
            EXPECT_EQ(words[9], list == u"zh" ? u"这" : u"這");
        } else {
            EXPECT_EQ(words[0], firstWord.value(list));
        }
        // generate draws from that same list.
        const QStringList drawn = Passphrase::generate(locale, 30).split(u'-');
        // Length 30 gives 18 words, so a draw from the wrong list would pass only if all 18
        // happened to be in this list as well.
        for (const QString& w : drawn) EXPECT_TRUE(words.contains(w)) << w.toStdString();
    }
}

TEST(Passphrase, LengthEquivalentSetsTheWordCount) {
    // Entry length - 1 belongs to that length: length 10 reads index 9 and expects 6 words. The
    // steps are uneven (4 gives 2, 5 gives 3, 6 and 7 give 4).
    const int expected[] = {1, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 7, 8, 9, 9,
                            10, 10, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 17, 17, 18};
    struct Case {
        int length;
        int words;
    };
    std::vector<Case> cases;
    for (int length = 1; length <= 30; ++length) cases.push_back({length, expected[length - 1]});
    // Anything outside 1..30 gets 12 words, the same as lengths 19 and 20. The two int limits
    // would expose arithmetic done on the length before its range is checked.
    for (int length : {0, 31, -1, 100, INT_MIN, INT_MAX}) cases.push_back({length, 12});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(Passphrase::wordCount(c.length), c.words);
        const QString phrase = Passphrase::generate(QStringLiteral("en_US"), c.length);
        EXPECT_EQ(phrase.count(u'-'), c.words - 1);
        EXPECT_EQ(phrase.split(u'-').size(), c.words);
        EXPECT_FALSE(phrase.contains(u' '));
    }
}

// Indexes go straight to the list (0 is the first word) and words may repeat.
TEST(Passphrase, IndexesPickWordsInListOrder) {
    const QStringList& words = Passphrase::wordList(QStringLiteral("en"));
    // Length 10 takes six words, hence six scripted values. They include both ends of the list,
    // and the double 1 must come out as "ability-ability": a generator that redrew repeats would
    // get out of step with the script.
    ScriptedRandomSource source(2048, {0, 2047, 1, 1, 1024, 0});
    EXPECT_EQ(Passphrase::generate(QStringLiteral("en"), 10, source),
              QStringList({"abandon", "zoo", "ability", "ability", words[1024], "abandon"}).join(u'-'));

    // A Japanese passphrase holds its words as stored: voiced kana decomposed.
    const QStringList& japanese = Passphrase::wordList(QStringLiteral("ja_JP"));
    // Looks for the first word with U+3099, the combining voiced sound mark. This depends on the
    // list being decomposed, since in composed kana the mark is not a character of its own.
    std::uint32_t voiced = 0;
    while (!japanese[voiced].contains(QChar(0x3099))) ++voiced;
    ScriptedRandomSource japaneseSource(2048, {voiced, 0});
    const QString phrase = Passphrase::generate(QStringLiteral("ja_JP"), 3, japaneseSource);
    EXPECT_EQ(phrase, japanese[voiced] + u'-' + japanese[0]);
    EXPECT_TRUE(phrase.contains(QChar(0x3099)));
    // Composing would alter the phrase, which proves that it was not composed on the way out.
    EXPECT_NE(phrase.normalized(QString::NormalizationForm_C), phrase);
}

// Over enough real draws every index 0..2047 occurs, and their counts fit the
// uniform distribution.
TEST(Passphrase, EveryIndexOccurs) {
    const QStringList& words = Passphrase::wordList(QStringLiteral("en"));
    // The inverse of the list, word to index; it is complete only because the words are distinct.
    QHash<QString, int> indexOf;
    for (int i = 0; i < words.size(); ++i) indexOf.insert(words[i], i);

    std::vector<std::uint64_t> counts(2048, 0);
    // 3000 x 18 = 54,000 draws: an index is missed with probability about 2048 * e^-26.
    for (int i = 0; i < 3000; ++i) {
        for (const QString& w : Passphrase::generate(QStringLiteral("en_US"), 30).split(u'-')) {
            const auto found = indexOf.constFind(w);
            // Fatal, since the iterator is dereferenced on the next line.
            ASSERT_NE(found, indexOf.cend()) << w.toStdString();
            ++counts[static_cast<std::size_t>(*found)];
        }
    }
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 0u), 0);
    // 2048 possible words leave 2047 degrees of freedom. With 54,000 draws about 26 are expected
    // per word. The draws are real, so this is a statistical bound and not an exact result.
    EXPECT_LT(chiSquareUniform(counts), chiSquareCritical(2047));
}
