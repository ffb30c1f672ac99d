// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <iosfwd>

// Plays one whole game: draws the element from `seed`, writes the board and
// the prompt to `out`, reads one guess from `in` and writes the verdict.
// Returns the exit status: 0, or 1 when `out` failed on the way.
int play(unsigned seed, std::istream& in, std::ostream& out);
