// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT

#pragma once
// What the in-process tests and the fuzzer share: the expected transcripts,
// one game on string streams, and a seed for each element.

#include "game.hpp"

#include <array>
#ifdef _WIN32
#include <filesystem>
#endif
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace support {

inline std::string read_transcript(const std::string& name)
{
    const std::string path = std::string(TRANSCRIPT_DIR) + "/" + name;
#ifdef _WIN32
    // The path is UTF-8, which Windows' narrow calls would read in the ANSI
    // code page: a checkout under a folder named with an accent.
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
#else
    std::ifstream file(path, std::ios::binary);
#endif
    if (!file) {
        throw std::runtime_error("missing transcript " + name);
    }
    return {std::istreambuf_iterator<char>(file), {}};
}

inline const std::string& win_transcript()
{
    static const std::string text = read_transcript("win.txt");
    return text;
}

inline const std::string& loss_transcript()
{
    static const std::string text = read_transcript("loss.txt");
    return text;
}

struct Game {
    int status;
    std::string output;
    std::string unread;
};

inline Game run(unsigned seed, const std::string& input)
{
    std::istringstream in(input);
    std::ostringstream out;
    const int status = play(seed, in, out);
    in.clear();
    return {status, out.str(), {std::istreambuf_iterator<char>(in), {}}};
}

// The guesses of 1 to 4 that win against `seed`, found as a player would.
inline std::vector<int> winning_guesses(unsigned seed)
{
    std::vector<int> winners;
    for (int guess = 1; guess <= 4; ++guess) {
        if (run(seed, std::to_string(guess) + "\n").output == win_transcript()) {
            winners.push_back(guess);
        }
    }
    return winners;
}

// seed_for_element()[e] is a seed that picks element e, for e in 1 to 4.
inline const std::array<unsigned, 5>& seed_for_element()
{
    static const std::array<unsigned, 5> seeds = [] {
        std::array<unsigned, 5> found{};
        std::array<bool, 5> seen{};
        for (unsigned seed = 0; seed < 1000; ++seed) {
            const std::vector<int> winners = winning_guesses(seed);
            if (winners.size() == 1 && !seen[static_cast<std::size_t>(winners[0])]) {
                seen[static_cast<std::size_t>(winners[0])] = true;
                found[static_cast<std::size_t>(winners[0])] = seed;
            }
        }
        for (int element = 1; element <= 4; ++element) {
            if (!seen[static_cast<std::size_t>(element)]) {
                throw std::runtime_error("no seed picks element " + std::to_string(element));
            }
        }
        return found;
    }();
    return seeds;
}

}  // namespace support
