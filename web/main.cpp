// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// The page's platform glue, as src/main.cpp is a console's: the seed from the
// wall clock (or the one the page was handed), standard output to the page's
// text, and standard input from its field, one line at a time once Enter is
// pressed. A page cannot block, so the
// read awaits the line (Asyncify) and the unchanged game waits for it as it
// would on a console. Its own streams, not std::cin and std::cout, keep the C
// library's files, and their code, out of the page.
#include "game.hpp"

#include <emscripten.h>

#include <chrono>
#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>

// The page's JavaScript, which clang-format would take for C++.
// clang-format off

// Copies up to `size` bytes of the typed input to `buffer` and returns how
// many, awaiting more when none is left; 0 at the end of input. The page sets
// Module.nextLine to a function that returns a promise of the next piece of
// input (a line with its newline, or text that Ctrl-D pushed), or of null.
EM_ASYNC_JS(int, read_typed, (char* buffer, int size), {
    if (!Module.unread || Module.unread.length === 0) {
        const line = await Module.nextLine();
        if (line === null) {
            return 0;
        }
        Module.unread = new TextEncoder().encode(line);
    }
    const taken = Module.unread.subarray(0, size);
    HEAPU8.set(taken, buffer);
    Module.unread = Module.unread.subarray(taken.length);
    return taken.length;
});

// Hands the page the bytes the game wrote, to draw them.
EM_JS(void, show, (const char* bytes, int size), {
    Module.show(HEAPU8.slice(bytes, bytes + size));
});

// The seed the page was handed (Module.seed, a 32-bit count), as tests hand
// play() theirs, or -1 when it was handed none.
EM_JS(double, handed_seed, (), {
    const seed = Module.seed;
    return Number.isInteger(seed) && seed >= 0 && seed < 4294967296 ? seed : -1;
});

// Tells the page that the game has ended, so that it stops taking input.
EM_JS(void, report_end, (int status), { Module.onGameOver(status); });

// clang-format on

namespace {

class PageInput : public std::streambuf {
    char buffer_[4096]{};

protected:
    int_type underflow() override
    {
        const int got = read_typed(buffer_, static_cast<int>(sizeof buffer_));
        if (got <= 0) {
            return traits_type::eof();
        }
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(buffer_[0]);
    }
};

// Buffered as a console's stream is: what the game flushes (every line end,
// and the prompt before the read) reaches the page at once.
class PageOutput : public std::streambuf {
    char buffer_[4096]{};

public:
    PageOutput() { setp(buffer_, buffer_ + sizeof buffer_); }

protected:
    int sync() override
    {
        show(pbase(), static_cast<int>(pptr() - pbase()));
        setp(buffer_, buffer_ + sizeof buffer_);
        return 0;
    }

    int_type overflow(int_type c) override
    {
        sync();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            sputc(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }
};

}  // namespace

int main()
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    const double handed = handed_seed();
    const auto seed = handed >= 0 ? static_cast<std::uint32_t>(handed) : static_cast<std::uint32_t>(ms.count());
    PageInput page_in;
    PageOutput page_out;
    std::istream in(&page_in);
    std::ostream out(&page_out);
    in.tie(&out);  // as std::cin is tied to std::cout: the prompt shows first
    const int status = play(seed, in, out);
    out.flush();
    report_end(status);
    return status;
}
