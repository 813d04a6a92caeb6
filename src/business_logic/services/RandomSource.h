#pragma once

// Where the password, code and passphrase generators take their randomness.
// The real source is libsodium's generator; tests can hand the generators a
// scripted or deliberately biased source instead.

#include <cstdint>

class RandomSource {
public:
    virtual ~RandomSource() = default;

    // A uniformly distributed integer in [0, upperBound); upperBound >= 1.
    virtual std::uint32_t uniform(std::uint32_t upperBound) = 0;

    // The system's cryptographically secure generator (libsodium
    // randombytes_uniform: rejection sampling, no modulo bias). Thread-safe.
    static RandomSource& system();
};
