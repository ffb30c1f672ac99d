// The page's platform glue, as src/main.cpp is a console's: the seed from the
// wall clock, and standard input from the page's terminal, one line at a time
// once Enter is pressed. A page cannot block, so the read awaits the line
// (Asyncify) and the unchanged game waits for it as it would on a console.
#include "game.hpp"

#include <emscripten.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <streambuf>

// Copies up to `size` bytes of the typed input to `buffer` and returns how
// many, awaiting the next line when none is left; 0 at the end of input. The
// page sets Module.nextLine to a function that returns a promise of a line
// with its newline, or of null.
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

// Tells the page that the game has ended, so that it stops taking input.
EM_JS(void, report_end, (int status), { Module.onGameOver(status); });

namespace {

class TerminalInput : public std::streambuf {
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

}  // namespace

int main()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    TerminalInput terminal;
    std::cin.rdbuf(&terminal);  // still tied to std::cout: the prompt shows first
    const int status = play(static_cast<std::uint32_t>(ms.count()), std::cin, std::cout);
    report_end(status);
    return status;
}
