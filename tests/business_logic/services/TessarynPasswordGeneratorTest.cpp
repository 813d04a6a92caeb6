#include "business_logic/services/TessarynPasswordGenerator.h"

#include "support/TestRandomSources.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <set>
#include <stdexcept>

namespace {

using Gen = TessarynPasswordGenerator;

const QString kLower = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString kUpper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kDigits = QStringLiteral("1234567890");
const QString kSymbols = QStringLiteral("~!@#$%^&*,=?._+-(){}[]|:;<>/\\");

bool hasAny(const QString& text, QStringView set) {
    for (QChar c : text) {
        if (set.contains(c)) return true;
    }
    return false;
}

std::vector<std::uint32_t> range(std::uint32_t n) {
    std::vector<std::uint32_t> v(n);
    std::iota(v.begin(), v.end(), 0u);
    return v;
}

}  // namespace

TEST(TessarynPasswordGenerator, AlphabetsAndClassesAreExact) {
    EXPECT_EQ(Gen::fullAlphabet.toString(), kLower + kUpper + kDigits + kSymbols);
    EXPECT_EQ(Gen::fullAlphabet.size(), 91);
    EXPECT_EQ(Gen::alphanumericAlphabet.toString(), kLower + kUpper + kDigits);
    EXPECT_EQ(Gen::digitAlphabet, u"1234567890");

    // The symbol class: 30 characters, the alphabet's symbols but '<' and '>', plus £ € °.
    EXPECT_EQ(Gen::symbolClass.size(), 30);
    std::set<char16_t> expected;
    for (QChar c : kSymbols) {
        if (c != u'<' && c != u'>') expected.insert(c.unicode());
    }
    expected.insert({u'£', u'€', u'°'});
    std::set<char16_t> actual;
    for (QChar c : Gen::symbolClass) actual.insert(c.unicode());
    EXPECT_EQ(actual, expected);
}

// Index i of each draw picks the alphabet's i-th character, with the right bound.
TEST(TessarynPasswordGenerator, IndexesPickCharactersInAlphabetOrder) {
    {
        ScriptedRandomSource source(91, range(91));
        EXPECT_EQ(Gen::generateRandomPassword(91, source), Gen::fullAlphabet.toString());
    }
    {
        ScriptedRandomSource source(62, range(62));
        EXPECT_EQ(Gen::generateRandomPasswordWithoutSpecialCharacters(62, source), kLower + kUpper + kDigits);
    }
    {
        // No condition on random strings: only digits, or only letters, come back unchanged.
        ScriptedRandomSource digitsOnly(62, {52, 53, 54, 55, 56, 57, 58, 61});
        EXPECT_EQ(Gen::generateSecureRandomString(8, digitsOnly), u"12345670");
        ScriptedRandomSource lettersOnly(62, {0, 25, 26, 51, 0, 0, 0, 0});
        EXPECT_EQ(Gen::generateSecureRandomString(8, lettersOnly), u"azAZaaaa");
    }
    {
        // Leading zeros are kept.
        ScriptedRandomSource source(10, {9, 9, 0, 1, 2, 3});
        EXPECT_EQ(Gen::generateRandomDigicode(source), u"001234");
    }
}

// A rejected draw is thrown away whole and replaced by a new, complete draw.
TEST(TessarynPasswordGenerator, RejectedDrawsAreRedrawnWhole) {
    struct Case {
        const char* name;
        std::function<QString(RandomSource&)> generate;
        std::uint32_t bound;
        std::vector<std::uint32_t> rejected;  // one whole draw that must be refused
        QString accepted;
    };
    // Indexes in the full alphabet: a=0, Z=51, 1=52, '<'=87, '>'=88, '~'=62, '\'=90.
    const std::vector<std::uint32_t> goodFull = {0, 51, 52, 90, 0, 0, 0, 0};
    const std::vector<std::uint32_t> goodAlnum = {0, 51, 52, 0};
    const Case cases[] = {
        {"only '<' and '>' as symbols", [](RandomSource& s) { return Gen::generateRandomPassword(8, s); }, 91,
         {0, 51, 52, 87, 88, 87, 0, 0}, QStringLiteral("aZ1\\aaaa")},
        {"no lower-case", [](RandomSource& s) { return Gen::generateRandomPassword(8, s); }, 91,
         {26, 51, 52, 62, 26, 26, 26, 26}, QStringLiteral("aZ1\\aaaa")},
        {"no upper-case", [](RandomSource& s) { return Gen::generateRandomPassword(8, s); }, 91,
         {0, 0, 52, 62, 0, 0, 0, 0}, QStringLiteral("aZ1\\aaaa")},
        {"no digit", [](RandomSource& s) { return Gen::generateRandomPassword(8, s); }, 91,
         {0, 51, 51, 62, 0, 0, 0, 0}, QStringLiteral("aZ1\\aaaa")},
        {"no symbol", [](RandomSource& s) { return Gen::generateRandomPassword(8, s); }, 91,
         {0, 51, 52, 53, 0, 0, 0, 0}, QStringLiteral("aZ1\\aaaa")},
        {"alphanumeric without digit",
         [](RandomSource& s) { return Gen::generateRandomPasswordWithoutSpecialCharacters(4, s); }, 62,
         {0, 51, 51, 0}, QStringLiteral("aZ1a")},
        {"alphanumeric without upper-case",
         [](RandomSource& s) { return Gen::generateRandomPasswordWithoutSpecialCharacters(4, s); }, 62,
         {0, 61, 52, 0}, QStringLiteral("aZ1a")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> script = c.rejected;
        const auto& good = c.bound == 91 ? goodFull : goodAlnum;
        script.insert(script.end(), good.begin(), good.end());
        ScriptedRandomSource source(c.bound, script);
        EXPECT_EQ(c.generate(source), c.accepted);
        EXPECT_EQ(source.used(), script.size());
    }
}

TEST(TessarynPasswordGenerator, LengthsNoDrawCanSatisfyFailAtOnce) {
    struct Case {
        const char* name;
        std::function<QString()> generate;
    };
    // A source that must never be asked: the check comes before any draw.
    ScriptedRandomSource never(0, {});
    const Case cases[] = {
        {"password 3", [&] { return Gen::generateRandomPassword(3, never); }},
        {"password 0", [&] { return Gen::generateRandomPassword(0, never); }},
        {"password -5", [&] { return Gen::generateRandomPassword(-5, never); }},
        {"alphanumeric 2", [&] { return Gen::generateRandomPasswordWithoutSpecialCharacters(2, never); }},
        {"alphanumeric 0", [&] { return Gen::generateRandomPasswordWithoutSpecialCharacters(0, never); }},
        {"random string -1", [&] { return Gen::generateSecureRandomString(-1, never); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.generate(), std::invalid_argument);
    }
    EXPECT_EQ(never.used(), 0u);
    EXPECT_EQ(Gen::generateSecureRandomString(0), QString());
}

// Many real draws per operation: length, alphabet, required classes, and every
// character of the alphabet shows up (an off-by-one alphabet would miss one).
TEST(TessarynPasswordGenerator, RealDrawsKeepTheirPromises) {
    struct Case {
        const char* name;
        std::function<QString(int)> generate;
        std::vector<int> lengths;
        QStringView alphabet;
        std::vector<QStringView> required;
        int draws;  // per length
    };
    const Case cases[] = {
        {"password", [](int n) { return Gen::generateRandomPassword(n); }, {4, 8, 16, 18, 30},
         Gen::fullAlphabet, {kLower, kUpper, kDigits, Gen::symbolClass}, 600},
        {"alphanumeric password", [](int n) { return Gen::generateRandomPasswordWithoutSpecialCharacters(n); },
         {3, 8, 30}, Gen::alphanumericAlphabet, {kLower, kUpper, kDigits}, 600},
        {"random string", [](int n) { return Gen::generateSecureRandomString(n); }, {1, 8, 22},
         Gen::alphanumericAlphabet, {}, 600},
        {"digicode", [](int) { return Gen::generateRandomDigicode(); }, {6}, Gen::digitAlphabet, {}, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<char16_t> seen;
        for (int length : c.lengths) {
            for (int i = 0; i < c.draws; ++i) {
                const QString text = c.generate(length);
                ASSERT_EQ(text.size(), length);
                for (QChar ch : text) {
                    ASSERT_TRUE(c.alphabet.contains(ch)) << "length " << length;
                    seen.insert(ch.unicode());
                }
                for (QStringView cls : c.required) ASSERT_TRUE(hasAny(text, cls)) << text.toStdString();
            }
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.alphabet.size()));
    }
}

TEST(TessarynPasswordGenerator, DigicodesMayStartWithZero) {
    int leadingZero = 0;
    for (int i = 0; i < 500; ++i) {
        const QString code = Gen::generateRandomDigicode();
        ASSERT_EQ(code.size(), 6);
        if (code.startsWith(u'0')) ++leadingZero;
    }
    EXPECT_GT(leadingZero, 0);  // about 50 expected; none has probability 1e-23
}

// Character frequencies of unconditioned draws fit the uniform distribution;
// the same test catches a modulo-biased draw.
TEST(TessarynPasswordGenerator, DrawsAreUniformAndTheTestCatchesBias) {
    const auto countCharacters = [](RandomSource& source) {
        std::vector<std::uint64_t> counts(62, 0);
        for (int i = 0; i < 2000; ++i) {
            for (QChar c : Gen::generateSecureRandomString(100, source)) {
                ++counts[static_cast<std::size_t>(Gen::alphanumericAlphabet.indexOf(c))];
            }
        }
        return counts;
    };
    const double critical = chiSquareCritical(61);
    EXPECT_LT(chiSquareUniform(countCharacters(RandomSource::system())), critical);

    ModuloBiasedRandomSource biased;
    EXPECT_GT(chiSquareUniform(countCharacters(biased)), critical);

    std::vector<std::uint64_t> digitCounts(10, 0);
    for (int i = 0; i < 20000; ++i) {
        for (QChar c : Gen::generateRandomDigicode()) ++digitCounts[static_cast<std::size_t>(c.digitValue())];
    }
    EXPECT_LT(chiSquareUniform(digitCounts), chiSquareCritical(9));
}
