#pragma once

// Checks a property of one part over random cases for a bounded time: MERIVAULT_PART_SECONDS
// (3 by default), from seed MERIVAULT_PROPERTY_SEED (1 by default), one seed a case. It stops
// at the first case that fails, which its seed reproduces, and prints how many it tried.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

template <typename CheckCase>
int ForRandomCases(const char* what, CheckCase checkCase) {
  const char* seconds = std::getenv("MERIVAULT_PART_SECONDS");
  const char* firstSeed = std::getenv("MERIVAULT_PROPERTY_SEED");
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 3);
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
