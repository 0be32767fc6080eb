#pragma once

// Checks a property over random cases for a bounded time, one seed a case, the first
// MERIVAULT_PROPERTY_SEED (1 by default). MERIVAULT_PROPERTY_SECONDS, when set, is how long each
// property runs; otherwise each names its own time. It stops at the first case that fails, whose
// seed it says (set as MERIVAULT_PROPERTY_SEED, that seed makes the case the first again), and
// prints how many it tried.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

// How long a property runs: MERIVAULT_PROPERTY_SECONDS, or `seconds`.
inline std::chrono::milliseconds RandomCaseTime(int seconds) {
  const char* value = std::getenv("MERIVAULT_PROPERTY_SECONDS");
  return std::chrono::seconds(value != nullptr ? std::atoi(value) : seconds);
}

// Calls checkCase(rng) for one case after another until `time` has passed (one case at least);
// returns how many passed.
template <typename CheckCase>
int ForRandomCases(const char* what, std::chrono::milliseconds time, CheckCase checkCase) {
  const char* firstSeed = std::getenv("MERIVAULT_PROPERTY_SEED");
  const auto until = std::chrono::steady_clock::now() + time;
  const std::uint32_t seed =
      firstSeed != nullptr ? static_cast<std::uint32_t>(std::atoi(firstSeed)) : 1U;
  int cases = 0;
  do {
    const std::uint32_t caseSeed = seed + static_cast<std::uint32_t>(cases);
    std::mt19937 rng(caseSeed);
    checkCase(rng);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << what << ": the case of seed " << caseSeed << " failed";
      return cases;
    }
    ++cases;
  } while (std::chrono::steady_clock::now() < until);
  std::printf("%s: %d random cases passed, seeds %u to %u\n", what, cases, seed,
              seed + static_cast<std::uint32_t>(cases) - 1);
  return cases;
}
