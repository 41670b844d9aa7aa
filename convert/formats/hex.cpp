// A list of colours as Lospec gives them: one RRGGBB a line, "#" optional, any case; blank
// lines and comments between them.
// Written in lower case without "#", LF lines.
#include "formats/format.h"
#include "input/text_lines.h"
#include "tintmill/file_error.h"

#include <optional>
#include <string>

namespace tintmill {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "RRGGBB" or "#RRGGBB", without blanks around it.
std::optional<PaletteEntry> hexColour(std::string_view text) {
    if (text.starts_with('#'))
        text.remove_prefix(1);
    if (text.size() != 6)
        return std::nullopt;
    unsigned char bytes[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return PaletteEntry{bytes[0], bytes[1], bytes[2]};
}

// A line of notes: after ";" or "//" as in other colour lists, or after "#" and a blank,
// which no colour has.
bool isComment(std::string_view line) {
    return line.starts_with(';') || line.starts_with("//") || line == "#" ||
           (line.starts_with('#') && isBlank(line[1]));
}

// Every line of the start is a colour, a comment or blank, and one at least is a colour; a
// line cut off by the end of the start must be the beginning of a colour or a comment.
bool looksHex(const FileStart& start) {
    std::string_view text = start.text;
    bool anyColour = false;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = trimmed(text.substr(0, end));
        if (end == std::string_view::npos && !start.whole) {
            if (isComment(line))
                return anyColour;
            const std::string_view digits = line.starts_with('#') ? line.substr(1) : line;
            return anyColour && digits.size() <= 6 &&
                   digits.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
        }
        if (!line.empty() && !isComment(line)) {
            if (!hexColour(line))
                return false;
            anyColour = true;
        }
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return anyColour;
}

PaletteColours readHexPalette(PaletteInput& input) {
    TextLines lines(input);
    return colourLines(lines, [&](std::string_view text) -> std::optional<PaletteEntry> {
        if (text.empty() || isComment(text))
            return std::nullopt;
        const auto colour = hexColour(text);
        if (!colour)
            lines.fail("expected a colour RRGGBB, found " + quotedText(text));
        return colour;
    });
}

std::string writeHexPalette(const PaletteColours& colours, const WriteOptions&) {
    constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const PaletteEntry& colour : colours) {
        for (const unsigned char value : {colour.red, colour.green, colour.blue}) {
            text += digits[value >> 4];
            text += digits[value & 0xf];
        }
        text += '\n';
    }
    return text;
}

} // namespace

extern const PaletteFormat hexFormat;
constinit const PaletteFormat hexFormat = makePaletteFormat(
    {.tag = FormatTag::HEX, .tagText = "HEX", .name = "hex", .title = "hex", .extension = ".hex"},
    {looksHex, "one RRGGBB a line", nullptr, readHexPalette, writeHexPalette, false});

} // namespace tintmill
