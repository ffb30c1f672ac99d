// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT

#include "support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using support::loss_transcript;
using support::run;
using support::seed_for_element;
using support::win_transcript;
using support::winning_guesses;

// Each winning_guesses() call plays four games, guesses 1 to 4 on the same seed, and keeps those
// whose output equals the win transcript.
TEST(Draw, exactly_one_guess_wins_and_the_seed_decides_it)
{
    // The last two seeds are the largest signed and unsigned 32-bit values, so the ends of the
    // range are drawn from too.
    for (unsigned seed : {0U, 1U, 2U, 3U, 4U, 5U, 1000U, 86400000U, 0x7fffffffU, 0xffffffffU}) {
        const std::vector<int> winners = winning_guesses(seed);
        EXPECT_EQ(winners.size(), 1U) << "seed " << seed;
        // A second round on the same seed must agree, which would fail if the draw depended on
        // anything left over from earlier games.
        EXPECT_EQ(winning_guesses(seed), winners) << "seed " << seed;
    }
}

TEST(Draw, consumes_exactly_one_random_number)
{
    // Records the number that follows the first draw. play() reseeds with the same 42, so one draw
    // inside it leaves the generator just before `second`; two draws would make the check below
    // see the third number.
    std::srand(42);
    std::rand();
    const int second = std::rand();

    run(42, "1\n");
    EXPECT_EQ(std::rand(), second);
}

TEST(Transcript, failed_output_still_reads_the_guess_and_reports_failure)
{
    // If play() skipped its read once output had failed, the extraction below would yield "3"
    // instead of "rest".
    std::istringstream in("3\nrest");
    // A stream without a buffer is bad from construction, so every write to it fails.
    std::ostream broken(nullptr);
    // The guess is the winning one for this seed, so the 1 comes from the output and not from a
    // loss.
    EXPECT_EQ(play(seed_for_element()[3], in, broken), 1);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "rest");
}

constexpr int no_element = 0;

struct Reading {
    std::string input;
    int read_as;  // a value outside 1 to 4 matches no element
    const char* unread;  // checked only where a number was read
};

// The lowest int is written as a subtraction because 2147483648 does not fit an int. The row with
// '\0' is built from a character list, since a string literal would end at that byte.
const Reading readings[] = {
    {"3\n", 3, "\n"},
    {"3", 3, ""},
    {"  \t3\n", 3, "\n"},
    {"\n\n\n3\n", 3, "\n"},
    {"\r\n\v\f 3\r\n", 3, "\r\n"},
    {"+3\n", 3, "\n"},
    {"0003\n", 3, "\n"},
    {"+003\n", 3, "\n"},
    {"3abc\n", 3, "abc\n"},
    {"3.9\n", 3, ".9\n"},
    {"3,000\n", 3, ",000\n"},
    {"3 4\n", 3, " 4\n"},
    {"3\n1\n", 3, "\n1\n"},
    {"1\n", 1, "\n"},
    {"2\n", 2, "\n"},
    {"4\n", 4, "\n"},
    {"0\n", 0, "\n"},
    {"5\n", 5, "\n"},
    {"-3\n", -3, "\n"},
    {"-0\n", 0, "\n"},
    {"0x3\n", 0, "x3\n"},
    {"2147483647\n", 2147483647, "\n"},
    {"-2147483648\n", -2147483647 - 1, "\n"},
    {"", no_element, nullptr},
    {"   \n\t\n", no_element, nullptr},
    {"abc\n", no_element, nullptr},
    {"three\n", no_element, nullptr},
    {"+\n", no_element, nullptr},
    {"-\n", no_element, nullptr},
    {"+ 3\n", no_element, nullptr},
    {"--3\n", no_element, nullptr},
    {"+-3\n", no_element, nullptr},
    {".3\n", no_element, nullptr},
    {"x3\n", no_element, nullptr},
    {std::string{'\0', '3', '\n'}, no_element, nullptr},
    {"99999999999\n", no_element, nullptr},
    {"2147483648\n", no_element, nullptr},
    {"-2147483649\n", no_element, nullptr},
    // 2^32 + 3 and 2^64 + 3 would read as 3 if the value wrapped.
    {"4294967299\n", no_element, nullptr},
    {"-4294967293\n", no_element, nullptr},
    {"18446744073709551619\n", no_element, nullptr},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Reading.
void PrintTo(const Reading& reading, std::ostream* os)
{
    *os << '"';
    for (const char c : reading.input) {
        switch (c) {
        case '\n': *os << "\\n"; break;
        case '\r': *os << "\\r"; break;
        case '\t': *os << "\\t"; break;
        case '\v': *os << "\\v"; break;
        case '\f': *os << "\\f"; break;
        case '\0': *os << "\\0"; break;
        default: *os << c;
        }
    }
    *os << "\" read as " << reading.read_as;
}

// Each row plays against every element, drawn from a seed that
// seed_for_element() found, which fails when some element is never drawn.
class ReadingRules : public testing::TestWithParam<Reading> {};

// A row read as 3 wins once and loses three times; one read as 5 loses all four games.
TEST_P(ReadingRules, guess_wins_only_against_the_element_it_reads_as)
{
    const Reading& reading = GetParam();
    const auto& seeds = seed_for_element();
    for (int element = 1; element <= 4; ++element) {
        const support::Game game = run(seeds[static_cast<std::size_t>(element)], reading.input);
        const bool should_win = reading.read_as == element;
        EXPECT_EQ(game.output, should_win ? win_transcript() : loss_transcript()) << "against element " << element;
        EXPECT_EQ(game.status, 0) << "against element " << element;
        // For "3 4\n" the leftover is " 4\n": reading stops at the first character that cannot
        // continue the number.
        if (reading.unread != nullptr) {
            EXPECT_EQ(game.unread, reading.unread) << "against element " << element;
        }
    }
}

// Rows are named by their index, so inserting one renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Table, ReadingRules, testing::ValuesIn(readings));

}  // namespace
