#pragma once

// A canary scan of this process's memory: how many times a text still lies in
// its writable memory (heap blocks live or freed and not yet reused, stacks,
// guarded pages). A test plants a random canary in a secret, runs the code
// under test, and counts the places where a form of it that only a leaked copy
// would have remains. Memory is read through /proc/self/mem, so blocks the
// address sanitizer keeps poisoned in its quarantine are read as well.
//
// The needle is handed over masked (every byte XOR kMemoryScanMask): the
// scan's own copy, and the copies it reads into its buffer, never match.
//
//     const std::vector<unsigned char> needle = testsupport::maskedQuotedUtf16(canary);
//     EXPECT_EQ(testsupport::countInProcessMemory(needle), 0u);

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

inline constexpr unsigned char kMemoryScanMask = 0xA5;

// The masked UTF-16 bytes (little endian, as a QString holds them) of the
// ASCII text between double quotes: the text as a JSON text held in a QString
// shows it, which no parsed field does.
inline std::vector<unsigned char> maskedQuotedUtf16(std::string_view ascii) {
    std::vector<unsigned char> masked;
    masked.reserve(2 * (ascii.size() + 2));
    const auto put = [&masked](char c) {
        masked.push_back(static_cast<unsigned char>(c) ^ kMemoryScanMask);
        masked.push_back(static_cast<unsigned char>(0) ^ kMemoryScanMask);
    };
    put('"');
    for (char c : ascii) put(c);
    put('"');
    return masked;
}

// Matches of the masked needle in the readable and writable mappings of this
// process (the address sanitizer's shadow, terabytes reserved, left out by
// size). Regions that cannot be read are skipped.
inline std::size_t countInProcessMemory(const std::vector<unsigned char>& maskedNeedle) {
    if (maskedNeedle.empty()) return 0;
    constexpr std::uint64_t kLargestRegion = std::uint64_t{1} << 32;
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    const std::size_t length = maskedNeedle.size();
    const unsigned char first = maskedNeedle[0] ^ kMemoryScanMask;

    struct Region {
        std::uint64_t start;
        std::uint64_t end;
    };
    std::vector<Region> regions;
    {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            std::istringstream fields(line);
            std::string range;
            std::string permissions;
            fields >> range >> permissions;
            if (permissions.size() < 2 || permissions[0] != 'r' || permissions[1] != 'w') continue;
            const std::size_t dash = range.find('-');
            if (dash == std::string::npos) continue;
            const std::uint64_t start = std::stoull(range.substr(0, dash), nullptr, 16);
            const std::uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
            if (end > start && end - start <= kLargestRegion) regions.push_back({start, end});
        }
    }

    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0) return 0;
    std::size_t found = 0;
    std::vector<unsigned char> buffer(kChunk + length);
    for (const Region& region : regions) {
        // Chunks overlap by the needle's length less one, so that no match is cut.
        for (std::uint64_t at = region.start; at < region.end; at += kChunk) {
            const std::uint64_t want = std::min<std::uint64_t>(kChunk + length - 1, region.end - at);
            const ssize_t got = ::pread(memory, buffer.data(), static_cast<std::size_t>(want), static_cast<off_t>(at));
            if (got < static_cast<ssize_t>(length)) continue;
            const unsigned char* const begin = buffer.data();
            const unsigned char* const last = begin + (static_cast<std::size_t>(got) - length);
            // Matches starting in the overlap are counted with the next chunk.
            const unsigned char* const stop =
                begin + std::min<std::size_t>(kChunk - 1, static_cast<std::size_t>(last - begin));
            for (const unsigned char* p = begin; p <= stop;) {
                p = static_cast<const unsigned char*>(std::memchr(p, first, static_cast<std::size_t>(stop - p) + 1));
                if (!p) break;
                std::size_t i = 1;
                while (i < length && p[i] == (maskedNeedle[i] ^ kMemoryScanMask)) ++i;
                if (i == length) ++found;
                ++p;
            }
        }
    }
    ::close(memory);
    return found;
}

}  // namespace testsupport
