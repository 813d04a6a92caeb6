/*
 * Turns embedded Qt resources into ranked word lists and adjacency graphs and hands them out as
 * shared immutable tables. Two function-local statics hold the results, one for the dictionaries
 * and one for the graphs, so either set is loaded at its first request without the other. In both
 * sets the full list puts the French entries first and then reuses the objects of the published
 * list. A resource that cannot be opened, or a graph that is absent or malformed, raises
 * std::logic_error; the static then stays uninitialised and the next call tries again.
 */
#include "business_logic/password_strength/StrengthData.h"

#include "business_logic/services/foundation/Json.h"

#include <QFile>

#include <stdexcept>

namespace {

// Resource paths; the files are produced by tools/strength-data/generate.sh.
constexpr auto kDataPrefix = ":/password_strength/";

const char* const kFrenchList = "french_passwords_top20000";
const char* const kPublishedLists[] = {
    "passwords", "english_wikipedia", "female_names", "surnames", "us_tv_and_film", "male_names",
};
const char* const kFrenchGraphs[] = {"azertyMac", "azertyPC"};
const char* const kPublishedGraphs[] = {"qwerty", "dvorak", "keypad", "mac_keypad"};

QByteArray readResource(const QString& fileName)
{
    QFile file(QString::fromLatin1(kDataPrefix) + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // The resource is linked into every binary: a missing one is a build fault.
        throw std::logic_error("strength estimator data missing: " + fileName.toStdString());
    }
    return file.readAll();
}

// One lower-case word per line, most common first.
std::shared_ptr<const RankedDictionary> loadList(const char* name)
{
    const QString text = QString::fromUtf8(readResource(QString::fromLatin1(name) + QStringLiteral(".txt")));
    // A word's position here becomes its rank, so the line order of the file matters. Empty parts
    // are dropped before ranks are given: "a", a blank line, then "b" yields ranks 1 and 2.
    QStringList words = text.split(u'\n', Qt::SkipEmptyParts);
    return std::make_shared<const RankedDictionary>(QString::fromLatin1(name), words);
}

struct Dictionaries {
    RankedDictionaryList all;
    RankedDictionaryList published;
};

const Dictionaries& dictionaries()
{
    static const Dictionaries instance = [] {
        Dictionaries d;
        d.all.push_back(loadList(kFrenchList));
        for (const char* name : kPublishedLists) {
            d.published.push_back(loadList(name));
        }
        // Copies shared pointers, not dictionaries, so both lists refer to the same word trees;
        // the French list stays at index 0.
        d.all.insert(d.all.end(), d.published.begin(), d.published.end());
        return d;
    }();
    return instance;
}

std::shared_ptr<const AdjacencyGraph> buildGraph(const char* name, const Json& json)
{
    const auto found = json.find(name);
    if (found == json.end() || !found->is_object()) {
        throw std::logic_error(std::string("strength estimator graph missing: ") + name);
    }
    QHash<QChar, AdjacencyGraph::Slots> adjacency;
    for (const auto& [key, slotsJson] : found->items()) {
        const QString character = QString::fromStdString(key);
        // The size counts UTF-16 code units, because the key has to fit one QChar; a character
        // needing a surrogate pair is refused.
        if (character.size() != 1 || !slotsJson.is_array()) {
            throw std::logic_error(std::string("strength estimator graph malformed: ") + name);
        }
        AdjacencyGraph::Slots neighbourSlots;
        for (const Json& slot : slotsJson) {
            // A slot that is not a string, such as null, is kept as a null QString so that the
            // slots after it keep their index.
            neighbourSlots.append(slot.is_string() ? QString::fromStdString(slot.get<std::string>()) : QString());
        }
        adjacency.insert(character.front(), neighbourSlots);
    }
    return std::make_shared<const AdjacencyGraph>(QString::fromLatin1(name), std::move(adjacency));
}

struct Graphs {
    AdjacencyGraphList all;
    AdjacencyGraphList published;
};

const Graphs& graphs()
{
    static const Graphs instance = [] {
        const QByteArray text = readResource(QStringLiteral("adjacency_graphs.json"));
        // The view borrows the bytes of text, which therefore has to outlive the parsing.
        const Json json = parseJson(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        Graphs g;
        for (const char* name : kFrenchGraphs) {
            g.all.push_back(buildGraph(name, json));
        }
        for (const char* name : kPublishedGraphs) {
            g.published.push_back(buildGraph(name, json));
        }
        g.all.insert(g.all.end(), g.published.begin(), g.published.end());
        return g;
    }();
    return instance;
}

}  // namespace

const RankedDictionaryList& StrengthData::rankedDictionaries()
{
    return dictionaries().all;
}

const RankedDictionaryList& StrengthData::publishedRankedDictionaries()
{
    return dictionaries().published;
}

const AdjacencyGraphList& StrengthData::adjacencyGraphs()
{
    return graphs().all;
}

const AdjacencyGraphList& StrengthData::publishedAdjacencyGraphs()
{
    return graphs().published;
}

std::shared_ptr<const AdjacencyGraph> StrengthData::graph(QStringView name)
{
    // Compares names exactly, case included, and searches the full set, so the French graphs are
    // found too.
    for (const auto& graph : graphs().all) {
        if (graph->name() == name) return graph;
    }
    return nullptr;
}
