// Public interface of the conversion core: one streaming pass of 256 palette entries
// from a source file in one format to a destination file in another.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tintmill {

enum class FormatTag { JASC, MS, SC };

// The texts "JASC", "MS" and "SC", compared exactly (case matters).
std::string_view formatTagText(FormatTag tag);
std::optional<FormatTag> formatTagFromText(std::string_view text);

struct PaletteEntry {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;

    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

inline constexpr int paletteEntryCount = 256;

// Every failure of a pass; what() is the sentence shown to the user.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Converts source (in sourceType) into dest (in destType). Equal types do nothing at all.
// The destination is replaced only once the whole palette has been written and synced;
// on failure it keeps its previous bytes (or stays absent). Throws ConversionError.
void runPass(const std::filesystem::path& source, FormatTag sourceType,
             const std::filesystem::path& dest, FormatTag destType);

} // namespace tintmill
