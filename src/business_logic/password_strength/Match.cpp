/*
 * Gives the match record its text names, access to its fields by name, and its ordering. field()
 * compares the key with the known names one after the other and wraps the value in a QVariant,
 * while sortMatches puts matches in order of position for the matchers and whoever reads their
 * results.
 */
#include "business_logic/password_strength/Match.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

QString matchPatternName(MatchPattern pattern)
{
    switch (pattern) {
    case MatchPattern::dictionary: return QStringLiteral("dictionary");
    case MatchPattern::spatial: return QStringLiteral("spatial");
    case MatchPattern::repeat: return QStringLiteral("repeat");
    case MatchPattern::sequence: return QStringLiteral("sequence");
    case MatchPattern::regex: return QStringLiteral("regex");
    case MatchPattern::date: return QStringLiteral("date");
    case MatchPattern::bruteforce: return QStringLiteral("bruteforce");
    }
    // Reached just for a value outside the enumeration. The switch has no default label, which
    // lets the compiler warn when a new pattern lacks a name.
    return {};
}

std::optional<QVariant> PasswordMatch::field(const QString& key) const
{
    if (key == u"pattern") return QVariant(matchPatternName(pattern));
    if (key == u"i") return QVariant(i);
    if (key == u"j") return QVariant(j);
    if (key == u"token") return QVariant(token);
    if (key == u"matched_word") return QVariant(matchedWord);
    if (key == u"rank") return QVariant(rank);
    if (key == u"dictionary_name") return QVariant(dictionaryName);
    if (key == u"reversed") return QVariant(reversed);
    if (key == u"l33t") return QVariant(l33t);
    if (key == u"guesses") {
        // An estimate that is not set yields nothing, unlike the plain numbers below, which return
        // their initial 0 when nobody has filled them.
        if (!guesses) return std::nullopt;
        return QVariant(*guesses);
    }
    if (key == u"guesses_log10") return QVariant(guessesLog10);
    if (key == u"base_guesses") return QVariant(baseGuesses);
    if (key == u"repeat_count") return QVariant(repeatCount);
    if (key == u"ascending") return QVariant(ascending);
    if (key == u"regex_name") return QVariant(regexName);
    if (key == u"regex_match") return QVariant(regexMatch);
    if (key == u"year") return QVariant(year);
    if (key == u"month") return QVariant(month);
    if (key == u"day") return QVariant(day);
    if (key == u"separator") return QVariant(separator);
    if (key == u"graph") return QVariant(graph);
    if (key == u"turns") return QVariant(turns);
    if (key == u"shifted_count") return QVariant(shiftedCount);
    if (key == u"uppercase_variations") return QVariant(uppercaseVariations);
    if (key == u"l33t_variations") return QVariant(l33tVariations);
    if (key == u"sub") {
        QVariantMap map;
        // A QVariantMap sorts by key, so the order kept in `sub` is lost here; subDisplay still
        // shows it.
        for (const auto& pair : sub) map.insert(QString(pair.substitute), QString(pair.letter));
        return QVariant(map);
    }
    if (key == u"base_token") return QVariant(baseToken);
    if (key == u"base_matches") {
        QVariantList list;
        // Each base match is copied into a QVariant of its own, which relies on the metatype
        // declared in the header.
        for (const auto& match : baseMatches) list.append(QVariant::fromValue(match));
        return QVariant(list);
    }
    if (key == u"sub_display") return QVariant(subDisplay);
    if (key == u"sequence_name") return QVariant(sequenceName);
    if (key == u"sequence_space") return QVariant(sequenceSpace);
    return std::nullopt;
}

void sortMatches(std::vector<PasswordMatch>& matches)
{
    // Stability matters: matches over the same span keep the order in which they were added, so
    // the order of matchers and dictionaries decides ties.
    std::stable_sort(matches.begin(), matches.end(), [](const PasswordMatch& a, const PasswordMatch& b) {
        return a.i != b.i ? a.i < b.i : a.j < b.j;
    });
}
