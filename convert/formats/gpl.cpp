// GIMP's palette: "GIMP Palette", optional "Name:", "Columns:" and "Channels:" lines, "#"
// comments, then one colour a line, "R G B" and an optional name; after "Channels: RGBA",
// "R G B A", whose alpha is dropped. Written as GIMP writes it, LF lines.
#include "formats/format.h"
#include "input/text_lines.h"
#include "tintmill/file_error.h"

#include <string>

namespace tintmill {

namespace {

constexpr std::string_view gplHeader = "GIMP Palette";

// "GIMP Palette" in either case at the start, after a byte-order mark and blank lines.
bool looksGpl(const FileStart& start) {
    return startsWithIgnoringCase(withoutLeadingSpace(start.text), gplHeader);
}

bool isColourLine(std::string_view text) {
    return !text.empty() && !text.starts_with('#') && !text.starts_with("Name:") &&
           !text.starts_with("Columns:") && !text.starts_with("Channels:");
}

// Whether a "Channels:" line says each colour has an alpha.
bool hasAlpha(const TextLines& lines, std::string_view text) {
    text.remove_prefix(std::string_view("Channels:").size());
    const std::string_view channels = trimmed(text);
    if (channels != "RGB" && channels != "RGBA")
        lines.fail("expected the channels RGB or RGBA, found " + quotedText(channels));
    return channels == "RGBA";
}

PaletteColours readGplPalette(PaletteInput& input) {
    TextLines lines(input);
    const auto header = firstNonBlankLine(lines);
    if (!header)
        lines.failAtEnd("the file is empty");
    if (!startsWithIgnoringCase(*header, gplHeader) || header->size() != gplHeader.size())
        lines.fail("expected GIMP Palette, found " + quotedText(*header));
    bool alpha = false;
    return colourLines(lines, [&](std::string_view text) -> std::optional<PaletteEntry> {
        if (text.starts_with("Channels:"))
            alpha = hasAlpha(lines, text);
        if (!isColourLine(text))
            return std::nullopt;
        const std::string_view line = text;
        const std::string_view red = nextWord(text);
        const std::string_view green = nextWord(text);
        const std::string_view blue = nextWord(text);
        const std::string_view opacity = alpha ? nextWord(text) : std::string_view();
        if (alpha && opacity.empty())
            lines.fail("expected red, green, blue and alpha, found " + quotedText(line));
        if (blue.empty())
            lines.fail("expected red, green and blue, found " + quotedText(line));
        const PaletteEntry colour{colourValue(lines, "red", red),
                                  colourValue(lines, "green", green),
                                  colourValue(lines, "blue", blue)};
        if (alpha)
            colourValue(lines, "alpha", opacity);
        return colour;
    });
}

// A value right-aligned in three columns, as GIMP writes it.
std::string threeColumns(unsigned char value) {
    std::string text = std::to_string(value);
    return std::string(3 - text.size(), ' ') + text;
}

std::string writeGplPalette(const PaletteColours& colours, const WriteOptions& options) {
    const std::string_view name = options.name;
    // A name is one line of printable text.
    std::string shownName;
    for (const char c : name)
        shownName += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '_' : c;
    std::string text = std::string(gplHeader) +
                       "\nName: " + (shownName.empty() ? "Untitled" : shownName) +
                       "\nColumns: 16\n#\n";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        text += threeColumns(colours[i].red) + ' ' + threeColumns(colours[i].green) + ' ' +
                threeColumns(colours[i].blue) + "\tIndex " + std::to_string(i) + '\n';
    }
    return text;
}

} // namespace

extern const PaletteFormat gplFormat;
constinit const PaletteFormat gplFormat = makePaletteFormat(
    {.tag = FormatTag::GPL, .tagText = "GPL", .name = "gpl", .title = "GIMP", .extension = ".gpl"},
    {looksGpl, "GIMP Palette at its start", nullptr, readGplPalette, writeGplPalette, false});

} // namespace tintmill
