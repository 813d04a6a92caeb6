#pragma once

// The strength estimator's built-in data: ranked word lists and keyboard graphs,
// compiled into the binary as a compressed resource and built into immutable
// tables at first use (thread-safe; every later call returns the same tables).
//
// Sources (see data/NOTICE.md): the six frequency lists and four graphs of the
// published zxcvbn 4.4.2 data (MIT), a French list derived from a public list of
// common French passwords (CC BY 4.0), and two French keyboard graphs generated
// from the AZERTY rows by the same construction as the published keyboard graphs.

#include "business_logic/password_strength/AdjacencyGraph.h"
#include "business_logic/password_strength/RankedDictionary.h"

class StrengthData {
public:
    // "french_passwords_top20000", then the published lists "passwords",
    // "english_wikipedia", "female_names", "surnames", "us_tv_and_film", "male_names".
    static const RankedDictionaryList& rankedDictionaries();

    // The six published lists alone, in the same order (the published algorithm's data).
    static const RankedDictionaryList& publishedRankedDictionaries();

    // "azertyMac", "azertyPC", then the published "qwerty", "dvorak", "keypad", "mac_keypad".
    static const AdjacencyGraphList& adjacencyGraphs();

    // The four published graphs alone, in the same order.
    static const AdjacencyGraphList& publishedAdjacencyGraphs();

    // One graph by name (any of the six); nullptr for an unknown name.
    static std::shared_ptr<const AdjacencyGraph> graph(QStringView name);
};
