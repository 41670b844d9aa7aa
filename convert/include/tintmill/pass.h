// Public interface of the conversion core: one streaming pass of 256 palette entries
// from a source file in one format to a destination file in another.
#pragma once

#include "tintmill/formats.h"
#include "tintmill/types.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

// The format a file's content shows, never its name: the first in the format table whose
// content test its start passes ("JASC-PAL" at the start, after an optional UTF-8 byte-order
// mark, is JASC; "RIFF" at offset 0 with "PAL " at 8 is MS; "GIMP Palette" is GPL; lines of
// RRGGBB are HEX; 772 bytes ending in a sensible colour count and transparent index are ACT;
// any other file of 768 to 772 bytes is SC). Nothing when none fits.
// Throws ConversionError when the file cannot be read.
std::optional<FormatTag> detectFormat(const std::filesystem::path& file);

// Makes the names in `folder` durable; throws ConversionError.
void syncFolder(const std::filesystem::path& folder);

} // namespace tintmill
