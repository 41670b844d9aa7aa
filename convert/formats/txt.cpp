// Paint.NET's palette, as Paint.NET and Lospec write it: lines after ";" are notes (the
// palette's name, its number of colours), then one colour a line, AARRGGBB or RRGGBB in either
// case. A ";Colors:" line that disagrees with the colours gives way to them. Written as
// Lospec's downloads are: CR LF lines, the alpha in upper case ("FF") and the colour in lower.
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

// What a note ";<label> text" says after its label, trimmed; nothing for another note.
std::optional<std::string_view> labelled(std::string_view note, std::string_view label) {
    note = trimmed(note.substr(1));
    if (!startsWithIgnoringCase(note, label))
        return std::nullopt;
    return trimmed(note.substr(label.size()));
}

// The number a ";Colors: N" note gives, if it is one.
std::optional<std::size_t> notedCount(std::string_view note) {
    const auto noted = labelled(note, "Colors:");
    if (!noted)
        return std::nullopt;
    const std::string_view digits = *noted;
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
                const auto name = labelled(text, "Palette Name:");
                if (name && input.extras().name.empty())
                    input.extras().name = validUtf8(*name);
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
    return splitAlpha(colours,
                      noted ? AlphaPlace::first : alphaPlaceOf(colours, AlphaPlace::first, input),
                      input);
}

std::string writeTxtPalette(const PaletteColours& colours, const WriteOptions& options) {
    const PaletteExtras none;
    const PaletteExtras& extras = options.extras ? *options.extras : none;
    // A name is one line of printable text, cut where the line would grow past what the
    // reader takes.
    constexpr std::string_view nameLabel = ";Palette Name: ";
    bool cut = false;
    std::string name = lineText(extras.name, TextLines::maxLength - nameLabel.size(), false, cut);
    if (name.empty())
        name = lineText(options.name, TextLines::maxLength - nameLabel.size(), false, cut);
    if (cut && options.note)
        options.note(namesCutNote(true, 0, "a Paint.NET palette's"));
    std::string text = std::string(header) + "\r\n" + std::string(nameLabel) +
                       (name.empty() ? "Untitled" : name) +
                       "\r\n;Colors: " + std::to_string(colours.size()) + "\r\n";
    constexpr char digits[] = "0123456789abcdef";
    constexpr char upperDigits[] = "0123456789ABCDEF";
    text.reserve(text.size() + colours.size() * std::string_view("FFrrggbb\r\n").size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const PaletteEntry& colour = colours[i];
        text += upperDigits[extras.alphaOf(i) >> 4];
        text += upperDigits[extras.alphaOf(i) & 0xf];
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
     .extension = ".txt",
     .keeps = {.paletteName = true, .alpha = true}},
    {looksTxt, "\";paint.net Palette File\" at its start, or notes after \";\" and colours",
     fitsTxt, readTxtPalette, writeTxtPalette, false});

} // namespace tintmill
