#pragma once
// What a careless operator or a hostile author does to a file, for the
// fuzz-style tests of its readers: a few edits at random places, each
// cutting a run of bytes out, putting in one of the tokens the reader knows,
// changing one byte, or repeating a piece of the text elsewhere.

#include <cstddef>
#include <random>
#include <span>
#include <string>

namespace orv::fileio::testing {

inline std::string Mutate(std::string text, std::span<const std::string> tokens, std::mt19937& rng, int maxEdits,
                          std::size_t maxCut = 20) {
    const int edits = 1 + int(rng() % unsigned(maxEdits));
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = rng() % text.size();
        switch (rng() % 4) {
        case 0: text.erase(at, 1 + rng() % maxCut); break;
        case 1: text.insert(at, tokens[rng() % tokens.size()]); break;
        case 2: text[at] = char(rng() % 256); break;
        default: text.insert(at, text.substr(rng() % text.size(), rng() % 200)); break;
        }
    }
    return text;
}

}  // namespace orv::fileio::testing
