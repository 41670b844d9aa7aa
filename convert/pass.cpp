#include "convert/pass.h"

#include "convert/format.h"

#include <array>
#include <utility>

namespace tintmill {

namespace {

struct DirectedConversion {
    const PaletteFormat& source;
    const PaletteFormat& destination;
};

// Tried in this order; the first pair that matches runs. Equal tags match none.
const std::array<DirectedConversion, 6> directedConversions{{
    {jascFormat, rawFormat},
    {rawFormat, jascFormat},
    {rawFormat, riffFormat},
    {riffFormat, rawFormat},
    {jascFormat, riffFormat},
    {riffFormat, jascFormat},
}};

void convert(const DirectedConversion& conversion, const std::filesystem::path& source,
             const std::filesystem::path& dest) {
    const auto reader = conversion.source.openSource(source);
    const auto writer = conversion.destination.openDestination(dest);
    writer->writeHeader();
    reader->skipHeader();
    for (int i = 0; i < paletteEntryCount; ++i) {
        const PaletteEntry entry = reader->readEntry(i);
        writer->writeEntry(i, entry);
    }
    reader->close();
    writer->close();
}

} // namespace

std::string_view formatTagText(FormatTag tag) {
    switch (tag) {
    case FormatTag::JASC:
        return "JASC";
    case FormatTag::MS:
        return "MS";
    case FormatTag::SC:
        return "SC";
    }
    return {};
}

std::optional<FormatTag> formatTagFromText(std::string_view text) {
    for (const FormatTag tag : {FormatTag::JASC, FormatTag::MS, FormatTag::SC}) {
        if (formatTagText(tag) == text)
            return tag;
    }
    return std::nullopt;
}

void runPass(const std::filesystem::path& source, FormatTag sourceType,
             const std::filesystem::path& dest, FormatTag destType) {
    for (const DirectedConversion& conversion : directedConversions) {
        if (conversion.source.tag == sourceType && conversion.destination.tag == destType) {
            convert(conversion, source, dest);
            return;
        }
    }
}

} // namespace tintmill
