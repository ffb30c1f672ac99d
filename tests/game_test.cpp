#include "game.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string read_transcript(const char* name)
{
    std::ifstream file(std::string(TRANSCRIPT_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << "missing transcript " << name;
    return {std::istreambuf_iterator<char>(file), {}};
}

const std::string& win_transcript()
{
    static const std::string text = read_transcript("win.txt");
    return text;
}

const std::string& loss_transcript()
{
    static const std::string text = read_transcript("loss.txt");
    return text;
}

struct Game {
    int status;
    std::string output;
    std::string unread;
};

Game run(unsigned seed, const std::string& input)
{
    std::istringstream in(input);
    std::ostringstream out;
    const int status = play(seed, in, out);
    in.clear();
    return {status, out.str(), {std::istreambuf_iterator<char>(in), {}}};
}

bool wins(unsigned seed, const std::string& input)
{
    const Game game = run(seed, input);
    EXPECT_TRUE(game.output == win_transcript() || game.output == loss_transcript())
        << "neither verdict for input \"" << input << "\":\n" << game.output;
    return game.output == win_transcript();
}

// The element a seed picks, found the way a player would: by trying all four.
int element_for(unsigned seed)
{
    int element = 0;
    for (int guess = 1; guess <= 4; ++guess) {
        if (wins(seed, std::to_string(guess) + "\n")) {
            EXPECT_EQ(element, 0) << "seed " << seed << " lets two guesses win";
            element = guess;
        }
    }
    EXPECT_NE(element, 0) << "seed " << seed << " lets no guess win";
    return element;
}

// One seed for each element, so a reading can be checked against all four.
const std::array<unsigned, 5>& seed_for_element()
{
    static const std::array<unsigned, 5> seeds = [] {
        std::array<unsigned, 5> found{};
        for (unsigned seed = 0; seed < 1000; ++seed) {
            const int element = element_for(seed);
            if (found[static_cast<std::size_t>(element)] == 0) {
                found[static_cast<std::size_t>(element)] = seed;
            }
        }
        return found;
    }();
    return seeds;
}

TEST(Draw, exactly_one_guess_wins_and_the_seed_decides_it)
{
    for (unsigned seed : {0U, 1U, 2U, 3U, 4U, 5U, 1000U, 86400000U, 0x7fffffffU, 0xffffffffU}) {
        const int element = element_for(seed);
        EXPECT_GE(element, 1);
        EXPECT_LE(element, 4);
        EXPECT_EQ(element_for(seed), element) << "seed " << seed;
    }
}

TEST(Draw, every_element_is_picked_over_a_range_of_seeds)
{
    std::set<int> picked;
    for (unsigned seed = 0; seed < 200; ++seed) {
        picked.insert(element_for(seed));
    }
    EXPECT_EQ(picked, (std::set<int>{1, 2, 3, 4}));
}

TEST(Draw, consumes_exactly_one_random_number)
{
    std::srand(42);
    std::rand();
    const int second = std::rand();

    run(42, "1\n");
    EXPECT_EQ(std::rand(), second);
}

TEST(Transcript, win_and_loss_are_byte_exact)
{
    const auto& seeds = seed_for_element();
    const Game win = run(seeds[2], "2\n");
    EXPECT_EQ(win.output, win_transcript());
    EXPECT_EQ(win.status, 0);

    const Game loss = run(seeds[2], "3\n");
    EXPECT_EQ(loss.output, loss_transcript());
    EXPECT_EQ(loss.status, 0);
}

TEST(Transcript, failed_output_still_reads_the_guess_and_reports_failure)
{
    std::istringstream in("3\nrest");
    std::ostream broken(nullptr);
    EXPECT_EQ(play(seed_for_element()[3], in, broken), 1);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "rest");
}

constexpr int no_element = 0;

struct Reading {
    std::string input;
    int read_as;         // a value outside 1 to 4 matches no element
    const char* unread;  // checked only where a number was read
};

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
    {std::string("\0" "3\n", 3), no_element, nullptr},
    {"99999999999\n", no_element, nullptr},
    {"2147483648\n", no_element, nullptr},
    {"-2147483649\n", no_element, nullptr},
    // 2^32 + 3 and 2^64 + 3 would read as 3 if the value wrapped.
    {"4294967299\n", no_element, nullptr},
    {"-4294967293\n", no_element, nullptr},
    {"18446744073709551619\n", no_element, nullptr},
};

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

class ReadingRules : public testing::TestWithParam<Reading> {};

TEST_P(ReadingRules, guess_wins_only_against_the_element_it_reads_as)
{
    const Reading& reading = GetParam();
    const auto& seeds = seed_for_element();
    for (int element = 1; element <= 4; ++element) {
        const Game game = run(seeds[static_cast<std::size_t>(element)], reading.input);
        const bool should_win = reading.read_as == element;
        EXPECT_EQ(game.output, should_win ? win_transcript() : loss_transcript())
            << "against element " << element;
        if (reading.unread != nullptr) {
            EXPECT_EQ(game.unread, reading.unread) << "against element " << element;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadingRules, testing::ValuesIn(readings));

}  // namespace
