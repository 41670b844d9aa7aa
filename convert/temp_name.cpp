/*
 * Builds a dot-prefixed temporary path in the given folder from 64 random bits, printed as 16 hex
 * digits between a fixed prefix and suffix.
 */
#include "os_file.h"

#include <cstdio>
#include <random>

namespace tintmill::os {

std::filesystem::path randomTempPath(const std::filesystem::path& folder) {
    std::random_device entropy;
    const std::uint64_t bits = (std::uint64_t{entropy()} << 32) ^ entropy();
    char name[40];
    std::snprintf(name, sizeof name, ".tintmill-%016llx.tmp",
                  static_cast<unsigned long long>(bits));
    return folder / name;
}

} // namespace tintmill::os
