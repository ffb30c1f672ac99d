// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// libFuzzer target: any bytes at all on standard input end in exactly the
// win or the loss transcript, and the game wins exactly when the bytes read,
// by the rules below, as the chosen element.

#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Formatted extraction of an int, written out by hand: blanks skipped, a sign
// only when a digit follows, decimal digits up to the first non-digit, and no
// value at all when no digit is found or the number leaves the int range.
std::optional<std::int64_t> read_int(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && is_space(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at + 1 < text.size() && (text[at] == '+' || text[at] == '-') && is_digit(text[at + 1])) {
        negative = text[at] == '-';
        ++at;
    }
    if (at == text.size() || !is_digit(text[at])) {
        return std::nullopt;
    }
    const std::int64_t limit = negative ? 2147483648 : 2147483647;
    std::int64_t value = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > limit) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

void fail(const char* what, const std::string& output)
{
    std::fprintf(stderr, "%s\n%s\n", what, output.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int64_t> guess = read_int(input);
    for (int element = 1; element <= 4; ++element) {
        const support::Game game = support::run(support::seed_for_element()[static_cast<std::size_t>(element)], input);
        const bool won = game.output == support::win_transcript();
        if (!won && game.output != support::loss_transcript()) {
            fail("output is neither verdict:", game.output);
        }
        if (won != (guess == element)) {
            fail(won ? "won, though the input does not read as the element:"
                     : "lost, though the input reads as the element:",
                game.output);
        }
        if (game.status != 0) {
            fail("status is not 0:", game.output);
        }
    }
    return 0;
}
