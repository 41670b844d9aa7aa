// The table of palette formats. Adding a format: its own file defining its row, and its
// row here. Everything else (the pass, detection, the command line, the tests over every
// format) reads this table.
#include "format.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace tintmill {

extern const PaletteFormat jascFormat;
extern const PaletteFormat riffFormat;
extern const PaletteFormat rawFormat;
extern const PaletteFormat gplFormat;
extern const PaletteFormat actFormat;
extern const PaletteFormat hexFormat;
extern const PaletteFormat vgaFormat;

namespace {

// In the order detection tries them: formats with a signature, then text, then those told
// by size, a colour table's valid trailer before any file of that size. VGA comes last, as
// content never tells it from raw.
constexpr std::array formatTable{&jascFormat, &riffFormat, &gplFormat, &hexFormat,
                                 &actFormat,  &rawFormat,  &vgaFormat};

char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, lowerCase, lowerCase);
}

} // namespace

std::span<const FormatTag> allFormats() {
    static const auto tags = [] {
        std::array<FormatTag, formatTable.size()> all{};
        std::ranges::transform(formatTable, all.begin(),
                               [](const PaletteFormat* format) { return format->info.tag; });
        return all;
    }();
    return tags;
}

std::span<const FormatTag> paletteFormats() {
    static const auto tags = [] {
        std::vector<FormatTag> streamed;
        for (const PaletteFormat* format : formatTable) {
            if (format->openSource && format->openDestination)
                streamed.push_back(format->info.tag);
        }
        return streamed;
    }();
    return tags;
}

const PaletteFormat& paletteFormat(FormatTag tag) {
    const auto row = std::ranges::find_if(
        formatTable, [tag](const PaletteFormat* format) { return format->info.tag == tag; });
    if (row == formatTable.end())
        throw std::logic_error("a format tag without its row in the format table");
    return **row;
}

const FormatInfo& formatInfo(FormatTag tag) {
    return paletteFormat(tag).info;
}

std::string_view formatTagText(FormatTag tag) {
    return formatInfo(tag).tagText;
}

std::optional<FormatTag> formatTagFromText(std::string_view text) {
    for (const PaletteFormat* format : formatTable) {
        if (format->info.tagText == text)
            return format->info.tag;
    }
    return std::nullopt;
}

std::optional<FormatTag> formatFromName(std::string_view name) {
    for (const PaletteFormat* format : formatTable) {
        if (equalIgnoringCase(name, format->info.name) ||
            equalIgnoringCase(name, format->info.tagText))
            return format->info.tag;
    }
    return std::nullopt;
}

} // namespace tintmill
