#pragma once

// The ten 2048-word BIP-39 lists, compiled into the program (generated data,
// see tools/extract_bip39_wordlists.py).

#include <string_view>

enum class Bip39Language {
    English,
    French,
    Czech,
    Italian,
    Japanese,
    Korean,
    Portuguese,
    Spanish,
    ChineseSimplified,
    ChineseTraditional,
};

// The words of one list in their published order, UTF-8, joined by '\n'
// (no trailing newline).
std::string_view bip39WordListText(Bip39Language language);
