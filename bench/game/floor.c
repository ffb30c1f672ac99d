// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT

/* The floor for one game: the same bytes with raw write(2) and read(2), no
 * stdio and no C++ runtime. Only the benchmark builds it. */
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void say(const char* text)
{
    (void)!write(STDOUT_FILENO, text, strlen(text));
}

int main(void)
{
    struct timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    srand((unsigned)(now.tv_sec * 1000 + now.tv_nsec / 1000000));
    const int element = rand() % 4 + 1;

    say("(1) Earth\n(2) Fire\n(3) Water\n(4) Wind\n\n\n"
        "Welcome to the Kestrane game.\n"
        "Your job is to guess what element I'm thinking of.\n"
        "Use the numbers 1, 2, 3 and 4 to place your guess.\n\n"
        "Enter your guess :");

    char line[64] = {0};
    (void)!read(STDIN_FILENO, line, sizeof line - 1);
    say("\n");
    if (atoi(line) == element) {
        say("NOOOOOOOO.....How could possibly have known what element I had?\n"
            "***Buildings crashing, people screaming, blooding flying everywhere***.\n\n"
            "Congratulations, you have won.\n\n");
    } else {
        say("HAHAHA....you have guessed the wrong element...now you have made me\n"
            "all powerful. I will kill everyone!!!! I WILL DESTROY THE WORLD!!!!!\n\n"
            "You have lost.\n\n");
    }
    return 0;
}
