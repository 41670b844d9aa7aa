#include "os/os_file.h"

#include <atomic>
#include <cstdio>
#include <random>

namespace tintmill::os {

namespace {

// splitmix64: consecutive counts come out as unrelated 64-bit numbers.
std::uint64_t mixed(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

} // namespace

std::filesystem::path randomTempPath(const std::filesystem::path& folder) {
    // The system's entropy once per process: a batch asks for thousands of names.
    static const std::uint64_t seed = [] {
        std::random_device entropy;
        return (std::uint64_t{entropy()} << 32) ^ entropy();
    }();
    static std::atomic<std::uint64_t> count{0};
    // The process ID tells apart a forked child, which inherits the seed and the count.
    const std::uint64_t bits = mixed(seed ^ (processId() << 40) ^ (0x9e3779b97f4a7c15u * ++count));
    char name[40];
    std::snprintf(name, sizeof name, ".tintmill-%016llx.tmp",
                  static_cast<unsigned long long>(bits));
    return folder / name;
}

} // namespace tintmill::os
