#pragma once

// Random sources for the generator tests: a scripted one that replays given
// values, a deliberately biased one, and a chi-square check of counts.

#include "business_logic/services/RandomSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

// Replays the given values in order; every draw must ask for expectedBound.
class ScriptedRandomSource final : public RandomSource {
public:
    ScriptedRandomSource(std::uint32_t expectedBound, std::vector<std::uint32_t> values)
        : bound(expectedBound), script(std::move(values)) {}

    std::uint32_t uniform(std::uint32_t upperBound) override {
        EXPECT_EQ(upperBound, bound);
        if (next >= script.size()) throw std::out_of_range("scripted random source exhausted");
        return script[next++];
    }

    std::size_t used() const { return next; }

private:
    std::uint32_t bound;
    std::vector<std::uint32_t> script;
    std::size_t next = 0;
};

// The classic faulty draw: one random byte reduced modulo the bound, which
// favours the first (256 % bound) values. Seeded, so the test is repeatable.
class ModuloBiasedRandomSource final : public RandomSource {
public:
    std::uint32_t uniform(std::uint32_t upperBound) override {
        return static_cast<std::uint32_t>(engine() & 0xFFu) % upperBound;
    }

private:
    std::mt19937 engine{20261214};
};

// Pearson's chi-square statistic of counts against the uniform distribution.
inline double chiSquareUniform(const std::vector<std::uint64_t>& counts) {
    std::uint64_t total = 0;
    for (auto c : counts) total += c;
    const double expected = static_cast<double>(total) / static_cast<double>(counts.size());
    double sum = 0;
    for (auto c : counts) {
        const double d = static_cast<double>(c) - expected;
        sum += d * d / expected;
    }
    return sum;
}

// The value a chi-square variable with df degrees of freedom exceeds with
// probability 1e-6 (Wilson-Hilferty approximation, close enough from df = 9):
// a fair source fails the test about once in a million runs.
inline double chiSquareCritical(std::size_t degreesOfFreedom) {
    constexpr double z = 4.753424;  // upper 1e-6 quantile of the standard normal
    const double k = static_cast<double>(degreesOfFreedom);
    const double a = 2.0 / (9.0 * k);
    return k * std::pow(1.0 - a + z * std::sqrt(a), 3.0);
}
