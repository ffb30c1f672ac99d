// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT

#include "game.hpp"

#include <cstdint>
#include <iostream>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <time.h>
#endif

// Milliseconds since the system started, wrapped to 32 bits like GetTickCount.
static std::uint32_t tick_count()
{
#ifdef _WIN32
    return GetTickCount();
#else
    timespec now{};
#ifdef CLOCK_BOOTTIME
    clock_gettime(CLOCK_BOOTTIME, &now);
#else
    clock_gettime(CLOCK_MONOTONIC, &now);
#endif
    const auto ms =
        (static_cast<std::uint64_t>(now.tv_sec) * 1000U) + (static_cast<std::uint64_t>(now.tv_nsec) / 1000000U);
    return static_cast<std::uint32_t>(ms);
#endif
}

int main()
{
    return play(tick_count(), std::cin, std::cout);
}
