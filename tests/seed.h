#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>

// The seed of a run of generated cases: a new one each run unless
// OKMIAR_SEED names one, so that a failure, which prints it, can be repeated.
inline std::uint64_t seed()
{
    if (const char* given = std::getenv("OKMIAR_SEED"))
        return std::strtoull(given, nullptr, 10);
    return std::random_device{}();
}
