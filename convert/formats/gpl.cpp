// GIMP's palette: "GIMP Palette", optional "Name:", "Columns:" and "Channels:" lines, "#"
// comments, then one colour a line, "R G B" and an optional name; after "Channels: RGBA",
// "R G B A". Written as GIMP writes it, LF lines; with "Channels: RGBA" and four numbers a line
// (GIMP 3's form) when a colour is not opaque.
#include "formats/format.h"
#include "input/text_lines.h"
#include "tintmill/file_error.h"

#include <string>
#include <utility>

namespace tintmill {

namespace {

constexpr std::string_view gplHeader = "GIMP Palette";
// GIMP shows no more columns than this, and takes a larger number for none.
constexpr unsigned mostColumns = 256;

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

// The number of a "Columns:" line, 1 to mostColumns; 0 for any other, which GIMP too reads
// as none and which was never a reason to refuse a palette.
unsigned columnsOf(std::string_view text) {
    text = trimmed(text.substr(std::string_view("Columns:").size()));
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != text.npos)
        return 0;
    unsigned columns = 0;
    for (const char c : text)
        columns = columns * 10 + static_cast<unsigned>(c - '0');
    return columns <= mostColumns ? columns : 0;
}

// The name this program writes for a colour without one.
std::string unnamed(std::size_t index) {
    return "Index " + std::to_string(index);
}

PaletteColours readGplPalette(PaletteInput& input) {
    TextLines lines(input);
    const auto header = firstNonBlankLine(lines);
    if (!header)
        lines.failAtEnd("the file is empty");
    if (!startsWithIgnoringCase(*header, gplHeader) || header->size() != gplHeader.size())
        lines.fail("expected GIMP Palette, found " + quotedText(*header));
    bool alpha = false;
    bool named = false;
    bool columned = false;
    std::size_t index = 0;
    return colourLines(lines, [&](std::string_view text) -> std::optional<PaletteEntry> {
        if (text.starts_with("Channels:"))
            alpha = hasAlpha(lines, text);
        if (text.starts_with("Name:") && !std::exchange(named, true))
            input.extras().name = validUtf8(trimmed(text.substr(std::string_view("Name:").size())));
        if (text.starts_with("Columns:") && !std::exchange(columned, true))
            input.extras().columns = columnsOf(text);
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
            input.setAlpha(index, colourValue(lines, "alpha", opacity));
        // What this program writes for a colour without a name is no name.
        if (const std::string_view name = trimmed(text); name != unnamed(index))
            input.setColourName(index, validUtf8(name));
        ++index;
        return colour;
    });
}

// A value right-aligned in three columns, as GIMP writes it.
std::string threeColumns(unsigned char value) {
    std::string text = std::to_string(value);
    return std::string(3 - text.size(), ' ') + text;
}

std::string writeGplPalette(const PaletteColours& colours, const WriteOptions& options) {
    const PaletteExtras none;
    const PaletteExtras& extras = options.extras ? *options.extras : none;
    constexpr std::string_view nameLabel = "Name: ";
    // Names are cut where a line would grow past what the reader takes.
    bool nameCut = false;
    std::size_t colourNamesCut = 0;
    bool cut = false;
    // The palette's own name, else the file's as it always was.
    std::string name = lineText(extras.name, TextLines::maxLength - nameLabel.size(), true, cut);
    if (name.empty())
        name = lineText(options.name, TextLines::maxLength - nameLabel.size(), false, cut);
    nameCut = cut;
    const unsigned columns =
        extras.columns > 0 && extras.columns <= mostColumns ? extras.columns : 16;
    const bool withAlpha = extras.translucentCount(colours.size()) > 0;
    // "RRR GGG BBB[ AAA]" and the tab before the name.
    const std::size_t nameRoom = TextLines::maxLength - (withAlpha ? 16 : 12);
    std::string text = std::string(gplHeader) + '\n' + std::string(nameLabel) +
                       (name.empty() ? "Untitled" : name) +
                       "\nColumns: " + std::to_string(columns) +
                       (withAlpha ? "\nChannels: RGBA" : "") + "\n#\n";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        text += threeColumns(colours[i].red) + ' ' + threeColumns(colours[i].green) + ' ' +
                threeColumns(colours[i].blue);
        if (withAlpha)
            text += ' ' + threeColumns(extras.alphaOf(i));
        const std::string colourName = lineText(extras.nameOf(i), nameRoom, true, cut);
        colourNamesCut += cut;
        text += '\t' + (colourName.empty() ? unnamed(i) : colourName) + '\n';
    }
    if (options.note && (nameCut || colourNamesCut > 0))
        options.note(namesCutNote(nameCut, colourNamesCut, "a GIMP palette's"));
    return text;
}

} // namespace

extern const PaletteFormat gplFormat;
constinit const PaletteFormat gplFormat = makePaletteFormat(
    {.tag = FormatTag::GPL,
     .tagText = "GPL",
     .name = "gpl",
     .title = "GIMP",
     .extension = ".gpl",
     .keeps = {.colourNames = true, .paletteName = true, .columns = true, .alpha = true}},
    {looksGpl, "GIMP Palette at its start", nullptr, readGplPalette, writeGplPalette, false});

} // namespace tintmill
