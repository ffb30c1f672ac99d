// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT

#include "game.hpp"

#include <cstdlib>
#include <istream>
#include <ostream>

int play(unsigned seed, std::istream& in, std::ostream& out)
{
    std::srand(seed);
    const int element = (std::rand() % 4) + 1;

    out << "(1) Earth" << std::endl;
    out << "(2) Fire" << std::endl;
    out << "(3) Water" << std::endl;
    out << "(4) Wind" << std::endl << std::endl << std::endl;
    out << "Welcome to the Kestrane game." << std::endl;
    out << "Your job is to guess what element I'm thinking of." << std::endl;
    out << "Use the numbers 1, 2, 3 and 4 to place your guess." << std::endl;
    out << std::endl;
    out << "Enter your guess :";

    // 0 names no element, and a failed read leaves 0 or a clamped extreme,
    // so nothing but a correctly read 1 to 4 can ever match.
    int guess = 0;
    in >> guess;

    out << std::endl;
    if (guess == element) {
        out << "NOOOOOOOO.....How could possibly have known what element I had?" << std::endl;
        out << "***Buildings crashing, people screaming, blooding flying everywhere***." << std::endl << std::endl;
        out << "Congratulations, you have won." << std::endl << std::endl;
    } else {
        out << "HAHAHA....you have guessed the wrong element...now you have made me" << std::endl;
        out << "all powerful. I will kill everyone!!!! I WILL DESTROY THE WORLD!!!!!" << std::endl << std::endl;
        out << "You have lost." << std::endl << std::endl;
    }

    // A transcript that never reached anyone must not look like success.
    return out ? 0 : 1;
}
