/*
 * Finds the recognisable patterns in a password: dictionary words typed plainly, backwards or with
 * substitutes, keyboard chains, repeats, character sequences, regular expressions and dates.
 * omnimatch runs the matchers one after the other on the same text and sorts what they return;
 * matches may overlap, and choosing among them is left to the caller. The repeat matcher calls
 * omnimatch again on the repeated unit. Matchers share no mutable state, but they all rely on
 * positions being UTF-16 indexes into the password, so helpers that transform the text must keep
 * its length.
 */
#include "business_logic/password_strength/Matching.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace {

// Both years are included in the accepted range. A number from 100 to 999 is refused as a year, as
// it is neither a two-digit nor a full one.
constexpr int minDateYear = 1000;
constexpr int maxDateYear = 2050;
// The largest distance between neighbouring characters that still counts as a sequence: "afkp",
// with steps of 5, passes and "agms", with steps of 6, does not.
constexpr int maxSequenceDelta = 5;

// Both ends are included: positions 2 and 4 give a token of three characters. The token is cut
// from the password as typed, not from a lower-cased copy.
PasswordMatch makeMatch(MatchPattern pattern, const QString& password, int i, int j)
{
    PasswordMatch match;
    match.pattern = pattern;
    match.i = i;
    match.j = j;
    match.token = password.mid(i, j - i + 1);
    return match;
}

void append(std::vector<PasswordMatch>& to, std::vector<PasswordMatch>&& from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isAsciiLower(QChar c)
{
    return c.unicode() >= u'a' && c.unicode() <= u'z';
}

bool isAsciiUpper(QChar c)
{
    return c.unicode() >= u'A' && c.unicode() <= u'Z';
}

template <typename Predicate>
bool allOf(QStringView text, Predicate predicate)
{
    // An empty text is refused explicitly, because std::all_of is true for an empty range and an
    // empty run of digits would pass as a number.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), predicate);
}

// The characters that end a line in a regular expression's ".": such characters
// never belong to a repeated unit.
bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

// White space as a regular expression's "\s" understands it.
bool isRegexSpace(QChar c)
{
    // The characters are listed instead of asking QChar::isSpace, which differs: it accepts U+0085
    // and refuses U+FEFF.
    const char16_t u = c.unicode();
    switch (u) {
    case u'\t': case u'\n': case 0x0B: case 0x0C: case u'\r': case u' ':
    case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return u >= 0x2000 && u <= 0x200A;
    }
}

bool isDateSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return isRegexSpace(c) || u == u'/' || u == u'\\' || u == u'_' || u == u'.' || u == u'-';
}

// Value of a run of ASCII digits (at most 8 of them here).
int parseDigits(QStringView digits)
{
    int value = 0;
    for (const QChar c : digits) value = value * 10 + (c.unicode() - u'0');
    return value;
}

// The first repetition found from `from` on, as a regular expression "(.+)\1+"
// (greedy) or "(.+?)\1+" (lazy) would find it: the earliest start holding a
// unit followed by at least one copy, the longest (greedy) or shortest (lazy)
// such unit, and as many copies as follow.
struct Repetition {
    int start = -1;
    int unitLength = 0;
    int count = 0;
};

// Tries the starts from left to right and stops at the first one where some unit is followed by
// its copy. Greedy and lazy searches test the same lengths at a start, just in opposite order, so
// both find the same start or both find nothing.
Repetition findRepetition(QStringView text, int from, bool greedy)
{
    const int n = static_cast<int>(text.size());
    for (int start = from; start < n; ++start) {
        int run = 0; // characters from start that a unit may hold
        while (start + run < n && !isLineTerminator(text[start + run])) ++run;
        // A unit and one copy must both fit in what is left, so a unit can take half of it at
        // most.
        const int longest = std::min(run, (n - start) / 2);
        const auto repeatsAt = [&](int length) {
            return text.mid(start, length) == text.mid(start + length, length);
        };
        int unitLength = 0;
        if (greedy) {
            for (int length = longest; length >= 1 && unitLength == 0; --length) {
                if (repeatsAt(length)) unitLength = length;
            }
        } else {
            for (int length = 1; length <= longest && unitLength == 0; ++length) {
                if (repeatsAt(length)) unitLength = length;
            }
        }
        if (unitLength == 0) continue;
        const QStringView unit = text.mid(start, unitLength);
        int count = 1;
        // The length test comes first so that a shortened last piece is not compared. "abababa"
        // gives the unit "ab" three times when lazy, and the last "a" stays outside.
        while (start + (count + 1) * unitLength <= n && text.mid(start + count * unitLength, unitLength) == unit) {
            ++count;
        }
        return {start, unitLength, count};
    }
    return {};
}

// The shortest unit whose copies make up the whole text ("^(.+?)\1+$").
int shortestPeriod(QStringView text)
{
    const int n = static_cast<int>(text.size());
    // For "abcabc" length 1 fails at the "b", length 2 at the first "c", and length 3 fits.
    // Lengths that do not divide the text are skipped, since whole copies must fill it; a text
    // without a shorter period is its own unit.
    for (int length = 1; length <= n / 2; ++length) {
        if (n % length != 0) continue;
        bool periodic = true;
        for (int k = length; k < n && periodic; ++k) periodic = text[k] == text[k - length];
        if (periodic) return length;
    }
    return n;
}

bool isShiftedOnUsLayouts(QChar c)
{
    // Needed for the first character of a chain, which was not reached through a neighbour slot
    // and so has no label telling whether it is shifted.
    static const QString shifted = QStringLiteral("~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?");
    return shifted.contains(c);
}

// Two-digit years are split at 50: 51 becomes 1951, 50 becomes 2050 and 0 becomes 2000. Larger
// numbers pass unchanged.
int twoToFourDigitYear(int year)
{
    if (year > 99) return year;
    if (year > 50) return year + 1900;
    return year + 2000;
}

} // namespace

// The order of the letters fixes the order of the substitution maps, and through it the order of
// l33t matches over one span. "1" and "|" occur under both "i" and "l", and "7" under both "l" and
// "t"; these are the characters that make the maps fork.
const L33tTable& Matching::defaultL33tTable()
{
    static const L33tTable table = [] {
        const std::array<std::pair<char16_t, const char16_t*>, 12> entries{{
            {u'a', u"4@"}, {u'b', u"8"}, {u'c', u"({[<"}, {u'e', u"3"}, {u'g', u"69"}, {u'i', u"1!|"},
            {u'l', u"1|7"}, {u'o', u"0"}, {u's', u"$5"}, {u't', u"+7"}, {u'x', u"%"}, {u'z', u"2"},
        }};
        L33tTable result;
        for (const auto& [letter, substitutes] : entries) {
            L33tTableEntry entry{QChar(letter), {}};
            // Each text ends with a null character, which stops the loop; a letter may have one
            // substitute or several.
            for (const char16_t* c = substitutes; *c; ++c) entry.substitutes.append(QChar(*c));
            result.push_back(entry);
        }
        return result;
    }();
    return table;
}

const RegexTable& Matching::defaultRegexen()
{
    // Accepts 1900 through 2019. The name is part of the contract: the feedback rules compare it
    // to choose the advice about years.
    static const RegexTable table{
        {QStringLiteral("recent_year"), QRegularExpression(QStringLiteral("19\\d\\d|200\\d|201\\d"))},
    };
    return table;
}

// Lower-cases code point by code point and keeps the length. QString::toLower can lengthen a text,
// for instance turning U+0130 into two code units, which would shift every later position away
// from the password's.
QString Matching::toLowerCase(QStringView text)
{
    QString lower(text.size(), Qt::Uninitialized);
    QChar* out = lower.data();
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = text[k];
        // Two surrogates form one character and are lowered together, then the second is skipped.
        // A lone surrogate goes through the single-unit path below.
        if (c.isHighSurrogate() && k + 1 < n && text[k + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text[k + 1]);
            const char32_t lowered = QChar::toLower(code);
            if (QChar::requiresSurrogates(lowered)) {
                out[k] = QChar(QChar::highSurrogate(lowered));
                out[k + 1] = QChar(QChar::lowSurrogate(lowered));
            } else {
                // A lower-case form that needs one unit instead of two would shorten the text, so
                // the pair stays as typed. The single-unit path has the mirrored rule for a form
                // that needs two.
                out[k] = c;
                out[k + 1] = text[k + 1];
            }
            ++k;
            continue;
        }
        const char32_t lowered = QChar::toLower(static_cast<char32_t>(c.unicode()));
        out[k] = QChar::requiresSurrogates(lowered) ? c : QChar(static_cast<char16_t>(lowered));
    }
    return lower;
}

std::vector<PasswordMatch> Matching::omnimatch(const QString& password, const MatchingContext& context)
{
    // Just the beginning of a very long password is examined, which bounds the cost. It is a
    // prefix, so positions still fit the full password, but no match reaches into the rest.
    const QString matched = password.size() > maxMatchedLength ? password.left(maxMatchedLength) : password;
    std::vector<PasswordMatch> matches;
    append(matches, dictionaryMatch(matched, context.dictionaries));
    append(matches, reverseDictionaryMatch(matched, context.dictionaries));
    append(matches, l33tMatch(matched, context.dictionaries, context.l33tTable));
    append(matches, spatialMatch(matched, context.graphs));
    append(matches, repeatMatch(matched, context));
    append(matches, sequenceMatch(matched));
    append(matches, regexMatch(matched, context.regexen));
    append(matches, dateMatch(matched, context.referenceYear));
    // The sort is stable, so the order of the calls above decides between matches over the same
    // span, a plain dictionary match coming before a reversed one.
    sortMatches(matches);
    return matches;
}

// Reports each listed word found at each position, including words inside longer ones: with "pass"
// and "password" both listed, "password" gives two matches at position 0. Case is ignored by
// searching the lower-cased text, whose indexes are the same as the password's.
std::vector<PasswordMatch> Matching::dictionaryMatch(const QString& password, const RankedDictionaryList& dictionaries)
{
    std::vector<PasswordMatch> matches;
    const QString lower = toLowerCase(password);
    const int n = static_cast<int>(password.size());
    for (const auto& dictionary : dictionaries) {
        for (int i = 0; i < n; ++i) {
            // Read on from i while some word starts with the text read.
            auto range = dictionary->allWords();
            for (int j = i; j < n && dictionary->extend(range, lower[j].unicode()); ++j) {
                const int rank = dictionary->rankOfPrefix(range);
                // The text read so far begins some word without being one itself; reading on may
                // still complete it.
                if (rank == 0) continue;
                PasswordMatch match = makeMatch(MatchPattern::dictionary, password, i, j);
                match.matchedWord = lower.mid(i, j - i + 1);
                match.rank = rank;
                match.dictionaryName = dictionary->name();
                matches.push_back(std::move(match));
            }
        }
    }
    // The matches were gathered dictionary by dictionary. The stable sort orders them by position
    // and keeps the dictionary order among equal spans.
    sortMatches(matches);
    return matches;
}

// Turns the password around, searches it as plain text, then maps the results back. The matched
// word stays in its dictionary spelling while the token returns to what was typed. A palindrome is
// found by this search as well as the plain one.
std::vector<PasswordMatch> Matching::reverseDictionaryMatch(const QString& password,
                                                            const RankedDictionaryList& dictionaries)
{
    QString reversed = password;
    std::reverse(reversed.begin(), reversed.end());
    std::vector<PasswordMatch> matches = dictionaryMatch(reversed, dictionaries);
    const int n = static_cast<int>(password.size());
    for (auto& match : matches) {
        std::reverse(match.token.begin(), match.token.end());
        match.reversed = true;
        // Both ends are computed from the old values before either is replaced. In "1drow" the
        // reversed text "word1" holds "word" at 0 to 3; with n = 5 this becomes 1 to 4, where
        // "drow" stands.
        const int i = n - 1 - match.j;
        const int j = n - 1 - match.i;
        match.i = i;
        match.j = j;
    }
    sortMatches(matches);
    return matches;
}

L33tTable Matching::relevantL33tSubtable(const QString& password, const L33tTable& table)
{
    L33tTable subtable;
    for (const auto& entry : table) {
        L33tTableEntry relevant{entry.letter, {}};
        for (const QChar substitute : entry.substitutes) {
            if (password.contains(substitute)) relevant.substitutes.append(substitute);
        }
        // Letters without a usable substitute must be dropped: enumerateL33tSubs would find
        // nothing to extend for such an entry and lose the lists built so far.
        if (!relevant.substitutes.isEmpty()) subtable.push_back(std::move(relevant));
    }
    return subtable;
}

// Builds the lists letter by letter, extending every list so far with each substitute of the
// current letter. A negative limit means no cap.
std::vector<L33tSubstitutionMap> Matching::enumerateL33tSubs(const L33tTable& table, int limit)
{
    // Each list reads every substitute as one letter; a substitute shared by two
    // letters (e.g. "1" for "i" and "l") forks the lists.
    std::vector<L33tSubstitutionMap> subs(1);
    for (const auto& entry : table) {
        std::vector<L33tSubstitutionMap> next;
        // A list takes one substitute for this letter at a time. When both "4" and "@" are
        // present, one list reads "4" as "a" and another reads "@" as "a", each leaving the other
        // character as typed.
        for (const QChar substitute : entry.substitutes) {
            for (const auto& sub : subs) {
                const auto taken = std::find_if(sub.begin(), sub.end(), [&](const L33tSubstitution& pair) {
                    return pair.substitute == substitute;
                });
                if (taken == sub.end()) {
                    L33tSubstitutionMap extended = sub;
                    extended.push_back({substitute, entry.letter});
                    next.push_back(std::move(extended));
                } else {
                    // The fork keeps the existing reading and adds a copy with the new one. With
                    // "1" alone in the password, the letter "i" gives {1 -> i}; the letter "l"
                    // then keeps that list and adds {1 -> l}.
                    L33tSubstitutionMap alternative = sub;
                    alternative.erase(alternative.begin() + (taken - sub.begin()));
                    alternative.push_back({substitute, entry.letter});
                    next.push_back(sub);
                    next.push_back(std::move(alternative));
                }
            }
        }
        // Drop the lists equal, pair for pair and in order, to an earlier one.
        std::vector<L33tSubstitutionMap> deduplicated;
        QSet<QString> seen;
        for (auto& sub : next) {
            // Two characters per pair make the label unambiguous, and lists holding the same pairs
            // in a different order count as different.
            QString label;
            for (const auto& pair : sub) {
                label.append(pair.substitute);
                label.append(pair.letter);
            }
            if (seen.contains(label)) continue;
            seen.insert(label);
            deduplicated.push_back(std::move(sub));
        }
        // Cutting after each letter, not just at the end, also bounds the lists that the next
        // letter has to extend.
        if (limit >= 0 && deduplicated.size() > static_cast<std::size_t>(limit)) {
            deduplicated.resize(static_cast<std::size_t>(limit));
        }
        subs = std::move(deduplicated);
    }
    return subs;
}

QString Matching::translate(QStringView text, const L33tSubstitutionMap& map)
{
    QString translated = text.toString();
    for (QChar& c : translated) {
        for (const auto& pair : map) {
            if (pair.substitute == c) {
                c = pair.letter;
                // The first pair for a character wins. Stopping here also keeps the new letter
                // from being translated a second time by a later pair.
                break;
            }
        }
    }
    return translated;
}

namespace {

// One reading of a substitute character inside a dictionary hit: the letter it
// was read as, or a null character when it was left as typed.
struct SubstituteReading {
    QChar substitute;
    QChar letter;
};

// A word found in some reading of the password.
struct L33tHit {
    int i;
    int j;
    std::size_t dictionary;
    int rank;
    QString word;
    std::vector<SubstituteReading> readings; // one per distinct substitute in the window
};

QChar lowerLetter(QChar letter)
{
    return Matching::toLowerCase(QStringView(&letter, 1)).front();
}

// A null letter means the substitute was left as typed, and it agrees just with a map that has no
// pair for it. Substitutes outside the word are not in the readings and therefore do not restrict
// the map.
bool mapReadsAs(const L33tSubstitutionMap& map, const std::vector<SubstituteReading>& readings)
{
    for (const auto& reading : readings) {
        const auto pair = std::find_if(map.begin(), map.end(),
                                       [&](const L33tSubstitution& p) { return p.substitute == reading.substitute; });
        const QChar letter = pair == map.end() ? QChar() : pair->letter;
        if (letter != reading.letter) return false;
    }
    return true;
}

} // namespace

std::vector<PasswordMatch> Matching::l33tMatch(const QString& password, const RankedDictionaryList& dictionaries,
                                               const L33tTable& table)
{
    // Each substitution map reads the password one way; a word is reported once
    // per map whose reading of the password contains it. Rather than searching
    // every reading, the dictionaries are walked once over all readings at once
    // (a substitute branches into each letter it may stand for, or stays as
    // typed), and each word found is then given to the maps that read it so.
    std::vector<PasswordMatch> matches;
    const L33tTable subtable = relevantL33tSubtable(password, table);
    const std::vector<L33tSubstitutionMap> maps = enumerateL33tSubs(subtable);
    // An empty table yields one empty map, so the first map tells whether there is anything to
    // substitute.
    if (maps.empty() || maps.front().empty()) return matches; // the password holds no substitute at all

    // The letters each substitute may stand for.
    QHash<QChar, QList<QChar>> lettersOf;
    // Turns the table around, from letter to substitutes into substitute to letters, since the
    // walk meets the typed character first.
    for (const auto& entry : subtable) {
        for (const QChar substitute : entry.substitutes) {
            auto& letters = lettersOf[substitute];
            if (!letters.contains(entry.letter)) letters.append(entry.letter);
        }
    }

    const QString lower = toLowerCase(password);
    const int n = static_cast<int>(password.size());
    std::vector<L33tHit> hits;
    // Works as a stack shared by the whole walk: it holds the readings chosen on the current path
    // and is empty again before the next start position.
    std::vector<SubstituteReading> readings;
    for (std::size_t d = 0; d < dictionaries.size(); ++d) {
        const RankedDictionary& dictionary = *dictionaries[d];
        for (int i = 0; i < n; ++i) {
            // Depth-first over the readings of password[i..], while some word
            // starts with the text read.
            const auto walk = [&](const auto& self, int j, RankedDictionary::PrefixRange range) -> void {
                if (j >= n) return;
                const QChar typed = password[j];
                // `read` is the character of this reading, lower-cased.
                const auto step = [&](QChar read) {
                    auto next = range;
                    // This is what keeps the branching small: a reading is given up as soon as no
                    // word in the dictionary begins with it, however many readings remain.
                    if (!dictionary.extend(next, read.unicode())) return;
                    if (const int rank = dictionary.rankOfPrefix(next)) {
                        L33tSubstitutionMap reading;
                        for (const auto& r : readings) {
                            // Substitutes left as typed are omitted, so translate() does not touch
                            // them.
                            if (!r.letter.isNull()) reading.push_back({r.substitute, r.letter});
                        }
                        const QString token = password.mid(i, j - i + 1);
                        QString word = toLowerCase(translate(token, reading));
                        // A word read without any substitution is a plain dictionary match.
                        if (word != toLowerCase(token)) hits.push_back({i, j, d, rank, std::move(word), readings});
                    }
                    // The walk goes on after a hit too, because a longer word may begin with this
                    // one.
                    self(self, j + 1, next);
                };
                const auto letters = lettersOf.constFind(typed);
                if (letters == lettersOf.constEnd()) {
                    step(lower[j]);
                    return;
                }
                const auto earlier = std::find_if(readings.begin(), readings.end(), [&](const SubstituteReading& r) {
                    return r.substitute == typed;
                });
                if (earlier != readings.end()) {
                    // A map reads every occurrence of a substitute the same way.
                    step(earlier->letter.isNull() ? lower[j] : lowerLetter(earlier->letter));
                    return;
                }
                // The substitute is seen for the first time on this path. It is tried as typed,
                // then as each possible letter, in the same stack entry; the deeper calls remove
                // what they add, so back() is this entry again after each step.
                readings.push_back({typed, QChar()});
                step(lower[j]);
                for (const QChar letter : *letters) {
                    readings.back().letter = letter;
                    step(lowerLetter(letter));
                }
                readings.pop_back();
            };
            walk(walk, i, dictionary.allWords());
        }
    }

    struct Found {
        std::size_t hit;
        std::size_t map;
    };
    std::vector<Found> found;
    for (std::size_t h = 0; h < hits.size(); ++h) {
        if (hits[h].j == hits[h].i) continue; // a single substituted character ("4" for "a") is noise
        // One hit can serve several maps. In "p4ssw0rd1" the maps differ in reading "1" as "i" or
        // "l", which lies outside "p4ssw0rd", so if "password" is listed it is reported once for
        // each of them.
        for (std::size_t m = 0; m < maps.size(); ++m) {
            if (mapReadsAs(maps[m], hits[h].readings)) found.push_back({h, m});
        }
    }
    // The order of a search map by map: by position, then map, then dictionary.
    std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
        const L33tHit& x = hits[a.hit];
        const L33tHit& y = hits[b.hit];
        if (x.i != y.i) return x.i < y.i;
        if (x.j != y.j) return x.j < y.j;
        if (a.map != b.map) return a.map < b.map;
        // No ties remain: over one span a map reads each substitute in one way and so accepts at
        // most one hit per dictionary. That is why an unstable sort gives a fixed order, and why
        // sortMatches is not needed afterwards.
        return x.dictionary < y.dictionary;
    });
    for (const auto& [h, m] : found) {
        const L33tHit& hit = hits[h];
        PasswordMatch match = makeMatch(MatchPattern::dictionary, password, hit.i, hit.j);
        match.matchedWord = hit.word;
        match.rank = hit.rank;
        match.dictionaryName = dictionaries[hit.dictionary]->name();
        match.l33t = true;
        QStringList display;
        for (const auto& pair : maps[m]) {
            // A map covers substitutes from the whole password, and those missing from this token
            // are left out. The token "p4ssw0rd" keeps 4 and 0, shown as "4 -> a, 0 -> o".
            if (!match.token.contains(pair.substitute)) continue;
            match.sub.push_back(pair);
            display.append(QString(pair.substitute) + QStringLiteral(" -> ") + pair.letter);
        }
        match.subDisplay = display.join(u", ");
        matches.push_back(std::move(match));
    }
    return matches;
}

std::vector<PasswordMatch> Matching::spatialMatch(const QString& password, const AdjacencyGraphList& graphs)
{
    std::vector<PasswordMatch> matches;
    for (const auto& graph : graphs) append(matches, spatialMatchHelper(password, *graph));
    sortMatches(matches);
    return matches;
}

// Follows a chain from key to neighbouring key, starting at i and growing j until the next
// character is not a neighbour. Turns are changes of slot index, so "qwerty" on a qwerty graph
// runs in one direction and has 1 turn.
std::vector<PasswordMatch> Matching::spatialMatchHelper(const QString& password, const AdjacencyGraph& graph)
{
    std::vector<PasswordMatch> matches;
    const int n = static_cast<int>(password.size());
    // Only the US layouts count a shifted first character; on the others the
    // first key of a chain is never counted as shifted.
    const bool usLayout = graph.name() == u"qwerty" || graph.name() == u"dvorak";
    int i = 0;
    while (i < n - 1) {
        int j = i + 1;
        int lastDirection = -1;
        int turns = 0;
        int shiftedCount = usLayout && isShiftedOnUsLayouts(password[i]) ? 1 : 0;
        for (;;) {
            // The lookup is made before j is compared with n, which is fine because j - 1 is still
            // inside the password. A character that is no key of the graph gives a null pointer
            // and ends the chain.
            const AdjacencyGraph::Slots* adjacents = graph.neighbours(password[j - 1]);
            bool found = false;
            if (j < n && adjacents) {
                const QChar current = password[j];
                for (int direction = 0; direction < adjacents->size(); ++direction) {
                    const QString& label = adjacents->at(direction);
                    const qsizetype position = label.indexOf(current);
                    if (label.isEmpty() || position < 0) continue;
                    found = true;
                    if (position == 1) ++shiftedCount; // the key's shifted character
                    if (lastDirection != direction) {
                        ++turns; // the first step counts as a turn too
                        lastDirection = direction;
                    }
                    break;
                }
            }
            if (found) {
                ++j;
                continue;
            }
            // The chain covers i through j - 1, so this asks for at least three keys; two
            // neighbouring keys alone are not reported.
            if (j - i > 2) {
                PasswordMatch match = makeMatch(MatchPattern::spatial, password, i, j - 1);
                match.graph = graph.name();
                match.turns = turns;
                match.shiftedCount = shiftedCount;
                matches.push_back(std::move(match));
            }
            // The next chain starts at the character that broke this one, so chains within a graph
            // do not overlap.
            i = j;
            break;
        }
    }
    return matches;
}

// Takes the repetitions from left to right without overlap, comparing a long-unit and a short-unit
// search at each step and keeping the one that covers more characters.
std::vector<PasswordMatch> Matching::repeatMatch(const QString& password, const MatchingContext& context)
{
    std::vector<PasswordMatch> matches;
    const int n = static_cast<int>(password.size());
    int position = 0;
    while (position < n) {
        const Repetition greedy = findRepetition(password, position, true);
        if (greedy.start < 0) break;
        // Needs no check of its own, since a greedy result guarantees a lazy one at the same
        // start.
        const Repetition lazy = findRepetition(password, position, false);
        const int greedyLength = greedy.unitLength * greedy.count;
        const int lazyLength = lazy.unitLength * lazy.count;
        int start = 0;
        int length = 0;
        QString unit;
        // In "aabaabaabaab" the lazy search sees "aa", 2 characters, while the greedy one covers
        // all 12 with the unit "aabaab". That unit is itself a repeat, so the shortest period
        // reduces it to "aab", giving a count of 4. On a tie, as in "aaaa", the lazy unit "a" is
        // used.
        if (greedyLength > lazyLength) {
            start = greedy.start;
            length = greedyLength;
            const QStringView text = QStringView(password).mid(start, length);
            unit = text.left(shortestPeriod(text)).toString();
        } else {
            start = lazy.start;
            length = lazyLength;
            unit = password.mid(start, lazy.unitLength);
        }
        PasswordMatch match = makeMatch(MatchPattern::repeat, password, start, start + length - 1);
        match.baseToken = unit;
        if (context.baseSequenceSearch) {
            // The recursion ends because a unit is at most half as long as the text it was found
            // in. Without a search function in the context, no analysis of the unit is made and
            // baseGuesses stays 0.
            BaseSequence base = context.baseSequenceSearch(unit, omnimatch(unit, context));
            match.baseGuesses = base.guesses;
            match.baseMatches = std::move(base.sequence);
        }
        // The division leaves no remainder, as the covered length is a whole number of units in
        // both branches.
        match.repeatCount = length / static_cast<int>(unit.size());
        position = match.j + 1;
        matches.push_back(std::move(match));
    }
    return matches;
}

// Splits the password into runs with a constant difference between neighbouring code units and
// reports the runs that are long and tight enough.
std::vector<PasswordMatch> Matching::sequenceMatch(const QString& password)
{
    std::vector<PasswordMatch> matches;
    const int n = static_cast<int>(password.size());
    // The first difference below reads the second character, so shorter passwords must leave here.
    if (n <= 1) return matches;
    const auto close = [&](int i, int j, int delta) {
        const int size = std::abs(delta);
        // Two characters suffice when they are direct neighbours, as in "ab"; with larger steps
        // three are needed, so "ac" is refused and "ace" accepted.
        if (!(j - i > 1 || size == 1)) return;
        // A step of 0 is the same character repeated, which belongs to the repeat matcher.
        if (size == 0 || size > maxSequenceDelta) return;
        PasswordMatch match = makeMatch(MatchPattern::sequence, password, i, j);
        if (allOf(match.token, isAsciiLower)) {
            match.sequenceName = QStringLiteral("lower");
            match.sequenceSpace = 26;
        } else if (allOf(match.token, isAsciiUpper)) {
            match.sequenceName = QStringLiteral("upper");
            match.sequenceSpace = 26;
        } else if (allOf(match.token, isAsciiDigit)) {
            match.sequenceName = QStringLiteral("digits");
            match.sequenceSpace = 10;
        } else {
            // Also covers ASCII runs that leave one class, such as "yz{".
            match.sequenceName = QStringLiteral("unicode");
            match.sequenceSpace = 26;
        }
        match.ascending = delta > 0;
        matches.push_back(std::move(match));
    };
    int i = 0;
    int runDelta = password[1].unicode() - password[0].unicode();
    for (int k = 1; k < n; ++k) {
        const int delta = password[k].unicode() - password[k - 1].unicode();
        if (delta == runDelta) continue;
        const int j = k - 1;
        close(i, j, runDelta);
        // The new run starts at the last character of the old one, so they share it. In "abc975"
        // the run "abc" closes at position 2, the jump from "c" to "9" is dropped as two
        // characters with a large step, and "975" follows with a step of -2.
        i = j;
        runDelta = delta;
    }
    // The loop closes a run when the step changes, so the last run has to be closed here.
    close(i, n - 1, runDelta);
    return matches;
}

std::vector<PasswordMatch> Matching::regexMatch(const QString& password, const RegexTable& regexen)
{
    std::vector<PasswordMatch> matches;
    if (regexen.empty()) return matches;
    // The expression engine refuses text that is not valid UTF-16: lone
    // surrogates are searched as U+FFFD, which keeps every position.
    QString searched = password;
    for (qsizetype k = 0; k < searched.size(); ++k) {
        const QChar c = searched[k];
        if (c.isHighSurrogate() && k + 1 < searched.size() && searched[k + 1].isLowSurrogate()) {
            ++k;
        } else if (c.isSurrogate()) {
            searched[k] = QChar::ReplacementCharacter;
        }
    }
    for (const auto& [name, expression] : regexen) {
        auto found = expression.globalMatch(searched);
        while (found.hasNext()) {
            const QRegularExpressionMatch occurrence = found.next();
            // An expression may match an empty text, which would put the end before the start.
            if (occurrence.capturedLength(0) == 0) continue;
            const int start = static_cast<int>(occurrence.capturedStart(0));
            // Cut from the password and not from the searched copy, so that the token keeps the
            // characters as typed.
            PasswordMatch match = makeMatch(MatchPattern::regex, password, start,
                                            start + static_cast<int>(occurrence.capturedLength(0)) - 1);
            match.regexName = name;
            match.regexMatch = match.token;
            matches.push_back(std::move(match));
        }
    }
    sortMatches(matches);
    return matches;
}

// Day first is preferred: 3 and 4 mean day 3 of month 4. The order is turned around when that
// fails, so 4 and 25 give day 25 of month 4.
std::optional<DayMonth> Matching::mapIntsToDm(int first, int second)
{
    if (first >= 1 && first <= 31 && second >= 1 && second <= 12) return DayMonth{first, second};
    if (second >= 1 && second <= 31 && first >= 1 && first <= 12) return DayMonth{second, first};
    return std::nullopt;
}

// Decides which of three numbers is the year, then leaves the other two to mapIntsToDm. The year
// is sought at either end, so the middle number has to be a day or a month.
std::optional<DayMonthYear> Matching::mapIntsToDmy(int first, int second, int third)
{
    if (second > 31 || second <= 0) return std::nullopt;
    int over31 = 0;
    int over12 = 0;
    int under1 = 0;
    for (const int value : {first, second, third}) {
        if ((value > 99 && value < minDateYear) || value > maxDateYear) return std::nullopt;
        if (value > 31) ++over31;
        if (value > 12) ++over12;
        if (value <= 0) ++under1;
    }
    // Two numbers above 31 leave no room for a day and a month, three above 12 leave no month, and
    // one zero at most is tolerated, as a year written "00".
    if (over31 >= 2 || over12 == 3 || under1 >= 2) return std::nullopt;

    // Year last, then year first.
    const std::array<std::array<int, 3>, 2> splits{{{third, first, second}, {first, second, third}}};
    for (const auto& [year, x, y] : splits) {
        if (year >= minDateYear && year <= maxDateYear) {
            const auto dm = mapIntsToDm(x, y);
            // A full year settles the matter: when the other two numbers make no day and month,
            // the date is refused instead of trying a two-digit reading.
            if (!dm) return std::nullopt;
            return DayMonthYear{dm->day, dm->month, year};
        }
    }
    // Both ends are at most 99 here. For 91, 13, 5 the year 5 fails because 91 is no day or month;
    // the year 91 leaves 13 and 5, giving day 13 of month 5 in 1991.
    for (const auto& [year, x, y] : splits) {
        if (const auto dm = mapIntsToDm(x, y)) return DayMonthYear{dm->day, dm->month, twoToFourDigitYear(year)};
    }
    return std::nullopt;
}

// Collects candidates in two passes, runs of digits and separated dates, then removes those
// covered by a wider one. The reference year matters just for digit runs, where several splits can
// be valid.
std::vector<PasswordMatch> Matching::dateMatch(const QString& password, int referenceYear)
{
    // Cut points splitting an undelimited run of 4 to 8 digits into three numbers.
    static const std::array<std::vector<std::pair<int, int>>, 9> dateSplits{{
        {},
        {},
        {},
        {},
        {{1, 2}, {2, 3}},
        {{1, 3}, {2, 3}},
        {{1, 2}, {2, 4}, {4, 5}},
        {{1, 3}, {2, 3}, {4, 5}, {4, 6}},
        {{2, 4}, {4, 6}},
    }};
    std::vector<PasswordMatch> matches;
    const int n = static_cast<int>(password.size());
    const QStringView text(password);

    // Without separator: 4 ("1191") to 8 ("11111991") digits.
    for (int i = 0; i + 3 < n; ++i) {
        for (int j = i + 3; j <= i + 7 && j < n; ++j) {
            const QStringView token = text.mid(i, j - i + 1);
            if (!allOf(token, isAsciiDigit)) continue;
            std::optional<DayMonthYear> best;
            int bestDistance = 0;
            // The token length picks the splits, and the loop bound of 8 digits keeps the index
            // inside the array.
            for (const auto& [k, l] : dateSplits[static_cast<std::size_t>(token.size())]) {
                const auto dmy = mapIntsToDmy(parseDigits(token.left(k)), parseDigits(token.mid(k, l - k)),
                                              parseDigits(token.mid(l)));
                if (!dmy) continue;
                const int distance = std::abs(dmy->year - referenceYear);
                // The year closest to the reference wins, and the earlier split on a tie. "1191"
                // reads as 1/1/1991 or 11/9/2001; with a reference of 2020 the distances are 29
                // and 19, so 2001 is chosen.
                if (!best || distance < bestDistance) {
                    best = dmy;
                    bestDistance = distance;
                }
            }
            if (!best) continue;
            PasswordMatch match = makeMatch(MatchPattern::date, password, i, j);
            match.year = best->year;
            match.month = best->month;
            match.day = best->day;
            matches.push_back(std::move(match));
        }
    }

    // With separator: 6 ("1/1/91") to 10 ("11/11/1991") characters, the same
    // separator twice between 1-4, 1-2 and 1-4 digits.
    for (int i = 0; i + 5 < n; ++i) {
        for (int j = i + 5; j <= i + 9 && j < n; ++j) {
            const QStringView token = text.mid(i, j - i + 1);
            const int size = static_cast<int>(token.size());
            int first = 0;
            while (first < size && first < 4 && isAsciiDigit(token[first])) ++first;
            // The digit loop stops at four, so a fifth digit would stand where the separator
            // belongs and the token is refused.
            if (first == 0 || first >= size || !isDateSeparator(token[first])) continue;
            const QChar separator = token[first];
            int second = first + 1;
            while (second < size && second - first - 1 < 2 && isAsciiDigit(token[second])) ++second;
            const int secondLength = second - first - 1;
            // The second separator must equal the first, so "1/1-91" is no date.
            if (secondLength == 0 || second >= size || token[second] != separator) continue;
            const int thirdLength = size - second - 1;
            if (thirdLength < 1 || thirdLength > 4 || !allOf(token.mid(second + 1), isAsciiDigit)) continue;
            const auto dmy = mapIntsToDmy(parseDigits(token.left(first)), parseDigits(token.mid(first + 1, secondLength)),
                                          parseDigits(token.mid(second + 1)));
            if (!dmy) continue;
            PasswordMatch match = makeMatch(MatchPattern::date, password, i, j);
            match.separator = QString(separator);
            match.year = dmy->year;
            match.month = dmy->month;
            match.day = dmy->day;
            matches.push_back(std::move(match));
        }
    }

    // Drop the dates lying inside another date ("15_06_04" inside "2015_06_04").
    std::vector<PasswordMatch> kept;
    for (std::size_t m = 0; m < matches.size(); ++m) {
        bool inside = false;
        for (std::size_t other = 0; other < matches.size() && !inside; ++other) {
            // Two candidates cannot share the same span, as each pass visits a span once and just
            // one of them contains separators. A pair of matches can therefore not remove each
            // other.
            inside = other != m && matches[other].i <= matches[m].i && matches[other].j >= matches[m].j;
        }
        if (!inside) kept.push_back(matches[m]);
    }
    // The candidates come pass by pass, with digit runs ahead of separated dates, so they still
    // need ordering by position.
    sortMatches(kept);
    return kept;
}
