// The table of palette formats. Adding a format: its own file defining its row, and its
// row here. Everything else (the pass, detection, the command line, the tests over every
// format) reads this table.
#include "formats/format.h"
#include "tintmill/text_paths.h"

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
extern const PaletteFormat txtFormat;
extern const PaletteFormat aseFormat;
extern const PaletteFormat acoFormat;
extern const PaletteFormat pngFormat;
extern const PaletteFormat sketchFormat;
extern const PaletteFormat kplFormat;
extern const PaletteFormat swatchesFormat;
extern const PaletteFormat sbzFormat;
extern const PaletteFormat socFormat;
extern const PaletteFormat scribusFormat;
extern const PaletteFormat htmlFormat;
extern const PaletteFormat cssFormat;

namespace {

// The row of each tag. A tag without its case here fails to compile, whatever the warnings.
struct Row {
    const PaletteFormat* format;
    bool isTag; // false past the last tag
};
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr Row rowOf(FormatTag tag) {
    switch (tag) {
    case FormatTag::JASC:
        return {&jascFormat, true};
    case FormatTag::MS:
        return {&riffFormat, true};
    case FormatTag::SC:
        return {&rawFormat, true};
    case FormatTag::GPL:
        return {&gplFormat, true};
    case FormatTag::ACT:
        return {&actFormat, true};
    case FormatTag::HEX:
        return {&hexFormat, true};
    case FormatTag::VGA:
        return {&vgaFormat, true};
    case FormatTag::TXT:
        return {&txtFormat, true};
    case FormatTag::ASE:
        return {&aseFormat, true};
    case FormatTag::ACO:
        return {&acoFormat, true};
    case FormatTag::PNG:
        return {&pngFormat, true};
    case FormatTag::SKETCH:
        return {&sketchFormat, true};
    case FormatTag::KPL:
        return {&kplFormat, true};
    case FormatTag::SWATCHES:
        return {&swatchesFormat, true};
    case FormatTag::SBZ:
        return {&sbzFormat, true};
    case FormatTag::SOC:
        return {&socFormat, true};
    case FormatTag::SCRIBUS:
        return {&scribusFormat, true};
    case FormatTag::HTML:
        return {&htmlFormat, true};
    case FormatTag::CSS:
        return {&cssFormat, true};
    }
    return {nullptr, false};
}
#pragma GCC diagnostic pop

// Every format, in the order detection tries them: formats with a signature (XML's by its root
// element), then JSON told by its keys, then text, then Photoshop's swatches, told by their
// whole structure, then those told by size, a colour table's valid trailer before any file of
// that size. VGA comes last, as content never tells it from raw. Paint.NET's notes and colours
// would read as a hex list too: it comes first. The zip archives are told by the members at
// their start. The formats only written come last, and are never tried.
constexpr std::array detectionOrder{
    FormatTag::JASC,    FormatTag::MS,  FormatTag::PNG,      FormatTag::ASE, FormatTag::SOC,
    FormatTag::SCRIBUS, FormatTag::KPL, FormatTag::SWATCHES, FormatTag::SBZ, FormatTag::SKETCH,
    FormatTag::GPL,     FormatTag::TXT, FormatTag::HEX,      FormatTag::ACO, FormatTag::ACT,
    FormatTag::SC,      FormatTag::VGA, FormatTag::HTML,     FormatTag::CSS};

// Tags count up from 0, so the tags 0, 1, 2... with a row are every tag there is. (Tags, not
// rows' addresses, are compared: those are no constants where the sanitizers are on.)
constexpr bool everyTagIsTriedOnce() {
    std::size_t tags = 0;
    for (; rowOf(static_cast<FormatTag>(tags)).isTag; ++tags) {
        if (std::ranges::count(detectionOrder, static_cast<FormatTag>(tags)) != 1)
            return false;
    }
    return tags == detectionOrder.size();
}
static_assert(everyTagIsTriedOnce(), "each format stands in the order of detection once");

} // namespace

std::span<const FormatTag> allFormats() {
    return detectionOrder;
}

std::span<const FormatTag> desktopFormats() {
    static const auto tags = [] {
        std::vector<FormatTag> streamed;
        for (const FormatTag tag : detectionOrder) {
            const PaletteFormat& format = paletteFormat(tag);
            if (format.openSource && format.openDestination)
                streamed.push_back(tag);
        }
        return streamed;
    }();
    return tags;
}

const PaletteFormat& paletteFormat(FormatTag tag) {
    const Row row = rowOf(tag);
    if (!row.isTag || row.format->info.tag != tag)
        throw std::logic_error("a format tag without its row in the format table");
    return *row.format;
}

const FormatInfo& formatInfo(FormatTag tag) {
    return paletteFormat(tag).info;
}

bool isWritable(FormatTag tag) {
    return paletteFormat(tag).writePalette != nullptr;
}

std::span<const FormatTag> writableFormats() {
    static const auto tags = [] {
        std::vector<FormatTag> written;
        for (const FormatTag tag : detectionOrder) {
            if (isWritable(tag))
                written.push_back(tag);
        }
        return written;
    }();
    return tags;
}

bool isReadable(FormatTag tag) {
    return paletteFormat(tag).readPalette != nullptr;
}

std::span<const FormatTag> readableFormats() {
    static const auto tags = [] {
        std::vector<FormatTag> read;
        for (const FormatTag tag : detectionOrder) {
            if (isReadable(tag))
                read.push_back(tag);
        }
        return read;
    }();
    return tags;
}

std::size_t mostColours(FormatTag tag) {
    return paletteFormat(tag).mostColours;
}

std::string_view formatTagText(FormatTag tag) {
    return formatInfo(tag).tagText;
}

std::optional<FormatTag> formatFromName(std::string_view name) {
    for (const FormatTag tag : detectionOrder) {
        const FormatInfo& info = formatInfo(tag);
        if (equalIgnoringAsciiCase(name, info.name) || equalIgnoringAsciiCase(name, info.tagText))
            return tag;
    }
    return std::nullopt;
}

} // namespace tintmill
