// Paint.NET's palette, as Paint.NET and Lospec write it: lines after ";" are notes (the
// palette's name, its number of colours), then one colour a line, AARRGGBB or RRGGBB in either
// case; the alpha is dropped. A ";Colors:" line that disagrees with the colours gives way to
// them. Written as Lospec's downloads are: CR LF lines, "FF" and the colour in lower case.
#include "formats/format.h"
#include "formats/hex_lines.h"
#include "input/text_lines.h"
#include "tintmill/file_error.h"

#include <optional>
#include <string>
#include <vector>

namespace tintmill {

namespace {

constexpr std::string_view header = ";paint.net Palette File";
// Paint.NET shows this many colours; the others are kept in the file all the same.
constexpr std::size_t shownColours = 96;

// Whether every line of the start is a colour, a ";" note or blank, with one colour at least
// and, if `noted`, one note. A line cut off by the end of the start must be the beginning of
// a colour or a note.
bool holdsColourLines(const FileStart& start, bool noted) {
    std::string_view text = start.text;
    bool anyColour = false;
    bool anyNote = false;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = trimmed(text.substr(0, end));
        if (end == std::string_view::npos && !start.whole) {
            return anyColour && (anyNote || !noted) &&
                   (line.starts_with(';') || beginsHexColour(line));
        }
        if (line.starts_with(';'))
            anyNote = true;
        else if (!line.empty() && !hexColour(line))
            return false;
        else
            anyColour = anyColour || !line.empty();
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return anyColour && (anyNote || !noted);
}

// Its header line, whatever follows; or notes and colours of six or eight digits alone. A
// list without notes is a hex list, unless named so.
bool looksTxt(const FileStart& start) {
    const std::string_view text = withoutLeadingSpace(start.text);
    return startsWithIgnoringCase(text, header) || startsWithIgnoringCase(text, "; paint.net") ||
           holdsColourLines(start, true);
}

bool fitsTxt(const FileStart& start) {
    return looksTxt(start) || holdsColourLines(start, false);
}

// The number a ";Colors: N" note gives, if it is one.
std::optional<std::size_t> notedCount(std::string_view note) {
    note = trimmed(note.substr(1));
    constexpr std::string_view label = "Colors:";
    if (!startsWithIgnoringCase(note, label))
        return std::nullopt;
    const std::string_view digits = trimmed(note.substr(label.size()));
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::size_t count = 0;
    for (const char c : digits)
        count = count * 10 + static_cast<std::size_t>(c - '0');
    return count;
}

PaletteColours readTxtPalette(PaletteInput& input) {
    TextLines lines(input);
    bool noted = false;
    std::optional<std::size_t> count;
    const std::vector<HexColour> colours =
        colourLines(lines, [&](std::string_view text) -> std::optional<HexColour> {
            if (text.empty())
                return std::nullopt;
            if (text.starts_with(';')) {
                noted = true;
                if (!count)
                    count = notedCount(text);
                return std::nullopt;
            }
            const auto colour = hexColour(text);
            if (!colour)
                lines.fail("expected a colour AARRGGBB or RRGGBB, found " + quotedText(text));
            return colour;
        });
    if (count && *count != colours.size())
        input.note(input.name() + ": its \";Colors:\" line says " + std::to_string(*count) +
                   ", but it holds " + std::to_string(colours.size()) +
                   " colours, which are all read");
    // Paint.NET's own notes say its order; a bare list has only its colours to tell it.
    return withoutAlpha(colours, noted ? AlphaPlace::first
                                       : alphaPlaceOf(colours, AlphaPlace::first, input));
}

std::string writeTxtPalette(const PaletteColours& colours, const WriteOptions& options) {
    // A name is one line of printable text.
    std::string name;
    for (const char c : options.name)
        name += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '_' : c;
    std::string text = std::string(header) +
                       "\r\n;Palette Name: " + (name.empty() ? "Untitled" : name) +
                       "\r\n;Colors: " + std::to_string(colours.size()) + "\r\n";
    constexpr char digits[] = "0123456789abcdef";
    text.reserve(text.size() + colours.size() * std::string_view("FFrrggbb\r\n").size());
    for (const PaletteEntry& colour : colours) {
        text += "FF";
        for (const unsigned char value : {colour.red, colour.green, colour.blue}) {
            text += digits[value >> 4];
            text += digits[value & 0xf];
        }
        text += "\r\n";
    }
    if (colours.size() > shownColours && options.note)
        options.note(quotedText(name.empty() ? "Untitled" : name) + " holds " +
                     std::to_string(colours.size()) + " colours; Paint.NET shows the first " +
                     std::to_string(shownColours) + ", the other " +
                     std::to_string(colours.size() - shownColours) +
                     " are written but not shown there");
    return text;
}

} // namespace

extern const PaletteFormat txtFormat;
constinit const PaletteFormat txtFormat = makePaletteFormat(
    {.tag = FormatTag::TXT,
     .tagText = "TXT",
     .name = "txt",
     .title = "Paint.NET",
     .extension = ".txt"},
    {looksTxt, "\";paint.net Palette File\" at its start, or notes after \";\" and colours",
     fitsTxt, readTxtPalette, writeTxtPalette, false});

} // namespace tintmill
