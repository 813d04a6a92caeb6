#include "business_logic/stories/pro_vault/shamir/GmpMemoryWiping.h"

#include <gmp.h>
#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// GMP's own functions for a failed allocation are to abort; so do these.
void* gmpWipingAllocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) std::abort();
    return block;
}

void gmpWipingFree(void* block, std::size_t size) {
    if (!block) return;
    sodium_memzero(block, size);
    std::free(block);
}

// A new block, the digits copied, the old block wiped: realloc could leave
// the old digits behind where it moves them.
void* gmpWipingReallocate(void* block, std::size_t oldSize, std::size_t newSize) {
    void* grown = gmpWipingAllocate(newSize);
    if (block) {
        std::memcpy(grown, block, oldSize < newSize ? oldSize : newSize);
        gmpWipingFree(block, oldSize);
    }
    return grown;
}

std::once_flag g_gmpWipingOnce;

}  // namespace

void installGmpMemoryWiping() {
    std::call_once(g_gmpWipingOnce,
                   [] { mp_set_memory_functions(gmpWipingAllocate, gmpWipingReallocate, gmpWipingFree); });
}

bool isGmpMemoryWipingInstalled() {
    void* (*allocate)(std::size_t) = nullptr;
    void* (*reallocate)(void*, std::size_t, std::size_t) = nullptr;
    void (*release)(void*, std::size_t) = nullptr;
    mp_get_memory_functions(&allocate, &reallocate, &release);
    return allocate == gmpWipingAllocate && reallocate == gmpWipingReallocate && release == gmpWipingFree;
}
