// Shared by the fuzz targets and the seed writer: a private folder for each run, files read
// and written whole, and the checks every conversion must pass whatever its input.
#pragma once

#include "tintmill/pass.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tintmill::fuzzing {

namespace fs = std::filesystem;

// The three header lines of a standard JASC-PAL file of 256 colours.
inline constexpr std::string_view jascHeader = "JASC-PAL\r\n0100\r\n256\r\n";

// Stops the run, saying which invariant broke, unless `condition` holds.
void check(bool condition, const char* what);

// A folder of this process's own, made on first use.
const fs::path& folder();

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, std::string_view bytes);
void writeInput(const fs::path& path, const std::uint8_t* data, std::size_t size);

// Names of everything in `path`, sorted.
std::vector<std::string> namesIn(const fs::path& path);

// Converts `source` and checks what must hold whether the conversion succeeds or fails.
// With `existingDestination`, the destination is there beforehand, set-user-ID: a failure
// must keep it whole, a success must not hand the special bit on. Returns whether the
// conversion succeeded; the destination is removed again afterwards.
bool convertAndCheck(const fs::path& source, FormatTag from, FormatTag to,
                     bool existingDestination = false);

} // namespace tintmill::fuzzing
