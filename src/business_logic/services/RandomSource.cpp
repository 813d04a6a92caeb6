/*
 * Serves random numbers from one shared object, whose constructor initialises libsodium before the
 * first draw.
 */
#include "business_logic/services/RandomSource.h"

#include <sodium.h>

#include <stdexcept>

namespace {

class SodiumRandomSource final : public RandomSource {
public:
    SodiumRandomSource() {
        // A repeated initialisation returns 1, which is no failure; only a negative result is.
        if (sodium_init() < 0) {
            throw std::runtime_error("The cryptographic library could not be initialised");
        }
    }

    std::uint32_t uniform(std::uint32_t upperBound) override {
        if (upperBound == 0) {
            throw std::invalid_argument("A random draw needs an upper bound of at least 1");
        }
        return randombytes_uniform(upperBound);
    }
};

}  // namespace

RandomSource& RandomSource::system() {
    // Built on the first call; if the constructor throws, the next call tries again.
    static SodiumRandomSource source;
    return source;
}
