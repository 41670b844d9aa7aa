// Public interface of the conversion core: one streaming pass of 256 palette entries
// from a source file in one format to a destination file in another.
#pragma once

#include "tintmill/formats.h"
#include "tintmill/types.h"

#include <filesystem>

namespace tintmill {

// Converts source (in sourceType) into dest (in destType). Equal types do nothing at all.
// The destination is replaced only once the whole palette has been written and synced;
// on failure it keeps its previous bytes (or stays absent). Only a regular file is read or
// replaced. Throws ConversionError, and nothing else, whatever the source holds.
void runPass(const std::filesystem::path& source, FormatTag sourceType,
             const std::filesystem::path& dest, FormatTag destType, PassOptions options = {});

// As runPass, except that equal types read the palette and write it again, so that the
// destination is always a checked file in the standard form of its format.
void rewritePalette(const std::filesystem::path& source, FormatTag sourceType,
                    const std::filesystem::path& dest, FormatTag destType,
                    PassOptions options = {});

} // namespace tintmill
