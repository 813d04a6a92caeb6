/*
 * Picks random words from a built-in list and joins them with hyphens. A locale goes through two
 * tables: the first turns a known locale into a language key, the second turns a key into a list,
 * and English stands in when the second has no match. The tables and the split lists are built on
 * first use and kept until the program ends, so the references handed out stay valid. The number
 * of words comes from a table indexed by password length.
 */
#include "business_logic/services/passphrase/Passphrase.h"

#include "business_logic/services/passphrase/Bip39WordLists.h"

#include <QHash>

#include <array>
#include <optional>
#include <stdexcept>

namespace {

// Known locales. Each maps to its language code, except the Chinese ones,
// which map to the key of the simplified ("zh_CN") or traditional ("zh_TW")
// list. Locales of languages without a list end up with English.
constexpr std::array<const char16_t*, 136> kLocales = {
    u"af_ZA",  u"sq_AL", u"ar_DZ", u"ar_BH", u"ar_EG", u"ar_IQ", u"ar_JO", u"ar_KW", u"ar_LB", u"ar_LY",
    u"ar_MA",  u"ar_OM", u"ar_QA", u"ar_SA", u"ar_SY", u"ar_TN", u"ar_AE", u"ar_YE", u"hy_AM", u"az_AZ",
    u"eu_ES",  u"be_BY", u"bn_IN", u"bs_BA", u"bg_BG", u"ca_ES", u"zh_CN", u"zh_HK", u"zh_MO", u"zh_SG",
    u"zh_TW",  u"hr_HR", u"cs_CZ", u"da_DK", u"nl_BE", u"nl_NL", u"en_AU", u"en_BZ", u"en_CA", u"en_IE",
    u"en_JM",  u"en_NZ", u"en_PH", u"en_ZA", u"en_TT", u"en_VI", u"en_GB", u"en_US", u"en_ZW", u"et_EE",
    u"fo_FO",  u"fi_FI", u"fr_BE", u"fr_CA", u"fr_FR", u"fr_LU", u"fr_MC", u"fr_CH", u"gl_ES", u"ka_GE",
    u"de_AT",  u"de_DE", u"de_LI", u"de_LU", u"de_CH", u"el_GR", u"gu_IN", u"he_IL", u"hi_IN", u"hu_HU",
    u"is_IS",  u"id_ID", u"it_IT", u"it_CH", u"ja_JP", u"kn_IN", u"kk_KZ", u"kok_IN", u"ko_KR", u"lv_LV",
    u"lt_LT",  u"mk_MK", u"ms_BN", u"ms_MY", u"ml_IN", u"mt_MT", u"mr_IN", u"mn_MN", u"se_NO", u"nb_NO",
    u"nn_NO",  u"fa_IR", u"pl_PL", u"pt_BR", u"pt_PT", u"pa_IN", u"ro_RO", u"ru_RU", u"sr_BA", u"sr_CS",
    u"sk_SK",  u"sl_SI", u"es_AR", u"es_BO", u"es_CL", u"es_CO", u"es_CR", u"es_DO", u"es_EC", u"es_SV",
    u"es_GT",  u"es_HN", u"es_MX", u"es_NI", u"es_PA", u"es_PY", u"es_PE", u"es_PR", u"es_ES", u"es_UY",
    u"es_VE",  u"sw_KE", u"sv_FI", u"sv_SE", u"syr_SY", u"ta_IN", u"te_IN", u"th_TH", u"tn_ZA", u"tr_TR",
    u"uk_UA",  u"uz_UZ", u"vi_VN", u"cy_GB", u"xh_ZA", u"zu_ZA",
};

// "fr_CA" gives "fr" and "zh_SG" gives "zh_CN"; "kok_IN" gives "kok", for which listOfLanguageKey
// has no list.
QString languageKeyOfLocaleEntry(const QString& locale) {
    if (locale == u"zh_CN" || locale == u"zh_SG") return QStringLiteral("zh_CN");
    if (locale == u"zh_HK" || locale == u"zh_MO" || locale == u"zh_TW") return QStringLiteral("zh_TW");
    return locale.section(u'_', 0, 0);
}

// Built once, by the first call; concurrent first calls wait for it. The entries of kLocales need
// their terminating null, since fromUtf16 is given no length.
const QHash<QString, QString>& localeToLanguageKey() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> result;
        result.reserve(static_cast<qsizetype>(kLocales.size()));
        for (const char16_t* locale : kLocales) {
            const QString text = QString::fromUtf16(locale);
            result.insert(text, languageKeyOfLocaleEntry(text));
        }
        return result;
    }();
    return table;
}

// The key "zh" can only come from a locale that wordList passes through unchanged, as the locale
// table yields "zh_CN" or "zh_TW" for Chinese.
std::optional<Bip39Language> listOfLanguageKey(const QString& key) {
    static const QHash<QString, Bip39Language> table = {
        {QStringLiteral("en"), Bip39Language::English},
        {QStringLiteral("fr"), Bip39Language::French},
        {QStringLiteral("cs"), Bip39Language::Czech},
        {QStringLiteral("it"), Bip39Language::Italian},
        {QStringLiteral("ja"), Bip39Language::Japanese},
        {QStringLiteral("ko"), Bip39Language::Korean},
        {QStringLiteral("pt"), Bip39Language::Portuguese},
        {QStringLiteral("es"), Bip39Language::Spanish},
        {QStringLiteral("zh"), Bip39Language::ChineseSimplified},
        {QStringLiteral("zh_CN"), Bip39Language::ChineseSimplified},
        {QStringLiteral("zh_TW"), Bip39Language::ChineseTraditional},
    };
    const auto found = table.constFind(key);
    if (found == table.cend()) return std::nullopt;
    return *found;
}

// Must equal the number of Bip39Language values, which listFor counts through from 0 and uses as
// array indexes. A language added to the enumeration without raising this would be read past the
// end of the array.
constexpr int kListCount = 10;

QStringList splitList(Bip39Language language) {
    const std::string_view text = bip39WordListText(language);
    QStringList words = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split(u'\n');
    // split keeps empty pieces, so a trailing newline in the data would give 2049 words and end
    // here. generate relies on the exact count: it draws an index below listSize and does not
    // compare it with the list's own size.
    if (words.size() != static_cast<qsizetype>(Passphrase::listSize)) {
        throw std::logic_error("A built-in word list does not hold 2048 words");
    }
    return words;
}

// The first call splits all ten lists, whichever language is asked for, so one bad list makes the
// call fail for every language. An initialisation that throws is not kept: the next call tries
// again.
const QStringList& listFor(Bip39Language language) {
    static const std::array<QStringList, kListCount> lists = [] {
        std::array<QStringList, kListCount> result;
        for (int i = 0; i < kListCount; ++i) result[static_cast<std::size_t>(i)] = splitList(Bip39Language(i));
        return result;
    }();
    return lists[static_cast<std::size_t>(language)];
}

// Password length equivalent 1..30 -> number of words.
constexpr std::array<int, 30> kWordCounts = {1, 1, 2, 2,  3,  4,  4,  5,  6,  6,  7,  7,  8,  9,  9,
                                             10, 10, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 17, 17, 18};
// Used for lengths outside the table; lengths 19 and 20 give the same count.
constexpr int kDefaultWordCount = 12;

}  // namespace

// A locale missing from the first table is used as a key itself, which is how a bare "fr" reaches
// the French list. An unlisted combination such as "fr_XX" is not shortened to its language: it
// matches no key and gets English.
const QStringList& Passphrase::wordList(const QString& locale) {
    const auto& locales = localeToLanguageKey();
    const auto found = locales.constFind(locale);
    const QString key = found == locales.cend() ? locale : *found;
    return listFor(listOfLanguageKey(key).value_or(Bip39Language::English));
}

int Passphrase::wordCount(int lengthEquivalent) {
    if (lengthEquivalent < 1 || lengthEquivalent > static_cast<int>(kWordCounts.size())) return kDefaultWordCount;
    // Length 1 sits at index 0. Length 16 reads index 15 and gives 10 words, length 30 gives 18; 0
    // and 31 have already been turned away with the default.
    return kWordCounts[static_cast<std::size_t>(lengthEquivalent - 1)];
}

// Each word is drawn on its own, so a word may occur twice. With a uniform source a word carries
// 11 bits: length 16 gives 10 words and so 110 bits.
QString Passphrase::generate(const QString& locale, int lengthEquivalent, RandomSource& source) {
    const QStringList& words = wordList(locale);
    const int count = wordCount(lengthEquivalent);
    QStringList chosen;
    chosen.reserve(count);
    for (int i = 0; i < count; ++i) {
        // 11 bits: 2048 divides every power of two above it, so this draw is exact.
        const std::uint32_t index = source.uniform(listSize);
        // Keeps a source that breaks its contract from causing a read past the list, whose last
        // index is 2047.
        if (index >= listSize) {
            throw std::logic_error("The random source returned a value out of range");
        }
        chosen.append(words[static_cast<qsizetype>(index)]);
    }
    return chosen.join(u'-');
}
