// The table of palette formats. Adding a format: its own file defining its row, and its
// row here. Everything else (the pass, detection, the command line, the tests over every
// format) reads this table.
#include "formats/format.h"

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

// The row of each tag. A tag without its case here fails to compile, whatever the warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr const PaletteFormat* rowOf(FormatTag tag) {
    switch (tag) {
    case FormatTag::JASC:
        return &jascFormat;
    case FormatTag::MS:
        return &riffFormat;
    case FormatTag::SC:
        return &rawFormat;
    case FormatTag::GPL:
        return &gplFormat;
    case FormatTag::ACT:
        return &actFormat;
    case FormatTag::HEX:
        return &hexFormat;
    case FormatTag::VGA:
        return &vgaFormat;
    }
    return nullptr; // past the last tag
}
#pragma GCC diagnostic pop

// In the order detection tries them: formats with a signature, then text, then those told
// by size, a colour table's valid trailer before any file of that size. VGA comes last, as
// content never tells it from raw.
constexpr std::array formatTable{&jascFormat, &riffFormat, &gplFormat, &hexFormat,
                                 &actFormat,  &rawFormat,  &vgaFormat};

// Tags count up from 0, so the rows of 0, 1, 2... are every row there is.
constexpr bool tableHoldsEveryRowOnce() {
    std::size_t tags = 0;
    for (; rowOf(static_cast<FormatTag>(tags)); ++tags) {
        if (std::ranges::count(formatTable, rowOf(static_cast<FormatTag>(tags))) != 1)
            return false;
    }
    return tags == formatTable.size();
}
static_assert(tableHoldsEveryRowOnce(), "each format's row stands in the table once");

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

std::span<const FormatTag> desktopFormats() {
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
    const PaletteFormat* row = rowOf(tag);
    if (!row || row->info.tag != tag)
        throw std::logic_error("a format tag without its row in the format table");
    return *row;
}

const FormatInfo& formatInfo(FormatTag tag) {
    return paletteFormat(tag).info;
}

std::string_view formatTagText(FormatTag tag) {
    return formatInfo(tag).tagText;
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
